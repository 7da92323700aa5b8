#pragma once
// The edit controls of the economics dialogs bound to the dialog's copy of a row: each
// ui::TGet or QCheckBox named as a field of the copy edits that field.
#include <QString>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/workspace.h"
#include "products/record.h"
#include "ui/tget.h"

class QWidget;

namespace economics {

// The edit picture of a field's control.
struct Picture {
  std::string_view field;
  QString picture;
};
template <class T>
Picture picture(const platform::db::Field<T>& field, QString pic) {
  return {field.name, std::move(pic)};
}

// Edit fields take the picture given for their field and are checked against the table's field.
void bindRecord(QWidget* form, products::Record& f, const platform::db::Alias& table, const std::vector<Picture>& pictures);

// The edit control of a field, or null.
template <class T>
ui::TGet* editOf(const QWidget* form, const platform::db::Field<T>& field) {
  return form->findChild<ui::TGet*>(QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size())));
}
// A field's name as the string-keyed layers (object names, grids) take it.
template <class T>
QString nameText(const platform::db::Field<T>& field) {
  return QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()));
}

}  // namespace economics
