#pragma once
// Paints the page model on a device: a PDF file (vector, real text), a printer, or a modal
// preview. The preview and the printer sit behind PrintOutput so that windows can be tested
// with a recording fake instead of opening dialogs or queueing jobs.
#include <QPointF>
#include <QString>
#include <QStringList>
#include <memory>

#include <functional>

#include "platform/report/page_model.h"
#include "platform/report/page_store.h"
#include "platform/report/plain_pdf.h"

class QPainter;
class QPdfWriter;
class QPrinter;

namespace platform {
class Prompter;
}

namespace platform::report {

// How centimetres from the paper's corner become pixels of one device. Printers cannot print
// up to the paper's edge: their drawing origin is the corner of the printable area, `offset`
// pixels in from the paper's corner. A position inside that margin is clamped to the printable
// area's edge rather than drawn off the device.
struct DeviceGeometry {
  double dpiX = 1200;
  double dpiY = 1200;
  QPointF offset;  // pixels

  QPointF toDevice(QPointF cm) const;
  double toDeviceX(double cm) const;
  double toDeviceY(double cm) const;
  // Size in pixels of a picture `cm` wide (tall): the whole pixels it covers.
  int pictureWidth(double cm) const;
  int pictureHeight(double cm) const;
};

// Paints one page of the model; the painter must be active on a device with that geometry.
void paintPage(QPainter& painter, const Page& page, const DeviceGeometry& geometry);

// Writes the document as a PDF file (A4 pages in each page's orientation, fonts embedded).
// Throws ReportError when the file cannot be written. A document without pages gives one blank
// page, so a report with nothing to list still leaves its file.
void writePdf(const Document& doc, const QString& path);

// A PDF file written a page at a time as the pages are laid out (A4 pages in each page's
// orientation, fonts embedded), so a long document never stands whole in memory. It is written
// beside the target and put in its place by finish(); one never finished leaves no file.
// Throws ReportError when the file cannot be written.
//
// `tabular` (long listings): the pages go through the lean writer (PlainPdf), many times
// quicker, when the first page prints alike there; otherwise, and always for drawn pages
// (covers, forms, orders), through Qt's PDF painter.
class PdfFile : public PageSink {
 public:
  PdfFile(QString path, QString title, bool tabular = false);
  ~PdfFile() override;
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;
  void start(const QString& name) override {
    if (title_.isEmpty()) title_ = name;
  }
  void add(Page&& page) override { add(static_cast<const Page&>(page)); }
  void add(const Page& page);
  void finish();  // no page added: one blank page

 private:
  void fail(const char* what);
  QString path_, part_, title_;
  bool tabular_ = false;
  std::unique_ptr<PlainPdf> plain_;
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<QPainter> painter_;
  size_t pages_ = 0;
  bool finished_ = false;
};

// Paints the document on a printer that is not yet printing (the preview's printer too).
// Returns false when the printer cannot start.
bool paintOnPrinter(QPrinter& printer, const Document& doc);
// The same for `count` pages given one at a time.
bool paintOnPrinter(QPrinter& printer, const QString& name, size_t count, const std::function<Page(size_t)>& page);

// Where documents go when the user sees or prints them.
class PrintOutput {
 public:
  virtual ~PrintOutput() = default;
  // Modal on-screen preview, from which the user may print.
  virtual void preview(const Document& doc) = 0;
  // Straight to the chosen printer, no dialog. Throws ReportError when the printer refuses.
  virtual void print(const Document& doc) = 0;
  // A long document kept compactly: each page is made whole only while it is painted. Outputs
  // that keep what they are given see it as a Document.
  virtual void previewPages(const PageStore& pages) { preview(pages.document()); }
  // A long document still being laid out: a preview of its own shows the first page at once.
  // Outputs that keep what they are given see it whole once laid out.
  virtual void previewJob(PageJob& job) {
    job.more(-1);
    previewPages(job.pages());
  }
  virtual void printPages(const PageStore& pages) { print(pages.document()); }
  // The printer set-up: the user chooses the printer (and its paper) the next documents go
  // to. False when there is nothing to choose or the user cancelled.
  virtual bool setUp(const QString& title) {
    (void)title;
    return false;
  }
};

class PreviewPages;

// The real output: the program's own preview window and QPrinter over one printer set-up kept
// for the run (the printer the user chose last). The prompter gives the preview its Save as PDF
// dialog; without one the preview only prints.
//
// A document printed without preview goes to a printer, never to a file: a PDF file chosen in
// the preview's print dialog for an earlier job is that job's, and a listing printed at once
// must not silently replace it. It goes to the printer the set-up holds when that is one of the
// installed printers, else to the system's default one; with no printer installed the job is
// refused with a message saying so.
class QtPrintOutput : public PrintOutput {
 public:
  explicit QtPrintOutput(Prompter* prompter = nullptr);
  ~QtPrintOutput() override;
  QPrinter& printer() { return *printer_; }
  // The installed printers' names, the default one first (tests give their own list).
  using PrinterNames = std::function<QStringList()>;
  void setPrinterNames(PrinterNames names) { printerNames_ = std::move(names); }
  void preview(const Document& doc) override;
  void print(const Document& doc) override;
  void previewPages(const PageStore& pages) override;
  void previewJob(PageJob& job) override;
  void printPages(const PageStore& pages) override;
  bool setUp(const QString& title) override;

 private:
  void show(PreviewPages& pages);
  bool choosePrinter(int pages);
  void printDirect(const QString& name, size_t count, const std::function<Page(size_t)>& page);
  std::unique_ptr<QPrinter> printer_;
  PrinterNames printerNames_;
  Prompter* prompter_ = nullptr;
  QString folder_;  // where the last PDF was saved
};

}  // namespace platform::report
