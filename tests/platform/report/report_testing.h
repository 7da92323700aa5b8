#pragma once
// Helpers of the report tests: the text of a PDF as pdftotext lays it out, and an output that
// records what would have been previewed or printed.
#include <QCryptographicHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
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

struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;
  // Along its line: a text turned upright runs up the page.
  bool upright() const { return yMax - yMin > 2 * (xMax - xMin) && text.size() > 2; }
  double start() const { return upright() ? yMin : xMin; }
  double end() const { return upright() ? yMax : xMax; }
};

inline std::vector<Word> words(const QString& path, int page) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                        QString::number(page), path, QStringLiteral("-")});
  p.waitForFinished(30000);
  std::vector<Word> out;
  static const QRegularExpression re(
      QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
  while (it.hasNext()) {
    auto m = it.next();
    out.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()});
  }
  return out;
}

inline QString pageSizes(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("99"), path});
  p.waitForFinished(30000);
  QStringList sizes;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
    if (line.startsWith(QStringLiteral("Page")) && line.contains(QStringLiteral(" size:"))) sizes << line.simplified();
  return sizes.join(u'\n');
}

// The page as pdftoppm paints it, in grey at a low resolution.
inline QImage raster(const QString& path, int page) {
  const QString stem = path + QStringLiteral(".r");
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-gray"), QStringLiteral("-png"),
                                       QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                       QString::number(page), path, stem});
  p.waitForFinished(30000);
  return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// Share of the pixels that differ clearly between two renderings of the same size.
inline double differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1;
  qint64 n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]) > 96 ? 1 : 0;
  return static_cast<double>(n) / (static_cast<double>(a.width()) * a.height());
}

// A digest of every item of every page, to the bit of each coordinate: two builds that print the
// same pages give the same digest, and any moved, cut, wrapped or restyled item changes it.
inline QByteArray digest(const platform::report::Document& doc) {
  namespace rp = platform::report;
  QCryptographicHash h(QCryptographicHash::Sha256);
  auto num = [&h](double v) { h.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v)); };
  auto font = [&](const rp::Font& f) {
    h.addData(f.family.toUtf8());
    num(f.pointSize);
    num(f.bold + 2 * f.italic + 4 * f.underline);
    num(f.color.rgba());
  };
  auto pen = [&](const rp::Pen& p) {
    num(p.widthCm);
    num(p.color.rgba());
    num(p.style);
  };
  for (const rp::Page& page : doc.pages) {
    num(static_cast<int>(page.orientation));
    num(page.paper.width());
    num(page.paper.height());
    for (const rp::Item& item : page.items) {
      num(static_cast<double>(item.index()));
      if (const auto* t = std::get_if<rp::TextItem>(&item)) {
        num(t->anchor.x()), num(t->anchor.y()), num(t->width), num(t->angle), num(static_cast<int>(t->align));
        h.addData(t->text.toUtf8());
        font(t->font);
      } else if (const auto* l = std::get_if<rp::LineItem>(&item)) {
        num(l->from.x()), num(l->from.y()), num(l->to.x()), num(l->to.y());
        pen(l->pen);
      } else if (const auto* b = std::get_if<rp::BoxItem>(&item)) {
        num(b->rect.x()), num(b->rect.y()), num(b->rect.width()), num(b->rect.height()), num(b->outlined);
        pen(b->outline);
        num(b->fill.isValid() ? b->fill.rgba() : -1.0);
      }
    }
  }
  return h.result().toHex().left(16);
}

class RecordingOutput : public platform::report::PrintOutput {
 public:
  std::vector<platform::report::Document> previewed, printed;
  void preview(const platform::report::Document& d) override { previewed.push_back(d); }
  void print(const platform::report::Document& d) override { printed.push_back(d); }
  size_t jobs = 0;  // previews handed a report still being laid out
  void previewJob(platform::report::PageJob& job) override {
    ++jobs;
    PrintOutput::previewJob(job);
  }
};

}  // namespace reporttest
