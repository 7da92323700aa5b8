#pragma once
// XFDF: the XML data file that carries form-field values by field name. The register writes
// them in ISO-8859-1 (its single-byte code page); files from elsewhere may be UTF-8.
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::pdf {

// A failure of the PDF toolkit or of an XFDF file. The message is Spanish, names the file and
// is meant to be shown as it stands.
class PdfError : public std::runtime_error {
 public:
  explicit PdfError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString text() const { return QString::fromUtf8(what()); }
};

struct XfdfField {
  QString name;  // fully qualified: nested <field> elements joined with '.'
  // One entry per <value>; a <field> without any leaves the form's field as it is, and a
  // multiple-choice list takes them all.
  QStringList values;
  QString value() const { return values.isEmpty() ? QString() : values.front(); }
};

struct XfdfData {
  std::vector<XfdfField> fields;  // in file order
  QString href;                   // <f href='...'>: the form the data was written for
};

enum class XfdfEncoding { Latin1, Utf8 };

// Reads an XFDF file. The XML declaration chooses the encoding; ISO-8859-1 files are read as
// Windows-1252, which is what the single-byte writers of this program put in them.
// Throws PdfError naming the file when it cannot be read or is not XFDF.
XfdfData readXfdf(const std::string& path);
XfdfData parseXfdf(const QByteArray& bytes, const std::string& pathForMessages);

// The XFDF text, one element per line, lines ended by CR LF, in the layout the register's data
// files have always had. In Latin1 a character outside ISO-8859-1 becomes a numeric character
// reference, so no value is ever cut or replaced.
QByteArray xfdfText(const XfdfData& data, XfdfEncoding encoding = XfdfEncoding::Latin1);
// Throws PdfError naming the file when it cannot be written.
void writeXfdf(const std::string& path, const XfdfData& data, XfdfEncoding encoding = XfdfEncoding::Latin1);

}  // namespace platform::pdf
