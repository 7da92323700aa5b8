// The file dialogs' filter lists as this system reads them: the every-file pattern keeps files
// without an extension in sight.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <QTreeView>

#include "platform/gui/qt_services.h"
#include "support/tempdir.h"

namespace {

TEST(FileFilters, EveryFilePatternListsFilesWithoutAnExtension) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows reads *.* as every file";
#endif
  const std::pair<QString, QString> cases[] = {
      {"Bitmap (*.bmp);;All Files (*.*)", "Bitmap (*.bmp);;All Files (*)"},
      {"All Files (*.*);;PDF (*.pdf)", "All Files (*);;PDF (*.pdf)"},
      {"Imágenes (*.jpg *.*)", "Imágenes (*.jpg *)"},
      {"Libro de Excel (*.xlsx)", "Libro de Excel (*.xlsx)"},
      {"Copias (copia*.*.zip)", "Copias (copia*.*.zip)"},  // part of a pattern: kept
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::gui::localFilters(in), out) << in.toStdString();
}

// The folder chooser lists its folders in Spanish on a machine in any language: the kind of
// entry and the date are the system's own words otherwise ("Folder", English month names).
TEST(FolderChooser, ListsFoldersInSpanish) {
  testsupport::TempDir dir;
  ASSERT_TRUE(QDir(QString::fromStdString(dir.path().string())).mkdir(QStringLiteral("copias")));
  QStringList kinds, dates, headers;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    auto* view = dialog->findChild<QTreeView*>();
    QTest::qWaitFor([view] { return view && view->model()->rowCount(view->rootIndex()) > 0; }, 3000);
    if (view) {
      QAbstractItemModel* m = view->model();
      for (int c = 0; c < 4; ++c) headers << m->headerData(c, Qt::Horizontal).toString();
      for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
        kinds << m->index(r, 2, view->rootIndex()).data().toString();
        dates << m->index(r, 3, view->rootIndex()).data().toString();
      }
    }
    dialog->reject();
  });
  platform::gui::QtPrompter prompter;
  EXPECT_EQ(prompter.chooseFolder(QStringLiteral("Carpeta de las copias"), QString::fromStdString(dir.path().string())), QString());
  EXPECT_EQ(headers, (QStringList{"Nombre", "Tamaño", "Tipo", "Fecha de modificación"}));
  ASSERT_EQ(kinds, QStringList{"Carpeta"});
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d$")).match(dates.value(0)).hasMatch())
      << dates.value(0).toStdString();
}

// A message box is at least as wide as its title needs in the window's frame, as far as its
// screen lets it be: a short text under a long title would otherwise cut the title.
TEST(MessageBoxes, AreAsWideAsTheirTitles) {
  const QString titles[] = {QStringLiteral("Modificar apuntes de tratamiento fitosanitario del día 15-05-2022"),
                            QStringLiteral("¡¡¡ Atención !!!"), QString(300, QLatin1Char('M'))};
  for (const QString& title : titles) {
    for (const bool question : {false, true}) {
      int width = 0, limit = 0;
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        width = box->width();
        limit = platform::gui::messageBoxLimit(*box);
        box->done(QMessageBox::No);
      });
      platform::gui::QtPrompter prompter;
      if (question) prompter.yesNo(QStringLiteral("¿Seguir?"), title, false);
      else prompter.info(QStringLiteral("Hecho."), title);
      ASSERT_GT(limit, 0) << title.toStdString();
      EXPECT_GE(width, std::min(platform::gui::titleWidth(title), limit)) << title.toStdString();
      EXPECT_LE(width, limit);
    }
  }
}


// A question written line by line (the order wizard's) keeps each line on one line where the
// screen has room for it: the box is as wide as its longest line.
TEST(MessageBoxes, KeepTheirLinesWhole) {
  const QString text = QStringLiteral(
      "\nExplotación 7-CORTIJO DE LA VEGA  -  AÑO 2026\n\nHa seleccionado 3 productos:\n\n"
      "25001 - CUPROCOL\n\n\nPuede seleccionar hasta un máximo de seis productos manteniendo pulsada la tecla CTRL y \n"
      "haciendo click con el botón izquierdo del ratón sobre la lista de PRODUCTOS FITOSANITARIOS.\n\n"
      "A continuación, seleccione de la misma forma las parcelas/recintos donde se aplicará el tratamiento    \n"
      "y después pulse ESCAPE.");
  int lines = 0, wrapped = -1;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics m(label->font());
    lines = static_cast<int>(text.split(u'\n').size());
    // Lines the label lays out at its width: as many as the text has when none is broken.
    wrapped = label->heightForWidth(label->width()) / m.lineSpacing();
    if (const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS"); !folder.isEmpty())
      box->grab().save(QDir(folder).filePath(QStringLiteral("wizard-question.png")));
    box->done(QMessageBox::No);
  });
  platform::gui::QtPrompter prompter;
  prompter.yesNo(text, QStringLiteral("Confección de nueva orden de tratamiento fitosanitario"), true);
  ASSERT_GT(lines, 0);
  EXPECT_EQ(wrapped, lines);
}

}  // namespace
