#pragma once
// The page model every printout is built as before it reaches paper, a preview or a PDF: a
// document of pages, each a list of items placed in centimetres from the paper's top-left
// corner. Items are painted in the order they were added, so a box added before a text lies
// under it.
//
// Fonts name the families the printouts were designed with ("Arial", "Times New Roman",
// "Courier New", "MS Sans Serif"); qfont() maps them to the metric twins installed with the
// program (Liberation, DejaVu) so widths measured here are the widths printed.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace platform::report {

// A printout that cannot be produced (a PDF file that cannot be written, a printer that
// refuses the job). The message is Spanish and names the file or the printer.
class ReportError : public std::runtime_error {
 public:
  explicit ReportError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};

enum class Orientation { Portrait, Landscape };
enum class Align { Left, Center, Right };

inline constexpr double kA4WidthCm = 21.0;
inline constexpr double kA4HeightCm = 29.7;
inline constexpr double kCmPerInch = 2.54;
inline constexpr double kCmPerPoint = kCmPerInch / 72.0;

QSizeF a4Size(Orientation o);  // in centimetres

struct Font {
  QString family = QStringLiteral("Arial");
  double pointSize = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QColor color = Qt::black;

  static Font arial(double size, bool bold = false) {
    Font f;
    f.pointSize = size;
    f.bold = bold;
    return f;
  }
  friend bool operator==(const Font&, const Font&) = default;
};

// The installed family that prints in place of a designed one.
QString installedFamily(const QString& family);
// The Qt font for a model font: unhinted, so widths scale with the size and match between the
// measuring done while laying out and the painting on any device.
QFont qfont(const Font& f);

// Measures text as it will print, in centimetres. Needs a running QGuiApplication.
class TextMetrics {
 public:
  static double width(const Font& f, const QString& text);
  static double lineHeight(const Font& f);  // line spacing
  static double ascent(const Font& f);
};

struct Pen {
  double widthCm = 0.01;
  QColor color = Qt::black;
  Qt::PenStyle style = Qt::SolidLine;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// Text placed at `anchor` (its top edge at anchor.y). With width 0 the text is not boxed:
// Left starts it at anchor.x, Right ends it there, Center centres it on it. With a width the
// text is aligned inside [anchor.x, anchor.x + width]; text wider than the box still prints
// whole (never cut), the layout decides the widths. A text with an angle turns about its
// anchor, counter-clockwise in degrees, so a positive angle rises to the right.
struct TextItem {
  QPointF anchor;
  double width = 0;
  QString text;
  Font font;
  Align align = Align::Left;
  double angle = 0;
};

struct LineItem {
  QPointF from;
  QPointF to;
  Pen pen;
};

// A rectangle, outlined with `outline` when set and filled with `fill` when that is valid.
struct BoxItem {
  QRectF rect;
  bool outlined = true;
  Pen outline;
  QColor fill;  // invalid: not filled
};

// A picture stretched over the rectangle.
struct PictureItem {
  QRectF rect;
  QImage image;
};

using Item = std::variant<TextItem, LineItem, BoxItem, PictureItem>;

struct Page {
  Orientation orientation = Orientation::Portrait;
  std::vector<Item> items;

  QSizeF size() const { return a4Size(orientation); }
  // The texts of the page in painting order (for checks and searching).
  QStringList texts() const;
};

struct Document {
  QString name;  // the job name shown by the preview and the print queue
  std::vector<Page> pages;
};

}  // namespace platform::report
