#pragma once
// Independent looks at a PDF for the tests: poppler's text extraction, and the field values
// and page count as the PDF library reads them back.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArray>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QString>
#include <map>
#include <string>

namespace pdftest {

// The text of every page, pages separated by form feeds.
inline QString pdfText(const std::string& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(path), QStringLiteral("-")});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A copy of `path` that opens only with the password "secreta" (as a user may have saved a
// form), written to `protectedPath`.
inline void writeWithPassword(const std::string& path, const std::string& protectedPath) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  QPDFWriter w(pdf, protectedPath.c_str());
  w.setR6EncryptionParameters("secreta", "duena", true, true, true, true, true, true, qpdf_r3p_full, true);
  w.write();
}

inline int pageCount(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

struct FieldState {
  std::string value;  // /V as text, or the state name without its slash
  std::string appearance;  // /AS of the first widget, for buttons
};

inline std::map<std::string, FieldState> fieldStates(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  QPDFAcroFormDocumentHelper acro(pdf);
  std::map<std::string, FieldState> out;
  for (auto& f : acro.getFormFields()) {
    FieldState s;
    QPDFObjectHandle v = f.getValue();
    if (v.isString()) s.value = v.getUTF8Value();
    else if (v.isName()) s.value = v.getName().substr(1);
    for (auto& w : acro.getAnnotationsForField(f)) {
      QPDFObjectHandle as = w.getObjectHandle().getKey("/AS");
      if (as.isName()) s.appearance = as.getName().substr(1);
      break;
    }
    out[f.getFullyQualifiedName()] = s;
  }
  return out;
}

// A copy with /NeedAppearances off, as a viewer that never redraws fields sees the file: only
// the appearance streams written into it show.
inline std::string withoutRedraw(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  QPDFAcroFormDocumentHelper(pdf).setNeedAppearances(false);
  const std::string copy = path + ".fijo.pdf";
  QPDFWriter writer(pdf, copy.c_str());
  writer.write();
  return copy;
}

// A plain PDF with one page per text, each page showing its text.
inline void writeTextPages(const std::string& path, const QStringList& pages) {
  QPdfWriter writer(QString::fromStdString(path));
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (i > 0) writer.newPage();
    painter.setFont(QFont(QStringLiteral("Liberation Sans"), 20));
    painter.drawText(QPointF(72, 144), pages[i]);
  }
}

inline void writeBytes(const std::string& path, const QByteArray& bytes) {
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
}

inline QByteArray readBytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

}  // namespace pdftest
