#include "platform/files.h"

#include <QString>
#include <filesystem>

namespace platform {

std::string findFile(const std::string& folder, std::string_view name) {
  namespace fs = std::filesystem;
  fs::path exact = fs::path(folder) / std::string(name);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact.string();
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const QString candidate = QString::fromStdString(entry.path().filename().string());
    if (candidate.compare(wanted, Qt::CaseInsensitive) == 0) return entry.path().string();
  }
  return exact.string();
}

}  // namespace platform
