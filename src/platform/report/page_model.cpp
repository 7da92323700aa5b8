#include "platform/report/page_model.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
  //
  // A listing of amounts holds nearly as many distinct texts as rows, but texts that differ only
  // in their digits measure alike when the font's digits all have one width and nothing kerns
  // between them: those are measured once for each shape (digits 1-9 read as 0). The font is
  // checked first, and so are a few more texts of every shape against the first; once one
  // measures otherwise, the font's texts are all measured one by one again.
  struct Shape {
    qreal px = 0;
    int checked = 0;
  };
  static char16_t folded(char16_t ch) { return ch >= u'1' && ch <= u'9' ? u'0' : ch; }
  // Texts of one shape hash and compare alike, looked up as they stand with no folded copy.
  struct ShapeHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view t) const {
      size_t h = 1469598103934665603ull;
      for (char16_t ch : t) h = (h ^ folded(ch)) * 1099511628211ull;
      return h;
    }
  };
  struct ShapeEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i])) return false;
      return true;
    }
  };
  struct Entry {
    std::unique_ptr<QFontMetricsF> metrics;
    QHash<QString, qreal> widths;
    int foldDigits = -1;  // -1 not known yet
    std::unordered_map<std::u16string, Shape, ShapeHash, ShapeEqual> shapes;
  };
  static constexpr int kChecked = 2;  // texts of a shape measured against its first
  static constexpr qsizetype kMaxWidths = 20000;  // per font; then the cache starts again

  QImage device;
  QHash<QString, std::shared_ptr<Entry>> cache;
  Font lastFont;
  Entry* last = nullptr;  // the entry of lastFont: layout asks for one font many times running
  static constexpr size_t kRecent = 8;
  std::vector<std::pair<Font, Entry*>> recent;  // fonts asked for lately, oldest first

  Measurer() : device(8, 8, QImage::Format_ARGB32) {
    const int dpm = static_cast<int>(kMeasureDpi / 0.0254 + 0.5);
    device.setDotsPerMeterX(dpm);
    device.setDotsPerMeterY(dpm);
  }

  Entry& entry(const Font& f) {
    if (last && sameMetrics(f, lastFont)) return *last;
    // A page goes back and forth between a few fonts (data, headings, totals): those are found
    // without making their key again.
    for (const auto& [font, e] : recent)
      if (sameMetrics(f, font)) {
        lastFont = f;
        last = e;
        return *last;
      }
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
    if (recent.size() >= kRecent) recent.erase(recent.begin());
    recent.emplace_back(f, last);
    return *last;
  }
  const QFontMetricsF& metrics(const Font& f) { return *entry(f).metrics; }

  qreal advance(const Font& f, const QString& text) {
    Entry& e = entry(f);
    if (e.foldDigits < 0) e.foldDigits = digitsAlike(*e.metrics) ? 1 : 0;
    const std::u16string_view t(QStringView(text).utf16(), static_cast<size_t>(text.size()));
    if (e.foldDigits && std::any_of(t.begin(), t.end(), [](char16_t ch) { return ch >= u'1' && ch <= u'9'; }))
      return byShape(e, text, t);
    auto w = e.widths.constFind(text);
    if (w != e.widths.constEnd()) return *w;
    if (e.widths.size() >= kMaxWidths) e.widths.clear();
    const qreal px = e.metrics->horizontalAdvance(text);
    e.widths.insert(text, px);
    return px;
  }

  static qreal byShape(Entry& e, const QString& text, std::u16string_view t) {
    auto s = e.shapes.find(t);
    // The shape's first text itself, or a shape checked enough: its width as it was measured.
    if (s != e.shapes.end() && (s->second.checked >= kChecked || std::u16string_view(s->first) == t)) return s->second.px;
    const qreal px = e.metrics->horizontalAdvance(text);
    if (s == e.shapes.end()) {
      if (e.shapes.size() >= static_cast<size_t>(kMaxWidths)) e.shapes.clear();
      e.shapes.emplace(std::u16string(t), Shape{px, 0});
    } else if (px != s->second.px) {
      e.foldDigits = 0;  // the texts of this font are measured one by one from now on
      e.shapes.clear();
    } else {
      ++s->second.checked;
    }
    return px;
  }

  static bool digitsAlike(const QFontMetricsF& m) {
    const qreal digit = m.horizontalAdvance(QStringLiteral("0"));
    for (char16_t d = u'1'; d <= u'9'; ++d)
      if (m.horizontalAdvance(QString(QChar(d))) != digit) return false;
    return std::fabs(m.horizontalAdvance(QStringLiteral("0123456789")) - 10 * digit) <= 1e-9;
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
