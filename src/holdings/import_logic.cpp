#include "holdings/import_logic.h"

#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QStringBuilder>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <map>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "data/catalogue.h"
#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "platform/files.h"
#include "platform/sheet/workbook.h"
#include "platform/text/codepage.h"

namespace holdings {

namespace {

namespace fs = std::filesystem;
using platform::db::Cursor;
using platform::db::RowValues;
using platform::sheet::Cell;
using platform::sheet::Workbook;
using Value = platform::expr::Value;
using Pro = tables::PRODUCTOR;
using Par = tables::PARCE;
using Loc = tables::LOCALIDA;
using X = tables::EXPLOTA;
using P = tables::PARCELAS;
using R = tables::RECINTOS;

// Rows 1 to 3 of both sheets are headings.
constexpr int kFirstRow = 4;
// Sheet columns that are the sheet's own: the holding number (producers' column 17) and the
// computed fields after the parcels' column 76 are the import's.
// Producers' column 78 would land in NOTA, where the import marks the producers it leaves out.
bool producerColumn(int n) { return (n >= 1 && n <= 16) || (n >= 18 && n <= 77); }
bool parcelColumn(int n) { return n >= 1 && n <= 76; }
// The columns the import reads or shows in its lists; the others are the sheet's own business.
bool producerUsed(int n) { return n >= 1 && n <= 16; }
bool parcelUsed(int n) { return n == 1 || (n >= 4 && n <= 8) || n == 10 || (n >= 74 && n <= 76); }
constexpr int kSurfaceColumn = 10;

std::string name(std::string_view s) { return std::string(s); }

template <class F>
QString fit(const QString& s, const F& field) {
  return s.left(field.width);
}

// A number right-aligned in `width`, made in one allocation (a parcels sheet makes three for
// each of its rows).
QString right(int n, int width) {
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, n);
  const auto length = static_cast<qsizetype>(written.ptr - digits);
  QString text(std::max<qsizetype>(length, width), QLatin1Char(' '));
  std::copy(digits, written.ptr, text.data() + (text.size() - length));
  return text;
}

QString upperTrim(const QString& s) { return s.trimmed().toUpper(); }

// The name of a sheet column as the spreadsheet programs show it (1 "A", 27 "AA").
QString columnName(int n) {
  QString name;
  for (; n > 0; n = (n - 1) / 26) name.prepend(QLatin1Char(static_cast<char>('A' + (n - 1) % 26)));
  return name;
}

// The text a value becomes in a field `width` wide: a number or a date may lose the blanks it
// is right-aligned with, a text the blanks after it, never a character of the value itself.
// Empty (not a value) when it does not fit.
std::optional<QString> inField(const QString& text, bool isText, int width) {
  if (text.size() <= width) return text;
  const qsizetype extra = text.size() - width;
  if (isText) {
    for (qsizetype i = width; i < text.size(); ++i)
      if (text[i] != QLatin1Char(' ')) return std::nullopt;
    return text.left(width);
  }
  for (qsizetype i = 0; i < extra; ++i)
    if (text[i] != QLatin1Char(' ')) return std::nullopt;
  return text.right(width);
}

// A value of the sheet the import cannot take as it stands (too long for the work-table field
// it goes into, a character the tables cannot hold, a surface that is not a number): the
// workbook is refused naming the cell rather than the value being cut or guessed at where nobody
// sees it.
struct CellRefused : std::runtime_error {
  CellRefused(int row, int column, const QString& why)
      : std::runtime_error(QStringLiteral("La celda %1%2 %3").arg(columnName(column)).arg(row).arg(why).toStdString()) {}
};

QString fieldName(std::string_view field) {
  return QString::fromLatin1(field.data(), static_cast<qsizetype>(field.size()));
}

// Why a value cannot go into a text field `width` wide, or empty when it can (see inField).
QString unfit(const QString& text, bool isText, std::string_view field, int width) {
  if (!inField(text, isText, width))
    return QStringLiteral("tiene %1 caracteres (\"%2\") y la lista solo admite %3 en %4")
        .arg(text.trimmed().size())
        .arg(text.trimmed(), QString::number(width), fieldName(field));
  // The work tables keep the Windows code page; plain ASCII needs no look.
  if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; }))
    if (const QString bad = platform::text::unstorable(text); !bad.isEmpty())
      return QStringLiteral("tiene caracteres que no se pueden guardar (%1) en \"%2\"").arg(bad, text.trimmed());
  return {};
}

// A text set into a work-table field, refused rather than cut.
template <class F>
QString checked(const QString& text, bool isText, const F& field, int row, int column) {
  if (const QString why = unfit(text, isText, field.name, field.width); !why.isEmpty()) throw CellRefused(row, column, why);
  return *inField(text, isText, field.width);
}

// The text fields of a work table by the sheet column that goes into each (column n into field
// n); null where the field is not a text.
template <class Table>
std::vector<const platform::db::Field<QString>*> textFields() {
  std::vector<const platform::db::Field<QString>*> fields(1, nullptr);  // columns count from 1
  Table::forEachField([&](const auto& f) {
    using T = typename std::decay_t<decltype(f)>::value_type;
    if constexpr (std::is_same_v<T, QString>) fields.push_back(&f);
    else fields.push_back(nullptr);
  });
  return fields;
}

// The texts of a sheet's cells as the work tables take them (see cellText). A sheet repeats its
// numbers down thousands of rows (province, municipality, polygon, plot): the text of each is
// made once and then shared, as a text cell's own is.
class ShownTexts {
 public:
  explicit ShownTexts(const Workbook& book) : book_(book) {}
  QString text(int row, int column, bool fourDecimals = false) { return shown(book_.cell(row, column), fourDecimals).text; }
  QString trimmed(int row, int column) { return shown(book_.cell(row, column), false).trimmed; }
  QString text(const Cell& c, bool fourDecimals) { return shown(c, fourDecimals).text; }

 private:
  struct Shown {
    QString text, trimmed;
    uint64_t number = 0;  // the number's bits: -0 is shown apart from 0
    bool fourDecimals = false, known = false;
  };
  const Shown& shown(const Cell& c, bool fourDecimals) {
    if (c.kind != Cell::Kind::Number) {
      other_.text = cellText(c, fourDecimals);
      other_.trimmed = other_.text.trimmed();
      return other_;
    }
    const auto bits = std::bit_cast<uint64_t>(c.number);
    Shown& s = numbers_[((bits ^ (bits >> 29) ^ (bits >> 47)) + fourDecimals) % numbers_.size()];
    if (!s.known || s.number != bits || s.fourDecimals != fourDecimals) {
      s.text = cellText(c, fourDecimals);
      s.trimmed = s.text.trimmed();
      s.number = bits;
      s.fourDecimals = fourDecimals;
      s.known = true;
    }
    return s;
  }

  const Workbook& book_;
  std::array<Shown, 251> numbers_;
  Shown other_;
};

// The row of a sheet as work-table values: column n into field n, where the column is the
// sheet's. A value the import uses that does not fit its field throws CellRefused; one it never
// reads stays out of the work table when it does not fit, and nobody is asked to mend it.
template <class Pick, class Use>
void sheetRow(RowValues& values, const std::vector<const platform::db::Field<QString>*>& fields, const Workbook& book,
              ShownTexts& shown, int row, Pick sheetBacked, Use used, bool surfaceColumn) {
  const int last = std::min(book.lastColumn(), static_cast<int>(fields.size()) - 1);
  for (int n = 1; n <= last; ++n) {
    if (!fields[static_cast<size_t>(n)] || book.kind(row, n) == Cell::Kind::Empty || !sheetBacked(n)) continue;
    const platform::db::Field<QString>& f = *fields[static_cast<size_t>(n)];
    const Cell c = book.cell(row, n);
    const QString text = shown.text(c, surfaceColumn && n == kSurfaceColumn);
    const bool isText = c.kind == Cell::Kind::Text;
    if (used(n)) values.set(f, checked(text, isText, f, row, n));
    else if (unfit(text, isText, f.name, f.width).isEmpty()) values.set(f, *inField(text, isText, f.width));
  }
}

// The surface of a parcels row: the number its cell shows with four decimals, or the number a
// text writes with a decimal comma or point ("2,5" as pasted from the SIGPAC viewer or a CSV);
// an empty cell is none. Empty (not a value) when the cell holds anything else.
std::optional<double> hectares(const Cell& c) {
  double value = 0;
  switch (c.kind) {
    case Cell::Kind::Empty:
      return 0.0;
    case Cell::Kind::Number:
      value = c.number;
      break;
    case Cell::Kind::Text: {
      static const QRegularExpression number(QStringLiteral("^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)$"));
      const QString t = c.text.trimmed();
      if (t.isEmpty()) return 0.0;
      if (!number.match(t).hasMatch()) return std::nullopt;
      const QByteArray digits = t.toLatin1().replace(',', '.');
      const char* from = digits.constData() + (digits.startsWith('+') ? 1 : 0);
      if (std::from_chars(from, digits.constData() + digits.size(), value).ec != std::errc()) return std::nullopt;
      break;
    }
    case Cell::Kind::DateTime:
      return std::nullopt;
  }
  // As the work table shows it: four decimals.
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  if (written.ec != std::errc() || std::from_chars(text, written.ptr, value).ec != std::errc()) return std::nullopt;
  return value;
}

// The first `most` characters of a text, never a character of two halves cut between them.
QString excerpt(const QString& s, qsizetype most) {
  if (s.size() <= most) return s;
  return s.left(s[most - 1].isHighSurrogate() ? most - 1 : most);
}

// A cell's value as a message quotes it: a date as the program writes dates.
QString quoted(const Cell& c, bool fourDecimals) {
  if (c.kind != Cell::Kind::DateTime) return cellText(c, fourDecimals).trimmed();
  const QTime t = c.dateTime.time();
  return c.dateTime.toString(t == QTime(0, 0) ? QStringLiteral("dd-MM-yyyy") : QStringLiteral("dd-MM-yyyy HH:mm"));
}

// Why the surface cell of a parcels row cannot be read, or empty (its hectares in `out`).
QString surfaceRefusal(const Cell& c, double& out) {
  const std::optional<double> h = hectares(c);
  if (!h) return QStringLiteral("tiene \"%1\", que no es una superficie en hectáreas").arg(quoted(c, true));
  if (*h < 0) return QStringLiteral("tiene %1 ha, y una superficie no puede ser negativa").arg(quoted(c, true));
  // The lists keep a surface in 8 characters with four decimals.
  if (!(*h < 1000)) return QStringLiteral("tiene %1 ha, más de lo que admite la superficie de un recinto").arg(quoted(c, true));
  out = *h;
  return {};
}

double surfaceAt(const Workbook& book, int row) {
  double h = 0;
  if (const QString why = surfaceRefusal(book.cell(row, kSurfaceColumn), h); !why.isEmpty())
    throw CellRefused(row, kSurfaceColumn, why);
  return h;
}

// Every value the import uses of the sheet's rows (those with a key) that it cannot take: how
// many, and the first of them.
template <class Table, class Use>
int countRefused(const Workbook& book, int keyColumn, Use used, std::initializer_list<int> keys, bool surfaceColumn,
                 QString& first) {
  int count = 0;
  const auto fields = textFields<Table>();
  const int last = std::min(book.lastColumn(), static_cast<int>(fields.size()) - 1);
  ShownTexts shown(book);
  auto refuse = [&](int r, int n, const QString& why) {
    if (count++ == 0) first = QString::fromStdString(CellRefused(r, n, why).what());
  };
  for (int r = kFirstRow; r <= book.lastRow(); ++r) {
    if (shown.trimmed(r, keyColumn).isEmpty()) continue;
    for (int n = 1; n <= last; ++n) {
      const platform::db::Field<QString>* f = fields[static_cast<size_t>(n)];
      if (!f || !used(n) || book.kind(r, n) == Cell::Kind::Empty) continue;
      const bool key = std::find(keys.begin(), keys.end(), n) != keys.end();
      const Cell c = book.cell(r, n);
      const QString text = shown.text(c, surfaceColumn && n == kSurfaceColumn);
      // A cell is counted once, for the first of its faults: a surface first as a surface.
      double h = 0;
      if (surfaceColumn && n == kSurfaceColumn)
        if (const QString why = surfaceRefusal(c, h); !why.isEmpty()) {
          refuse(r, n, why);
          continue;
        }
      // The tax numbers go in trimmed.
      if (const QString why = unfit(key ? upperTrim(text) : text, c.kind == Cell::Kind::Text, f->name, f->width);
          !why.isEmpty())
        refuse(r, n, why);
    }
  }
  return count;
}

// The formulas saved without their result (see Workbook::uncomputed) in the rows read and the
// columns the import uses: each would come in empty, a producer or a surface lost without a
// word. Why the book cannot be read, naming the first of them, or empty when there is none.
template <class Use>
QString uncomputedRefusal(const Workbook& book, Use used) {
  std::optional<std::pair<int, int>> first;
  int count = 0;
  for (const auto& [row, column] : book.uncomputed()) {
    if (row < kFirstRow || !used(column)) continue;
    if (!first || *first > std::pair(row, column)) first = std::pair(row, column);
    ++count;
  }
  if (!first) return {};
  const QString more = count == 1 ? QString() : QStringLiteral(" (y %1 celdas más)").arg(count - 1);
  return QStringLiteral("La celda %1%2 tiene una fórmula guardada sin su resultado%3: el programa que hizo el libro no "
                        "la calculó. Abra el libro con un programa de hoja de cálculo, guárdelo y vuelva a leerlo.")
      .arg(columnName(first->second))
      .arg(first->first)
      .arg(more);
}

// The municipality of a province and municipality code (province "4" and municipality "91"
// make "4 91"), only where LOCALIDA has exactly that key. Each pair of codes is looked up once
// for the whole workbook.
struct Place {
  bool found = false;
  QString town, province;
};
class Places {
 public:
  explicit Places(data::Store& store) {
    if (store.workspace().isOpen(Loc::kName)) loc_.emplace(store.workspace(), Loc::kName, Loc::Tag::LOCALIDA);
  }
  const Place& find(const QString& provinceCode, const QString& municipality) {
    static const Place none;
    if (!loc_) return none;
    // A sheet lists a municipality's parcels one after another: the last answer, at once.
    if (last_ && provinceCode == lastProvince_ && municipality == lastTown_) return *last_;
    lastProvince_ = provinceCode;
    lastTown_ = municipality;
    last_ = &lookUp(provinceCode, municipality);
    return *last_;
  }

 private:
  const Place& lookUp(const QString& provinceCode, const QString& municipality) {
    static const Place none;
    QString province = provinceCode.trimmed();
    if (province.size() == 1) province += QLatin1Char(' ');
    const QString town = municipality.trimmed();
    if (province.isEmpty() || town.isEmpty()) return none;
    const QString key = province + town;
    if (auto known = known_.find(key); known != known_.end()) return known->second;
    Place p;
    data::OwnCursor& loc = *loc_;
    if (loc->seek(key) && loc->get(Loc::CODIPROV) == province.leftJustified(Loc::CODIPROV.width) &&
        loc->trimmed(Loc::CATAS) == town)
      p = {true, loc->trimmed(Loc::NOMBREMU), loc->trimmed(Loc::NOMBREPR)};
    return known_.emplace(key, p).first->second;
  }

  std::optional<data::OwnCursor> loc_;
  // Each answer's own node: std::unordered_map keeps it where it is as others are added.
  std::unordered_map<QString, Place> known_;
  const Place* last_ = nullptr;
  QString lastProvince_, lastTown_;
};

QString postcode(const QString& s) {
  const QString t = s.trimmed();
  bool digits = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
  return digits && t.size() < 5 ? t.rightJustified(5, QLatin1Char('0')) : t;
}

QString joined(const QStringList& parts) { return parts.join(QLatin1Char(' ')); }

void eraseFile(data::Store& store, const std::string& fileName) {
  std::error_code ec;
  const std::string path = platform::findFile(store.folder(), fileName);
  if (fs::exists(path, ec)) fs::remove(path, ec);
  if (ec) throw platform::db::DbError(platform::db::DbError::Kind::Io, "No se puede borrar " + path + ": " + ec.message());
}

// The records of a work table as a workbook is read, appended five hundred or so at a time
// through one buffer: a whole sheet's records run to tens of megabytes, and filling memory the
// process has never touched costs more than making the records. A refusal half-way takes back
// every record this read appended, so the work table is left as it was.
class WorkRecords {
 public:
  static constexpr uint32_t kRows = 512;
  explicit WorkRecords(Cursor& out)
      : out_(out), blank_(out.table().dbf().blankRecord()), before_(out.table().recordCount()) {
    records_.reserve(kRows * blank_.size());
  }
  ~WorkRecords() {
    if (!finished_) takeBack();
  }
  WorkRecords(const WorkRecords&) = delete;
  WorkRecords& operator=(const WorkRecords&) = delete;
  // A new record, blank, that add() puts after the others.
  std::string& next() {
    rec_ = blank_;
    return rec_;
  }
  void add() {
    records_ += rec_;
    ++buffered_;
    ++count_;
  }
  uint32_t count() const { return count_; }
  // The record of the `row`-th add() (from 0), while it is still in the buffer.
  std::string& record(uint32_t row) {
    rec_.assign(records_, size_t{row - written_} * blank_.size(), blank_.size());
    return rec_;
  }
  void putBack(uint32_t row) { records_.replace(size_t{row - written_} * blank_.size(), blank_.size(), rec_); }
  void appendIfFull() {
    if (buffered_ >= kRows) append();
  }
  void append() {
    if (buffered_ > 0) out_.appendRecords(records_, buffered_);
    written_ += buffered_;
    buffered_ = 0;
    records_.clear();
  }
  // The last records appended: the read is done.
  void finish() {
    append();
    finished_ = true;
  }

 private:
  // After a refusal: the records appended so far go again.
  void takeBack() noexcept {
    try {
      platform::db::Table& t = out_.table();
      const uint32_t n = t.recordCount();
      if (n <= before_) return;
      for (uint32_t r = before_ + 1; r <= n; ++r) {
        out_.go(r);
        out_.markDeleted();
      }
      t.pack();
    } catch (...) {
      // the refusal being reported is the one that matters
    }
  }

  Cursor& out_;
  const std::string blank_;
  const uint32_t before_;
  std::string records_, rec_;
  uint32_t buffered_ = 0, written_ = 0, count_ = 0;
  bool finished_ = false;
};

}  // namespace

const QStringList& importLandUses() {
  static const QStringList uses = {
      QStringLiteral("VF-Asoc.frutal-viñedo"), QStringLiteral("OF-Asoc.olivar-frutal"),
      QStringLiteral("VO-Asoc.olivar-viñedo"), QStringLiteral("CI-Cítricos"),
      QStringLiteral("CO-Contorno de olivar"), QStringLiteral("AG-Corrientes y superficies de agua"),
      QStringLiteral("ED-Edificaciones"),      QStringLiteral("FO-Forestal"),
      QStringLiteral("FY-Frutal"),             QStringLiteral("TH-Huerta"),
      QStringLiteral("IM-Improductivos"),      QStringLiteral("IV-Invern. y cult. bajo plástico"),
      QStringLiteral("OV-Olivar"),             QStringLiteral("PS-Pastizal"),
      QStringLiteral("PR-Pasto arbustivo"),    QStringLiteral("PA-Pasto con arbolado"),
      QStringLiteral("TA-Tierra arable"),      QStringLiteral("CA-Viales"),
      QStringLiteral("VI-Viñedo"),             QStringLiteral("ZV-Zona censurada"),
      QStringLiteral("ZC-Zona concentr.no reflej.en ortofoto"), QStringLiteral("ZU-Zona urbana"),
      QStringLiteral("DH-Sistemas adehesados"), QStringLiteral("FM-Forestal-monte bajo"),
      QStringLiteral("MB-Monte bajo y matorral")};
  return uses;
}

void openImportTables(data::Store& store) {
  platform::db::Workspace& ws = store.workspace();
  closeImportTables(store);
  for (std::string_view t : {Pro::kName, Par::kName}) {
    eraseFile(store, name(t) + ".DBF");
    eraseFile(store, name(t) + ".CDX");
  }
  eraseFile(store, name(Loc::kName) + ".CDX");
  for (std::string_view t : {Pro::kName, Par::kName}) {
    const data::TableDef& def = *data::findTable(t);
    auto table = platform::db::Table::create((fs::path(store.folder()) / (def.name + ".DBF")).string(), def.fields,
                                             def.codePage);
    table->createIndex(data::Store::tagSpecs(def));
    table->close();
    // This station's own: no lock per row. Made again for every import and serving only its
    // window, what they hold need not survive a crash: written without journal or syncs.
    ws.open(def.name, def.name, platform::db::OpenMode::Exclusive).table().setScratch();
  }
  // The municipalities are shipped beside the program; without them the sheets' own names stay.
  const std::string places = platform::findFile(store.folder(), name(Loc::kName) + ".DBF");
  std::error_code ec;
  if (fs::exists(places, ec)) {
    const data::TableDef& def = *data::findTable(Loc::kName);
    {
      auto table = platform::db::Table::open(places, platform::db::OpenMode::Exclusive, false);
      table->createIndex(data::Store::tagSpecs(def));
      table->close();
    }
    ws.open(def.name, def.name);
  }
}

void closeImportTables(data::Store& store) {
  platform::db::Workspace& ws = store.workspace();
  for (std::string_view t : {Pro::kName, Par::kName, Loc::kName})
    if (ws.isOpen(t)) ws.close(t);
}

QString cellText(const Cell& cell, bool fourDecimals) {
  switch (cell.kind) {
    case Cell::Kind::Number: {
      // As printf's "%10.0f" (or "%10.4f"): a number right-aligned in 10, rounded as shown.
      char text[400];
      const auto written = std::to_chars(text, text + sizeof text, cell.number, std::chars_format::fixed, fourDecimals ? 4 : 0);
      auto length = written.ec == std::errc() ? static_cast<qsizetype>(written.ptr - text) : 0;
      // A negative number that rounds to nothing (-0, -0.3) is shown as 0 is: no sign.
      if (length > 0 && text[0] == '-' && std::all_of(text + 1, text + length, [](char ch) { return ch == '0' || ch == '.'; })) {
        std::copy(text + 1, text + length, text);
        --length;
      }
      QString shown(std::max<qsizetype>(length, 10), QLatin1Char(' '));
      std::copy(text, text + length, shown.data() + (shown.size() - length));
      return shown;
    }
    case Cell::Kind::DateTime:
      return cell.dateTime.toString(QStringLiteral("yyyyMMddHHmmss")).left(10);
    case Cell::Kind::Text:
      return cell.text;
    case Cell::Kind::Empty:
      break;
  }
  return {};
}

int readProducers(data::Store& store, const Workbook& book, const Progress& progress) {
  if (const QString why = uncomputedRefusal(book, producerUsed); !why.isEmpty()) throw std::runtime_error(why.toStdString());
  // The holding numbers go on from the highest of the holdings table, whatever a window filters.
  int counter = 0;
  {
    data::OwnCursor h(store.workspace(), X::kName, X::Tag::NEXPLOTA);
    for (h->goBottom(); !h->bof() && !h->eof(); h->skip(-1)) {
      bool ok = false;
      const int n = h->trimmed(X::NExplota).toInt(&ok);
      if (ok) {
        counter = n;
        break;
      }
    }
  }
  Cursor& out = store.cursor(Pro::kName);
  Places places(store);
  WorkRecords records(out);
  QHash<QString, QString> numberOf;  // the holding number of each tax number read
  constexpr int kDni = Pro::DNI.index + 1, kDniRe = Pro::DNIRE.index + 1;
  auto sheetBacked = [](int n) { return producerColumn(n) && n != kDni && n != kDniRe; };
  const auto fields = textFields<Pro>();
  ShownTexts shown(book);
  for (int r = kFirstRow; r <= book.lastRow(); ++r) {
    const Cell& key = book.cell(r, kDni);
    const QString dni = upperTrim(cellText(key, false));
    if (dni.isEmpty()) continue;  // no key: nothing to import it by
    RowValues row;
    row.reserve(32);
    sheetRow(row, fields, book, shown, r, sheetBacked, producerUsed, false);
    row.set(Pro::DNI, checked(dni, true, Pro::DNI, r, kDni));
    const Cell& rep = book.cell(r, kDniRe);
    row.set(Pro::DNIRE, checked(upperTrim(cellText(rep, false)), true, Pro::DNIRE, r, kDniRe));
    const Place& place = places.find(shown.text(r, Pro::NPROVIN.index + 1), shown.text(r, Pro::NLOCA.index + 1));
    if (place.found) {
      row.set(Pro::LOCALIDAD, fit(place.town, Pro::LOCALIDAD));
      row.set(Pro::PROVINCIA, fit(place.province, Pro::PROVINCIA));
    }
    // A producer listed again is the same holding: its parcels go with the first row's number
    // and the later row is only shown, marked, never merged.
    if (auto seen = numberOf.constFind(dni); seen != numberOf.cend()) {
      row.set(Pro::NExplota, *seen);
      row.set(Pro::NOTA, kImportDuplicate);
    } else {
      row.set(Pro::NExplota, right(++counter, 4));
      numberOf.insert(dni, right(counter, 4));
    }
    if (progress)
      progress(QStringLiteral("Preparando ") + dni + QStringLiteral(" - ") +
               joined({cellText(book.cell(r, 3), false).trimmed(), cellText(book.cell(r, 4), false).trimmed(),
                       cellText(book.cell(r, 5), false).trimmed()}));
    out.fill(records.next(), row);
    records.add();
    records.appendIfFull();
  }
  records.finish();
  out.goTop();
  return static_cast<int>(records.count());
}

bool looksLikeTaxNumber(const QString& text) {
  // A person's number (up to 8 digits, for those written without their leading zeros), a
  // foreigner's or a special one (a letter, 7 digits), each with its check letter; a firm's (a
  // letter, 7 digits, a check digit or letter).
  static const QRegularExpression shape(
      QStringLiteral("^(?:[0-9]{1,8}|[KLMXYZ][0-9]{7})[A-Z]$|^[A-HJNP-SUVW][0-9]{7}[0-9A-J]$"));
  return shape.match(text.trimmed().toUpper()).hasMatch();
}

QString checkWorkbookShape(const Workbook& book, bool producersBook) {
  const int column = producersBook ? Pro::DNI.index + 1 : Par::NIFPRO.index + 1;
  const QString what = producersBook ? QStringLiteral("de productores") : QStringLiteral("de parcelas");
  const QString letter = QString(QLatin1Char(static_cast<char>('A' + column - 1)));
  // Told first: a key column of such formulas would look like no tax numbers at all.
  if (const QString why = producersBook ? uncomputedRefusal(book, producerUsed) : uncomputedRefusal(book, parcelUsed);
      !why.isEmpty())
    return why;
  int taxNumbers = 0;
  QStringList others;  // the first cells that hold something else, by their sheet name
  int otherCount = 0;
  for (int r = kFirstRow; r <= book.lastRow(); ++r) {
    const Cell c = book.cell(r, column);
    const QString text = cellText(c, false).trimmed();
    if (text.isEmpty()) continue;
    if (looksLikeTaxNumber(text)) {
      ++taxNumbers;
    } else {
      ++otherCount;
      if (others.size() < 3) others << QStringLiteral("%1%2 (\"%3\")").arg(letter).arg(r).arg(excerpt(quoted(c, false), 20));
    }
  }
  if (taxNumbers == 0)
    return QStringLiteral("El libro no parece el %1: su columna %2 no tiene ningún NIF desde la fila %3.")
        .arg(what, letter)
        .arg(kFirstRow);
  if (otherCount > taxNumbers)
    return QStringLiteral("El libro no parece el %1: la mayoría de las celdas de su columna %2 no son NIF (%3...).")
        .arg(what, letter, others.join(QStringLiteral(", ")));
  QString first;
  const int tooLong = producersBook ? countRefused<Pro>(book, column, producerUsed, {column, Pro::DNIRE.index + 1}, false, first)
                                    : countRefused<Par>(book, column, parcelUsed, {column}, true, first);
  if (tooLong == 1) return first + QStringLiteral(": corríjala en el libro y vuelva a leerlo.");
  if (tooLong > 1)
    return first + QStringLiteral(", y hay %1 celdas más que la lista no puede tomar así: corríjalas en el libro y "
                                  "vuelva a leerlo.")
                       .arg(tooLong - 1);
  return {};
}

LoadedBook loadWorkbook(const QString& path, bool producersBook, const std::function<bool()>& cancelled) {
  LoadedBook loaded;
  try {
    loaded.book = Workbook::open(path, cancelled);
  } catch (const platform::sheet::SheetError& e) {
    loaded.refusal =
        QStringLiteral("No se puede leer el fichero %1: %2.\nNo se ha cambiado nada.").arg(path, QString::fromUtf8(e.what()));
    return loaded;
  }
  if (const QString wrong = checkWorkbookShape(loaded.book, producersBook); !wrong.isEmpty())
    loaded.refusal = wrong + QStringLiteral("\nNo se ha leído nada.");
  return loaded;
}

PlotNumbering ParcelNumbering::next(const QString& holding, const QString& parcelKey) {
  if (holding == holding_) {
    if (parcelKey == parcelKey_) ++at_.enclosure;
    else at_ = {at_.plot + 1, 1};
  } else {
    // A producer's later run goes on after the plots its earlier runs numbered. Within a run
    // the plots only go up: the run's last is kept as the run ends.
    if (at_.plot > 0) {
      int& last = lastPlot_[holding_];
      last = std::max(last, at_.plot);
    }
    auto seen = lastPlot_.find(holding);
    at_ = {seen == lastPlot_.end() ? 1 : seen->second + 1, 1};
  }
  holding_ = holding;
  parcelKey_ = parcelKey;
  return at_;
}

int readParcels(data::Store& store, const Workbook& book, const Progress& progress) {
  if (const QString why = uncomputedRefusal(book, parcelUsed); !why.isEmpty()) throw std::runtime_error(why.toStdString());
  // The holding of each producer read, by tax number, as the field holds it and trimmed.
  QHash<QString, std::pair<QString, QString>> holdingOf;
  {
    data::OwnCursor p(store.workspace(), Pro::kName, 0);
    for (p->goTop(); !p->eof(); p->skip()) {
      const QString dni = p->trimmed(Pro::DNI);
      if (!holdingOf.contains(dni)) {
        const QString holding = p->get(Pro::NExplota);
        holdingOf.insert(dni, {holding, holding.trimmed()});
      }
    }
  }
  Cursor& out = store.cursor(Par::kName);
  Places places(store);
  // Each row becomes its record at once (see WorkRecords). A plot's rows follow one another
  // (the numbering never goes back to a plot), so its total goes into its last row, still in
  // the buffer, as soon as the next plot starts; the buffer is appended only between plots.
  WorkRecords records(out);
  struct Plot {
    QString holding;
    int number = 0;
    double sum = 0;
    uint32_t last = 0;  // its last row among the records
  };
  std::optional<Plot> open;
  auto closePlot = [&] {
    if (!open) return;
    out.fill(records.record(open->last), RowValues().set(Par::SuperParce, open->sum));
    records.putBack(open->last);
    open.reset();
  };
  QHash<QString, double> holdingSum;
  ParcelNumbering numbering;
  constexpr int kNif = Par::NIFPRO.index + 1;
  auto sheetBacked = [](int n) { return parcelColumn(n) && n != kNif; };
  const auto fields = textFields<Par>();
  ShownTexts shown(book);
  auto code = [&](int r, const auto& field) { return shown.trimmed(r, field.index + 1); };
  for (int r = kFirstRow; r <= book.lastRow(); ++r) {
    const QString nif = upperTrim(cellText(book.cell(r, kNif), false));
    if (nif.isEmpty()) continue;
    RowValues row;
    row.reserve(32);
    sheetRow(row, fields, book, shown, r, sheetBacked, parcelUsed, true);
    row.set(Par::NIFPRO, checked(nif, true, Par::NIFPRO, r, kNif));
    const double surface = surfaceAt(book, r);
    row.set(Par::SUPERFICIE, surface).set(Par::SuperTra, surface);
    const QString sigpac[] = {code(r, Par::NPROVIN), code(r, Par::NLOCA), code(r, Par::POLIGONO), code(r, Par::PARCELA)};
    const Place& place = places.find(sigpac[0], sigpac[1]);
    if (place.found) {
      row.set(Par::LOCALIDAD, fit(place.town, Par::LOCALIDAD));
      row.set(Par::PROVINCIA, fit(place.province, Par::PROVINCIA));
    }
    if (auto found = holdingOf.constFind(nif); found != holdingOf.cend()) {
      const QString& holding = found->first;
      const QString& number = found->second;
      // Each text made in one allocation: these are several for every row of the sheet.
      const QString dashed = sigpac[0] % QLatin1Char('-') % sigpac[1] % QLatin1Char('-') % sigpac[2] % QLatin1Char('-') % sigpac[3];
      const QString parcelKey = number % sigpac[0] % sigpac[1] % sigpac[2] % sigpac[3];
      const PlotNumbering n = numbering.next(number, parcelKey);
      const QString plot = QString::number(n.plot);
      const QString identifier = number % plot % QString::number(n.enclosure);
      const QString name = QLatin1String("PARCELA ") % plot % QLatin1String("    ") % dashed;
      row.set(Par::NExplota, holding)
          .set(Par::NParcela, right(n.plot, 3))
          .set(Par::NRecinto, right(n.enclosure, 3))
          .set(Par::Identifi, fit(identifier, Par::Identifi))
          .set(Par::Nombre, fit(name, Par::Nombre));
      if (open && (open->number != n.plot || open->holding != holding)) closePlot();
      if (!open) {
        records.appendIfFull();
        open = Plot{holding, n.plot, 0, 0};
      }
      open->sum += surface;
      open->last = records.count();
      holdingSum[holding] += surface;
      if (progress)
        progress(QStringLiteral("Preparando ") + nif + QStringLiteral(" - PARCELA ") + QString::number(n.plot) +
                 QStringLiteral("    ") + dashed + QStringLiteral(" - RECINTO ") + right(n.enclosure, 3));
    } else if (!open) {
      records.appendIfFull();
    }
    out.fill(records.next(), row);
    records.add();
  }
  // The last plot's total.
  closePlot();
  records.finish();
  {
    data::OwnCursor p(store.workspace(), Pro::kName, 0);
    for (p->goTop(); !p->eof(); p->skip()) {
      auto sum = holdingSum.constFind(p->get(Pro::NExplota));
      if (sum != holdingSum.cend()) p->put(Pro::Superficie, *sum);
    }
  }
  out.goTop();
  return static_cast<int>(records.count());
}

QString QUITAACENTO(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char('?'), QChar(0x00D1));
  return t;
}

namespace {

// A work-table text as the register wants it: the work tables hold numbers right-aligned in 10
// ("         4"), so every value is trimmed on both sides before it meets its field.
QString clean(Cursor& c, const platform::db::Field<QString>& f) { return c.get(f).trimmed(); }

// The reason a holding could not be written, kept for the closing messages.
struct NotWritten : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A code of the sheet as the enclosure field holds it (left-aligned, as typed in the enclosure
// window); one that does not fit leaves its holding out rather than being cut.
template <class F>
QString codeFor(Cursor& r, const platform::db::Field<QString>& from, const F& to) {
  const QString code = clean(r, from);
  if (code.size() > to.width)
    throw NotWritten(QStringLiteral("el código %1 \"%2\" de la parcela %3 no cabe en %4 caracteres")
                         .arg(QString::fromUtf8(to.name.data(), static_cast<qsizetype>(to.name.size())), code,
                              clean(r, Par::Identifi))
                         .arg(to.width)
                         .toStdString());
  return code;
}

}  // namespace

namespace {

// Holdings checked and made ready, written together: one save of the three tables for many
// holdings puts them on disk in a handful of syncs instead of three for each holding. A failed
// batch is undone whole by its save and tried again in tenths, down to holding by holding, so
// the batch is kept to a size whose retries stay short. What fewer saves spare in syncs, records
// built in more memory (megabytes a batch) cost in copying, and smaller batches add a journal
// and three syncs each: in the import bench, on a machine whose disk others use too, 2,000 keeps
// the merge at about 1.5 times SQLite's inserts where 500 took 1.7 (5,000 was slower on an idle
// one).
constexpr size_t kBatch = 2000;

// The records of one table for a batch, made as the table's append checks them (see
// Cursor::fill), back to back.
struct Records {
  std::string bytes;
  uint32_t count = 0;
  size_t length = 0;
  std::string base;  // what every new record of the import starts from
  void add(Cursor& c, const std::string& start, const RowValues& row) {
    scratch = start;
    c.fill(scratch, row);
    bytes += scratch;
    ++count;
  }
  std::string scratch;
  std::string slice(size_t from, size_t to) const { return bytes.substr(from * length, (to - from) * length); }
};

// The holdings of a batch with their plots and enclosures; each holding knows where its own
// records start and end.
struct Batch {
  struct Holding {
    uint32_t producer = 0;  // its producer's record in the work table
    QString number;
    size_t plotsFrom = 0, plotsTo = 0, enclosuresFrom = 0, enclosuresTo = 0;
  };
  std::vector<Holding> holdings;
  Records holdingRecs, plotRecs, enclosureRecs;
  QSet<QString> nifs, numbers;  // of the holdings in the batch, not yet in the register
  bool empty() const { return holdings.empty(); }
  // Empty again, its buffers kept: a batch's records run to megabytes, and memory the process
  // has not touched yet costs more to fill than the records cost to make.
  void clear() {
    holdings.clear();
    for (Records* r : {&holdingRecs, &plotRecs, &enclosureRecs}) {
      r->bytes.clear();
      r->count = 0;
    }
    nifs.clear();
    numbers.clear();
  }
  // An empty batch whose records start from the given ones.
  static Batch startingFrom(const Batch& b) {
    Batch next;
    for (auto [to, from] : {std::pair{&next.holdingRecs, &b.holdingRecs}, std::pair{&next.plotRecs, &b.plotRecs},
                            std::pair{&next.enclosureRecs, &b.enclosureRecs}}) {
      to->base = from->base;
      to->length = from->length;
    }
    return next;
  }
};

// The holding of a producer with its plots and enclosures, added to the batch; a code of the
// sheet that does not fit its enclosure field throws NotWritten and adds nothing.
void addHolding(Batch& batch, Cursor& holdingsOut, Cursor& plotsOut, Cursor& enclosuresOut, Cursor& p, Cursor& parcels,
                Places& places, const ImportValues& v, const QString& dni, const QString& number) {
  const double surface = p.get(Pro::Superficie);
  const QString holdingName =
      joined({upperTrim(p.get(Pro::NOMBRE)), upperTrim(p.get(Pro::APE1)), upperTrim(p.get(Pro::APE2))});
  const QString rep = clean(p, Pro::DNIRE);
  const QString repName = rep.isEmpty() ? holdingName
                                        : joined({upperTrim(p.get(Pro::NOMBRERE)), upperTrim(p.get(Pro::APE1RE)),
                                                  upperTrim(p.get(Pro::APE2RE))});
  const QString repNif = rep.isEmpty() ? dni : rep;
  // The list's municipality field holds 20 characters, the holding's own address 70: a longer
  // name found by the codes goes there whole, not as the list cut it.
  const Place& place = places.find(p.get(Pro::NPROVIN), p.get(Pro::NLOCA));
  const QString town = clean(p, Pro::LOCALIDAD);
  const QString fullTown = place.found ? place.town : town;
  const QString fullProvince = place.found ? place.province : clean(p, Pro::PROVINCIA);
  QString texto = joined({upperTrim(p.get(Pro::NOMBRE)), upperTrim(p.get(Pro::APE1)), upperTrim(p.get(Pro::APE2)),
                          fullTown, v.nomAse1.trimmed(), v.observa1.trimmed()}) +
                  upperTrim(p.get(Pro::APE1RE)) + upperTrim(p.get(Pro::APE2RE)) + upperTrim(p.get(Pro::NOMBRERE));
  const bool advice = surface > v.threshold;
  if (advice) texto = texto.trimmed() + QStringLiteral("GIP");
  const QString address = QUITAACENTO(clean(p, Pro::DOMICILIO));
  RowValues holding;
  holding.reserve(18)
      .set(X::NExplota, number)
      .set(X::Superficie, surface)
      .set(X::Nombre, fit(QUITAACENTO(holdingName), X::Nombre))
      .set(X::Nif, fit(dni, X::Nif))
      .set(X::DomiEx, fit(address, X::DomiEx))
      .set(X::LocaEx, fit(fullTown, X::LocaEx))
      .set(X::ProvinEx, fit(fullProvince, X::ProvinEx))
      .set(X::NombreRe, fit(QUITAACENTO(repName), X::NombreRe))
      .set(X::NomApli1, fit(QUITAACENTO(repName), X::NomApli1))
      .set(X::NifRe, fit(repNif, X::NifRe))
      .set(X::NifApli1, fit(repNif, X::NifApli1))
      .set(X::Domicilio, fit(address, X::Domicilio))
      .set(X::Cpostal, fit(postcode(clean(p, Pro::CPOSTAL)), X::Cpostal))
      .set(X::Localidad, fit(town, X::Localidad))
      .set(X::Provincia, fit(clean(p, Pro::PROVINCIA), X::Provincia))
      .set(X::Telefono1, fit(clean(p, Pro::TELEFONO), X::Telefono1))
      .set(X::Texto, fit(texto, X::Texto))
      .set(X::NoExenta, advice);

  // Its enclosures, and one plot for each plot number, whatever its surface.
  Batch::Holding h{p.recno(), number, batch.plotRecs.count, 0, batch.enclosureRecs.count, 0};
  std::map<QString, double> plotSurface;
  std::vector<std::pair<QString, QString>> plotNames;  // number, name, in order
  Records& enclosures = batch.enclosureRecs;
  try {
    parcels.setScope(Value::ofChar(platform::text::encode(number)));
    for (parcels.goTop(); !parcels.eof(); parcels.skip()) {
      Cursor& r = parcels;
      const QString plot = r.get(Par::NParcela);
      const double hectares = r.get(Par::SUPERFICIE);
      enclosures.add(enclosuresOut, enclosures.base,
                     RowValues()
                         .reserve(12)
                         .set(R::NExplota, number)
                         .set(R::NParcela, plot)
                         .set(R::NRecinto, r.get(Par::NRecinto))
                         .set(R::Identifi, r.get(Par::Identifi))
                         .set(R::Provincia, codeFor(r, Par::NPROVIN, R::Provincia))
                         .set(R::Municipio, codeFor(r, Par::NLOCA, R::Municipio))
                         .set(R::Poligono, codeFor(r, Par::POLIGONO, R::Poligono))
                         .set(R::Parcela, codeFor(r, Par::PARCELA, R::Parcela))
                         .set(R::Recinto, codeFor(r, Par::RECINTO, R::Recinto))
                         .set(R::Localidad, fit(clean(r, Par::LOCALIDAD), R::Localidad))
                         .set(R::Superficie, hectares)
                         .set(R::SuperTra, hectares));
      if (!plotSurface.count(plot)) plotNames.emplace_back(plot, r.get(Par::Nombre));
      plotSurface[plot] += hectares;
    }
    parcels.clearScope();
  } catch (...) {
    parcels.clearScope();
    enclosures.bytes.resize(h.enclosuresFrom * enclosures.length);
    enclosures.count = static_cast<uint32_t>(h.enclosuresFrom);
    throw;
  }
  for (const auto& [plot, plotName] : plotNames)
    batch.plotRecs.add(plotsOut, batch.plotRecs.base,
                       RowValues()
                           .set(P::NExplota, number)
                           .set(P::NParcela, plot)
                           .set(P::Nombre, plotName)
                           .set(P::Superficie, plotSurface[plot]));
  batch.holdingRecs.add(holdingsOut, batch.holdingRecs.base, holding);
  h.plotsTo = batch.plotRecs.count;
  h.enclosuresTo = batch.enclosureRecs.count;
  batch.holdings.push_back(std::move(h));
}

}  // namespace

MergeCounts mergeImport(data::Store& store, const ImportValues& v) {
  const platform::Services& services = store.services();
  MergeCounts counts;
  data::OwnCursor producers(store.workspace(), Pro::kName, Pro::Tag::PRODUCTOR);
  data::OwnCursor notes(store.workspace(), Pro::kName, 0);  // marks left behind the walk
  data::OwnCursor byNif(store.workspace(), X::kName, X::Tag::NIF);
  data::OwnCursor byNumber(store.workspace(), X::kName, X::Tag::NEXPLOTA);
  data::OwnCursor parcels(store.workspace(), Par::kName, Par::Tag::NEXPLOTA);
  Cursor& holdingsOut = store.cursor(X::kName);
  Cursor& plotsOut = store.cursor(P::kName);
  Cursor& enclosuresOut = store.cursor(R::kName);
  // Each batch of holdings with their plots and enclosures is one save of the three tables, on
  // disk once it is written. A failure half-way still syncs what was written before it is
  // reported.
  auto sync = [&] {
    enclosuresOut.commit();
    plotsOut.commit();
    holdingsOut.commit();
  };
  // The parcels are walked in one read session, not a lock round trip per row (the producers
  // take their notes as they go, so theirs stays the cursor's own).
  const platform::db::ReadSession reading(parcels->tablePtr());
  auto leaveOut = [&](uint32_t producer, const QString& why) {
    ++counts.failed;
    if (counts.failedWhy.isEmpty()) {
      counts.failedWhy = why.trimmed();
      while (counts.failedWhy.endsWith(QLatin1Char('.'))) counts.failedWhy.chop(1);
    }
    try {
      notes->go(producer);
      notes->put(Pro::NOTA, kImportNotWritten);
    } catch (const std::exception&) {
      // the mark only shows it in the list; the count and the message say it anyway
    }
  };

  // All or nothing: the holdings, their plots and their enclosures are one save, whatever cuts it
  // (a lock, a full disk, a size limit, a kill, a power cut). Empty when written, else why not.
  auto writeWhole = [&](const std::string& holdingRecs, uint32_t holdingCount, const std::string& plotRecs,
                        uint32_t plotCount, const std::string& enclosureRecs, uint32_t enclosureCount) -> QString {
    struct Part {
      Cursor* c;
      const std::string* records;
      uint32_t count;
      std::optional<data::SaveLock> held;
    };
    Part parts[] = {{&holdingsOut, &holdingRecs, holdingCount, {}},
                    {&plotsOut, &plotRecs, plotCount, {}},
                    {&enclosuresOut, &enclosureRecs, enclosureCount, {}}};
    try {
      std::vector<Cursor*> tables;
      for (Part& p : parts) {
        if (p.count == 0) continue;
        p.held.emplace(*p.c, data::SaveLock::Append, *services.clock);
        if (!*p.held) throw NotWritten("otro puesto tiene bloqueada la tabla");
        tables.push_back(p.c);
      }
      data::ActionSave save(services, tables);
      if (!save) throw NotWritten("otro puesto tiene bloqueada la tabla");
      uint32_t first[3] = {0, 0, 0};
      for (size_t i = 0; i < 3; ++i)
        if (parts[i].count > 0) first[i] = parts[i].c->table().appendMany(*parts[i].records, parts[i].count);
      save.commit();
      for (size_t i = 0; i < 3; ++i)
        if (parts[i].count > 0) parts[i].c->go(first[i] + parts[i].count - 1);  // where an append leaves its cursor
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  };
  // Holdings [from, to) of a batch, written together; when that fails, taken back whole and
  // tried again in tenths, down to holding by holding, so that only those that cannot be
  // written are left out while one bad holding costs a few dozen saves, not one per holding.
  std::function<void(const Batch&, size_t, size_t)> writeHoldings = [&](const Batch& b, size_t from, size_t to) {
    const Batch::Holding& first = b.holdings[from];
    const Batch::Holding& last = b.holdings[to - 1];
    const bool whole = from == 0 && to == b.holdings.size();
    const auto plots = static_cast<uint32_t>(last.plotsTo - first.plotsFrom);
    const auto enclosures = static_cast<uint32_t>(last.enclosuresTo - first.enclosuresFrom);
    const QString failure =
        whole ? writeWhole(b.holdingRecs.bytes, b.holdingRecs.count, b.plotRecs.bytes, b.plotRecs.count,
                           b.enclosureRecs.bytes, b.enclosureRecs.count)
              : writeWhole(b.holdingRecs.slice(from, to), static_cast<uint32_t>(to - from),
                           b.plotRecs.slice(first.plotsFrom, last.plotsTo), plots,
                           b.enclosureRecs.slice(first.enclosuresFrom, last.enclosuresTo), enclosures);
    if (failure.isEmpty()) {
      counts.holdings += static_cast<int>(to - from);
      counts.plots += static_cast<int>(plots);
      counts.enclosures += static_cast<int>(enclosures);
      return;
    }
    if (to - from == 1) {
      data::failureTones(services.sound);
      leaveOut(first.producer, failure);
      return;
    }
    const size_t step = std::max<size_t>(1, (to - from + 9) / 10);
    for (size_t at = from; at < to; at += step) writeHoldings(b, at, std::min(to, at + step));
  };
  auto writeBatch = [&](const Batch& b) { writeHoldings(b, 0, b.holdings.size()); };

  Places places(store);
  // What every new record of the import starts from: blank, with the window's values.
  Batch start;
  for (auto [records, c] : {std::pair{&start.holdingRecs, &holdingsOut}, std::pair{&start.plotRecs, &plotsOut},
                            std::pair{&start.enclosureRecs, &enclosuresOut}}) {
    records->base = c->table().dbf().blankRecord();
    records->length = records->base.size();
  }
  holdingsOut.fill(start.holdingRecs.base, RowValues()
                                               .set(X::TipoEx, fit(v.tipoEx, X::TipoEx))
                                               .set(X::NomAse1, fit(v.nomAse1, X::NomAse1))
                                               .set(X::NifAse1, fit(v.nifAse1.trimmed(), X::NifAse1))
                                               .set(X::RopoAse1, fit(v.ropoAse1, X::RopoAse1))
                                               .set(X::NomOper1, fit(v.nomOper1, X::NomOper1))
                                               .set(X::NifOper1, fit(v.nifOper1.trimmed(), X::NifOper1))
                                               .set(X::IdeOper1, fit(v.ideOper1, X::IdeOper1))
                                               .set(X::Observa1, fit(v.observa1, X::Observa1))
                                               .set(X::TipApli1, QStringLiteral("Básico")));
  enclosuresOut.fill(start.enclosureRecs.base, RowValues()
                                                   .set(R::UsoSig1, fit(v.usoSig1, R::UsoSig1))
                                                   .set(R::UsoSig, fit(v.usoSig, R::UsoSig))
                                                   .set(R::SecaRi, fit(v.secaRi, R::SecaRi))
                                                   .set(R::AirePro, fit(v.airePro, R::AirePro))
                                                   .set(R::SisteCer, fit(v.sisteCer, R::SisteCer))
                                                   .set(R::Cuaderno, true));

  Batch batch = Batch::startingFrom(start);
  {
    // Room for the largest batch from the start, so that its records are never copied as they
    // grow; only the part a batch fills is ever touched.
    const size_t rows = parcels->table().recordCount();
    batch.holdingRecs.bytes.reserve(kBatch * batch.holdingRecs.length);
    batch.plotRecs.bytes.reserve(rows * batch.plotRecs.length);
    batch.enclosureRecs.bytes.reserve(rows * batch.enclosureRecs.length);
  }
  try {
    producers->goTop();
    while (!producers->eof()) {
      // The numbers were given when the workbooks were read; another station may have added
      // holdings since. Held from the checks until the batch is written, the append lock keeps
      // the numbers and the tax numbers checked here free.
      data::SaveLock numberLock(holdingsOut, data::SaveLock::Append, *services.clock);
      batch.clear();
      {
        // The register's keys are looked up in one read session for the whole batch.
        std::optional<platform::db::ReadSession> checking;
        if (numberLock) checking.emplace(holdingsOut.tablePtr());
        for (; !producers->eof() && batch.holdings.size() < kBatch; producers->skip()) {
          Cursor& p = *producers;
          const QString dni = clean(p, Pro::DNI);
          if (dni.isEmpty()) continue;
          if (p.trimmed(Pro::NOTA) == kImportDuplicate) {
            ++counts.duplicates;
            continue;
          }
          if (!numberLock) {
            data::saveFailed(services, data::SaveKind::NewRow);
            leaveOut(p.recno(), QStringLiteral("la lista de explotaciones está bloqueada por otro puesto"));
            producers->skip();
            break;  // the next batch asks for the lock again
          }
          if (batch.nifs.contains(dni) ||
              byNif->seek(Value::ofChar(platform::text::encode(dni.leftJustified(X::Nif.width))))) {
            p.put(Pro::NOTA, kImportExists);
            ++counts.existing;
            continue;
          }
          const QString number = p.get(Pro::NExplota);
          if (batch.numbers.contains(number) || byNumber->seek(Value::ofChar(platform::text::encode(number)))) {
            p.put(Pro::NOTA, kImportNumberTaken);
            ++counts.taken;
            continue;
          }
          try {
            addHolding(batch, holdingsOut, plotsOut, enclosuresOut, p, *parcels, places, v, dni, number);
          } catch (const NotWritten& e) {
            leaveOut(p.recno(), QString::fromStdString(e.what()));
            continue;
          }
          batch.nifs.insert(dni);
          batch.numbers.insert(number);
        }
      }
      if (!batch.empty()) writeBatch(batch);
    }
  } catch (...) {
    try {
      sync();
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
  sync();
  return counts;
}

QStringList mergeMessages(const MergeCounts& c) {
  QStringList out;
  out << (c.holdings > 0 ? QStringLiteral("Se han añadido %1 registros de productores a la lista de explotaciones.").arg(c.holdings)
                         : QStringLiteral("No se han añadido registros de productores a la lista de explotaciones."));
  if (c.existing > 0)
    out << QStringLiteral("No se han añadido %1 registros de productores a la lista de explotaciones por que ya existen en ella.")
               .arg(c.existing);
  if (c.taken > 0)
    out << QStringLiteral("No se han añadido %1 registros de productores porque otro puesto ha dado de alta "
                          "explotaciones con su número; vuelva a leer los libros para importarlos.")
               .arg(c.taken);
  if (c.duplicates > 0)
    out << QStringLiteral("%1 productores figuran más de una vez en el libro de productores: se ha añadido una sola "
                          "explotación por cada uno, con todas sus parcelas.")
               .arg(c.duplicates);
  if (c.failed > 0)
    out << QStringLiteral("No se han añadido %1 registros de productores porque no se han podido grabar (%2); no queda "
                          "nada de ellos en las listas.")
               .arg(c.failed)
               .arg(c.failedWhy);
  if (c.plots > 0) out << QStringLiteral("Se han añadido %1 registros de parcelas a la lista de parcelas.").arg(c.plots);
  if (c.enclosures > 0) out << QStringLiteral("Se han añadido %1 registros de recintos a la lista de recintos.").arg(c.enclosures);
  return out;
}

}  // namespace holdings
