/*
 * Walks a dialog's ui::TGet and QCheckBox children and ties each one whose object name matches a
 * field of the record copy to that field's value, so edits go straight into the copy.
 */
#include "economics/form_binding.h"

#include <QCheckBox>
#include <QWidget>

namespace economics {

using Value = platform::expr::Value;

void bindRecord(QWidget* form, products::Record& f, const platform::db::Alias& table, const std::vector<Picture>& pictures) {
  for (ui::TGet* g : form->findChildren<ui::TGet*>()) {
    const std::string name = g->objectName().toStdString();
    Value* v = f.find(name);
    // Controls whose object name is not a field of the record stay unbound.
    if (!v) continue;
    g->setAccessor(ui::bindTo(*v));
    g->setTableField(table, name);
    for (const Picture& p : pictures)
      if (p.field == name && !p.picture.isEmpty()) g->setPicture(p.picture);
    g->refresh();
  }
  for (QCheckBox* box : form->findChildren<QCheckBox*>()) {
    Value* v = f.find(box->objectName().toStdString());
    if (!v) continue;
    box->setChecked(v->log);
    // The box reads its field once here; each later toggle writes a logical value back through the
    // captured pointer into the record, so the record must outlive the box.
    QObject::connect(box, &QCheckBox::toggled, box, [v](bool on) { *v = Value::ofLogical(on); });
  }
}

}  // namespace economics
