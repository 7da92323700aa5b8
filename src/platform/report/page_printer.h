#pragma once
// The page printer the windows draw their own pages with (covers, orders, invoices, contracts,
// summaries): text, boxes, lines and pictures placed in centimetres from the paper's top-left
// corner, collected as a page model and then sent to a preview, a printer or a PDF file.
//
//   PagePrinter p(QStringLiteral("Portada"), Orientation::Landscape);
//   p.startPage();
//   CAJA(p, 2, 2, 19, 27.5, 0, {}, penWidth(6));
//   p.say(3.2, 6.3, QStringLiteral("CUADERNO"), Font::arial(20, true));
//   p.endPage();
//   writePdf(p.document(), path);
//
// Painting keeps the order of the calls: a box outline paints its inside with the current
// brush (white unless changed), so boxes go before the texts inside them.
#include <QColor>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "platform/report/page_model.h"

namespace platform::report {

// Pen widths as the drawing code gives them (6 for a cover's outer frame, 3 for inner boxes,
// 1 for rules) are device units of a 300 dots-per-inch page; this is the pen they draw with.
Pen penWidth(int width, QColor color = Qt::black);

class PagePrinter {
 public:
  explicit PagePrinter(QString jobName = {}, Orientation orientation = Orientation::Portrait);

  const QString& jobName() const { return doc_.name; }
  void setJobName(const QString& name) { doc_.name = name; }
  // Applies to pages started afterwards.
  void setOrientation(Orientation o) { orientation_ = o; }
  Orientation orientation() const { return orientation_; }
  QSizeF pageSize() const { return a4Size(orientation_); }

  // A drawing call outside startPage/endPage opens a page first, so nothing is lost.
  void startPage();
  void endPage();
  bool pageOpen() const { return open_; }
  int pageCount() const { return static_cast<int>(doc_.pages.size()); }

  // Text with its top at `row`: Left starts it at `col`, Right ends it there, Center centres it
  // on it.
  void say(double row, double col, const QString& text, const Font& font = {}, Align align = Align::Left);
  // Text aligned inside the band [col, col + width].
  void say(double row, double col, double width, const QString& text, const Font& font, Align align);
  // Text turned `degrees` counter-clockwise about its top-left corner at (row, col).
  void sayTurned(double row, double col, double degrees, const QString& text, const Font& font);

  // The device's current pen (lines without their own) and brush (inside of outlined boxes).
  void setPen(const Pen& pen) { pen_ = pen; }
  const Pen& pen() const { return pen_; }
  void setBrush(const QColor& brush) { brush_ = brush; }
  const QColor& brush() const { return brush_; }

  // Outlined with `pen`, the inside painted with the current brush.
  void outlineBox(double top, double left, double bottom, double right, const Pen& pen);
  // Filled with `brush`, no outline.
  void fillBox(double top, double left, double bottom, double right, const QColor& brush);
  void line(double top, double left, double bottom, double right, const Pen& pen);
  void picture(double row, double col, double width, double height, const QImage& image);

  // Folder the pictures named by file are read from (the program folder), and where a name is
  // looked up when no such file exists there (the resource library).
  void setPictureFolder(const QString& folder) { pictureFolder_ = folder; }
  void setPictureFallback(std::function<QImage(const QString& name)> lookup) {
    fallback_ = std::move(lookup);
  }
  // The picture `name` from the folder or the fallback; a null image when neither has it.
  QImage loadPicture(const QString& name) const;

  const Document& document() const { return doc_; }
  // Closes an open page and hands the document over; the printer starts empty again.
  Document take();

 private:
  Page& current();

  Document doc_;
  Orientation orientation_;
  bool open_ = false;
  Pen pen_;
  QColor brush_ = Qt::white;
  QString pictureFolder_;
  std::function<QImage(const QString&)> fallback_;
};

// The drawing helpers of the pages drawn in centimetres (top, left, bottom, right in cm).
// Box: mode 0 outlines with `pen` (the inside takes the printer's current brush), mode 1 fills
// with `brush` and draws no outline; any other mode draws nothing.
void CAJA(PagePrinter& p, double top, double left, double bottom, double right, int mode,
          const QColor& brush, const std::optional<Pen>& pen);
// A line from (top, left) to (bottom, right), with the printer's current pen when none given.
void LINEA(PagePrinter& p, double top, double left, double bottom, double right,
           const std::optional<Pen>& pen = std::nullopt);
// The picture file `name` with its corner at (row, col), stretched to width x height cm. A
// picture that cannot be read is skipped without a word (a missing logo leaves no logo).
void SAYBITMAP(PagePrinter& p, double row, double col, double width, double height, const QString& name);

}  // namespace platform::report
