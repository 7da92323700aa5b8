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

// The listed fields as a row to write (all of them when `names` is empty).
data::Row rowOf(const Fields& f, const std::vector<std::string>& names = {});

// "Name1".."NameN" for repeated fields.
std::vector<std::string> numbered(const std::string& stem, int first, int last);

}  // namespace holdings
