#pragma once
// The PDF toolkit: fills a form's fields by name from XFDF data and joins PDFs in name order.
// Runs in process and reports every failure; a failed run leaves no output file behind, so a
// stale file of the same name is never taken for this run's work.
#include <QString>
#include <QStringList>
#include <QTime>
#include <exception>
#include <string>

#include "platform/pdf/xfdf.h"

namespace platform::pdf {

struct Result {
  bool ok = false;
  QString message;  // Spanish, names the file; empty on success
  QString detail;   // the PDF library's own words, for the log
  // Fill: names in the data that the form lacks; values a check box, radio group or closed
  // list could not take ("name=value"). Neither stops the fill.
  QStringList missingFields;
  QStringList refusedValues;
  int pages = 0;  // pages written
  explicit operator bool() const { return ok; }
};

// Sets every field of the data that the form has (text, check boxes by their on-state name,
// radio groups, choice fields), regenerates the appearances so that every viewer shows the
// values, and writes the form otherwise unchanged to `output`.
Result fillForm(const std::string& templatePath, const std::string& xfdfPath, const std::string& output);
Result fillForm(const std::string& templatePath, const XfdfData& data, const std::string& output);

// Joins the files of `folder` whose names match `pattern` (with * and ?, ignoring case) in the
// byte order of their names into `output`; the output itself is never taken as an input.
Result joinPdfs(const std::string& folder, const std::string& pattern, const std::string& output);

// The fill as the register has always run it in its working folder: erases "salida.pdf",
// copies the template (found whatever its case) to "entrada.pdf" and the XFDF file to
// "datos.xml", fills "entrada.pdf" and writes `outputName` there. "entrada.pdf" and
// "datos.xml" stay until the next fill; the caller erases its own XFDF file.
Result fillWithFixedNames(const std::string& folder, const std::string& templateName, const std::string& xfdfPath,
                          const std::string& outputName);

// Why the PDF `file` (as its messages name it) could not be read, from what the PDF library
// threw: one locked with a password to open it is said to be protected (it is whole, only
// closed to the program), anything else to be damaged or no PDF.
QString unreadablePdf(const QString& file, const std::exception& e);

// "salida" + hhmmss + ".pdf": the name of an interactive fill started at `time`.
std::string timedOutputName(const QTime& time);

}  // namespace platform::pdf
