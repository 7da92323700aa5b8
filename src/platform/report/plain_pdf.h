#pragma once
// A lean PDF writer for long tabular documents (listings of thousands of pages): each page one
// deflated content stream of plain operators, texts in the standard PDF fonts (the families the
// reports are designed with: Arial prints as Helvetica, Times New Roman as Times, Courier New as
// Courier, with the same widths as their installed twins, so the layout measured here stands),
// lines, boxes and pictures placed as the painter places them. Several times quicker than
// painting through QPdfWriter, which shapes and subsets every text.
//
// Only pages it can print alike are for it (see printsAlike); the callers fall back to the
// painter for the rest.
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/report/page_model.h"

namespace platform::report {

class PlainPdf {
 public:
  // Opens `path` for writing; throws ReportError (naming `shownPath`) when it cannot.
  PlainPdf(const QString& path, const QString& shownPath, const QString& title);
  ~PlainPdf();
  PlainPdf(const PlainPdf&) = delete;
  PlainPdf& operator=(const PlainPdf&) = delete;

  // Every font of the page one of the standard families and every text in Windows-1252.
  static bool printsAlike(const Page& page);

  void setTitle(const QString& title) { title_ = title; }
  void add(const Page& page);
  // Writes the document's tables and closes the file (no page added: one blank A4 page).
  void finish();

 private:
  int reserve();
  void begin(int object);
  void write(const std::string& s);
  void write(const char* s, size_t n);
  int fontObject(int font);
  int imageObject(const QImage& image);
  void fail();

  QFile file_;
  QString shown_, title_;
  int64_t offset_ = 0;
  std::vector<int64_t> offsets_;  // of each object, by number - 1
  std::vector<int> pages_;        // page objects
  int fonts_[12] = {};            // object of each standard font used, 0 when unused
  std::unordered_map<qint64, int> images_;  // by QImage::cacheKey
  std::vector<std::pair<int, int>> imageNames_;  // object, name number
  std::string content_;          // the page being written
  bool failed_ = false;
};

}  // namespace platform::report
