/*
 * Names, finds and creates the three rich-text notebooks of a holding and operator pair.
 * gipDocumentPath joins the prefix and both trimmed tax numbers, checks the result with
 * plainFileName and looks it up in the folder. ensureGipDocument uses that path and copies the
 * document's template there when no file exists yet.
 */
#include "register_output/gip_files.h"

#include <QFile>
#include <filesystem>

#include "platform/files.h"

namespace register_output {

// For example, "B12/3" is refused because of its slash, while "B123" with ".rtf" gives "B123.rtf".
// Characters below 32 and character 127 are refused as control characters.
std::optional<QString> plainFileName(const QString& stem, const QString& suffix) {
  if (stem.isEmpty()) return std::nullopt;
  for (QChar ch : stem)
    if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') || ch.unicode() < 32 || ch.unicode() == 127)
      return std::nullopt;
  return stem + suffix;
}

const std::array<GipDocument, 3>& gipDocuments() {
  static const std::array<GipDocument, 3> docs = {
      GipDocument{QStringLiteral("Inciden"), QStringLiteral("plantilla1.rtf")},
      GipDocument{QStringLiteral("Evalua"), QStringLiteral("plantilla2.rtf")},
      GipDocument{QStringLiteral("Otras"), QStringLiteral("plantilla3.rtf")}};
  return docs;
}

std::optional<std::string> gipDocumentPath(const std::string& folder, const GipDocument& doc, const QString& holdingNif,
                                           const QString& operatorNif) {
  // With prefix "Inciden", holding "B123 " and operator " X45", the stem is "IncidenB123X45".
  const std::optional<QString> name = plainFileName(doc.prefix + holdingNif.trimmed() + operatorNif.trimmed(), QStringLiteral(".rtf"));
  if (!name) return std::nullopt;
  return platform::findFile(folder, QFile::encodeName(*name).toStdString());
}

bool ensureGipDocument(const std::string& folder, const GipDocument& doc, const QString& holdingNif,
                       const QString& operatorNif) {
  namespace fs = std::filesystem;
  const std::optional<std::string> path = gipDocumentPath(folder, doc, holdingNif, operatorNif);
  if (!path) return false;
  std::error_code ec;
  // The error_code overloads keep filesystem errors from throwing; an error counts as the file not
  // existing.
  if (fs::exists(*path, ec)) return true;
  const fs::path templ = platform::findFile(folder, QFile::encodeName(doc.templateName).toStdString());
  if (!fs::is_regular_file(templ, ec)) return false;
  // Never over a document another station made meanwhile.
  fs::copy_file(templ, *path, fs::copy_options::skip_existing, ec);
  // Success means the file is there afterwards, so a copy skipped because the file already
  // appeared still counts.
  return fs::exists(*path, ec);
}

}  // namespace register_output
