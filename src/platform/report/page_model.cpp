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
  QImage device;
  QHash<QString, std::shared_ptr<QFontMetricsF>> cache;

  Measurer() : device(8, 8, QImage::Format_ARGB32) {
    const int dpm = static_cast<int>(kMeasureDpi / 0.0254 + 0.5);
    device.setDotsPerMeterX(dpm);
    device.setDotsPerMeterY(dpm);
  }

  const QFontMetricsF& metrics(const Font& f) {
    const QString key = QStringLiteral("%1|%2|%3%4%5")
                            .arg(f.family)
                            .arg(f.pointSize)
                            .arg(f.bold)
                            .arg(f.italic)
                            .arg(f.underline);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, std::make_shared<QFontMetricsF>(qfont(f), &device));
    return **it;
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
  return pxToCm(measurer().metrics(f).horizontalAdvance(text));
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
