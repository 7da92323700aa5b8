#pragma once
// A dialog's edit controls bound to its copy of a row: each ui::TGet or QCheckBox below the form
// named as a field of the copy edits that field; edit fields take the picture given for their
// field and are checked against the table's field.
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/record.h"
#include "platform/core/value.h"
#include "platform/db/field.h"
#include "platform/db/workspace.h"
#include "ui/tget.h"

class QWidget;

namespace ui {

// The edit picture of a field's control.
struct FieldPicture {
  std::string_view field;
  QString picture;
};
template <class T>
FieldPicture picture(const platform::db::Field<T>& field, QString pic) {
  return {field.name, std::move(pic)};
}

// The binding over any copy: `find` gives the value a control of that name edits, or null.
void bindValues(QWidget* form, const std::function<platform::expr::Value*(const std::string&)>& find,
                const platform::db::Alias& table, const std::vector<FieldPicture>& pictures);
// The binding over a typed copy.
void bindRecord(QWidget* form, data::Record& record, const platform::db::Alias& table,
                const std::vector<FieldPicture>& pictures);

// The edit control of a field, or null.
template <class T>
TGet* editOf(const QWidget* form, const platform::db::Field<T>& field) {
  return form->findChild<TGet*>(QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size())));
}
// A field's name as the string-keyed layers (object names, grids) take it.
template <class T>
QString nameText(const platform::db::Field<T>& field) {
  return QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()));
}

}  // namespace ui
