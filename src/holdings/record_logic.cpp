/*
 * Moves one row between a table and a dialog's copy of it. readFields and blankFields fill the
 * copy, either from the cursor's row or from the layout's field types; the accessors then read and
 * write it by field name, and rowValuesOf turns it into a layout's typed handles for the write. In
 * the copy, text stays as Windows-1252 bytes: it is decoded when read and encoded and padded by
 * setText. A name the copy lacks throws DbError NoField rather than giving a default.
 */
#include "holdings/record_logic.h"

#include <cctype>

#include "platform/db/error.h"
#include "platform/text/codepage.h"
#include "ui/storable_text.h"

namespace holdings {

using platform::db::DbError;
using platform::expr::Type;

namespace {

// This is the read-side lookup; it throws the same NoField message as at(), so a missing field
// reports alike whether it is read or written.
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

Fields blankFields(platform::db::Cursor& c, const std::vector<std::string>& names) {
  Fields f;
  const auto& fields = c.table().dbf().fields();
  for (const std::string& n : names) {
    // The table's type letter chooses the blank: N gives zero, L false and D the empty date, and
    // any other type gives spaces at the field's length, so a 10-wide text field starts as ten
    // blanks.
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
  const Value& v = find(f, name);
  // Stored bytes are decoded as Windows-1252, and trailing blanks are kept.
  return platform::text::decode(v.str, platform::text::CodePage::Win1252);
}

QString trimmed(const Fields& f, std::string_view name) { return text(f, name).trimmed(); }

double number(const Fields& f, std::string_view name) { return find(f, name).num; }

bool logical(const Fields& f, std::string_view name) { return find(f, name).log; }

Value& at(Fields& f, std::string_view name) {
  auto it = f.find(name);
  if (it == f.end()) throw DbError(DbError::Kind::NoField, "El campo " + std::string(name) + " no está en el formulario.");
  return it->second;
}

void setText(Fields& f, std::string_view name, const QString& value) {
  Value& v = at(f, name);
  // The width is the byte length the Char value has now; any other type gives 0, so nothing is
  // padded and the value becomes Char.
  const size_t width = v.type == Type::Char ? v.str.size() : 0;
  std::string bytes;
  // Text that Windows-1252 cannot encode throws TooWide with the storable-text message naming the
  // field, and the value is left as it was.
  if (!platform::text::encode(value, platform::text::CodePage::Win1252, bytes))
    throw DbError(DbError::Kind::TooWide,
                  ui::unstorableMessage(QStringLiteral("El texto del campo %1").arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))), value)
                      .toStdString());
  // Pads only, never cuts: with width 6, "ab" becomes "ab" plus four blanks, while an 8-character
  // text stays 8 bytes.
  if (bytes.size() < width) bytes.append(width - bytes.size(), ' ');
  v = Value::ofChar(std::move(bytes));
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

namespace {

// Compares names byte by byte ignoring ASCII case, so a copy keyed "NExplota" finds a layout field
// named "NEXPLOTA".
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Scans the layout in order and stops at the first matching name, so a name the table repeats sets
// only its first field. The layout's type letter picks the typed handle, and Char bytes are
// decoded back to QString for it. A name the layout lacks throws NoField naming the table.
void setInto(platform::db::RowValues& row, const platform::db::Layout& layout, std::string_view name, const Value& v) {
  for (int i = 0; i < layout.count; ++i) {
    const platform::db::FieldDef& d = layout.fields[i];
    if (!sameName(d.name, name)) continue;
    switch (d.type) {
      case 'N': row.set(platform::db::Field<double>{&layout, i, d.name, d.width, d.decimals}, v.num); break;
      case 'L': row.set(platform::db::Field<bool>{&layout, i, d.name, d.width, d.decimals}, v.log); break;
      case 'D': row.set(platform::db::Field<platform::text::Date>{&layout, i, d.name, d.width, d.decimals}, v.date); break;
      default:
        row.set(platform::db::Field<QString>{&layout, i, d.name, d.width, d.decimals},
                platform::text::decode(v.str, platform::text::CodePage::Win1252));
    }
    return;
  }
  throw DbError(DbError::Kind::NoField, "El campo " + std::string(name) + " no está en la tabla " + std::string(layout.table) + ".");
}

}  // namespace

platform::db::RowValues rowValuesOf(const platform::db::Layout& layout, const Fields& f,
                                    const std::vector<std::string>& names) {
  platform::db::RowValues row;
  if (names.empty()) {
    // With no names given, every value of the copy goes in, in the map's name order, so any copy
    // field the layout does not have makes the whole conversion throw.
    for (const auto& [n, v] : f) setInto(row, layout, n, v);
  } else {
    for (const std::string& n : names) setInto(row, layout, n, find(f, n));
  }
  return row;
}

}  // namespace holdings
