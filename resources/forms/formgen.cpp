// Writes our fillable form templates into the folder given as the first argument, then reads
// each one back to make sure every field it was drawn with is there under its name.
#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <set>

#include "official_forms.h"
#include "platform/pdf/xfdf.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: formgen CARPETA\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  try {
    for (const auto& [name, form] : forms::officialForms()) {
      const std::string path = (folder / name).string();
      platform::pdf::writeFormTemplate(form, path);
      std::set<std::string> drawn, found;
      for (const auto& page : form.pages)
        for (const auto& f : page.fields) drawn.insert(f.name);
      for (const auto& f : platform::pdf::formFieldNames(path)) found.insert(f);
      if (drawn != found) {
        std::fprintf(stderr, "formgen: %s: los campos leídos no coinciden con los dibujados\n", path.c_str());
        return 1;
      }
    }
  } catch (const platform::pdf::PdfError& e) {
    std::fprintf(stderr, "formgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
