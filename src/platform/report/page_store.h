#pragma once
// Where laid-out pages go one at a time, and a document's pages kept compactly.
//
// A long listing (a year's application book runs to thousands of pages and millions of texts)
// is laid out a page at a time: each finished page goes to a PageSink (a PDF file, a printer, a
// PageStore for the preview) and is dropped from memory. A PageStore keeps each distinct font
// and pen once and every text's characters in one buffer, about a third of what the pages take
// as a Document, and gives each page back whole when it is painted.
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/report/page_model.h"

namespace platform::report {

class PageSink {
 public:
  virtual ~PageSink() = default;
  // The document's job name, given before its first page.
  virtual void start(const QString& name) { (void)name; }
  virtual void add(Page&& page) = 0;
};

// Collects the pages as a Document (small documents, tests).
class DocumentSink : public PageSink {
 public:
  explicit DocumentSink(Document& doc) : doc_(doc) {}
  void start(const QString& name) override {
    if (doc_.name.isEmpty()) doc_.name = name;
  }
  void add(Page&& page) override { doc_.pages.push_back(std::move(page)); }

 private:
  Document& doc_;
};

class PageStore : public PageSink {
 public:
  QString name;  // the job name, as Document::name

  void start(const QString& job) override {
    if (name.isEmpty()) name = job;
  }
  void add(Page&& page) override;
  size_t size() const { return pages_.size(); }
  bool empty() const { return pages_.empty(); }
  Page page(size_t i) const;
  Document document() const;

 private:
  struct Packed {
    double a = 0, b = 0, c = 0, d = 0;  // anchor and width, or the two ends, or the rectangle
    uint32_t text = 0;                  // texts: start in chars_; boxes: colour of the fill
    uint32_t length = 0;                // texts: characters; others: index in other_ or unused
    uint16_t style = 0;                 // font or pen
    uint8_t kind = 0;
    uint8_t flags = 0;                  // alignment; a box's outline
  };
  struct PageInfo {
    Orientation orientation = Orientation::Portrait;
    QSizeF paper;
    size_t first = 0;  // in items_
  };

  uint16_t fontIndex(const Font& f);
  uint16_t penIndex(const Pen& p);
  uint32_t colourIndex(const QColor& c);

  std::vector<PageInfo> pages_;
  std::vector<Packed> items_;
  std::vector<Item> other_;  // turned texts and pictures, kept as they are
  QString chars_;
  std::vector<Font> fonts_;
  std::vector<Pen> pens_;
  std::vector<QColor> colours_;
};

}  // namespace platform::report
