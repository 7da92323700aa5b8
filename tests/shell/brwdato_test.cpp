/*
 * Exercises the maintenance browser opened on several tables. The fixture starts a store folder,
 * installs the fake services and marks a user as logged in. TearDown clears both because they are
 * process-wide. The register tests cover window titles, header alignment, filtering by typed
 * letters with a row count in the footer, opening sheets and reference documents, export, and the
 * cursor state that closing leaves behind. Other tests check that alerts show only the user's
 * rows, that the access log is read-only, screenshots taken on demand, and the ribbon button that
 * opens the alerts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "data/store_testing.h"
#include "data/tables.h"
#include "platform/gui/ribbon.h"
#include "shell/main_window.h"
#include "shell/shell_testing.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "platform/report/painter.h"
#include "shell/brwdato.h"
#include "shell/session.h"
#include "ui/imprimir.h"
#include "ui/services.h"

namespace {

using platform::db::RowValues;
using platform::text::Date;
using Fito = tables::FITOSA;
using Alerts = tables::ALERTAS;
using testsupport::Shown;

// A realistic slice of the official register (DOS code page table).
void fillRegister(storetest::Folder& f) {
  // One register row as literals; the date is split into year, month and day for Date::fromYmd.
  struct P {
    const char* reg;
    int y, m, d;
    const char* name;
    const char* form;
    const char* owner;
  };
  const P rows[] = {
      {"12345", 2003, 5, 12, "AZUFRE MICRONIZADO 80", "AZUFRE 80% [DP]", "SULFUROSA DEL SUR, S.A."},
      {"25432", 2011, 2, 3, "COBRE NORDOX 75 WG", "OXIDO CUPROSO 75% [WG]", "NORDOX AS"},
      {"ES-00123", 2019, 9, 30, "AZOXISTROBIN ÉLITE", "AZOXISTROBIN 25% [SC]", "AGROQUÍMICOS ESPAÑA, S.L."},
      {"22012", 2005, 11, 21, "GLIFOSATO 36 CAMPO", "GLIFOSATO 36% [SL]", "CAMPO VERDE, S.A."},
      {"23456", 2008, 4, 8, "MANCOZEB 80 WP", "MANCOZEB 80% [WP]", "FITOSANIDAD IBÉRICA, S.A."},
      {"24890", 2010, 6, 17, "LAMBDA CIHALOTRIN 10 CS", "LAMBDA CIHALOTRIN 10% [CS]", "PROTECCIÓN DE CULTIVOS, S.L."},
      {"25001", 2012, 1, 26, "ACEITE DE PARAFINA 83", "ACEITE DE PARAFINA 83% [EC]", "ACEITES AGRÍCOLAS, S.A."},
      {"21987", 2004, 3, 15, "OXICLORURO DE COBRE 50", "OXICLORURO DE COBRE 50% [WP]", "COBRES DEL NORTE, S.A."},
      {"25777", 2014, 10, 2, "DELTAMETRIN 2,5 EC", "DELTAMETRIN 2,5% [EC]", "AGROQUÍMICOS ESPAÑA, S.L."},
      {"26102", 2016, 7, 11, "PIRETRINAS NATURALES 4", "PIRETRINAS 4% [EC]", "BIOCONTROL ANDALUZ, S.L."},
      {"26544", 2018, 5, 24, "BACILLUS THURINGIENSIS 32", "BACILLUS THURINGIENSIS 32% [WG]", "BIOCONTROL ANDALUZ, S.L."},
      {"23999", 2009, 12, 1, "TEBUCONAZOL 25 EW", "TEBUCONAZOL 25% [EW]", "SULFUROSA DEL SUR, S.A."},
  };
  // Texto joins number, name, formulation and owner with spaces, so one field carries every
  // column's words for each row.
  for (const P& p : rows) {
    const QString text = QString("%1 %2 %3 %4").arg(p.reg, p.name, p.form, p.owner);
    f.s().cursor(tables::alias::FITOSA).append(RowValues()
                                                   .set(Fito::Registro, p.reg)
                                                   .set(Fito::Fecha, Date::fromYmd(p.y, p.m, p.d))
                                                   .set(Fito::Nombre, p.name)
                                                   .set(Fito::Formulado, p.form)
                                                   .set(Fito::Titular, p.owner)
                                                   .set(Fito::Texto, text));
  }
}

class BrowserTest : public ::testing::Test {
 protected:
  // The folder is started before the fake services are installed; the session is filled by hand so
  // that user-dependent titles and alert rows have a login to use.
  void SetUp() override {
    f.start();
    ui::setServices(f.fakes.services());
    shell::Session& s = shell::currentSession();
    s.login = "ANA";
    s.name = "ANA GARCÍA";
    s.loggedIn = true;
  }
  // Services and session are global, so both are reset here or the next test would inherit this
  // one's user and fakes.
  void TearDown() override {
    ui::setServices({});
    shell::currentSession() = {};
  }
  storetest::Folder f;
};

TEST_F(BrowserTest, RegisterFiltersAsTypedCountsInFooterAndOpensSheets) {
  fillRegister(f);
  // The order is set to the name tag before opening; the closing test below checks which tag the
  // cursor is left on afterwards.
  f.s().cursor(tables::alias::FITOSA).setOrder(Fito::Tag::NOMBRE);
  shell::MaintenanceBrowser b(f.s(), "FITOSA");
  EXPECT_EQ(b.windowTitle(), "Registro oficial de productos fitosanitarios");
  // Headers centred over every column, the cells keep their own alignment.
  for (int col = 0; col < b.model()->columnCount(); ++col)
    EXPECT_EQ(b.model()->headerData(col, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter)) << col;
  // Only the horizontal bits are compared, since the alignment role may also carry vertical flags.
  EXPECT_EQ(b.model()->data(b.model()->index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
            int(Qt::AlignLeft));
  EXPECT_EQ(b.header()->text(), "REGISTRO OFICIAL DE PRODUCTOS FITOSANITARIOS");
  // On the register, the buttons numbered 101 to 103 are disabled.
  for (int id : {101, 102, 103}) EXPECT_FALSE(b.button(id)->isEnabled());
  auto* grid = b.grid();
  EXPECT_EQ(b.model()->rowCount(), 12);
  // The footer count is right-aligned in nine characters: 12 gives seven spaces and two digits, 1
  // gives eight spaces and one digit.
  EXPECT_EQ(b.model()->footerText(0), "       12");

  // Typed letters show upper-cased in the filter label, and Backspace drops the last one, so "ab"
  // then Backspace leaves "A".
  QTest::keyClicks(grid, "ab");
  EXPECT_EQ(b.filterLabel()->text(), "AB");
  QTest::keyClick(grid, Qt::Key_Backspace);
  EXPECT_EQ(b.filterLabel()->text(), "A");
  // "A" plus "zox" makes "AZOX", which only the azoxystrobin row contains, so the grid and footer
  // fall to one row.
  QTest::keyClicks(grid, "zox");
  EXPECT_EQ(b.model()->rowCount(), 1);
  EXPECT_EQ(b.model()->footerText(0), "        1");

  // The sheet of the row the grid stands on, by its trimmed number.
  b.flatButton(512)->click();
  // Opening a sheet is recorded by the fake shell instead of starting a browser; the URL ends in
  // the row's registration number.
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_EQ(f.fakes.shell.opened[0],
            "https://www.mapa.gob.es/agricultura/pags/fitos/registro/productos/pdf/ES-00123.pdf");
  // Delete clears the whole filter and brings back all 12 rows.
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(b.model()->rowCount(), 12);

  ASSERT_TRUE(b.ministryLink());
  b.openMinistryPage();
  EXPECT_EQ(f.fakes.shell.opened.back(),
            "https://www.mapa.gob.es/es/agricultura/temas/sanidad-vegetal/productos-fitosanitarios/registro/menu.asp");

  // A reference document missing from the folder: a message, the window stays.
  b.flatButton(514)->click();
  EXPECT_EQ(f.fakes.prompter.lastText(), "No se encuentra el archivo frasesriesgos.pdf en la carpeta del programa.");
  f.fakes.shell.opened.clear();
  QFile pdf(QDir(QString::fromStdString(f.path())).filePath("FrasesRiesgos.PDF"));
  ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
  pdf.close();
  b.flatButton(514)->click();
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_TRUE(f.fakes.shell.opened[0].endsWith("FrasesRiesgos.PDF"));

  // Export of the rows the grid lists.
  const QString book = QDir(QString::fromStdString(f.path())).filePath("registro.xlsx");
  // The fake prompter hands this path back as the answer to the save dialog the export asks.
  f.fakes.prompter.files.push_back(book);
  b.flatButton(516)->click();
  EXPECT_TRUE(QFileInfo(book).size() > 0);
}

TEST_F(BrowserTest, ClosingLeavesRegisterOnFirstTagUnfilteredAndCallersTableSelected) {
  fillRegister(f);
  f.s().workspace().select(tables::alias::PARCELAS.name);
  // BRWDATO runs the window and returns only when it closes, so the checks run from a timer inside
  // its event loop. "COBRE" matches two rows; button 106 closes the window.
  QTimer::singleShot(50, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<shell::MaintenanceBrowser*>(w); b && b->isVisible()) {
        QTest::keyClicks(b->grid(), "COBRE");
        EXPECT_EQ(b->model()->rowCount(), 2);
        EXPECT_TRUE(b->model()->sortByColumn(1));
        b->button(106)->click();
      }
  });
  shell::BRWDATO(f.s(), "FITOSA");
  // After closing, the caller's table is selected again, the filter is gone, the order is back on
  // the registration-number tag, and all 12 keys are reachable.
  EXPECT_EQ(f.s().workspace().selected(), tables::alias::PARCELAS.name);
  auto& c = f.s().cursor(tables::alias::FITOSA);
  EXPECT_FALSE(c.hasFilter());
  EXPECT_EQ(c.order(), Fito::Tag::REGISTRO.number);
  EXPECT_EQ(c.keyCount(), 12u);
}

TEST_F(BrowserTest, AlertsShowOnlyTheUsersRowsAndAccessLogIsReadOnly) {
  auto& alerts = f.s().cursor(tables::alias::ALERTAS);
  // One alert belongs to the logged-in login and one to another login; only the first may appear.
  alerts.append(RowValues()
                    .set(Alerts::Usuario, "ANA")
                    .set(Alerts::Fecha, Date::fromYmd(2022, 3, 20))
                    .set(Alerts::Texto, "Suya")
                    .set(Alerts::Dias, 5)
                    .set(Alerts::AvisarA, true));
  alerts.append(RowValues()
                    .set(Alerts::Usuario, "LUIS")
                    .set(Alerts::Fecha, Date::fromYmd(2022, 3, 20))
                    .set(Alerts::Texto, "De otro"));
  {
    shell::MaintenanceBrowser b(f.s(), "ALERTAS");
    EXPECT_EQ(b.windowTitle(), "Mantenimiento de datos de alertas - avisos ANA GARCÍA");
    ASSERT_EQ(b.model()->rowCount(), 1);
    // Column 1 shows the days, column 3 shows the boolean as "Sí", and column 4 shows the text.
    EXPECT_EQ(b.model()->displayText(0, 1).trimmed(), "5");
    EXPECT_EQ(b.model()->displayText(0, 2).trimmed(), "");
    EXPECT_EQ(b.model()->displayText(0, 3).trimmed(), "Sí");
    EXPECT_EQ(b.model()->displayText(0, 4).trimmed(), "Suya");
    // Letters do not filter this grid.
    QTest::keyClicks(b.grid(), "xyz");
    EXPECT_EQ(b.model()->rowCount(), 1);
    // Borrar asks with the row's date and text.
    f.fakes.prompter.answers.push_back(false);
    b.button(103)->click();
    ASSERT_FALSE(f.fakes.prompter.shown.empty());
    EXPECT_TRUE(f.fakes.prompter.shown.back().text.contains("20-03-2022 - Suya"));
  }
  // The access log keeps only button 106 working; 101 to 104 are disabled.
  shell::MaintenanceBrowser log(f.s(), "ACCESOS");
  for (int id : {101, 102, 103, 104}) EXPECT_FALSE(log.button(id)->isEnabled());
  EXPECT_TRUE(log.button(106)->isEnabled());
  shell::MaintenanceBrowser users(f.s(), "USUARIOS");
  ASSERT_GE(users.model()->rowCount(), 1);
  // The first column of the users' list is padded with leading spaces.
  EXPECT_TRUE(users.model()->displayText(0, 0).startsWith("    "));
}

// Screenshots for a look at the windows: AGRO_SCREENSHOTS names the folder.
void shoot(QWidget& w, const QString& folder, const char* name) {
  // Pending events are processed and the window is given at least 80 ms to paint before it is
  // grabbed.
  QApplication::processEvents();
  // AGRO_SCREENSHOT_PAUSE (ms) keeps the window up for a capture of the whole screen.
  QTest::qWait(std::max(80, qEnvironmentVariableIntValue("AGRO_SCREENSHOT_PAUSE")));
  EXPECT_TRUE(w.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
}

TEST_F(BrowserTest, Screenshots) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  // Without the folder variable the test is skipped, so ordinary runs write no images.
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  QDir().mkpath(folder);
  if (const QString library = qEnvironmentVariable("AGRO_RESOURCES"); !library.isEmpty())
    EXPECT_TRUE(platform::gui::loadResourceLibrary(library));
  fillRegister(f);
  // A register of the size the official one has in its first pages.
  const char* forms[] = {"[WG]", "[SC]", "[EC]", "[WP]", "[SL]", "[CS]"};
  const char* owners[] = {"SULFUROSA DEL SUR, S.A.", "AGROQUÍMICOS ESPAÑA, S.L.", "BIOCONTROL ANDALUZ, S.L.",
                          "CAMPO VERDE, S.A.", "FITOSANIDAD IBÉRICA, S.A."};
  const char* actives[] = {"ACETAMIPRID", "CIPERMETRIN", "FOSETIL-AL", "IPRODIONA", "METALAXIL-M", "PENCONAZOL"};
  auto& fitosa = f.s().cursor(tables::alias::FITOSA);
  // 240 synthetic rows: i=7 gives number 13371 and name active plus " 17 SC". Days stay in 1–28,
  // so every month gives a valid date.
  for (int i = 0; i < 240; ++i) {
    const QString number = QString::number(13000 + i * 53);
    const QString active = QString::fromUtf8(actives[i % 6]);
    const QString name = active + QStringLiteral(" %1 ").arg(10 + i % 70) + QString::fromUtf8(forms[i % 6]).mid(1, 2);
    const QString form = active + QStringLiteral(" %1% ").arg(10 + i % 70) + QString::fromUtf8(forms[i % 6]);
    const QString owner = QString::fromUtf8(owners[i % 5]);
    fitosa.append(RowValues()
                      .set(Fito::Registro, number)
                      .set(Fito::Fecha, Date::fromYmd(1995 + i % 27, 1 + i % 12, 1 + i % 28))
                      .set(Fito::Nombre, name)
                      .set(Fito::Formulado, form)
                      .set(Fito::Titular, owner)
                      .set(Fito::Texto, number + " " + name + " " + form + " " + owner));
  }
  shell::MaintenanceBrowser b(f.s(), "FITOSA");
  b.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
  b.grid()->setFocus();
  shoot(b, folder, "brwdato_fitosa.png");
  QTest::keyClicks(b.grid(), "AGRO");
  shoot(b, folder, "brwdato_fitosa_filtered.png");
  QTest::keyClick(b.grid(), Qt::Key_Delete);

  // The users' list with the accounts of a small cooperative's office.
  const char* users[][2] = {{"ANA", "ANA GARCÍA LÓPEZ"},        {"LUIS", "LUIS MARTÍN PÉREZ"},
                            {"CARMEN", "CARMEN RUIZ SÁNCHEZ"},   {"JAVIER", "JAVIER NAVARRO GIL"},
                            {"TECNICO", "TÉCNICO DE CAMPO (GIP)"}, {"OFICINA", "OFICINA COOPERATIVA"}};
  for (const auto& u : users)
    f.s().cursor(tables::alias::USUARIOS).append(
        RowValues().set(tables::USUARIOS::Clave, u[0]).set(tables::USUARIOS::Nombre, QString::fromUtf8(u[1])));
  {
    shell::MaintenanceBrowser list(f.s(), "USUARIOS");
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    shoot(list, folder, "brwdato_usuarios.png");
  }

  // Imprimir into the real preview window.
  platform::report::QtPrintOutput printer;
  platform::Services services = f.fakes.services();
  services.print = &printer;
  ui::setServices(services);
  bool previewed = false;
  QTimer::singleShot(200, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->inherits("platform::report::PreviewWindow")) {
        previewed = true;
        d->resize(1200, 900);
        shoot(*d, folder, "imprimir_preview.png");
        d->reject();
      }
  });
  b.button(104)->click();
  EXPECT_TRUE(previewed);
  ui::setServices(f.fakes.services());

  // The list printer's page as the preview shows it.
  const auto doc = ui::catalogueList(f.s(), "FITOSA");
  ASSERT_TRUE(doc && !doc->pages.empty());
  const auto& page = doc->pages.front();
  const double dpi = 110;
  // The page size is divided by 2.54, so it is taken in centimetres; a 21 cm width at 110 dpi
  // gives about 909 pixels.
  QImage image(int(page.size().width() / 2.54 * dpi), int(page.size().height() / 2.54 * dpi), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  platform::report::DeviceGeometry g;
  g.dpiX = g.dpiY = dpi;
  platform::report::paintPage(painter, page, g);
  painter.end();
  EXPECT_TRUE(image.save(QDir(folder).filePath("imprimir_fitosa.png")));
}

}  // namespace

namespace {

// The ribbon button runs the browser and blocks, so a 20 ms poll closes it with button 106 and
// records its title. The queued true answers the question that SALIDA asks on leaving.
TEST(BrowserRibbon, AlertsButtonOpensTheUsersAlertsAndTodayListAfterwards) {
  shelltest::ProgramRun run;
  shell::Program& p = run.startLoggedIn();
  QString title;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<shell::MaintenanceBrowser*>(w); b && b->isVisible()) {
        title = b->windowTitle();
        b->button(106)->click();
      }
  });
  poll.start();
  p.window()->ribbon()->button(0, QStringLiteral(" Alertas  Avisos "))->click();
  poll.stop();
  EXPECT_EQ(title, "Mantenimiento de datos de alertas - avisos ADMINISTRADOR");
  run.fakes.prompter.answers.push_back(true);
  p.SALIDA();
}

}  // namespace
