// The agenda: its link rule, counter and filter, and notes written through its dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QTest>

#include "data/store_testing.h"
#include "data/tables.h"
#include "platform/gui/data_grid.h"
#include "support/dialogs.h"
#include "ui/agenda.h"
#include "ui/services.h"

namespace {

using A = tables::AGENDA;
namespace dlg = testsupport::dialogs;

TEST(Agenda, LinkRuleCounterAndFolder) {
  struct Case {
    const char* link;
    bool exists;
    ui::LinkAction action;
  };
  const std::vector<Case> cases = {
      {"www.ejemplo.es", true, ui::LinkAction::OpenFile},  {"www.ejemplo.es", false, ui::LinkAction::Internet},
      {"https://x.es", false, ui::LinkAction::Internet},   {"  pepe@correo.es", false, ui::LinkAction::Internet},
      {"/datos/no-existe.doc", false, ui::LinkAction::Missing}, {"", false, ui::LinkAction::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // linkAction is fed the existence flag directly, so the rule is tested without touching the
    // disk.
    EXPECT_EQ(ui::linkAction(QString::fromLatin1(c.link), c.exists), c.action);
  }
  EXPECT_EQ(ui::internetAddress(QStringLiteral("pepe@correo.es")), QStringLiteral("mailto:pepe@correo.es"));
  EXPECT_EQ(ui::internetAddress(QStringLiteral("www.ejemplo.es")), QStringLiteral("http://www.ejemplo.es"));
  EXPECT_EQ(ui::internetAddress(QStringLiteral("https://x.es")), QStringLiteral("https://x.es"));
  // The counter is always five digits, zero-padded: 12 becomes "00012".
  EXPECT_EQ(ui::counterDigits(0), QStringLiteral("00000"));
  EXPECT_EQ(ui::counterDigits(12), QStringLiteral("00012"));
  // linkFolder cuts at the last separator, '/' or '\\', and gives an empty string when the link
  // has no folder, as with a mail address.
  EXPECT_EQ(ui::linkFolder(QStringLiteral("/home/ana/docs/a.pdf")), QStringLiteral("/home/ana/docs"));
  EXPECT_EQ(ui::linkFolder(QStringLiteral("C:\\docs\\a.pdf")), QStringLiteral("C:\\docs"));
  EXPECT_EQ(ui::linkFolder(QStringLiteral("pepe@correo.es")), QString());
}

// Each test gets a fresh store folder with the fake services installed, and an agenda holding
// exactly four known notes.
class AgendaWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    f.start();
    ui::setServices(f.fakes.services());
    // Only the test's own notes.
    platform::db::Cursor& a = f.s().cursor(tables::alias::AGENDA);
    // Marking every existing note deleted leaves the counter to count only the four appended
    // below.
    for (a.goTop(); !a.eof(); a.skip()) a.markDeleted();
    for (const char* t : {"Factura de abonos", "Llamar al técnico", "Revisar FACTURAS de gasóleo", "Cita ITV tractor"})
      a.append(platform::db::RowValues().set(A::Texto, QString::fromUtf8(t)));
  }
  void TearDown() override {
    // A window left open by a test is deleted here, before the services it uses are removed.
    if (ui::AgendaDialog* w = ui::openAgenda()) delete w;
    ui::setServices({});
  }
  storetest::Folder f;
};

TEST_F(AgendaWindow, TypeAheadFilterAndCounter) {
  ui::AgendaDialog* w = ui::AGENDA(f.s());
  EXPECT_EQ(w->counterText(), QStringLiteral("00004"));
  platform::gui::DataGrid* g = w->grid();
  g->setFocus();
  // The filter shows in upper case and matches anywhere in the text, ignoring case: "fac" keeps
  // "Factura de abonos" and "Revisar FACTURAS de gasóleo", so the counter drops from 4 to 2.
  QTest::keyClicks(g, QStringLiteral("fac"));
  EXPECT_EQ(w->filterText(), QStringLiteral("FAC"));
  EXPECT_EQ(w->counterText(), QStringLiteral("00002"));
  // Each Backspace removes one letter, so "FAC" becomes "F".
  QTest::keyClick(g, Qt::Key_Backspace);
  QTest::keyClick(g, Qt::Key_Backspace);
  EXPECT_EQ(w->filterText(), QStringLiteral("F"));
  // Delete clears the whole filter, so all four notes count again.
  QTest::keyClick(g, Qt::Key_Delete);
  EXPECT_EQ(w->counterText(), QStringLiteral("00004"));
  // A blank link leaves "Ver / Ejecutar" off.
  EXPECT_FALSE(w->button(105)->isEnabled());
}

TEST_F(AgendaWindow, NewNoteThroughInsertThenItsLinkOpens) {
  ui::AgendaDialog* w = ui::AGENDA(f.s());
  // The handler is set before the key press because the note dialog opens modally inside that
  // press; "c402" is the text and "c403" the link.
  dlg::onNextDialog([](QDialog* d) {
    dlg::type(d, "c402", QStringLiteral("Pedir presupuesto"));
    dlg::type(d, "c403", QStringLiteral("compras@cooperativa.es"));
    dlg::accept(d, dlg::AfterAccept::MustClose);
  });
  QTest::keyClick(w->grid(), Qt::Key_Insert);
  // After accepting, the counter counts the new note and the cursor rests on it, as the next two
  // checks read.
  EXPECT_EQ(w->counterText(), QStringLiteral("00005"));
  platform::db::Cursor& a = f.s().cursor(tables::alias::AGENDA);
  EXPECT_EQ(a.trimmed(A::Texto), QStringLiteral("Pedir presupuesto"));
  EXPECT_EQ(a.trimmed(A::Ubicado), QStringLiteral("compras@cooperativa.es"));
  // The grid is moved to the cursor's row so that the state of button 105 follows the new note's
  // link.
  w->grid()->syncToCursor();
  ASSERT_TRUE(w->button(105)->isEnabled());
  w->button(105)->click();
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_EQ(f.fakes.shell.opened.back(), QStringLiteral("mailto:compras@cooperativa.es"));
}

TEST_F(AgendaWindow, EditFreeAcceptKeepsTheNoteAndChooserSetsOrEmptiesTheLink) {
  platform::db::Cursor& a = f.s().cursor(tables::alias::AGENDA);
  // The record number is kept because the dialog may move the cursor; each check goes back to it.
  a.setOrder(0);
  a.goTop();
  a.skip();  // "Llamar al técnico"
  const uint32_t recno = a.recno();
  // The link names a file that does not exist, yet an accept without edits must still leave the
  // record byte for byte as it was.
  a.replace(platform::db::RowValues().set(A::Ubicado, QStringLiteral("/no/existe/nota.doc")));
  const std::string before = a.record();

  dlg::onNextDialog([](QDialog* d) { dlg::accept(d, dlg::AfterAccept::MustClose); });
  EXPECT_TRUE(ui::AGENDAALTAMODI(f.s(), QStringLiteral("Ver/Modificar registro"), false, QString(), nullptr));
  a.go(recno);
  EXPECT_EQ(a.record(), before);

  // The chooser's file becomes the link and its folder is remembered; cancelling empties it.
  const QString file = QString::fromStdString(f.path()) + QStringLiteral("/presupuesto.pdf");
  // The file is created so the chooser returns a path that exists.
  QFile(file).open(QIODevice::WriteOnly);
  f.fakes.prompter.files = {file};
  dlg::onNextDialog([](QDialog* d) {
    // "c404" opens the chooser, which takes the next name queued in prompter.files.
    dlg::click(d, "c404");
    dlg::accept(d, dlg::AfterAccept::MustClose);
  });
  EXPECT_TRUE(ui::AGENDAALTAMODI(f.s(), QStringLiteral("Ver/Modificar registro"), false, QString(), nullptr));
  a.go(recno);
  EXPECT_EQ(a.trimmed(A::Ubicado), file);
  platform::db::Cursor& settings = f.s().cursor(tables::alias::FRECU2);
  settings.goTop();
  // RutaAgen remembers the folder of the chosen file, here the store folder.
  EXPECT_EQ(settings.trimmed(tables::FRECU2::RutaAgen), QString::fromStdString(f.path()));
  // An empty name stands for a cancelled chooser, which empties the link.
  f.fakes.prompter.files = {QString()};
  dlg::onNextDialog([](QDialog* d) {
    dlg::click(d, "c404");
    dlg::accept(d, dlg::AfterAccept::MustClose);
  });
  ui::AGENDAALTAMODI(f.s(), QStringLiteral("Ver/Modificar registro"), false, QString(), nullptr);
  a.go(recno);
  EXPECT_EQ(a.trimmed(A::Ubicado), QString());
}

TEST_F(AgendaWindow, LinksOpenTheFileAnAddressOrSayTheFileIsMissing) {
  const QString file = QString::fromStdString(f.path()) + QStringLiteral("/www.plano.png");
  QFile(file).open(QIODevice::WriteOnly);
  ui::openLink(f.s().services(), file);
  ui::openLink(f.s().services(), QStringLiteral("www.ejemplo.es"));
  ASSERT_EQ(f.fakes.shell.opened.size(), 2u);
  EXPECT_EQ(f.fakes.shell.opened[0], file);
  EXPECT_EQ(f.fakes.shell.opened[1], QStringLiteral("http://www.ejemplo.es"));
  ui::openLink(f.s().services(), QStringLiteral("/no/existe.doc"));
  EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Archivo inexistente en la ruta especificada"));
  EXPECT_EQ(f.fakes.prompter.shown.back().title, QStringLiteral("¡¡¡ Atención !!!"));

  // The desktop refuses: said, naming the file or the address.
  f.fakes.shell.opens = false;
  f.fakes.prompter.shown.clear();
  ui::openLink(f.s().services(), file);
  ui::openLink(f.s().services(), QStringLiteral("www.ejemplo.es"));
  ASSERT_EQ(f.fakes.prompter.shown.size(), 2u);
  EXPECT_TRUE(f.fakes.prompter.shown[0].text.contains(file)) << f.fakes.prompter.shown[0].text.toStdString();
  EXPECT_TRUE(f.fakes.prompter.shown[1].text.contains(QStringLiteral("la dirección http://www.ejemplo.es")));
  EXPECT_EQ(f.fakes.prompter.shown[1].kind, testsupport::Shown::Stop);
}

TEST_F(AgendaWindow, AMailLinkOpensOnlyAsOnePlainAddress) {
  // Surrounding spaces are trimmed and an existing "mailto:" is not doubled.
  ui::openLink(f.s().services(), QStringLiteral(" mailto:compras@cooperativa.es "));
  ASSERT_EQ(f.fakes.shell.opened.size(), 1u);
  EXPECT_EQ(f.fakes.shell.opened[0], QStringLiteral("mailto:compras@cooperativa.es"));
  EXPECT_TRUE(f.fakes.prompter.shown.empty());

  // Whatever would add a recipient or a header reaches neither the desktop nor the mail program.
  for (const char* hostile : {"x@y.com?bcc=spy@example.com", "mailto:x@y.com,spy@example.com", "\"Ana\" <ana@correo.es>",
                              "ana@correo.es%0Abcc:spy@example.com", "ana@correo.es spy@example.com"}) {
    SCOPED_TRACE(hostile);
    f.fakes.prompter.shown.clear();
    ui::openLink(f.s().services(), QString::fromLatin1(hostile));
    // The opened count stays at 1: none of these reaches the desktop, and each one gets exactly
    // one warning that quotes the text as given.
    EXPECT_EQ(f.fakes.shell.opened.size(), 1u);
    ASSERT_EQ(f.fakes.prompter.shown.size(), 1u);
    EXPECT_EQ(f.fakes.prompter.shown[0].text,
              QStringLiteral("La dirección de correo \"%1\" no es una dirección sencilla (nombre@dominio); no se abre.")
                  .arg(QString::fromLatin1(hostile)));
    EXPECT_EQ(f.fakes.prompter.shown[0].title, QStringLiteral("¡¡¡ Atención !!!"));
  }
}

}  // namespace
