#pragma once
// Where laid-out pages go one at a time, and a document's pages kept compactly.
//
// A long listing (a year's application book runs to thousands of pages and millions of texts)
// is laid out a page at a time: each finished page goes to a PageSink (a PDF file, a printer, a
// PageStore for the preview) and is dropped from memory. A PageStore keeps each distinct font
// and pen once and every text's characters as Latin-1 bytes, well under half of what the pages
// take as a Document, and gives each page back whole when it is painted.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <string>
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

  // A page built here item by item, in painting order, instead of handed over whole: a long
  // listing's millions of cell texts go in as the characters they are, with no text item (its
  // own string and font) made and dropped for each. The page runs until the next begins.
  void beginPage(Orientation orientation, QSizeF paper = {});
  void addItem(Item&& item);
  // As a TextItem of the text unturned; empty text is kept like any other.
  void addText(double x, double y, double width, QStringView text, const Font& font, Align align);
  void addBox(const BoxItem& box);

  size_t size() const { return pages_.size(); }
  bool empty() const { return pages_.empty(); }
  Page page(size_t i) const;
  Document document() const;

 private:
  // 40 bytes an item. What does not fit these fields (a turned text, a picture, a text beyond
  // Latin-1 or of more than 65,535 characters, the 256th font or pen) is kept as it came.
  struct Packed {
    double a = 0, b = 0, c = 0, d = 0;  // anchor and width, or the two ends, or the rectangle
    uint32_t text = 0;                  // texts: start in the characters; boxes: fill colour; others: index in other_
    uint32_t length : 16 = 0;           // texts: characters
    uint32_t style : 8 = 0;             // font or pen
    uint32_t kind : 2 = 0;
    uint32_t align : 2 = 0;
    uint32_t outlined : 1 = 0;
  };
  struct PageInfo {
    Orientation orientation = Orientation::Portrait;
    QSizeF paper;
    size_t first = 0;  // item number
  };

  // Items and characters go in blocks of a fixed size that never move: a book of thousands of
  // pages grows by one more block, instead of copying all it holds into memory twice its size
  // as one growing array does.
  static constexpr size_t kItemBlock = size_t{1} << 14;
  static constexpr size_t kCharBlock = size_t{1} << 20;

  // The text's Latin-1 bytes among the characters; false (nothing kept) when it has others.
  bool keepText(QStringView text, uint32_t& start);
  bool packText(double x, double y, double width, QStringView text, const Font& font, Align align);
  bool packBox(const BoxItem& box);
  void other(Item&& item);  // kept as it came
  void push(const Packed& p);
  const Packed& item(size_t k) const { return items_[k / kItemBlock][k % kItemBlock]; }

  std::vector<PageInfo> pages_;
  std::vector<std::vector<Packed>> items_;
  size_t itemCount_ = 0;
  std::vector<Item> other_;
  std::vector<std::string> chars_;
  std::vector<Font> fonts_;
  std::vector<Pen> pens_;
  std::vector<QColor> colours_;
};

}  // namespace platform::report
