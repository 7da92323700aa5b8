#pragma once
// Paints the page model on a device: a PDF file (vector, real text), a printer, or a modal
// preview. The preview and the printer sit behind PrintOutput so that windows can be tested
// with a recording fake instead of opening dialogs or queueing jobs.
#include <QPointF>
#include <QString>
#include <memory>

#include "platform/report/page_model.h"

class QPainter;
class QPrinter;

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

// Paints the document on a printer that is not yet printing (the preview's printer too).
// Returns false when the printer cannot start.
bool paintOnPrinter(QPrinter& printer, const Document& doc);

// Where documents go when the user sees or prints them.
class PrintOutput {
 public:
  virtual ~PrintOutput() = default;
  // Modal on-screen preview, from which the user may print.
  virtual void preview(const Document& doc) = 0;
  // Straight to the chosen printer, no dialog. Throws ReportError when the printer refuses.
  virtual void print(const Document& doc) = 0;
  // The printer set-up: the user chooses the printer (and its paper) the next documents go
  // to. False when there is nothing to choose or the user cancelled.
  virtual bool setUp(const QString& title) {
    (void)title;
    return false;
  }
};

// The real output: QPrintPreviewDialog and QPrinter over one printer set-up kept for the run
// (the printer the user chose last).
class QtPrintOutput : public PrintOutput {
 public:
  QtPrintOutput();
  ~QtPrintOutput() override;
  QPrinter& printer() { return *printer_; }
  void preview(const Document& doc) override;
  void print(const Document& doc) override;
  bool setUp(const QString& title) override;

 private:
  std::unique_ptr<QPrinter> printer_;
};

}  // namespace platform::report
