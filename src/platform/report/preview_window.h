#pragma once
// The program's own print preview: a modal window that draws only the pages in view, at the
// zoom in use, straight from where the pages are kept (a Document, a PageStore, or a long
// report still being laid out, whose first page shows while the rest come). From it the user
// prints (the printer dialog, then the pages one at a time to the printer) or saves a PDF
// through the lean writer.
#include <QDialog>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

#include "platform/report/page_model.h"
#include "platform/report/page_store.h"

class QLabel;
class QPrinter;
class QSpinBox;
class QComboBox;
class QTimer;
class QToolButton;

namespace platform {
class Prompter;
}

namespace platform::report {

// What a preview shows: pages that may still be coming.
class PreviewPages {
 public:
  virtual ~PreviewPages() = default;
  virtual QString name() const = 0;
  virtual size_t ready() const = 0;             // the pages that can be shown so far
  virtual QSizeF pageSize(size_t i) const = 0;  // centimetres, as it prints
  virtual Page page(size_t i) const = 0;
  virtual bool done() const { return true; }
  // Lays out more pages for about `ms` milliseconds (to the end when negative); true when the
  // last one is laid out.
  virtual bool more(int ms) {
    (void)ms;
    return true;
  }
  virtual double progress() const { return 1; }
  // The rows are still being read (progress() says how far): no page can come yet.
  virtual bool reading() const { return false; }
};

// The pages of a document, of a store, or of a job still laying them out. Each must outlive
// what is made of it.
std::unique_ptr<PreviewPages> previewOf(const Document& doc);
std::unique_ptr<PreviewPages> previewOf(const PageStore& pages);
std::unique_ptr<PreviewPages> previewOf(PageJob& job);

// The preview's ways out: the printer and the file dialog.
struct PreviewActions {
  QPrinter* printer = nullptr;  // where Print sends the pages; no Print button without it
  // The printer dialog, offered the pages 1 to `pages`; false when the user cancels.
  std::function<bool(int pages)> choosePrinter;
  // Save as PDF's file dialog and the messages of a file that cannot be written; no Save
  // button without it.
  Prompter* prompter = nullptr;
  QString folder;  // where Save as PDF first proposes the file (made when missing)
};

class PageView;

class PreviewWindow : public QDialog {
  Q_OBJECT

 public:
  // Opens at once, whatever is left to read and lay out: that goes on while it is open.
  PreviewWindow(PreviewPages& pages, PreviewActions actions, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  // Pages are numbered from 0 here; the window shows them from 1.
  size_t currentPage() const;
  size_t pageCount() const;
  void goToPage(size_t page);
  void firstPage();
  void previousPage();
  void nextPage();
  // While pages are still coming, the view follows them to the last.
  void lastPage();

  double zoom() const;  // 1: the paper's own size on the screen
  void setZoom(double zoom);
  void zoomIn();
  void zoomOut();
  void fitWidth();
  void fitPage();

  // Pages drawn (made into pictures at the zoom in use) since the window opened.
  size_t pagesPainted() const;
  bool layingOut() const;

  // The printer dialog, then every page chosen to the printer. False when cancelled or refused.
  bool print();
  // Asks for the file, then writes it. The path written, empty when cancelled or refused.
  QString saveAsPdf();
  // Writes every page to `path` (what Save as PDF does once the file is chosen); throws
  // ReportError when it cannot.
  void writePdf(const QString& path);
  // The folder the last PDF was saved in.
  QString folder() const;

 signals:
  // A page was drawn on the screen (index from 0).
  void pagePainted(int page);
  // The last page was laid out.
  void laidOut();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void step();
  void finishLayout();
  void pagesChanged();
  void viewChanged();

  PreviewPages& pages_;
  PreviewActions actions_;
  PageView* view_ = nullptr;
  QTimer* timer_ = nullptr;
  QSpinBox* number_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* note_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QToolButton* fitWidth_ = nullptr;
  QToolButton* fitPage_ = nullptr;
  bool failed_ = false;
};

}  // namespace platform::report
