#include "platform/report/page_model.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <memory>

namespace platform::report {

QSizeF a4Size(Orientation o) {
  return o == Orientation::Portrait ? QSizeF(kA4WidthCm, kA4HeightCm)
                                    : QSizeF(kA4HeightCm, kA4WidthCm);
}

QString installedFamily(const QString& family) {
  const QString f = family.trimmed().toLower();
  if (f == u"arial" || f == u"helvetica" || f == u"arial narrow")
    return QStringLiteral("Liberation Sans");
  if (f == u"times new roman" || f == u"times") return QStringLiteral("Liberation Serif");
  if (f == u"courier new" || f == u"courier") return QStringLiteral("Liberation Mono");
  if (f == u"ms sans serif" || f == u"tahoma" || f == u"verdana")
    return QStringLiteral("DejaVu Sans");
  return family;
}

QFont qfont(const Font& f) {
  QFont q(installedFamily(f.family));
  q.setPointSizeF(f.pointSize > 0 ? f.pointSize : 10);
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  q.setHintingPreference(QFont::PreferNoHinting);
  q.setKerning(false);
  q.setStyleStrategy(QFont::PreferOutline);
  return q;
}

namespace {

// Layout and painting both work at this resolution, so a width measured here is the width the
// painter reproduces on the PDF (which is written at the same resolution).
constexpr int kMeasureDpi = 1200;

struct Measurer {
  // One font's metrics and the widths measured with it: lists print the same dates, codes and
  // labels again and again, and layout measures each text more than once.
  struct Entry {
    std::unique_ptr<QFontMetricsF> metrics;
    QHash<QString, qreal> widths;
  };
  static constexpr qsizetype kMaxWidths = 20000;  // per font; then the cache starts again

  QImage device;
  QHash<QString, std::shared_ptr<Entry>> cache;
  Font lastFont;
  Entry* last = nullptr;  // the entry of lastFont: layout asks for one font many times running

  Measurer() : device(8, 8, QImage::Format_ARGB32) {
    const int dpm = static_cast<int>(kMeasureDpi / 0.0254 + 0.5);
    device.setDotsPerMeterX(dpm);
    device.setDotsPerMeterY(dpm);
  }

  Entry& entry(const Font& f) {
    if (last && sameMetrics(f, lastFont)) return *last;
    const QString key = QStringLiteral("%1|%2|%3%4%5")
                            .arg(f.family)
                            .arg(f.pointSize)
                            .arg(f.bold)
                            .arg(f.italic)
                            .arg(f.underline);
    auto it = cache.find(key);
    if (it == cache.end()) {
      auto e = std::make_shared<Entry>();
      e->metrics = std::make_unique<QFontMetricsF>(qfont(f), &device);
      it = cache.insert(key, std::move(e));
    }
    lastFont = f;
    last = it->get();
    return *last;
  }
  const QFontMetricsF& metrics(const Font& f) { return *entry(f).metrics; }

  qreal advance(const Font& f, const QString& text) {
    Entry& e = entry(f);
    auto w = e.widths.constFind(text);
    if (w != e.widths.constEnd()) return *w;
    if (e.widths.size() >= kMaxWidths) e.widths.clear();
    const qreal px = e.metrics->horizontalAdvance(text);
    e.widths.insert(text, px);
    return px;
  }

  // What the metrics depend on (the colour does not change a width).
  static bool sameMetrics(const Font& a, const Font& b) {
    return a.pointSize == b.pointSize && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.family == b.family;
  }
};

Measurer& measurer() {
  static Measurer m;
  return m;
}

double pxToCm(double px) { return px * kCmPerInch / kMeasureDpi; }

}  // namespace

double TextMetrics::width(const Font& f, const QString& text) {
  if (text.isEmpty()) return 0;
  return pxToCm(measurer().advance(f, text));
}

double TextMetrics::lineHeight(const Font& f) { return pxToCm(measurer().metrics(f).lineSpacing()); }

double TextMetrics::ascent(const Font& f) { return pxToCm(measurer().metrics(f).ascent()); }

QStringList Page::texts() const {
  QStringList out;
  for (const Item& item : items)
    if (const auto* t = std::get_if<TextItem>(&item)) out << t->text;
  return out;
}

}  // namespace platform::report
