#pragma once
// A dialog's copy of some fields of one row, reached through the typed handles of its table:
// nothing reaches the table before the dialog is accepted; then the copy becomes the row to
// write. Bound to a dialog's edit controls by ui/record_binding.h.
#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/locks.h"
#include "platform/db/field.h"
#include "platform/db/workspace.h"

namespace data {

using Value = platform::expr::Value;
template <class T>
using Field = platform::db::Field<T>;

// Which fields of a table a copy holds (positions in the table's layout).
struct FieldSet {
  const platform::db::Layout* layout = nullptr;
  std::vector<int> indexes;
};
template <class First, class... Rest>
FieldSet fieldSet(const Field<First>& first, const Field<Rest>&... rest) {
  return {first.layout, {first.index, rest.index...}};
}
FieldSet joined(std::initializer_list<FieldSet> parts);

class Record {
 public:
  Record() = default;
  // The fields of `set` as the cursor's current row holds them; the copy keeps that row as it
  // was read (shown()), which a change of it is compared against (data::saveChange).
  static Record read(platform::db::Cursor& c, const FieldSet& set);
  // The same fields empty: blanks, zero, no date, false.
  static Record blank(const FieldSet& set);

  template <class T>
  T get(const Field<T>& field) const {
    const Value& v = at(field.layout, field.index);
    if constexpr (std::same_as<T, QString>) return decoded(v);
    else if constexpr (std::same_as<T, double>) return v.num;
    else if constexpr (std::same_as<T, platform::text::Date>) return v.date;
    else return v.log;
  }
  // Without blanks at either end (what the user typed, as the checks compare it).
  QString trimmed(const Field<QString>& field) const;
  // A text is padded to the field's width; a longer one stays longer (the table refuses it).
  template <class T, class V>
    requires platform::db::FieldValue<T, V>
  void set(const Field<T>& field, V&& value) {
    Value& slot = at(field.layout, field.index);
    slot = platform::db::RowValues::toValue<T>(std::forward<V>(value), field.name);
    if constexpr (std::same_as<T, QString>)
      if (slot.str.size() < field.width) slot.str.append(field.width - slot.str.size(), ' ');
  }
  // The engine's form, for binding an edit control.
  template <class T>
  Value& value(const Field<T>& field) {
    return at(field.layout, field.index);
  }
  // The value of the field of that name (an edit control's name), or nothing.
  Value* find(std::string_view name);

  // Every field of the copy, or those of `only`, as a row to write.
  platform::db::RowValues row() const;
  platform::db::RowValues row(const FieldSet& only) const;
  const FieldSet& fields() const { return set_; }
  // The row the copy was read from (none for a blank copy).
  const ShownRow& shown() const { return shown_; }

 private:
  const Value& at(const platform::db::Layout* layout, int index) const;
  Value& at(const platform::db::Layout* layout, int index);
  static QString decoded(const Value& v);
  void add(platform::db::RowValues& out, int index) const;

  FieldSet set_;
  std::map<int, Value> values_;
  ShownRow shown_;
};

// The name of a handle as the string-keyed layers (grids, edit controls) take it.
template <class T>
std::string nameOf(const Field<T>& field) {
  return std::string(field.name);
}
inline std::string nameOf(platform::db::TagRef tag) { return std::string(tag.name); }
template <class Table>
std::string nameOf(platform::db::AliasRef<Table> alias) {
  return std::string(alias.name);
}
// A table's name as the callers' texts carry it ("APLICA", "SUMINIS").
inline QLatin1String tableText(std::string_view name) { return QLatin1String(name.data(), static_cast<qsizetype>(name.size())); }

}  // namespace data
