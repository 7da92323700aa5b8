// The whole program on the screen it runs on, for looking at: the holdings window opened from
// the farm edition's first ribbon button, the codes window on the machinery group and a
// message box with a long title, each saved with its whole screen (window frames included) into
// the folder named by AGRO_SCREENSHOTS. Run under a real X display with a window manager;
// skipped without AGRO_SCREENSHOTS. Each window is also checked to lie within the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractScrollArea>
#include <QAbstractButton>
#include <QRadioButton>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app_testing.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/qt_services.h"
#include "platform/gui/resources.h"
#include "platform/gui/ribbon.h"
#include "shell/main_window.h"
#include "shell/principal.h"
#include "support/dialogs.h"

namespace {

// Once a modal window named `name` shows: `prepare` on it, a pause for the window manager,
// the screen saved as `file`, its frame checked against the screen, and the window closed.
void shootModal(const QString& folder, const QString& name, const QString& file, std::function<void(QWidget*)> prepare = {}) {
  auto* timer = new QTimer;
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || (!name.isEmpty() && w->objectName() != name)) return;
    timer->stop();
    timer->deleteLater();
    if (prepare) prepare(w);
    QTest::qWait(1500);
    const QString path = QDir(folder).filePath(file);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    else
      EXPECT_TRUE(w->grab().save(path));
    if (const QScreen* s = w->screen()) {
      const QRect area = s->availableGeometry();
      EXPECT_TRUE(area.contains(w->frameGeometry())) << file.toStdString() << ": frame " << w->frameGeometry().x() << ","
                                                     << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
                                                     << w->frameGeometry().height();
    }
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    else w->close();
  });
  timer->start();
}

void clickRibbon(apptest::Run& run, const QString& caption) {
  platform::gui::Ribbon* ribbon = run.program().window()->ribbon();
  platform::gui::RibbonButton* button = nullptr;
  for (int tab = 0; tab < ribbon->tabCount() && !button; ++tab) button = ribbon->button(tab, caption);
  ASSERT_NE(button, nullptr) << caption.toStdString();
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

}  // namespace

TEST(ScreenShots, FarmEditionWindowsAndALongTitledMessage) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty())
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  apptest::Run run(apptest::Edition::Tarnelo);
  ASSERT_TRUE(run.started()) << run.lastMessage().toStdString();
  run.seed();
  QTest::qWait(500);

  shootModal(folder, QStringLiteral("GENERAL"), QStringLiteral("holdings_from_hub.png"));
  clickRibbon(run, QStringLiteral(" Explotaciones "));

  shootModal(folder, QStringLiteral("CODIGAS"), QStringLiteral("codes_group_004.png"), [](QWidget* w) {
    auto* groups = w->findChild<platform::gui::DataGrid*>(QStringLiteral("groupsGrid"));
    for (int row = 0; groups && row < groups->model()->rowCount(); ++row)
      if (groups->model()->index(row, 0).data().toString().trimmed() == QLatin1String("004"))
        groups->setCurrentIndex(groups->model()->index(row, 0));
  });
  clickRibbon(run, QStringLiteral(" Códigos y Proveedores "));

  shootModal(folder, QString(), QStringLiteral("message_long_title.png"));
  platform::gui::QtPrompter().info(QStringLiteral("No se ha podido grabar."),
                                   QStringLiteral("Modificar apuntes de tratamiento fitosanitario del día 15-05-2022"));
}

// The register-and-products edition on the screen it runs on, as a new user meets it: the hub
// opened on an empty folder, an adviser added through its dialog, and the hub after it
// (quindar_hub_adviser.png, with the whole screen), within the screen with every button.
TEST(ScreenShots, ProductsEditionHubWithAnAdviserAdded) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty())
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  apptest::Run run(apptest::Edition::Quindar);
  ASSERT_TRUE(run.started()) << run.lastMessage().toStdString();
  if (const QScreen* s = QGuiApplication::primaryScreen()) run.useScreen(s->size());
  QTest::qWait(500);
  bool added = false;
  auto* timer = new QTimer;
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    QWidget* hub = QApplication::activeModalWidget();
    if (!hub || !hub->isVisible() || hub->objectName() != QLatin1String("CODIOPER")) return;
    timer->stop();
    timer->deleteLater();
    QTest::qWait(500);
    testsupport::dialogs::onNextDialog([&added](QDialog* d) {
      d->findChild<QRadioButton*>(QStringLiteral("Tipo1"))->setChecked(true);
      testsupport::dialogs::type(d, "Codigo", "101");
      testsupport::dialogs::type(d, "Nombre", "ASESORES AGRICOLAS Y TECNICOS DEL GUADALQUIVIR SL");
      testsupport::dialogs::type(d, "Nif", "B41000001");
      testsupport::dialogs::accept(d, testsupport::dialogs::AfterAccept::MustClose);
      added = true;
    });
    testsupport::dialogs::click(*hub, "btnOperatorNew", testsupport::dialogs::MustBe::Anything);
    QTest::qWait(1500);
    const QString path = QDir(folder).filePath(QStringLiteral("quindar_hub_adviser.png"));
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    else
      EXPECT_TRUE(hub->grab().save(path));
    const QRect area = hub->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(hub->frameGeometry())) << hub->frameGeometry().width() << "x" << hub->frameGeometry().height();
    for (QAbstractButton* b : hub->findChildren<QAbstractButton*>())
      if (b->isVisibleTo(hub) && !qobject_cast<QAbstractScrollArea*>(b->parentWidget()))
        EXPECT_TRUE(area.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << b->objectName().toStdString();
    qobject_cast<QDialog*>(hub)->accept();
  });
  timer->start();
  clickRibbon(run, QStringLiteral(" Operadores y productos fitosanitarios"));
  EXPECT_TRUE(added);
}
