#pragma once
// Helpers of the report tests: the text of a PDF as pdftotext lays it out, and an output that
// records what would have been previewed or printed.
#include <QProcess>
#include <QString>
#include <vector>

#include "platform/report/painter.h"

namespace reporttest {

// `pdftotext -layout` of the file ("" when the tool fails, which the caller's checks show).
inline QString pdfText(const QString& path, int page = 0) {
  QProcess p;
  QStringList args{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
  if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
  args << path << QStringLiteral("-");
  p.start(QStringLiteral("pdftotext"), args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages of a PDF as pdfinfo counts them (0 when it fails).
inline int pdfPages(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {path});
  if (!p.waitForFinished(30000)) return 0;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
    if (line.startsWith(u"Pages:")) return line.mid(6).trimmed().toInt();
  return 0;
}

class RecordingOutput : public platform::report::PrintOutput {
 public:
  std::vector<platform::report::Document> previewed, printed;
  void preview(const platform::report::Document& d) override { previewed.push_back(d); }
  void print(const platform::report::Document& d) override { printed.push_back(d); }
};

}  // namespace reporttest
