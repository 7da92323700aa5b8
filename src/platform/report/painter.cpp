#include "platform/report/painter.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace platform::report {

double DeviceGeometry::toDeviceX(double cm) const {
  return std::max(0.0, cm / kCmPerInch * dpiX - offset.x());
}

double DeviceGeometry::toDeviceY(double cm) const {
  return std::max(0.0, cm / kCmPerInch * dpiY - offset.y());
}

QPointF DeviceGeometry::toDevice(QPointF cm) const { return {toDeviceX(cm.x()), toDeviceY(cm.y())}; }

int DeviceGeometry::pictureWidth(double cm) const {
  // A hair of tolerance so that 2.54 cm at 600 dpi is 600 pixels and not 599.
  return static_cast<int>(std::floor(cm / kCmPerInch * dpiX + 1e-9));
}

int DeviceGeometry::pictureHeight(double cm) const {
  return static_cast<int>(std::floor(cm / kCmPerInch * dpiY + 1e-9));
}

namespace {

QPen devicePen(const Pen& p, const DeviceGeometry& g) {
  QPen pen(p.color);
  pen.setStyle(p.style);
  pen.setWidthF(std::max(1.0, p.widthCm / kCmPerInch * g.dpiX));
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

void paintText(QPainter& painter, const TextItem& t, const DeviceGeometry& g) {
  if (t.text.isEmpty()) return;
  painter.setFont(qfont(t.font));
  painter.setPen(t.font.color.isValid() ? t.font.color : QColor(Qt::black));
  const QPointF at = g.toDevice(t.anchor);
  const double w = t.width > 0 ? t.width / kCmPerInch * g.dpiX : 0;
  int flags = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
  switch (t.align) {
    case Align::Left: flags |= Qt::AlignLeft; break;
    case Align::Center: flags |= Qt::AlignHCenter; break;
    case Align::Right: flags |= Qt::AlignRight; break;
  }
  if (t.angle == 0) {
    painter.drawText(QRectF(at.x(), at.y(), w, 0), flags, t.text);
    return;
  }
  painter.save();
  painter.translate(at);
  painter.rotate(-t.angle);
  painter.drawText(QRectF(0, 0, w, 0), flags, t.text);
  painter.restore();
}

void paintBox(QPainter& painter, const BoxItem& b, const DeviceGeometry& g) {
  const QRectF r(g.toDevice(b.rect.topLeft()), g.toDevice(b.rect.bottomRight()));
  painter.setPen(b.outlined ? devicePen(b.outline, g) : QPen(Qt::NoPen));
  painter.setBrush(b.fill.isValid() ? QBrush(b.fill) : QBrush(Qt::NoBrush));
  painter.drawRect(r.normalized());
}

void paintLine(QPainter& painter, const LineItem& l, const DeviceGeometry& g) {
  painter.setPen(devicePen(l.pen, g));
  painter.drawLine(g.toDevice(l.from), g.toDevice(l.to));
}

void paintPicture(QPainter& painter, const PictureItem& p, const DeviceGeometry& g) {
  if (p.image.isNull()) return;
  const QPointF at = g.toDevice(p.rect.topLeft());
  const QRectF target(at.x(), at.y(), g.pictureWidth(p.rect.width()), g.pictureHeight(p.rect.height()));
  if (target.isEmpty()) return;
  painter.drawImage(target, p.image);
}

QPageLayout a4Layout(Orientation o) {
  return QPageLayout(QPageSize(QPageSize::A4),
                     o == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                     QMarginsF(0, 0, 0, 0));
}

DeviceGeometry printerGeometry(QPrinter& printer) {
  DeviceGeometry g;
  g.dpiX = printer.logicalDpiX();
  g.dpiY = printer.logicalDpiY();
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  g.offset = page.topLeft() - paper.topLeft();
  return g;
}

}  // namespace

void paintPage(QPainter& painter, const Page& page, const DeviceGeometry& geometry) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (const Item& item : page.items) {
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, TextItem>) paintText(painter, it, geometry);
          else if constexpr (std::is_same_v<T, BoxItem>) paintBox(painter, it, geometry);
          else if constexpr (std::is_same_v<T, LineItem>) paintLine(painter, it, geometry);
          else paintPicture(painter, it, geometry);
        },
        item);
  }
  painter.restore();
}

void writePdf(const Document& doc, const QString& path) {
  // Written beside the target and renamed over it, so a failed run never leaves half a file
  // where the previous good one was.
  const QString part = path + QStringLiteral(".part");
  {
    QPdfWriter writer(part);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Agro"));
    writer.setTitle(doc.name);
    const Orientation first = doc.pages.empty() ? Orientation::Portrait : doc.pages.front().orientation;
    writer.setPageLayout(a4Layout(first));
    QPainter painter;
    if (!painter.begin(&writer)) {
      QFile::remove(part);
      throw ReportError(QStringLiteral("No se puede crear el archivo %1").arg(path));
    }
    DeviceGeometry g;
    g.dpiX = g.dpiY = writer.resolution();
    for (size_t i = 0; i < doc.pages.size(); ++i) {
      if (i > 0) {
        writer.setPageLayout(a4Layout(doc.pages[i].orientation));
        writer.newPage();
      }
      paintPage(painter, doc.pages[i], g);
    }
    if (!painter.end()) {
      QFile::remove(part);
      throw ReportError(QStringLiteral("No se puede escribir el archivo %1").arg(path));
    }
  }
  if (QFileInfo(part).size() == 0) {
    QFile::remove(part);
    throw ReportError(QStringLiteral("No se puede escribir el archivo %1").arg(path));
  }
  QFile::remove(path);
  if (!QFile::rename(part, path)) {
    QFile::remove(part);
    throw ReportError(QStringLiteral("No se puede escribir el archivo %1").arg(path));
  }
}

bool paintOnPrinter(QPrinter& printer, const Document& doc) {
  printer.setFullPage(false);
  printer.setDocName(doc.name);
  if (!doc.pages.empty())
    printer.setPageOrientation(doc.pages.front().orientation == Orientation::Portrait
                                   ? QPageLayout::Portrait
                                   : QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (i > 0) {
      printer.setPageOrientation(doc.pages[i].orientation == Orientation::Portrait
                                     ? QPageLayout::Portrait
                                     : QPageLayout::Landscape);
      printer.newPage();
    }
    paintPage(painter, doc.pages[i], printerGeometry(printer));
  }
  return painter.end();
}

QtPrintOutput::QtPrintOutput() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setPageSize(QPageSize(QPageSize::A4));
}

QtPrintOutput::~QtPrintOutput() = default;

void QtPrintOutput::preview(const Document& doc) {
  QPrintPreviewDialog dialog(printer_.get());
  dialog.setWindowTitle(doc.name);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&doc](QPrinter* p) { paintOnPrinter(*p, doc); });
  dialog.exec();
}

bool QtPrintOutput::setUp(const QString& title) {
  QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
  QPrintDialog dialog(printer_.get(), over);
  dialog.setWindowTitle(title);
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  return dialog.exec() == QDialog::Accepted;
}

void QtPrintOutput::print(const Document& doc) {
  if (!paintOnPrinter(*printer_, doc))
    throw ReportError(QStringLiteral("La impresora %1 no acepta el trabajo %2")
                          .arg(printer_->printerName(), doc.name));
}

}  // namespace platform::report
