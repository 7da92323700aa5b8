// The register window and every entry dialog it opens on a 1366x768 laptop: within the screen,
// and their buttons within reach.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "economics/economics.h"
#include "platform/gui/screen_fit.h"
#include "register/browcuaderno.h"
#include "register/register.h"
#include "register_testing.h"
#include "support/child.h"
#include "support/laptop_screen.h"

using namespace registertest;
namespace laptop = testsupport::laptop;

namespace {

AGRO_LAPTOP_TEST(Laptop, RegisterWindowAndItsEntryDialogsFitTheScreen) {
  Register f;
  farmregister::settings().edition = QStringLiteral("QUINDAR");
  f.fakes.clock.current = QDateTime(QDate(2022, 3, 15), QTime(10, 0));
  f.holding(5, "LOS OLIVOS");
  f.enclosureRow(2022, 5, 1, 1, 1.0);
  f.enclosureRow(2022, 5, 1, 2, 3.0);
  f.catalogueProduct("25001", "COBRE 50", "OXICLORURO", 2.0, 400.0, 10.0);
  f.treatment(2022, 5, 1, 1, Date::fromYmd(2022, 2, 1), "08:00:00", "COBRE 50");
  f.openRegister(2022, 5);
  QStringList bad;
  farmregister::RegisterWindow w(f.s(), 2022, 2022, QString());
  bad << laptop::misfitsOfWindow(w);
  w.show();
  w.findChild<QToolButton*>(QStringLiteral("btn112"))->click();  // every enclosure selected
  // The enclosure row, a new group, and a new entry of each section.
  for (const char* button : {"btn105", "btn126", "btn206", "btn306", "btn406", "btn506", "btn606", "btn706"}) {
    QPushButton* b = w.findChild<QPushButton*>(QString::fromLatin1(button));
    if (!b) {
      bad << QStringLiteral("sin botón %1").arg(QString::fromLatin1(button));
      continue;
    }
    const QStringList found = laptop::misfitsOfDialog([b] { b->click(); });
    for (const QString& m : found) bad << QString::fromLatin1(button) + QStringLiteral(": ") + m;
  }
  w.close();
  farmregister::settings() = farmregister::Settings{};
  return bad;
}

}  // namespace
