#pragma once
// The files of the pest-management documents in the program folder: the three rich-text
// documents of a holding and operator, made from the templates delivered with the program, and
// the adviser's signature picture. Their names are made from tax numbers, so a number that is
// not a plain file name names no file; existing files are found whatever their case.
#include <QString>
#include <array>
#include <optional>
#include <string>

namespace register_output {

// stem + suffix when the stem is not empty and holds no folder separator, drive colon or
// control character (nothing that could name a file outside the folder); otherwise nothing.
std::optional<QString> plainFileName(const QString& stem, const QString& suffix);

struct GipDocument {
  QString prefix;        // "Inciden", "Evalua", "Otras"
  QString templateName;  // "plantilla1.rtf" ...
};
const std::array<GipDocument, 3>& gipDocuments();

// The document's path in `folder` for the trimmed tax numbers of the holding and the operator
// (the existing file whatever its case), or nothing when they make no plain file name.
std::optional<std::string> gipDocumentPath(const std::string& folder, const GipDocument& doc, const QString& holdingNif,
                                           const QString& operatorNif);

// Makes the document as a copy of its template when it is missing; an existing one is never
// touched. False when it is still missing (no plain name, no template, a copy that failed).
bool ensureGipDocument(const std::string& folder, const GipDocument& doc, const QString& holdingNif,
                       const QString& operatorNif);

}  // namespace register_output
