/*
 * Copies a chosen set of one table's fields from a cursor's row into Values keyed by field index,
 * and turns them back into RowValues for writing. A FieldSet names a layout and field indexes, and
 * joined merges sets of the same layout. read also keeps a ShownRow from the same moment. at, row
 * and find reach only fields of that set and layout.
 */
#include "data/record.h"

#include "platform/db/error.h"
#include "platform/text/codepage.h"

namespace data {

using platform::db::DbError;
using platform::db::FieldDef;
using platform::db::Layout;

FieldSet joined(std::initializer_list<FieldSet> parts) {
  FieldSet out;
  for (const FieldSet& p : parts) {
    // Every part must share the first part's layout. Indexes are appended in order, and duplicates
    // are kept.
    if (out.layout && p.layout != out.layout) throw DbError(DbError::Kind::Usage, "Campos de tablas distintas en un formulario.");
    out.layout = p.layout;
    out.indexes.insert(out.indexes.end(), p.indexes.begin(), p.indexes.end());
  }
  return out;
}

Record Record::read(platform::db::Cursor& c, const FieldSet& set) {
  Record r;
  r.set_ = set;
  r.shown_ = ShownRow(c);
  for (int i : set.indexes) {
    const FieldDef& d = set.layout->fields[i];
    Value v;
    // Through a typed handle of the field, so that a cursor on another table is refused.
    switch (d.type) {
      case 'N': v = Value::ofNum(c.get(Field<double>{set.layout, i, d.name, d.width, d.decimals})); break;
      case 'L': v = Value::ofLogical(c.get(Field<bool>{set.layout, i, d.name, d.width, d.decimals})); break;
      case 'D': v = Value::ofDate(c.get(Field<platform::text::Date>{set.layout, i, d.name, d.width, d.decimals})); break;
      // Any field type other than N, L or D is read as text through RowValues::textValue.
      default: v = platform::db::RowValues::textValue(c.get(Field<QString>{set.layout, i, d.name, d.width, d.decimals}), d.name);
    }
    r.values_[i] = std::move(v);
  }
  return r;
}

Record Record::blank(const FieldSet& set) {
  Record r;
  r.set_ = set;
  for (int i : set.indexes) {
    const FieldDef& d = set.layout->fields[i];
    switch (d.type) {
      case 'N': r.values_[i] = Value::ofNum(0); break;
      case 'L': r.values_[i] = Value::ofLogical(false); break;
      case 'D': r.values_[i] = Value::ofDate({}); break;
      // Character fields start as spaces filling the full width: width 5 gives five spaces.
      default: r.values_[i] = Value::ofChar(std::string(d.width, ' ')); break;
    }
  }
  return r;
}

const Value& Record::at(const Layout* layout, int index) const {
  auto it = values_.find(index);
  // A field of another layout and a field of this layout outside the set both throw NoField.
  if (layout != set_.layout || it == values_.end())
    throw DbError(DbError::Kind::NoField, "El campo " + std::string(layout ? layout->fields[index].name : "?") +
                                              " no está en el formulario.");
  return it->second;
}

Value& Record::at(const Layout* layout, int index) {
  // Reuses the const lookup and its checks; the result is writable because this object is not
  // const.
  return const_cast<Value&>(static_cast<const Record*>(this)->at(layout, index));
}

QString Record::decoded(const Value& v) { return platform::text::decode(v.str, platform::text::CodePage::Win1252); }

QString Record::trimmed(const Field<QString>& field) const { return get(field).trimmed(); }

Value* Record::find(std::string_view name) {
  if (!set_.layout) return nullptr;
  for (auto& [i, v] : values_)
    if (set_.layout->fields[i].name == name) return &v;
  return nullptr;
}

void Record::add(platform::db::RowValues& out, int i) const {
  const FieldDef& d = set_.layout->fields[i];
  const Value& v = values_.at(i);
  switch (d.type) {
    case 'N': out.set(Field<double>{set_.layout, i, d.name, d.width, d.decimals}, v.num); break;
    case 'L': out.set(Field<bool>{set_.layout, i, d.name, d.width, d.decimals}, v.log); break;
    case 'D': out.set(Field<platform::text::Date>{set_.layout, i, d.name, d.width, d.decimals}, v.date); break;
    // Text values are held encoded and are decoded from Windows-1252 before being set.
    default: out.set(Field<QString>{set_.layout, i, d.name, d.width, d.decimals}, decoded(v)); break;
  }
}

platform::db::RowValues Record::row() const { return row(set_); }

platform::db::RowValues Record::row(const FieldSet& only) const {
  platform::db::RowValues out;
  for (int i : only.indexes) {
    (void)at(only.layout, i);
    add(out, i);
  }
  return out;
}

}  // namespace data
