#include "platform/sheet/workbook.h"

#include "platform/sheet/xls_records.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <freexl.h>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>

namespace platform::sheet {

namespace ss = orcus::spreadsheet;

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Row and column of the importers (0-based) as the sheet shows them.
constexpr int shown(ss::row_t n) { return static_cast<int>(n) + 1; }

// Day 0 of the serial days a workbook keeps its date-times as.
const QDate kEpoch(1899, 12, 30);

double serialOf(const QDateTime& d) {
  if (!d.isValid()) return 0;
  const QTime t = d.time();
  return static_cast<double>(kEpoch.daysTo(d.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

// The workbook's cells as its readers fill them.
class Filler {
 public:
  using Stored = Workbook::Stored;
  explicit Filler(Workbook& book) : book_(book) {}
  uint32_t keep(QString text) {
    book_.texts_.push_back(std::move(text));
    return static_cast<uint32_t>(book_.texts_.size() - 1);
  }
  const QString& text(uint32_t i) const { return book_.texts_[i]; }
  Stored& at(int row, int column) { return book_.at(row, column); }
  const Stored* find(int row, int column) const { return book_.find(row, column); }
  std::vector<std::vector<Stored>>& rows() { return book_.rows_; }
  // The last row and column that hold a value.
  void count() {
    book_.lastRow_ = book_.lastColumn_ = 0;
    for (size_t r = 0; r < book_.rows_.size(); ++r)
      for (size_t c = 0; c < book_.rows_[r].size(); ++c)
        if (book_.rows_[r][c].kind != Cell::Kind::Empty) {
          book_.lastRow_ = static_cast<int>(r) + 1;
          book_.lastColumn_ = std::max(book_.lastColumn_, static_cast<int>(c) + 1);
        }
  }

 private:
  Workbook& book_;
};

namespace {

// What the importers of .xlsx and .ods tell about the first sheet, kept straight in the
// workbook; numbers become date-times once every style is known.
class Collector : public ss::iface::import_factory,
                  public ss::iface::import_sheet,
                  public ss::iface::import_shared_strings,
                  public ss::iface::import_styles,
                  public ss::iface::import_global_settings,
                  public ss::iface::import_reference_resolver {
 public:
  using Stored = Filler::Stored;
  using Kind = Cell::Kind;
  Collector(Workbook& out, bool epoch1904) : fill_(out), origin_(epoch1904 ? QDate(1904, 1, 1) : kEpoch), keepOrigin_(epoch1904) {}

  // factory
  ss::iface::import_global_settings* get_global_settings() override { return this; }
  ss::iface::import_shared_strings* get_shared_strings() override { return this; }
  ss::iface::import_styles* get_styles() override { return this; }
  ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override { return this; }
  ss::iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view) override {
    current_ = index;
    return this;
  }
  ss::iface::import_sheet* get_sheet(std::string_view) override { return this; }
  ss::iface::import_sheet* get_sheet(ss::sheet_t index) override {
    current_ = index;
    return this;
  }
  void finalize() override {}

  // sheet: only the first one is kept
  void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
    bool number = false;
    const QString text = qs(s);
    const double n = text.toDouble(&number);
    if (number) put(row, col, Kind::Number, n);
    else putText(row, col, text);
  }
  void set_string(ss::row_t row, ss::col_t col, ss::string_id_t index) override {
    if (index < shared_.size()) put(row, col, Kind::Text, 0, shared_[index]);
  }
  void set_value(ss::row_t row, ss::col_t col, double value) override { put(row, col, Kind::Number, value); }
  void set_bool(ss::row_t row, ss::col_t col, bool value) override { put(row, col, Kind::Number, value ? 1.0 : 0.0); }
  void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                     double second) override {
    const QDateTime d(QDate(year, month, day), QTime(hour, minute, static_cast<int>(second)));
    put(row, col, Kind::DateTime, serialOf(d));
  }
  void set_format(ss::row_t row, ss::col_t col, size_t xf) override {
    if (current_ == 0) fill_.at(shown(row), shown(col)).format = static_cast<uint32_t>(xf) + 1;
  }
  void set_format(ss::row_t r0, ss::col_t c0, ss::row_t r1, ss::col_t c1, size_t xf) override {
    if (current_ != 0) return;
    for (ss::row_t r = r0; r <= r1 && r - r0 < 100000; ++r)
      for (ss::col_t c = c0; c <= c1 && c - c0 < 1000; ++c) fill_.at(shown(r), shown(c)).format = static_cast<uint32_t>(xf) + 1;
  }
  void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override {
    const Stored* found = fill_.find(shown(row), shown(col));
    if (current_ != 0 || !found || found->kind == Kind::Empty) return;
    const Stored copy = *found;
    for (ss::row_t r = 1; r <= size; ++r) put(row + r, col, copy.kind, copy.number, copy.text);
  }
  ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }
  ss::iface::import_formula* get_formula() override { return &formula_; }

  // shared strings
  size_t append(std::string_view s) override { return share(qs(s)); }
  size_t add(std::string_view s) override {
    const QString text = qs(s);
    auto it = sharedIndex_.constFind(text);
    return it != sharedIndex_.cend() ? *it : share(text);
  }
  void set_segment_font(size_t) override {}
  void set_segment_bold(bool) override {}
  void set_segment_italic(bool) override {}
  void set_segment_font_name(std::string_view) override {}
  void set_segment_font_size(double) override {}
  void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void append_segment(std::string_view s) override { segments_ += qs(s); }
  size_t commit_segments() override {
    const size_t i = share(segments_);
    segments_.clear();
    return i;
  }

  // styles: only number formats and the cell formats that name them matter
  void set_font_count(size_t) override {}
  void set_font_bold(bool) override {}
  void set_font_italic(bool) override {}
  void set_font_name(std::string_view) override {}
  void set_font_size(double) override {}
  void set_font_underline(ss::underline_t) override {}
  void set_font_underline_width(ss::underline_width_t) override {}
  void set_font_underline_mode(ss::underline_mode_t) override {}
  void set_font_underline_type(ss::underline_type_t) override {}
  void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_strikethrough_style(ss::strikethrough_style_t) override {}
  void set_strikethrough_type(ss::strikethrough_type_t) override {}
  void set_strikethrough_width(ss::strikethrough_width_t) override {}
  void set_strikethrough_text(ss::strikethrough_text_t) override {}
  size_t commit_font() override { return fonts_++; }
  void set_fill_count(size_t) override {}
  void set_fill_pattern_type(ss::fill_pattern_t) override {}
  void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  size_t commit_fill() override { return fills_++; }
  void set_border_count(size_t) override {}
  void set_border_style(ss::border_direction_t, ss::border_style_t) override {}
  void set_border_color(ss::border_direction_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                        ss::color_elem_t) override {}
  void set_border_width(ss::border_direction_t, double, orcus::length_unit_t) override {}
  size_t commit_border() override { return borders_++; }
  void set_cell_hidden(bool) override {}
  void set_cell_locked(bool) override {}
  void set_cell_print_content(bool) override {}
  void set_cell_formula_hidden(bool) override {}
  size_t commit_cell_protection() override { return protections_++; }
  void set_number_format_count(size_t) override {}
  void set_number_format_identifier(size_t id) override { numberFormatId_ = id; }
  void set_number_format_code(std::string_view s) override { numberFormatCode_ = qs(s); }
  size_t commit_number_format() override {
    const size_t index = numberFormats_.size();
    numberFormats_.push_back(numberFormatCode_);
    if (numberFormatId_) numberFormatCodes_[*numberFormatId_] = numberFormatCode_;
    numberFormatId_.reset();
    numberFormatCode_.clear();
    return index;
  }
  void set_cell_xf_count(size_t) override {}
  void set_cell_style_xf_count(size_t) override {}
  void set_dxf_count(size_t) override {}
  void set_xf_font(size_t) override {}
  void set_xf_fill(size_t) override {}
  void set_xf_border(size_t) override {}
  void set_xf_protection(size_t) override {}
  void set_xf_number_format(size_t index) override { xfNumberFormat_ = index; }
  void set_xf_style_xf(size_t) override {}
  void set_xf_apply_alignment(bool) override {}
  void set_xf_horizontal_alignment(ss::hor_alignment_t) override {}
  void set_xf_vertical_alignment(ss::ver_alignment_t) override {}
  size_t commit_cell_xf() override {
    cellXfs_.push_back(xfNumberFormat_);
    xfNumberFormat_ = 0;
    return cellXfs_.size() - 1;
  }
  size_t commit_cell_style_xf() override {
    xfNumberFormat_ = 0;
    return styleXfs_++;
  }
  size_t commit_dxf() override {
    xfNumberFormat_ = 0;
    return dxfs_++;
  }
  void set_cell_style_count(size_t) override {}
  void set_cell_style_name(std::string_view) override {}
  void set_cell_style_xf(size_t) override {}
  void set_cell_style_builtin(size_t) override {}
  void set_cell_style_parent_name(std::string_view) override {}
  size_t commit_cell_style() override { return cellStyles_++; }

  // global settings
  // The .xlsx importer always gives the 1900 system's day 0, so a 1904 workbook keeps its own.
  void set_origin_date(int year, int month, int day) override {
    if (!keepOrigin_) origin_ = QDate(year, month, day);
  }
  void set_default_formula_grammar(ss::formula_grammar_t grammar) override { grammar_ = grammar; }
  ss::formula_grammar_t get_default_formula_grammar() const override { return grammar_; }
  void set_character_set(orcus::character_set_t) override {}

  // references in A1 form ("B12", "$A$2:F3"), the way cells and ranges are named in the file
  ss::src_address_t resolve_address(std::string_view address) override {
    // Every cell of an .xlsx sheet names itself ("B12"): read without a copy.
    {
      size_t i = 0;
      long column = 0, row = 0;
      while (i < address.size() && address[i] >= 'A' && address[i] <= 'Z' && column <= 16384)
        column = column * 26 + (address[i++] - 'A' + 1);
      const size_t digits = i;
      while (i < address.size() && address[i] >= '0' && address[i] <= '9' && row <= 1048576)
        row = row * 10 + (address[i++] - '0');
      if (i == address.size() && column > 0 && digits < i && row > 0)
        return {0, static_cast<ss::row_t>(row - 1), static_cast<ss::col_t>(column - 1)};
    }
    QString a = qs(address).trimmed();
    if (a.startsWith(QLatin1Char('[')) && a.endsWith(QLatin1Char(']'))) a = a.mid(1, a.size() - 2);
    // The sheet's name goes before "!" (.xlsx) or "." (.ods: "$'Hoja 1'.$A$1", ".A1"), quoted
    // when it holds blanks or either mark.
    int cut = -1;
    bool quoted = false;
    for (int i = 0; i < a.size(); ++i) {
      if (a[i] == QLatin1Char('\'')) quoted = !quoted;
      else if (!quoted && (a[i] == QLatin1Char('!') || a[i] == QLatin1Char('.'))) cut = i;
    }
    if (cut >= 0) a = a.mid(cut + 1);
    a.remove(QLatin1Char('$'));
    int i = 0;
    long column = 0;
    while (i < a.size() && a[i].isLetter()) column = column * 26 + (a[i++].toUpper().unicode() - 'A' + 1);
    bool ok = false;
    const long row = a.mid(i).toLong(&ok);
    if (column == 0 || !ok || row < 1) throw SheetError("el libro nombra una celda que no existe: " + a.toStdString());
    return {0, static_cast<ss::row_t>(row - 1), static_cast<ss::col_t>(column - 1)};
  }
  ss::src_range_t resolve_range(std::string_view range) override {
    const QString r = qs(range);
    const int colon = r.indexOf(QLatin1Char(':'));
    if (colon < 0) {
      const ss::src_address_t one = resolve_address(range);
      return {one, one};
    }
    const std::string first = r.left(colon).toStdString(), last = r.mid(colon + 1).toStdString();
    return {resolve_address(first), resolve_address(last)};
  }

  // Numbers shown as dates where their format says so (each format asked once), on the
  // workbook's own day count; the formats are dropped.
  void deliver() {
    std::vector<int8_t> dateFormat;  // by format + 1: -1 not known yet, 0 no, 1 yes
    const double shift = static_cast<double>(kEpoch.daysTo(origin_));
    for (std::vector<Stored>& row : fill_.rows())
      for (Stored& s : row) {
        if (s.kind == Kind::Number && s.format != 0) {
          if (dateFormat.size() <= s.format) dateFormat.resize(s.format + 1, -1);
          int8_t& known = dateFormat[s.format];
          if (known < 0) known = showsDate(s.format - 1) ? 1 : 0;
          if (known) {
            s.kind = Kind::DateTime;
            s.number += shift;
          }
        }
        s.format = 0;
      }
    fill_.count();
  }

 private:
  size_t share(const QString& text) {
    shared_.push_back(fill_.keep(text));
    if (!sharedIndex_.contains(text)) sharedIndex_.insert(text, shared_.size() - 1);
    return shared_.size() - 1;
  }

  void put(ss::row_t row, ss::col_t col, Kind kind, double number, uint32_t text = 0) {
    if (current_ != 0) return;
    // an empty text is an empty cell
    if (kind == Kind::Text && fill_.text(text).isEmpty()) return;
    Stored& s = fill_.at(shown(row), shown(col));
    s.kind = kind;
    s.number = number;
    s.text = text;
  }
  void putText(ss::row_t row, ss::col_t col, const QString& text) {
    if (current_ != 0 || text.isEmpty()) return;
    put(row, col, Kind::Text, 0, fill_.keep(text));
  }

  bool showsDate(size_t xf) const {
    if (xf >= cellXfs_.size()) return false;
    const size_t id = cellXfs_[xf];
    if (auto code = numberFormatCodes_.find(id); code != numberFormatCodes_.end()) return isDateFormat(code->second);
    if (numberFormatCodes_.empty() && id < numberFormats_.size()) return isDateFormat(numberFormats_[id]);
    return isBuiltInDateFormat(id);
  }

  // A formula cell gives the result the workbook stored with it: the formula is not worked out
  // again, and a sheet's surfaces or names made by formulas arrive as the user saw them.
  class FormulaResult : public ss::iface::import_formula {
   public:
    explicit FormulaResult(Collector& owner) : owner_(owner) {}
    void set_position(ss::row_t row, ss::col_t col) override {
      row_ = row;
      col_ = col;
      result_.reset();
    }
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view value) override { result_ = Result{Kind::Text, 0, qs(value)}; }
    void set_result_value(double value) override { result_ = Result{Kind::Number, value, {}}; }
    void set_result_bool(bool value) override { result_ = Result{Kind::Number, value ? 1.0 : 0.0, {}}; }
    void set_result_empty() override { result_.reset(); }
    void commit() override {
      if (result_) {
        if (result_->kind == Kind::Text) owner_.putText(row_, col_, result_->text);
        else owner_.put(row_, col_, result_->kind, result_->number);
      }
      result_.reset();
    }

   private:
    struct Result {
      Kind kind;
      double number;
      QString text;
    };
    Collector& owner_;
    ss::row_t row_ = 0;
    ss::col_t col_ = 0;
    std::optional<Result> result_;
  };

  Filler fill_;
  FormulaResult formula_{*this};
  ss::sheet_t current_ = 0;
  std::vector<uint32_t> shared_;             // the workbook's text of each shared text
  QHash<QString, size_t> sharedIndex_;       // the first of each text
  QString segments_;
  std::optional<size_t> numberFormatId_;
  QString numberFormatCode_;
  std::vector<QString> numberFormats_;         // in the order committed
  std::map<size_t, QString> numberFormatCodes_;  // by the identifier the file gives them
  size_t xfNumberFormat_ = 0;
  std::vector<size_t> cellXfs_;
  size_t fonts_ = 0, fills_ = 0, borders_ = 0, protections_ = 0, styleXfs_ = 0, dxfs_ = 0, cellStyles_ = 0;
  QDate origin_;
  bool keepOrigin_ = false;
  ss::formula_grammar_t grammar_ = ss::formula_grammar_t::unknown;
};

// A part of an .xlsx package ("" when it has none).
QByteArray zipPart(zip_t* zip, const QString& name) {
  QByteArray part;
  const QByteArray local = name.toUtf8();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(zip, local.constData(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size < (1ull << 31))
    part.reserve(static_cast<qsizetype>(stat.size));
  if (zip_file_t* f = zip_fopen(zip, local.constData(), 0)) {
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) part.append(buf, static_cast<qsizetype>(n));
    zip_fclose(f);
  }
  return part;
}

// What the .xlsx importer does not pass on: whether the workbook counts its days from 1904, and
// the texts of the first sheet written in its cells (inline strings) instead of the shared list.
struct InlineText {
  int row, column;
  QString text;
};
struct XlsxExtras {
  bool epoch1904 = false;
  std::vector<InlineText> inlineTexts;
};

// The (row, column) of an A1 reference, 1-based; (0, 0) when it is none.
std::pair<int, int> cellOf(QStringView ref) {
  int i = 0, column = 0;
  while (i < ref.size() && ref[i].isLetter()) column = column * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
  bool ok = false;
  const int row = ref.mid(i).toInt(&ok);
  return ok && column > 0 ? std::pair{row, column} : std::pair{0, 0};
}

// An XML text with its entities (&amp;, &#233;...) written out.
QString unescapeXml(QByteArrayView raw) {
  if (!raw.contains('&')) return QString::fromUtf8(raw);
  QString out;
  qsizetype from = 0;
  for (qsizetype amp = raw.indexOf('&'); amp >= 0; amp = raw.indexOf('&', from)) {
    out += QString::fromUtf8(raw.sliced(from, amp - from));
    const qsizetype end = raw.indexOf(';', amp);
    if (end < 0) {
      from = amp;
      break;
    }
    const QByteArrayView name = raw.sliced(amp + 1, end - amp - 1);
    if (name == "amp") out += QLatin1Char('&');
    else if (name == "lt") out += QLatin1Char('<');
    else if (name == "gt") out += QLatin1Char('>');
    else if (name == "quot") out += QLatin1Char('"');
    else if (name == "apos") out += QLatin1Char('\'');
    else if (name.startsWith('#')) {
      bool ok = false;
      const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      const char32_t code = name.sliced(hex ? 2 : 1).toByteArray().toUInt(&ok, hex ? 16 : 10);
      if (ok) out += QString::fromUcs4(&code, 1);
    } else {
      out += QString::fromUtf8(raw.sliced(amp, end - amp + 1));
    }
    from = end + 1;
  }
  out += QString::fromUtf8(raw.sliced(from));
  return out;
}

// The texts a sheet writes in its cells (t="inlineStr"), which the .xlsx importer passes over:
// only those cells are looked at, the bytes between them skipped unread, so that the sheet is
// parsed once, by the importer.
void scanInlineTexts(QByteArrayView sheet, std::vector<InlineText>& out) {
  for (qsizetype at = sheet.indexOf("\"inlineStr\""); at >= 0; at = sheet.indexOf("\"inlineStr\"", at + 1)) {
    const qsizetype open = sheet.lastIndexOf('<', at);
    const qsizetype close = sheet.indexOf('>', at);
    if (open < 0 || close < 0) break;
    const QByteArrayView tag = sheet.sliced(open, close - open);
    if (tag.endsWith('/')) continue;  // an empty cell
    const qsizetype r = tag.indexOf(" r=\"");
    const qsizetype rEnd = r < 0 ? -1 : tag.indexOf('"', r + 4);
    if (rEnd < 0) continue;
    const std::pair<int, int> cell = cellOf(QString::fromLatin1(tag.sliced(r + 4, rEnd - r - 4)));
    // The texts of its <t> elements (several in rich text), up to the end of the cell's <is>.
    const qsizetype end = sheet.indexOf("</is>", close);
    const qsizetype stop = end < 0 ? sheet.size() : end;
    QString text;
    for (qsizetype t = sheet.indexOf("<t", close); t >= 0 && t < stop; t = sheet.indexOf("<t", t + 2)) {
      const char next = t + 2 < sheet.size() ? sheet[t + 2] : '\0';
      if (next != '>' && next != ' ') continue;  // <tab...>, not a text
      const qsizetype startText = sheet.indexOf('>', t);
      if (startText < 0 || sheet[startText - 1] == '/') continue;
      const qsizetype endText = sheet.indexOf("</t>", startText);
      if (endText < 0 || endText > stop) break;
      text += unescapeXml(sheet.sliced(startText + 1, endText - startText - 1));
      t = endText;
    }
    if (cell.first > 0 && !text.isEmpty()) out.push_back({cell.first, cell.second, text});
  }
}

// The same for a sheet part read a megabyte at a time, each chunk cut after its last whole row (a
// cell never crosses a row's end): a sheet runs to tens of megabytes, and a buffer that size is
// slower to fill the first time than to decompress into.
void scanSheetInlineTexts(zip_t* zip, const QString& name, std::vector<InlineText>& out) {
  zip_file_t* f = zip_fopen(zip, name.toUtf8().constData(), 0);
  if (!f) return;
  constexpr qsizetype kChunk = 1 << 20;
  QByteArray bytes;
  bytes.reserve(2 * kChunk);
  zip_int64_t n = 0;
  do {
    const qsizetype had = bytes.size();
    bytes.resize(had + kChunk);
    n = zip_fread(f, bytes.data() + had, kChunk);
    bytes.resize(had + std::max<qsizetype>(0, n));
    const qsizetype rowEnd = n > 0 ? bytes.lastIndexOf("</row>") : bytes.size();
    if (rowEnd < 0) continue;  // no row ends in it yet
    const qsizetype cut = n > 0 ? rowEnd + 6 : rowEnd;
    if (bytes.indexOf("\"inlineStr\"") >= 0) scanInlineTexts(QByteArrayView(bytes).first(cut), out);
    bytes.remove(0, cut);
  } while (n > 0);
  zip_fclose(f);
}

XlsxExtras xlsxExtras(const std::string& path) {
  XlsxExtras x;
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip) return x;
  const QString book = QString::fromUtf8(zipPart(zip, QStringLiteral("xl/workbook.xml")));
  static const QRegularExpression flag(QStringLiteral("<(\\w+:)?workbookPr\\b[^>]*\\bdate1904\\s*=\\s*[\"'](1|true)[\"']"));
  x.epoch1904 = flag.match(book).hasMatch();
  // The first sheet's part, through the relation its entry names.
  static const QRegularExpression firstSheet(QStringLiteral("<(\\w+:)?sheet\\b[^>]*\\br:id\\s*=\\s*\"([^\"]+)\""));
  const QString id = firstSheet.match(book).captured(2);
  const QString rels = QString::fromUtf8(zipPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels")));
  QString target;
  QXmlStreamReader r(rels);
  while (!r.atEnd() && target.isEmpty())
    if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Relationship") &&
        r.attributes().value(QLatin1String("Id")) == id)
      target = r.attributes().value(QLatin1String("Target")).toString();
  if (!target.isEmpty()) {
    const QString sheetPath = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    scanSheetInlineTexts(zip, sheetPath, x.inlineTexts);
  }
  zip_close(zip);
  return x;
}

// The first sheet of an .ods workbook, read from its content part in one pass: each cell's
// value type says what it holds (a formula cell's stored result included, text ones too), so
// no style needs to be known.
void readOds(const std::string& path, Workbook& out) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip) throw SheetError("el libro está dañado o no es del tipo que dice su nombre");
  const QByteArray content = zipPart(zip, QStringLiteral("content.xml"));
  zip_close(zip);
  if (content.isEmpty()) throw SheetError("el libro está dañado o no es del tipo que dice su nombre");
  QXmlStreamReader r(content);
  // Attributes by their local name, whatever prefix the writer gave their namespace.
  auto attribute = [](const QXmlStreamAttributes& a, QLatin1String name) -> QStringView {
    for (const QXmlStreamAttribute& x : a)
      if (x.name() == name) return x.value();
    return {};
  };
  auto repeat = [&](const QXmlStreamAttributes& a, QLatin1String name) {
    const int n = attribute(a, name).toInt();
    return n > 0 ? n : 1;
  };
  // A row or a cell repeated over the rest of the sheet (the way writers fill it out to its
  // end) holds nothing; a repeat is honoured only as far as a sheet reaches.
  constexpr int kLastRow = 1048576, kLastColumn = 16384;
  int tables = 0, row = 0, column = 0, rowRepeat = 1, cellRepeat = 1, skipDepth = 0, paragraphs = 0;
  bool inCell = false, inParagraph = false, fromAttribute = false, rowHasValues = false;
  Cell value;
  std::vector<std::pair<int, Cell>> rowCells;  // the row's cells with a value, by column
  while (!r.atEnd()) {
    const QXmlStreamReader::TokenType token = r.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QStringView name = r.name();
      if (skipDepth > 0) {
        ++skipDepth;
      } else if (name == QLatin1String("table") && r.namespaceUri().endsWith(QLatin1String(":table:1.0"))) {
        if (++tables > 1) break;  // only the first sheet is read
      } else if (tables != 1) {
        continue;
      } else if (name == QLatin1String("annotation") || name == QLatin1String("table") ||
                 name == QLatin1String("shapes")) {
        skipDepth = 1;  // a comment's or a drawing's text is no cell's value
      } else if (name == QLatin1String("table-row")) {
        rowRepeat = repeat(r.attributes(), QLatin1String("number-rows-repeated"));
        ++row;
        column = 0;
        rowCells.clear();
      } else if (name == QLatin1String("table-cell") || name == QLatin1String("covered-table-cell")) {
        const QXmlStreamAttributes a = r.attributes();
        cellRepeat = repeat(a, QLatin1String("number-columns-repeated"));
        ++column;
        inCell = true;
        paragraphs = 0;
        value = Cell();
        fromAttribute = false;
        const QStringView type = attribute(a, QLatin1String("value-type"));
        if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency")) {
          bool ok = false;
          const double n = attribute(a, QLatin1String("value")).toDouble(&ok);
          if (ok) value = Cell::ofNumber(n);
        } else if (type == QLatin1String("boolean")) {
          value = Cell::ofNumber(attribute(a, QLatin1String("boolean-value")) == QLatin1String("true") ? 1 : 0);
        } else if (type == QLatin1String("date")) {
          const QString d = attribute(a, QLatin1String("date-value")).toString();
          QDateTime when = d.contains(QLatin1Char('T')) ? QDateTime::fromString(d, Qt::ISODateWithMs)
                                                         : QDateTime(QDate::fromString(d, Qt::ISODate), QTime(0, 0));
          if (when.isValid()) value = Cell::ofDateTime(when);
        } else if (type == QLatin1String("time")) {
          // "PT36H05M10.5S": hours, minutes and seconds, counted from the day the dates start at.
          static const QRegularExpression span(QStringLiteral("^-?PT(?:(\\d+)H)?(?:(\\d+)M)?(?:([\\d.]+)S)?$"));
          const QRegularExpressionMatch m = span.match(attribute(a, QLatin1String("time-value")));
          if (m.hasMatch()) {
            const double seconds = m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
            value = Cell::ofDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(std::llround(seconds * 1000)));
          }
        } else if (type == QLatin1String("string")) {
          const QStringView shown = attribute(a, QLatin1String("string-value"));
          fromAttribute = !shown.isNull();
          value = Cell::ofText(shown.toString());
        }
      } else if (!inCell || value.kind != Cell::Kind::Text || fromAttribute) {
        continue;
      } else if (name == QLatin1String("p") || name == QLatin1String("h")) {
        if (paragraphs++ > 0) value.text += QLatin1Char('\n');
        inParagraph = true;
      } else if (inParagraph && name == QLatin1String("s")) {
        value.text += QString(repeat(r.attributes(), QLatin1String("c")), QLatin1Char(' '));
      } else if (inParagraph && name == QLatin1String("tab")) {
        value.text += QLatin1Char('\t');
      } else if (inParagraph && name == QLatin1String("line-break")) {
        value.text += QLatin1Char('\n');
      }
    } else if (token == QXmlStreamReader::Characters) {
      if (skipDepth == 0 && inParagraph && value.kind == Cell::Kind::Text && !fromAttribute) value.text += r.text();
    } else if (token == QXmlStreamReader::EndElement) {
      if (skipDepth > 0) {
        --skipDepth;
        continue;
      }
      if (tables != 1) continue;
      const QStringView name = r.name();
      if (name == QLatin1String("p") || name == QLatin1String("h")) {
        inParagraph = false;
      } else if (name == QLatin1String("table-cell") || name == QLatin1String("covered-table-cell")) {
        const bool empty = value.kind == Cell::Kind::Empty || (value.kind == Cell::Kind::Text && value.text.isEmpty());
        if (!empty)
          for (int k = 0; k < cellRepeat && column + k <= kLastColumn; ++k) rowCells.emplace_back(column + k, value);
        column += cellRepeat - 1;
        inCell = inParagraph = false;
      } else if (name == QLatin1String("table-row")) {
        rowHasValues = !rowCells.empty();
        if (rowHasValues)
          for (int k = 0; k < rowRepeat && row + k <= kLastRow; ++k)
            for (const auto& [c, cell] : rowCells) out.set(row + k, c, cell);
        row += rowRepeat - 1;
      } else if (name == QLatin1String("table")) {
        break;
      }
    }
  }
  if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError)
    throw SheetError("el libro está dañado o no es del tipo que dice su nombre (" + r.errorString().toStdString() + ")");
  if (tables == 0) throw SheetError("el libro no tiene ninguna hoja que se pueda leer");
}

void readXls(const QString& path, Workbook& out) {
  const void* handle = nullptr;
  const QByteArray local = QFile::encodeName(path);
  if (freexl_open(local.constData(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    throw SheetError("no es un libro de Excel que se pueda leer");
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{handle};
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
    throw SheetError("el libro no tiene ninguna hoja que se pueda leer");
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue v;
      if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) throw SheetError("una celda del libro está dañada");
      const int row = static_cast<int>(r) + 1, col = c + 1;
      switch (v.type) {
        case FREEXL_CELL_INT:
          out.set(row, col, Cell::ofNumber(v.value.int_value));
          break;
        case FREEXL_CELL_DOUBLE:
          out.set(row, col, Cell::ofNumber(v.value.double_value));
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          if (v.value.text_value && *v.value.text_value) out.set(row, col, Cell::ofText(QString::fromUtf8(v.value.text_value)));
          break;
        case FREEXL_CELL_DATE:
          out.set(row, col, Cell::ofDateTime(QDateTime(QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate), QTime(0, 0))));
          break;
        case FREEXL_CELL_DATETIME:
          out.set(row, col, Cell::ofDateTime(QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
          break;
        case FREEXL_CELL_TIME:
          out.set(row, col, Cell::ofDateTime(QDateTime(QDate(1899, 12, 30), QTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("HH:mm:ss")))));
          break;
        default:
          break;
      }
    }
  }
  // The library leaves formula cells empty; their stored results come from the file's records.
  for (const auto& [at, result] : xlsFormulaResults(path)) {
    switch (result.kind) {
      case FormulaResult::Kind::Number:
      case FormulaResult::Kind::Logical:
        out.set(at.first, at.second, Cell::ofNumber(result.number));
        break;
      case FormulaResult::Kind::DateTime:
        out.set(at.first, at.second, Cell::ofDateTime(result.dateTime));
        break;
      case FormulaResult::Kind::Text:
      case FormulaResult::Kind::Error:
        if (!result.text.isEmpty()) out.set(at.first, at.second, Cell::ofText(result.text));
        break;
    }
  }
}

}  // namespace

QDateTime serialToDateTime(double serial, QDate origin) {
  const double days = std::floor(serial);
  const qint64 ms = std::llround((serial - days) * 86400000.0);
  return QDateTime(origin.addDays(static_cast<qint64>(days)), QTime(0, 0)).addMSecs(ms);
}

bool isDateFormat(const QString& code) {
  QString plain = code;
  plain.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.")));  // quoted text, [colours], escapes
  if (plain.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0) return false;
  return plain.contains(QRegularExpression(QStringLiteral("[dDmMyYhHsS]")));
}

bool isBuiltInDateFormat(size_t id) { return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58); }

Cell Workbook::cell(int row, int column) const {
  const Stored* s = find(row, column);
  if (!s) return {};
  switch (s->kind) {
    case Cell::Kind::Number:
      return Cell::ofNumber(s->number);
    case Cell::Kind::Text:
      return Cell::ofText(texts_[s->text]);
    case Cell::Kind::DateTime:
      return Cell::ofDateTime(serialToDateTime(s->number, kEpoch));
    case Cell::Kind::Empty:
      break;
  }
  return {};
}

Workbook::Stored& Workbook::at(int row, int column) {
  if (rows_.size() < static_cast<size_t>(row)) rows_.resize(static_cast<size_t>(row));
  std::vector<Stored>& r = rows_[static_cast<size_t>(row - 1)];
  if (r.size() < static_cast<size_t>(column)) {
    // Rows of a sheet are alike: one allocation each, as wide as the widest so far.
    if (r.empty()) r.reserve(std::max(static_cast<size_t>(lastColumn_), static_cast<size_t>(column)));
    r.resize(static_cast<size_t>(column));
  }
  lastColumn_ = std::max(lastColumn_, column);
  return r[static_cast<size_t>(column - 1)];
}

void Workbook::set(int row, int column, Cell cell) {
  if (row < 1 || column < 1) return;
  Stored s;
  s.kind = cell.kind;
  switch (cell.kind) {
    case Cell::Kind::Number:
      s.number = cell.number;
      break;
    case Cell::Kind::Text:
      texts_.push_back(std::move(cell.text));
      s.text = static_cast<uint32_t>(texts_.size() - 1);
      break;
    case Cell::Kind::DateTime:
      s.number = serialOf(cell.dateTime);
      break;
    case Cell::Kind::Empty:
      break;
  }
  at(row, column) = s;
  if (cell.kind != Cell::Kind::Empty) lastRow_ = std::max(lastRow_, row);
}

Workbook Workbook::open(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) throw SheetError(("no se encuentra el fichero " + path).toStdString());
  const QString ext = info.suffix().toLower();
  Workbook book;
  try {
    if (ext == QStringLiteral("xls")) {
      readXls(path, book);
    } else if (ext == QStringLiteral("xlsx") || ext == QStringLiteral("ods")) {
      const std::string local = QFile::encodeName(path).toStdString();
      if (ext == QStringLiteral("ods")) {
        readOds(local, book);
      } else {
        const XlsxExtras extras = xlsxExtras(local);
        Collector collector(book, extras.epoch1904);
        orcus::orcus_xlsx reader(&collector);
        reader.read_file(local);
        collector.deliver();
        for (const InlineText& t : extras.inlineTexts)
          if (book.kind(t.row, t.column) == Cell::Kind::Empty) book.set(t.row, t.column, Cell::ofText(t.text));
      }
    } else {
      throw SheetError("el fichero no es un libro de Excel (.xls, .xlsx) ni de hoja de cálculo (.ods)");
    }
  } catch (const SheetError&) {
    throw;
  } catch (const std::exception& e) {
    throw SheetError(std::string("el libro está dañado o no es del tipo que dice su nombre (") + e.what() + ")");
  }
  return book;
}

}  // namespace platform::sheet
