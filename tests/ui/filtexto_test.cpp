/*
 * Tests the type-ahead filter over a product-register grid, and the picture chooser. A temporary
 * table holding a code and a search text is opened through a Workspace and shown by a CursorModel
 * in a DataGrid. Keys sent to the grid drive ui::TypeAheadFilter, which writes the typed text to a
 * label, filters the table cursor itself and calls back on each accepted key. Separate checks
 * cover the key classifier typeAheadKey, FILTEXTO called directly, the key set installed for the
 * register grid, and GETIMAGE with an injected file chooser.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "platform/db/workspace.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/text/codepage.h"
#include "support/tempdir.h"
#include "ui/filtexto.h"

using namespace platform::db;
using namespace platform::gui;
using platform::expr::Value;

namespace {

// A register-like table: code and search text.
void makeRegister(const testsupport::TempDir& dir) {
  // TEXTO repeats the code at its start, so figures typed also match by code: "5 " finds only
  // "000005 abedul".
  auto t = Table::create(dir.file("FITOSA.DBF"), {{"CODIGO", 'C', 6, 0}, {"TEXTO", 'C', 95, 0}});
  t->createIndex({{"CODIGO", "CODIGO"}});
  Cursor c(t, "FITOSA");
  const char* rows[][2] = {{"000001", "000001 ABONO FOLIAR"}, {"000002", "000002 Cabeza de ajo"},
                           {"000003", "000003 PEÑA ÁCIDO"},   {"000004", "000004 TOMILLO"},
                           {"000005", "000005 abedul"}};
  // Each text passes through platform::text::encode before it is stored. The matching of accented
  // letters without regard to case is then checked against these stored texts.
  for (auto& r : rows)
    c.append({{"CODIGO", Value::ofChar(r[0])},
              {"TEXTO", Value::ofChar(platform::text::encode(QString::fromUtf8(r[1])))}});
  t->close();
}

// Types each character as the keyboard would send it.
void type(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    // A character outside ASCII cannot go through keyClick as a char. It is sent as a key event
    // whose key code is its upper-case code point and whose text is the character itself.
    if (ch.unicode() < 128)
      QTest::keyClick(w, ch.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
  }
}

QStringList codes(const CursorModel& m) {
  QStringList out;
  for (int r = 0; r < m.rowCount(); ++r) out << m.displayText(r, 0);
  return out;
}

struct Window {
  testsupport::TempDir dir;
  // The comma expression runs makeRegister before the Workspace is built. Members initialise in
  // declaration order and dir comes first, so the table file already exists when the workspace
  // opens its folder.
  Workspace ws{(makeRegister(dir), dir.path().string())};
  Cursor& table = ws.open("FITOSA", "FITOSA");
  // The model reads through an alias on the same workspace. Filtering the cursor opened above
  // therefore changes the rows the grid shows.
  CursorModel model{Alias(ws, "FITOSA")};
  QWidget dialog;
  DataGrid* grid = new DataGrid(&dialog);
  QLabel* label = new QLabel(&dialog);
  int updates = 0;

  Window() {
    // The Count footer on the code column gives the row counter that the steps compare with the
    // number of filtered rows.
    model.setColumns({GridColumn::field("Código", "CODIGO", 60).withFooter(Footer::Count),
                      GridColumn::field("Texto", "TEXTO", 300)});
    grid->setCursorModel(&model);
    ESTILO(*grid);
    grid->resize(400, 200);
    dialog.show();
    grid->setFocus();
  }
};

}  // namespace

TEST(TypeAhead, TypingFiltersOnTheSearchText) {
  Window w;
  // The callback counts each re-evaluation, so the total at the end shows which keys were refused.
  ui::TypeAheadFilter filter(w.grid, Alias(w.ws, "FITOSA"), w.label, [&] { ++w.updates; });
  EXPECT_EQ(w.label->text(), "");
  // Starting on the last row shows that each accepted key moves both the table and the grid back
  // to the first filtered row.
  w.table.goBottom();
  w.grid->syncToCursor();

  struct Step {
    QString keys;  // typed one by one
    int special;   // or a key
    const char* label;
    QStringList rows;
  };
  const QStringList all = {"000001", "000002", "000003", "000004", "000005"};
  // The "-" and the "ñ" leave the text as it was. Delete empties the text at once, and Backspace
  // on an empty text changes nothing.
  const std::vector<Step> steps = {
      {"a", 0, "A", {"000001", "000002", "000003", "000005"}},
      {"b", 0, "AB", {"000001", "000002", "000005"}},  // ABONO, CABEZA, abedul: any case
      {{}, Qt::Key_Backspace, "A", {"000001", "000002", "000003", "000005"}},
      {"-", 0, "A", {"000001", "000002", "000003", "000005"}},  // not a letter, digit or space
      {QString::fromUtf8("ñ"), 0, "A", {"000001", "000002", "000003", "000005"}},
      {{}, Qt::Key_Delete, "", all},
      {"5 ", 0, "5 ", {"000005"}},
      {{}, Qt::Key_Delete, "", all},
      {{}, Qt::Key_Backspace, "", all},  // on an empty text: stays empty
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    if (s.special)
      QTest::keyClick(w.grid, static_cast<Qt::Key>(s.special));
    else
      type(w.grid, s.keys);
    EXPECT_EQ(w.label->text(), QString::fromUtf8(s.label));
    EXPECT_EQ(filter.text(), QString::fromUtf8(s.label));
    EXPECT_EQ(codes(w.model), s.rows);
    // The table is on its first row and the grid on it; the counter follows the filter.
    EXPECT_EQ(w.table.trimmed("CODIGO"), s.rows.front());
    EXPECT_EQ(w.grid->currentRow(), 0);
    EXPECT_EQ(w.model.footerText(0), QString::number(s.rows.size()));
  }
  // Keys the rule refuses neither filter nor re-evaluate the dialog.
  EXPECT_EQ(w.updates, 8);

  // The filter is the table's: others reading it see the same rows.
  QTest::keyClick(w.grid, 'e');
  QStringList walked;
  // The cursor is walked directly, not through the model, to show that the filter sits on the
  // table. The text is empty before 'e', so only texts holding an e remain.
  for (w.table.goTop(); !w.table.eof(); w.table.skip()) walked << w.table.trimmed("CODIGO");
  EXPECT_EQ(walked, QStringList({"000002", "000003", "000005"}));  // cabEza, pEña, abEdul
}

TEST(TypeAhead, KeysWithModifiersAndAccentedText) {
  QString text = "AB";
  // Control makes a key Other, while Shift and the keypad modifier still add their character.
  // Added keys append to the text passed by reference, so "AB" grows to "ABC7".
  QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
  EXPECT_EQ(ui::typeAheadKey(ctrlA, text), ui::TypeAheadKey::Other);
  QKeyEvent shiftC(QEvent::KeyPress, Qt::Key_C, Qt::ShiftModifier, "C");
  EXPECT_EQ(ui::typeAheadKey(shiftC, text), ui::TypeAheadKey::Added);
  QKeyEvent pad7(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier, "7");
  EXPECT_EQ(ui::typeAheadKey(pad7, text), ui::TypeAheadKey::Added);
  EXPECT_EQ(text, "ABC7");

  // FILTEXTO itself compares accented letters without regard to case.
  Window w;
  // The surrounding spaces are dropped, and lower-case accented input matches the stored
  // upper-case "PEÑA ÁCIDO". A blank text clears the filter, so all five rows return.
  EXPECT_TRUE(ui::FILTEXTO(QString::fromUtf8("  peña ácido "), w.table, w.grid));
  EXPECT_EQ(codes(w.model), QStringList{"000003"});
  EXPECT_TRUE(ui::FILTEXTO("   ", w.table, w.grid));
  EXPECT_EQ(w.model.rowCount(), 5);
}

TEST(TypeAhead, ProductRegisterGridIgnoresEnterInsertAndCtrlF) {
  Window w;
  // Return, keypad Enter, Insert and Ctrl+F must neither emit editRequested nor add to the filter
  // text, while Down still moves the grid one row.
  ui::TypeAheadFilter* filter = ui::installProductRegisterKeys(w.grid, Alias(w.ws, "FITOSA"), w.label);
  QSignalSpy edit(w.grid, &DataGrid::editRequested);
  QTest::keyClick(w.grid, Qt::Key_Down);
  QTest::keyClick(w.grid, Qt::Key_Return);
  QTest::keyClick(w.grid, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(w.grid, Qt::Key_Insert);
  QTest::keyClick(w.grid, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(edit.count(), 0);
  EXPECT_EQ(filter->text(), "");
  EXPECT_EQ(w.grid->currentRow(), 1);
  // A digit is still taken as type-ahead and matches through the code at the start of TEXTO.
  QTest::keyClick(w.grid, '4');
  EXPECT_EQ(w.label->text(), "4");
  EXPECT_EQ(codes(w.model), QStringList{"000004"});
}

TEST(GetImage, AsksForAPictureAndShowsItWhenReadable) {
  testsupport::TempDir dir;
  const QString png = QString::fromStdString(dir.file("foto.jpg"));
  // A 4x3 picture saved under a .jpg name, and a text file under another, let the chooser answer
  // with either a readable image or an unreadable file.
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::green);
  ASSERT_TRUE(img.save(png, "JPG"));
  const QString junk = QString::fromStdString(dir.file("roto.jpg"));
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no es una imagen");
  }

  QLabel control;
  ui::OpenFileRequest asked;
  QString answer;
  // The chooser stands in for the file dialog: it records the request GETIMAGE builds and returns
  // whatever answer holds.
  auto chooser = [&](const ui::OpenFileRequest& r) {
    asked = r;
    return answer;
  };

  answer = png;
  // The chosen name comes back, and a file that reads as an image is put on the label at its own
  // size.
  EXPECT_EQ(ui::GETIMAGE(&control, chooser), png);
  EXPECT_EQ(asked.title, "Seleccione un archivo de imagen");
  EXPECT_EQ(asked.filters, QStringList({"Bitmap (*.bmp)", "DIB   (*.dib)", "PCX   (*.pcx)", "JPEG  (*.jpg)",
                                        "GIF   (*.gif)", "TARGA (*.tga)", "RLE   (*.rle)", "All Files (*.*)"}));
  EXPECT_EQ(asked.selectedFilter, "JPEG  (*.jpg)");
  EXPECT_EQ(control.pixmap().size(), QSize(4, 3));

  // Cancelled, or a file that is not there: the name comes back, the control keeps its picture.
  answer.clear();
  EXPECT_EQ(ui::GETIMAGE(&control, chooser), "");
  EXPECT_FALSE(control.pixmap().isNull());
  answer = QString::fromStdString(dir.file("no_existe.jpg"));
  EXPECT_EQ(ui::GETIMAGE(&control, chooser), answer);
  EXPECT_FALSE(control.pixmap().isNull());

  // A file that is no picture is not shown, and nothing fails.
  answer = junk;
  // An unreadable file still gives its name back but clears the label's picture, unlike the
  // missing file above.
  EXPECT_EQ(ui::GETIMAGE(&control, chooser), junk);
  EXPECT_TRUE(control.pixmap().isNull());
}
