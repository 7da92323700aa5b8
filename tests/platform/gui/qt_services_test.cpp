// The file dialogs' filter lists as this system reads them: the every-file pattern keeps files
// without an extension in sight.
#include <gtest/gtest.h>

#include "platform/gui/qt_services.h"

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

}  // namespace
