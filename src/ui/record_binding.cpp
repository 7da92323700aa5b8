/*
 * Walks every TGet and QCheckBox under the form and asks `find` for the value named by each
 * control's object name; a control with no matching value is left unbound. An edit field reads and
 * writes through an accessor, takes its table field and any matching picture, then refreshes; a
 * check box takes the logical value once and writes it back on each toggle.
 */
#include "ui/record_binding.h"

#include <QCheckBox>
#include <QWidget>

namespace ui {

using Value = platform::expr::Value;

void bindValues(QWidget* form, const std::function<Value*(const std::string&)>& find, const platform::db::Alias& table,
                const std::vector<FieldPicture>& pictures) {
  for (TGet* g : form->findChildren<TGet*>()) {
    const std::string name = g->objectName().toStdString();
    Value* v = find(name);
    if (!v) continue;
    g->setAccessor(bindTo(*v));
    g->setTableField(table, name);
    // When several pictures name the same field, the last non-empty one is the one that applies.
    for (const FieldPicture& p : pictures)
      if (p.field == name && !p.picture.isEmpty()) g->setPicture(p.picture);
    g->refresh();
  }
  for (QCheckBox* box : form->findChildren<QCheckBox*>()) {
    Value* v = find(box->objectName().toStdString());
    if (!v) continue;
    box->setChecked(v->log);
    // The lambda keeps the raw value pointer, so the value must outlive the check box.
    QObject::connect(box, &QCheckBox::toggled, box, [v](bool on) { *v = Value::ofLogical(on); });
  }
}

void bindRecord(QWidget* form, data::Record& record, const platform::db::Alias& table,
                const std::vector<FieldPicture>& pictures) {
  bindValues(form, [&record](const std::string& name) { return record.find(name); }, table, pictures);
}

}  // namespace ui
