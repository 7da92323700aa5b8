// The order editor on a 1366x768 laptop: within the screen, Aceptar and Cancelar within reach
// (it opened taller than such a screen), for an application and for an order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "platform/gui/screen_fit.h"
#include "support/child.h"
#include "support/laptop_screen.h"
#include "treatments/editor.h"
#include "ui/tget.h"
#include "treatments_testing.h"

using namespace treatmentstest;
namespace laptop = testsupport::laptop;

namespace {

AGRO_LAPTOP_TEST(Laptop, TheOrderEditorFitsTheScreen) {
  Farm f;
  QStringList bad;
  for (const treatments::Kind kind : {treatments::Kind::Application, treatments::Kind::Order}) {
    treatments::OrderRecord r = f.newApplication();
    r.kind = kind;
    treatments::OrderEditor editor(f.s(), r, QStringLiteral("Alta de nueva orden de tratamiento"));
    bad << laptop::misfitsOfWindow(editor);
  }
  return bad;
}

// A stored, finished and posted order with six products opens on a laptop with its status
// labels in sight on the pages that carry them, as does every field of the first page: no
// scrolling to learn what state the order is in.
AGRO_LAPTOP_TEST(Laptop, TheOrderEditorShowsItsStatusWithoutScrolling) {
  Farm f;
  QStringList bad;
  for (const treatments::Kind kind : {treatments::Kind::Application, treatments::Kind::Order}) {
    treatments::OrderRecord r = f.newApplication();
    r.kind = kind;
    r.isNew = false;
    r.terminar = true;
    r.anotar = true;
    r.numePro = 6;
    for (int i = 2; i < 6; ++i) r.productSlots[static_cast<size_t>(i)] = r.productSlots[0];
    treatments::OrderEditor editor(f.s(), r, QStringLiteral("Ver/Modificar orden de tratamiento "));
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) return {QStringLiteral("el editor no se mostró")};
    const QString who = kind == treatments::Kind::Order ? QStringLiteral("orden") : QStringLiteral("aplicación");
    bad << laptop::misfits(editor);
    for (int page : {0, 1}) {
      editor.folder()->setCurrentIndex(page);
      QApplication::processEvents();
      QWidget* shown = editor.folder()->currentWidget();
      int statuses = 0;
      for (QWidget* w : shown->findChildren<QWidget*>()) {
        const bool status = w->objectName().startsWith(QLatin1String("label403"));
        const bool field = page == 0 && qobject_cast<ui::TGet*>(w);
        if ((!status && !field) || !w->isVisibleTo(&editor)) continue;
        statuses += status;
        if (w->visibleRegion().boundingRect() != w->rect())
          bad << QStringLiteral("%1, página %2: «%3» (%4) no se ve entero sin desplazar")
                     .arg(who)
                     .arg(page + 1)
                     .arg(status ? qobject_cast<QLabel*>(w)->text() : QString(), w->objectName());
      }
      if (statuses != 2) bad << QStringLiteral("%1, página %2: %3 etiquetas de estado").arg(who).arg(page + 1).arg(statuses);
    }
    editor.close();
  }
  return bad;
}

}  // namespace
