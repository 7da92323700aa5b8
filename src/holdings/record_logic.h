#pragma once
// A dialog's copy of one row: the values of the fields it shows, by field name, as the table
// holds them (text as its stored bytes at the field's width). Nothing reaches the table before
// the dialog is accepted; then the copy becomes the row to write.
#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/locks.h"
#include "platform/db/cursor.h"
#include "platform/db/field.h"

namespace holdings {

using Value = platform::expr::Value;
using Fields = std::map<std::string, Value, std::less<>>;

// The fields of the current row (blank values at EOF).
Fields readFields(platform::db::Cursor& c, const std::vector<std::string>& names);
// Blank text at the field's width, zero, false or the empty date, by the table's layout.
Fields blankFields(platform::db::Cursor& c, const std::vector<std::string>& names);

QString text(const Fields& f, std::string_view name);     // trailing blanks kept
QString trimmed(const Fields& f, std::string_view name);
double number(const Fields& f, std::string_view name);
bool logical(const Fields& f, std::string_view name);
// Stores text, padded with blanks to the width the value had (never cut: a longer text stays
// longer and the table refuses it with its own message).
void setText(Fields& f, std::string_view name, const QString& value);
Value& at(Fields& f, std::string_view name);

// The copy keys its values by the names of the fields' handles.
template <class... F>
std::vector<std::string> names(const F&... fields) {
  return {std::string(fields.name)...};
}
// `count` fields of the layout from `first` on (Observa1..Observa4, DesEqui1..DesEqui12).
template <class T>
std::vector<std::string> run(const platform::db::Field<T>& first, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(first.layout->fields[first.index + i].name);
  return out;
}
// A field's name as the dialogs key their pictures and edit controls.
template <class T>
QString key(const platform::db::Field<T>& field) {
  return QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()));
}
// Lists of names one after the other.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts);

template <class T>
QString text(const Fields& f, const platform::db::Field<T>& field) { return text(f, field.name); }
template <class T>
QString trimmed(const Fields& f, const platform::db::Field<T>& field) { return trimmed(f, field.name); }
inline double number(const Fields& f, const platform::db::Field<double>& field) { return number(f, field.name); }
inline bool logical(const Fields& f, const platform::db::Field<bool>& field) { return logical(f, field.name); }
inline void setText(Fields& f, const platform::db::Field<QString>& field, const QString& value) {
  setText(f, field.name, value);
}
template <class T>
Value& at(Fields& f, const platform::db::Field<T>& field) { return at(f, field.name); }

// The listed fields of `Table` as a row of typed handles (all the copy holds when `names` is
// empty; a name the table repeats is its first field).
platform::db::RowValues rowValuesOf(const platform::db::Layout& layout, const Fields& f,
                                    const std::vector<std::string>& names = {});

}  // namespace holdings
