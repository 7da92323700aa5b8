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
#include <memory>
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
  // The paper of page i in centimetres as it prints, without making the page.
  QSizeF pageSize(size_t i) const {
    const PageInfo& p = pages_.at(i);
    return p.paper.isEmpty() ? a4Size(p.orientation) : p.paper;
  }
  Document document() const;

 private:
  // Items are kept as a few bytes each, coded on their own page: a kind, a font or pen, then
  // each coordinate as the slot of a value the page used before (a row's top, a column's left
  // edge and width repeat down every page) or as its eight bytes the first time; a text's
  // characters follow those of the text before it. A book of millions of items takes a few
  // bytes an item where whole fields took forty, and the memory it first touches goes with it.
  // What does not fit (a turned text, a picture, a text beyond Latin-1 or of more than 65,535
  // characters, the 256th font or pen) is kept as it came.
  struct PageInfo {
    Orientation orientation = Orientation::Portrait;
    QSizeF paper;
    size_t first = 0;      // byte of its first item
    uint64_t chars = 0;    // where its first text's characters start when they follow on
    size_t items = 0;
  };
  // The values a page used before, by slot; a slot holds the last value that went to it.
  static constexpr size_t kSlots = 128;
  struct Recent {
    uint64_t bits[kSlots];
    uint32_t page[kSlots];  // the page a slot was set on: other pages' values are not its own
  };

  // Items and characters go in blocks of a fixed size that never move: a book of thousands of
  // pages grows by one more block, instead of copying all it holds into memory twice its size
  // as one growing array does. An item never runs over the end of its block.
  static constexpr size_t kByteBlock = size_t{1} << 20;
  static constexpr size_t kMaxItemBytes = 48;
  static constexpr size_t kCharBlock = size_t{1} << 20;

  // The text's Latin-1 bytes among the characters; false (nothing kept) when it has others.
  bool keepText(QStringView text, uint32_t& start);
  bool packText(double x, double y, double width, QStringView text, const Font& font, Align align);
  bool packBox(const BoxItem& box);
  void other(Item&& item);  // kept as it came
  uint8_t* itemRoom();       // where the next item's bytes go (kMaxItemBytes at most)
  void coded(uint8_t*& out, double v);

  std::vector<PageInfo> pages_;
  std::vector<std::unique_ptr<uint8_t[]>> bytes_;
  size_t used_ = 0;           // bytes taken, counted through the blocks
  uint64_t nextChar_ = 0;     // where the characters of a text that follows on start
  Recent recent_{};           // the current page's values
  std::vector<Item> other_;
  std::vector<std::unique_ptr<char[]>> chars_;
  size_t charsUsed_ = 0;  // characters of the last block taken
  std::vector<Font> fonts_;
  std::vector<Pen> pens_;
  std::vector<QColor> colours_;
};

// A long document laid out a slice at a time into a PageStore, so that a preview shows its first
// page while the rest are still to come.
class PageJob {
 public:
  virtual ~PageJob() = default;
  virtual const PageStore& pages() const = 0;
  // Pages finished so far: the one being laid out is not among them.
  virtual size_t ready() const = 0;
  virtual bool done() const = 0;
  // Lays out more pages for about `ms` milliseconds (to the end when negative); true when the
  // last page is laid out.
  virtual bool more(int ms) = 0;
  // How far the layout has come, 0 to 1; while reading(), how far the reading has.
  virtual double progress() const = 0;
  // The rows are still being read: no page can be laid out yet.
  virtual bool reading() const { return false; }
};

}  // namespace platform::report
