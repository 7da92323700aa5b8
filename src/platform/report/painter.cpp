/*
 * Turns the page model into output on a PDF file, a printer or the modal preview. DeviceGeometry
 * maps centimetres from the paper's corner to device pixels, and paintPage hands each item of a
 * page, in order, to the painter for its kind. PdfFile takes pages one at a time and sends them
 * either to PlainPdf, when it is tabular and the first page qualifies, or to a QPdfWriter opened
 * on the first page; both write a .part file that finish renames over the target. Printing fetches
 * pages by index through paintOnPrinter, so a PageStore makes each page only as it is painted.
 * QtPrintOutput keeps one QPrinter as the user's set-up and copies its settings into a fresh
 * printer for each direct job.
 */
#include "platform/report/painter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>

#include "platform/report/preview_window.h"

namespace platform::report {

// Centimetres to inches, times the dots per inch, less the printable area's offset: 2.54 cm at
// 1200 dpi with a 50-pixel offset gives 1150, while 0.02 cm (about 9.4 px) falls inside the offset
// and clamps to 0.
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

// The width in centimetres is scaled by the horizontal resolution and never drawn under one pixel,
// so 0.001 cm at 1200 dpi (about 0.47 px) still draws 1 px; PlainPdf's pen writes the same caps
// and joins.
QPen devicePen(const Pen& p, const DeviceGeometry& g) {
  QPen pen(p.color);
  pen.setStyle(p.style);
  pen.setWidthF(std::max(1.0, p.widthCm / kCmPerInch * g.dpiX));
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// Empty texts draw nothing, and an unset font colour is black. The text goes in a zero-high,
// unclipped, top-aligned rectangle at the anchor, so it hangs below it; the rectangle is the
// item's width, or zero wide when none is given, and the alignment places the text within it.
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
  // Turned text is drawn at the origin after moving to the anchor and rotating by the negated
  // angle, so a positive angle turns counter-clockwise about the anchor; save and restore keep the
  // transform from reaching the next item.
  painter.save();
  painter.translate(at);
  painter.rotate(-t.angle);
  painter.drawText(QRectF(0, 0, w, 0), flags, t.text);
  painter.restore();
}

void paintBox(QPainter& painter, const BoxItem& b, const DeviceGeometry& g) {
  // Each corner is mapped and clamped on its own, and normalized() swaps them when the model's
  // rectangle has a negative width or height.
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
  // The target is the whole pixels the picture covers, so a picture under one pixel wide or tall
  // comes out empty and is skipped.
  if (p.image.isNull()) return;
  const QPointF at = g.toDevice(p.rect.topLeft());
  const QRectF target(at.x(), at.y(), g.pictureWidth(p.rect.width()), g.pictureHeight(p.rect.height()));
  if (target.isEmpty()) return;
  painter.drawImage(target, p.image);
}

QPageLayout pageLayout(const Page& page) {
  const auto orientation = page.orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape;
  if (page.paper.isEmpty()) return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(0, 0, 0, 0));
  // A paper of its own is given as it prints: its size is taken upright, turned for landscape.
  const QSizeF mm = page.paper * 10;
  const QSizeF upright(std::min(mm.width(), mm.height()), std::max(mm.width(), mm.height()));
  return QPageLayout(QPageSize(upright, QPageSize::Millimeter), orientation, QMarginsF(0, 0, 0, 0));
}

// The page's orientation, and its own paper when it has one (the printer's chosen paper else).
void usePaper(QPrinter& printer, const Page& page) {
  if (!page.paper.isEmpty()) printer.setPageSize(pageLayout(page).pageSize());
  printer.setPageOrientation(page.orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
}

// The printable area's corner measured from the paper's corner in device pixels; with
// setFullPage(false) the painter's origin sits at that corner, which toDeviceX and toDeviceY
// subtract.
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

// Saved and restored around the page so its render hints and each item's pen, brush and font do
// not outlast it. Later items paint over earlier ones; any alternative other than text, box or
// line goes to paintPicture.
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

PdfFile::PdfFile(QString path, QString title, bool tabular)
    : path_(std::move(path)), part_(path_ + QStringLiteral(".part")), title_(std::move(title)), tabular_(tabular) {}

// An unfinished file is abandoned: the painter ends before the writer it paints on is dropped, and
// the .part file is removed. Nothing may escape a destructor, so every exception is swallowed.
PdfFile::~PdfFile() {
  if (finished_) return;
  try {
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    writer_.reset();
    plain_.reset();
    QFile::remove(part_);
  } catch (...) {
    // a file left half-written is only the .part beside the target
  }
}

// Tears down as the destructor does and marks the file finished, so later add calls throw and the
// destructor does nothing, then throws with the target's path in the message.
void PdfFile::fail(const char* what) {
  if (painter_ && painter_->isActive()) painter_->end();
  painter_.reset();
  writer_.reset();
  plain_.reset();
  QFile::remove(part_);
  finished_ = true;
  throw ReportError(QString::fromUtf8(what).arg(path_));
}

void PdfFile::add(const Page& page) {
  if (finished_) throw ReportError(QStringLiteral("No se puede escribir el archivo %1").arg(path_));
  // The writer is chosen once, on the first page: after that, every page goes through PlainPdf or
  // every page through the Qt writer.
  if (pages_ == 0 && tabular_ && PlainPdf::printsAlike(page)) plain_ = std::make_unique<PlainPdf>(part_, path_, title_);
  if (plain_) {
    try {
      plain_->add(page);
    } catch (const ReportError&) {
      fail("No se puede escribir el archivo %1");
    }
    ++pages_;
    return;
  }
  if (!writer_) {
    // Created on the first page so that it starts with that page's layout; 1200 dpi matches
    // DeviceGeometry's default and PlainPdf's painter resolution.
    writer_ = std::make_unique<QPdfWriter>(part_);
    writer_->setResolution(1200);
    writer_->setCreator(QStringLiteral("Agro"));
    writer_->setTitle(title_);
    writer_->setPageLayout(pageLayout(page));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) fail("No se puede crear el archivo %1");
  } else {
    // The layout is set before newPage so the new page takes this page's paper and orientation.
    writer_->setPageLayout(pageLayout(page));
    writer_->newPage();
  }
  DeviceGeometry g;
  g.dpiX = g.dpiY = writer_->resolution();
  paintPage(*painter_, page, g);
  ++pages_;
}

void PdfFile::finish() {
  // Written beside the target and renamed over it, so a failed run never leaves half a file
  // where the previous good one was.
  if (finished_) return;
  if (plain_) {
    try {
      plain_->setTitle(title_);
      plain_->finish();
    } catch (const ReportError&) {
      fail("No se puede escribir el archivo %1");
    }
    plain_.reset();
  } else if (!writer_) {
    writer_ = std::make_unique<QPdfWriter>(part_);
    writer_->setResolution(1200);
    writer_->setCreator(QStringLiteral("Agro"));
    writer_->setTitle(title_);
    writer_->setPageLayout(pageLayout(Page{}));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) fail("No se puede crear el archivo %1");
  }
  // Ending the painter writes the file out; a false result or an empty .part file afterwards
  // counts as a write failure.
  if (painter_ && !painter_->end()) fail("No se puede escribir el archivo %1");
  painter_.reset();
  writer_.reset();
  if (QFileInfo(part_).size() == 0) fail("No se puede escribir el archivo %1");
  // QFile::rename does not overwrite an existing file, so the old target is removed first.
  QFile::remove(path_);
  if (!QFile::rename(part_, path_)) fail("No se puede escribir el archivo %1");
  finished_ = true;
}

void writePdf(const Document& doc, const QString& path) {
  PdfFile file(path, doc.name);
  for (const Page& page : doc.pages) file.add(page);
  file.finish();
}

// The printer's page size is captured, and Restore's destructor puts it back on every way out,
// including a failed begin, so a page with its own paper leaves the set-up as the user chose it.
bool paintOnPrinter(QPrinter& printer, const QString& name, size_t count, const std::function<Page(size_t)>& pageAt) {
  printer.setFullPage(false);
  printer.setDocName(name);
  // A document on a paper of its own leaves the printer on the paper the user chose.
  const QPageSize chosen = printer.pageLayout().pageSize();
  struct Restore {
    QPrinter& printer;
    QPageSize size;
    ~Restore() {
      if (!(printer.pageLayout().pageSize() == size)) printer.setPageSize(size);
    }
  } restore{printer, chosen};
  Page page;
  // The first page's paper and orientation are applied before begin, which opens the first page;
  // later pages apply theirs before newPage. With no pages the painter begins and ends with
  // nothing painted.
  if (count > 0) {
    page = pageAt(0);
    usePaper(printer, page);
  }
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      page = pageAt(i);
      usePaper(printer, page);
      printer.newPage();
    }
    // Taken per page because a change of paper or orientation moves the printable area.
    paintPage(painter, page, printerGeometry(printer));
  }
  return painter.end();
}

bool paintOnPrinter(QPrinter& printer, const Document& doc) {
  return paintOnPrinter(printer, doc.name, doc.pages.size(), [&doc](size_t i) { return doc.pages[i]; });
}

QtPrintOutput::QtPrintOutput(Prompter* prompter)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), prompter_(prompter) {
  printer_->setPageSize(QPageSize(QPageSize::A4));
}

QtPrintOutput::~QtPrintOutput() = default;

void QtPrintOutput::show(PreviewPages& pages) {
  PreviewActions actions;
  actions.printer = printer_.get();
  actions.choosePrinter = [this](int count) { return choosePrinter(count); };
  actions.prompter = prompter_;
  // The program's PDF folder (the program works in its own folder) until the user saves
  // elsewhere.
  actions.folder = folder_.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("PDF")) : folder_;
  QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
  PreviewWindow window(pages, std::move(actions), over);
  window.setWindowState(window.windowState() | Qt::WindowMaximized);
  window.exec();
  folder_ = window.folder();
}

void QtPrintOutput::preview(const Document& doc) {
  const std::unique_ptr<PreviewPages> pages = previewOf(doc);
  show(*pages);
}

void QtPrintOutput::previewPages(const PageStore& pages) {
  const std::unique_ptr<PreviewPages> shown = previewOf(pages);
  show(*shown);
}

void QtPrintOutput::previewJob(PageJob& job) {
  const std::unique_ptr<PreviewPages> shown = previewOf(job);
  show(*shown);
}

// The range is reset to all pages before each dialog so an earlier job's range is not reused; its
// limits run from 1 to the page count, at least 1.
bool QtPrintOutput::choosePrinter(int pages) {
  QPrintDialog dialog(printer_.get(), QApplication::activeModalWidget());
  dialog.setWindowTitle(QStringLiteral("Imprimir"));
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintPageRange);
  dialog.setMinMax(1, std::max(1, pages));
  printer_->setPrintRange(QPrinter::AllPages);
  return dialog.exec() == QDialog::Accepted;
}

bool QtPrintOutput::setUp(const QString& title) {
  QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
  QPrintDialog dialog(printer_.get(), over);
  dialog.setWindowTitle(title);
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  return dialog.exec() == QDialog::Accepted;
}

namespace {

// The default printer is moved to the front, once, so value(0) picks it in printDirect.
QStringList installedPrinters() {
  QStringList names = QPrinterInfo::availablePrinterNames();
  const QString standard = QPrinterInfo::defaultPrinterName();
  if (!standard.isEmpty()) {
    names.removeAll(standard);
    names.prepend(standard);
  }
  return names;
}

}  // namespace

void QtPrintOutput::printDirect(const QString& name, size_t count, const std::function<Page(size_t)>& pageAt) {
  const QStringList installed = printerNames_ ? printerNames_() : installedPrinters();
  QString target = printer_->printerName();
  // The set-up's printer is used only while it is still installed, else the first name; an empty
  // list leaves no target and the job is refused.
  if (!installed.contains(target)) target = installed.value(0);
  if (target.isEmpty())
    throw ReportError(QStringLiteral("No hay ninguna impresora instalada: «%1» no se ha impreso.\n"
                                     "Marque «Vista previa» para verlo en pantalla y guardarlo como PDF.")
                          .arg(name.trimmed()));
  // A printer of its own for the job, with the set-up's paper and copies: the set-up keeps
  // whatever file its last print dialog chose, for that dialog to offer again.
  QPrinter job(QPrinter::HighResolution);
  job.setPrinterName(target);
  // An empty output file name sends the job to a printer even when the set-up's last dialog chose
  // a file.
  job.setOutputFileName(QString());
  job.setPageLayout(printer_->pageLayout());
  job.setCopyCount(printer_->copyCount());
  job.setDuplex(printer_->duplex());
  job.setColorMode(printer_->colorMode());
  if (!paintOnPrinter(job, name, count, pageAt))
    throw ReportError(QStringLiteral("La impresora %1 no acepta el trabajo %2").arg(target, name));
}

void QtPrintOutput::printPages(const PageStore& pages) {
  printDirect(pages.name, pages.size(), [&pages](size_t i) { return pages.page(i); });
}

void QtPrintOutput::print(const Document& doc) {
  printDirect(doc.name, doc.pages.size(), [&doc](size_t i) { return doc.pages[i]; });
}

}  // namespace platform::report
