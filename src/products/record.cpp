/*
 * Copies a row's named fields into a map keyed by field name, reads and writes those values by
 * name, and turns them back into a data row. Every lookup by name throws a NoField error when that
 * name was not read in. OwnCursor opens a table in shared mode under a new alias, sets its order
 * and restores the alias that was selected before. On destruction it closes that alias.
 */
#include "products/record.h"

#include "platform/db/error.h"
#include "platform/text/codepage.h"

namespace products {

using platform::db::DbError;

namespace {

// Lookups take a string_view without building a string, because the map's std::less<> comparator
// is transparent.
const Value& find(const Fields& f, std::string_view name) {
  auto it = f.find(name);
  if (it == f.end()) throw DbError(DbError::Kind::NoField, "El campo " + std::string(name) + " no está en el formulario.");
  return it->second;
}

}  // namespace

Fields readFields(platform::db::Cursor& c, const std::vector<std::string>& names) {
  Fields f;
  for (const std::string& n : names) f[n] = c.get(n);
  return f;
}

// Gives each name a zero value of its field's type, for a record that has not been read from the
// table.
Fields blankFields(platform::db::Cursor& c, const std::vector<std::string>& names) {
  Fields f;
  const auto& fields = c.table().dbf().fields();
  for (const std::string& n : names) {
    // The field's table type picks the kind of value: number 0, false, an empty date, or blanks as
    // long as the field for any other type.
    const auto& field = fields[static_cast<size_t>(c.fieldIndex(n))];
    switch (field.type) {
      case 'N': f[n] = Value::ofNum(0); break;
      case 'L': f[n] = Value::ofLogical(false); break;
      case 'D': f[n] = Value::ofDate({}); break;
      default: f[n] = Value::ofChar(std::string(field.length, ' ')); break;
    }
  }
  return f;
}

QString text(const Fields& f, std::string_view name) {
  return platform::text::decode(find(f, name).str, platform::text::CodePage::Win1252);
}
QString trimmed(const Fields& f, std::string_view name) { return text(f, name).trimmed(); }
double number(const Fields& f, std::string_view name) { return find(f, name).num; }
platform::text::Date date(const Fields& f, std::string_view name) { return find(f, name).date; }

Value& at(Fields& f, std::string_view name) {
  auto it = f.find(name);
  if (it == f.end()) throw DbError(DbError::Kind::NoField, "El campo " + std::string(name) + " no está en el formulario.");
  return it->second;
}

void setText(Fields& f, std::string_view name, const QString& value) {
  Value& v = at(f, name);
  // Only a character value has a width to pad to. Any other type gives 0, so the encoded text is
  // stored unpadded.
  const size_t width = v.type == platform::expr::Type::Char ? v.str.size() : 0;
  std::string bytes;
  if (!platform::text::encode(value, platform::text::CodePage::Win1252, bytes))
    throw DbError(DbError::Kind::TooWide, "El texto del campo " + std::string(name) + " tiene caracteres que no se pueden guardar.");
  // Example: a 10-byte value set to "ABC" becomes "ABC" followed by 7 blanks.
  if (bytes.size() < width) bytes.append(width - bytes.size(), ' ');
  v = Value::ofChar(std::move(bytes));
}

void setNumber(Fields& f, std::string_view name, double value) { at(f, name) = Value::ofNum(value); }

data::Row rowOf(const Fields& f, const std::vector<std::string>& names) {
  data::Row row;
  for (const std::string& n : names) row.set(n, find(f, n));
  return row;
}

// Example: numbered("X", 1, 3) gives X1, X2 and X3. A first value greater than last gives an empty
// list.
std::vector<std::string> numbered(const std::string& stem, int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

OwnCursor::OwnCursor(platform::db::Workspace& ws, const std::string& table, int order) : ws_(ws), selected_(ws.selected()) {
  static unsigned serial = 0;
  // The counter is shared by every instance, so two cursors on the same table X get different
  // aliases, ~PRODX1 and then ~PRODX2.
  alias_ = "~PROD" + table + std::to_string(++serial);
  cursor_ = &ws_.open(alias_, table, platform::db::OpenMode::Shared);
  cursor_->setOrder(order);
  // Opening the table may change the selected alias, so the caller's selection is put back.
  ws_.select(selected_);
}

OwnCursor::~OwnCursor() {
  try {
    // The private alias is closed before the old selection is restored, so the caller's alias is
    // the current one again afterwards.
    ws_.close(alias_);
    ws_.select(selected_);
  } catch (...) {
    // A cursor that cannot be closed is dropped with the workspace.
  }
}

}  // namespace products
