/*
 * Drawing calls become items of a Document, kept in the order of the calls, and CAJA, LINEA and
 * SAYBITMAP use the printer's current pen and brush where the caller gives none. Each drawing call
 * goes through current(), which opens a page in the printer's orientation when none is open, so
 * endPage only makes the next call start a new page. take() moves the document out and leaves an
 * empty one with the same job name.
 */
#include "platform/report/page_printer.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <utility>

#include "platform/files.h"

namespace platform::report {

Pen penWidth(int width, QColor color) {
  Pen p;
  // A width in 300 dpi device units, taken as at least 1, becomes centimetres: 6 gives 6 × 2.54 /
  // 300 = 0.0508 cm, and 0 or less gives the 1-unit pen of about 0.0085 cm.
  p.widthCm = std::max(1, width) * kCmPerInch / 300.0;
  p.color = color;
  return p;
}

PagePrinter::PagePrinter(QString jobName, Orientation orientation) : orientation_(orientation) {
  doc_.name = std::move(jobName);
}

void PagePrinter::startPage() {
  // Each call appends a page even when one is open, so two calls in a row leave an empty page.
  Page page;
  page.orientation = orientation_;
  doc_.pages.push_back(std::move(page));
  open_ = true;
}

void PagePrinter::endPage() { open_ = false; }

Page& PagePrinter::current() {
  if (!open_) startPage();
  return doc_.pages.back();
}

void PagePrinter::say(double row, double col, const QString& text, const Font& font, Align align) {
  TextItem t;
  t.anchor = QPointF(col, row);
  t.text = text;
  t.font = font;
  t.align = align;
  current().items.emplace_back(std::move(t));
}

void PagePrinter::say(double row, double col, double width, const QString& text, const Font& font,
                      Align align) {
  TextItem t;
  t.anchor = QPointF(col, row);
  // A negative width becomes 0, so the text is placed unboxed, at its anchor.
  t.width = std::max(0.0, width);
  t.text = text;
  t.font = font;
  t.align = align;
  current().items.emplace_back(std::move(t));
}

void PagePrinter::sayTurned(double row, double col, double degrees, const QString& text, const Font& font) {
  TextItem t;
  t.anchor = QPointF(col, row);
  t.text = text;
  t.font = font;
  t.angle = degrees;
  current().items.emplace_back(std::move(t));
}

void PagePrinter::outlineBox(double top, double left, double bottom, double right, const Pen& pen) {
  BoxItem b;
  // normalized() accepts the corners in either order. The fill is the brush set at the time of
  // this call, so a later setBrush leaves the boxes already added as they are.
  b.rect = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
  b.outlined = true;
  b.outline = pen;
  b.fill = brush_;
  current().items.emplace_back(std::move(b));
}

void PagePrinter::fillBox(double top, double left, double bottom, double right, const QColor& brush) {
  BoxItem b;
  b.rect = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
  b.outlined = false;
  b.fill = brush;
  current().items.emplace_back(std::move(b));
}

void PagePrinter::line(double top, double left, double bottom, double right, const Pen& pen) {
  LineItem l;
  l.from = QPointF(left, top);
  l.to = QPointF(right, bottom);
  l.pen = pen;
  current().items.emplace_back(std::move(l));
}

void PagePrinter::picture(double row, double col, double width, double height, const QImage& image) {
  // A picture that could not be loaded arrives here as a null image and adds nothing.
  if (image.isNull() || width <= 0 || height <= 0) return;
  PictureItem p;
  p.rect = QRectF(col, row, width, height);
  p.image = image;
  current().items.emplace_back(std::move(p));
}

QImage PagePrinter::loadPicture(const QString& name) const {
  if (name.trimmed().isEmpty()) return {};
  QString path = name;
  // Only a relative name is looked up under the picture folder. An absolute name, or any name when
  // no folder is set, is used as given.
  if (QFileInfo(name).isRelative() && !pictureFolder_.isEmpty())
    path = QString::fromStdString(findFile(pictureFolder_.toStdString(), name.toStdString()));
  if (QFileInfo::exists(path)) {
    QImageReader reader(path);
    // The format is taken from the file's bytes, so a file whose extension does not match its
    // content still reads.
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    if (!img.isNull()) return img;
  }
  // The fallback gets the name as given, not the resolved path.
  return fallback_ ? fallback_(name) : QImage();
}

Document PagePrinter::take() {
  open_ = false;
  Document out = std::move(doc_);
  doc_ = Document{};
  doc_.name = out.name;
  return out;
}

void CAJA(PagePrinter& p, double top, double left, double bottom, double right, int mode,
          const QColor& brush, const std::optional<Pen>& pen) {
  // Any mode other than 0 or 1 adds nothing.
  if (mode == 0) p.outlineBox(top, left, bottom, right, pen ? *pen : p.pen());
  else if (mode == 1) p.fillBox(top, left, bottom, right, brush.isValid() ? brush : p.brush());
}

void LINEA(PagePrinter& p, double top, double left, double bottom, double right, const std::optional<Pen>& pen) {
  p.line(top, left, bottom, right, pen ? *pen : p.pen());
}

void SAYBITMAP(PagePrinter& p, double row, double col, double width, double height, const QString& name) {
  p.picture(row, col, width, height, p.loadPicture(name));
}

}  // namespace platform::report
