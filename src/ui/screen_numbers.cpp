#include "ui/screen_numbers.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/gui/cursor_model.h"
#include "ui/tget.h"

namespace ui {

namespace {

// Before the field's own show handling, so that it fits and shows the final picture; a window
// that gives a field a new picture later is seen again the next time the field shows.
class DecimalComma : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && !e->spontaneous())
      if (auto* g = qobject_cast<TGet*>(o)) showDecimalComma(g);
    return false;
  }
};

}  // namespace

void showDecimalComma(TGet* field) {
  if (!field || field->type() != 'N' || field->pictureEngine().european()) return;
  field->setPicture(platform::gui::screenPicture(field->picture()));
}

void showDecimalCommaEverywhere(QCoreApplication* app) {
  if (!app || app->findChild<QObject*>(QStringLiteral("agroDecimalComma"), Qt::FindDirectChildrenOnly)) return;
  auto* filter = new DecimalComma(app);
  filter->setObjectName(QStringLiteral("agroDecimalComma"));
  app->installEventFilter(filter);
}

}  // namespace ui
