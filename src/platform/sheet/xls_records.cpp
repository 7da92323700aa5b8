#include "platform/sheet/xls_records.h"

#include <QFile>
#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/sheet/filler.h"
#include "platform/sheet/workbook.h"

namespace platform::sheet {

namespace {

uint16_t u16(const char* p) { return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8); }
uint32_t u32(const char* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

[[noreturn]] void damaged(const std::string& why) { throw SheetError("el libro .xls está dañado: " + why); }

// The largest .xls file read: well above the records of a full sheet (65,536 rows of 256
// numbers), below what would tie up the machine's memory.
constexpr qint64 kMostXlsBytes = qint64{512} << 20;

// The streams of a compound file (the container of .xls workbooks). Every table and chain of
// sectors is checked against the file as it is read: a count larger than the file can hold or
// a chain that comes back to a sector it has been through is damage, refused before it costs
// anything.
class CompoundFile {
 public:
  explicit CompoundFile(QByteArrayView bytes) : file_(bytes) {
    static const unsigned char kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (file_.size() < 512 || std::memcmp(file_.data(), kMagic, 8) != 0) damaged("no es un fichero compuesto");
    const char* h = file_.data();
    const int shift = u16(h + 0x1E), miniShift = u16(h + 0x20);
    if (shift < 9 || shift > 16 || miniShift < 1 || miniShift >= shift) damaged("cabecera desconocida");
    sector_ = 1u << shift;
    mini_ = 1u << miniShift;
    cutoff_ = u32(h + 0x38);
    // The sectors after the header that the file holds whole.
    sectors_ = static_cast<uint32_t>(std::max<qsizetype>(0, file_.size() / sector_ - 1));
    // The allocation table, from the sectors the header and its extension list.
    const uint32_t fatCount = u32(h + 0x2C);
    if (fatCount > sectors_) damaged("una tabla de sectores mayor que el fichero");
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(u32(h + 0x4C + 4 * i));
    std::vector<bool> seen(sectors_);
    for (uint32_t difat = u32(h + 0x44); fatSectors.size() < fatCount && difat < kLast;) {
      visit(seen, difat);
      const char* d = at(difat);
      for (uint32_t i = 0; i + 1 < sector_ / 4 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(u32(d + 4 * i));
      difat = u32(d + sector_ - 4);
    }
    if (fatSectors.size() < fatCount) damaged("una tabla de sectores incompleta");
    fat_.reserve(fatSectors.size() * (sector_ / 4));
    for (uint32_t s : fatSectors) {
      const char* f = at(s);
      for (uint32_t i = 0; i < sector_ / 4; ++i) fat_.push_back(u32(f + 4 * i));
    }
    directory_ = chain(u32(h + 0x30), UINT64_MAX);
    if (directory_.size() < 128) damaged("sin directorio");
    // The mini stream lives in the root entry's chain; its table in its own.
    const char* root = directory_.constData();
    miniStream_ = chain(u32(root + 116), u32(root + 120));
    const QByteArray miniFat = chain(u32(h + 0x3C), static_cast<uint64_t>(u32(h + 0x40)) * sector_);
    for (qsizetype i = 0; i + 4 <= miniFat.size(); i += 4) miniFat_.push_back(u32(miniFat.constData() + i));
  }

  // The stream of that name in the root storage (case-insensitive), if there is one.
  std::optional<QByteArray> stream(const QString& name) const {
    for (qsizetype off = 0; off + 128 <= directory_.size(); off += 128) {
      const char* e = directory_.constData() + off;
      const int length = u16(e + 64);
      if (e[66] != 2 || length < 2 || length > 64) continue;
      const QString entry = QString::fromUtf16(reinterpret_cast<const char16_t*>(e), length / 2 - 1);
      if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
      const uint32_t start = u32(e + 116), size = u32(e + 120);
      return size < cutoff_ ? miniChain(start, size) : chain(start, size);
    }
    return std::nullopt;
  }

 private:
  static constexpr uint32_t kLast = 0xFFFFFFFA;  // every value above is a mark, not a sector

  void visit(std::vector<bool>& seen, uint32_t sector) const {
    if (sector >= seen.size()) damaged("un sector fuera del fichero");
    if (seen[sector]) damaged("una cadena de sectores en bucle");
    seen[sector] = true;
  }

  const char* at(uint32_t sector) const {
    if (sector >= sectors_) damaged("un sector fuera del fichero");
    return file_.data() + (static_cast<qsizetype>(sector) + 1) * sector_;
  }

  QByteArray chain(uint32_t start, uint64_t size) const {
    QByteArray out;
    std::vector<bool> seen(sectors_);
    for (uint32_t s = start; s < kLast && static_cast<uint64_t>(out.size()) < size;) {
      visit(seen, s);
      out.append(at(s), sector_);
      if (s >= fat_.size()) damaged("una cadena de sectores rota");
      s = fat_[s];
    }
    if (size != UINT64_MAX) {
      if (static_cast<uint64_t>(out.size()) < size) damaged("un flujo más corto que su tamaño");
      out.truncate(static_cast<qsizetype>(size));
    }
    return out;
  }

  QByteArray miniChain(uint32_t start, uint32_t size) const {
    QByteArray out;
    std::vector<bool> seen(miniFat_.size());
    for (uint32_t s = start; s < kLast && static_cast<uint32_t>(out.size()) < size;) {
      const uint64_t off = static_cast<uint64_t>(s) * mini_;
      if (s >= miniFat_.size() || off + mini_ > static_cast<uint64_t>(miniStream_.size()))
        damaged("una cadena de sectores pequeños rota");
      if (seen[s]) damaged("una cadena de sectores en bucle");
      seen[s] = true;
      out.append(miniStream_.constData() + off, mini_);
      s = miniFat_[s];
    }
    if (static_cast<uint32_t>(out.size()) < size) damaged("un flujo más corto que su tamaño");
    out.truncate(size);
    return out;
  }

  QByteArrayView file_;
  uint32_t sector_ = 512, mini_ = 64, cutoff_ = 4096, sectors_ = 0;
  std::vector<uint32_t> fat_, miniFat_;
  QByteArray directory_, miniStream_;
};

// One record of a workbook stream: its type and data, the CONTINUE records that follow it kept
// apart; views into the stream.
struct Record {
  uint16_t type = 0;
  QByteArrayView data;
  std::vector<QByteArrayView> continues;
};

class Records {
 public:
  Records(const QByteArray& stream, qsizetype from) : s_(stream), pos_(from) {}
  bool next(Record& r) {
    if (pos_ + 4 > s_.size()) return false;
    r.type = u16(s_.constData() + pos_);
    r.data = take();
    r.continues.clear();
    while (pos_ + 4 <= s_.size() && u16(s_.constData() + pos_) == 0x003C) r.continues.push_back(take());
    return true;
  }

 private:
  QByteArrayView take() {
    const uint16_t length = u16(s_.constData() + pos_ + 2);
    if (pos_ + 4 + length > s_.size()) damaged("un registro cortado");
    const QByteArrayView d(s_.constData() + pos_ + 4, length);
    pos_ += 4 + length;
    return d;
  }
  const QByteArray& s_;
  qsizetype pos_;
};

// A record's bytes read on across its CONTINUE records, as long texts and the shared-text
// table run on.
class Reader {
 public:
  explicit Reader(const Record& r, qsizetype from = 0) : r_(r), part_(r.data), pos_(from) {}

  uint8_t byte() {
    while (pos_ >= part_.size())
      if (!nextPart()) damaged("un texto cortado");
    return static_cast<uint8_t>(part_[pos_++]);
  }
  uint16_t word() {
    const uint8_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
  uint32_t dword() {
    const uint16_t low = word();
    return low | static_cast<uint32_t>(word()) << 16;
  }
  void skip(uint64_t n) {
    while (n > 0) {
      if (pos_ >= part_.size() && !nextPart()) damaged("un texto cortado");
      const uint64_t here = std::min<uint64_t>(n, static_cast<uint64_t>(part_.size() - pos_));
      pos_ += static_cast<qsizetype>(here);
      n -= here;
    }
  }
  bool atEnd() const { return pos_ >= part_.size() && next_ >= r_.continues.size(); }

  // A text of the workbook's own form: its length in characters (`lengthBytes` 1 or 2), a
  // flags byte (bit 0: two bytes a character; bit 3: formatting runs; bit 2: Far East data),
  // the characters, then the runs and the Far East data, passed over. Characters that go on
  // in a CONTINUE record start it with a flags byte of their own.
  QString text(int lengthBytes) {
    const uint32_t count = lengthBytes == 1 ? byte() : word();
    uint8_t flags = byte();
    const uint32_t runs = (flags & 0x08) ? word() : 0;
    const uint32_t farEast = (flags & 0x04) ? dword() : 0;
    QString out(static_cast<qsizetype>(count), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (uint32_t done = 0; done < count;) {
      if (pos_ >= part_.size()) {
        if (!nextPart() || part_.isEmpty()) damaged("un texto cortado");
        flags = static_cast<uint8_t>(part_[pos_++]);
        continue;
      }
      const auto left = static_cast<uint32_t>(part_.size() - pos_);
      const char* from = part_.data() + pos_;
      if (flags & 0x01) {
        const uint32_t n = std::min(count - done, left / 2);
        if (n == 0) damaged("un texto cortado");
        for (uint32_t i = 0; i < n; ++i) to[done + i] = u16(from + 2 * i);
        done += n;
        pos_ += 2 * n;
      } else {
        const uint32_t n = std::min(count - done, left);
        for (uint32_t i = 0; i < n; ++i) to[done + i] = static_cast<unsigned char>(from[i]);  // the first 256 of Unicode
        done += n;
        pos_ += n;
      }
    }
    skip(4ull * runs + farEast);
    return out;
  }

 private:
  bool nextPart() {
    if (next_ >= r_.continues.size()) return false;
    part_ = r_.continues[next_++];
    pos_ = 0;
    return true;
  }
  const Record& r_;
  QByteArrayView part_;
  qsizetype pos_ = 0;
  size_t next_ = 0;
};

QString errorText(uint8_t code) {
  switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERROR");
  }
}

// Whether a formula's expression (its tokens, in reverse Polish order) makes a text: its last
// operation joins texts, is a text constant or is a function that returns one. False when the
// tokens cannot be followed.
bool makesText(const char* tokens, qsizetype size) {
  static const int kTextFunctions[] = {13, 14, 30, 31, 48, 111, 112, 113, 114, 115, 116, 118, 119, 120, 130, 162, 336};
  int lastPtg = -1, lastFunction = -1;
  qsizetype i = 0;
  while (i < size) {
    const auto ptg = static_cast<unsigned char>(tokens[i]);
    qsizetype length = 0;
    int function = -1;
    if (ptg >= 0x03 && ptg <= 0x16) {
      length = 1;
    } else if (ptg == 0x17) {
      if (i + 3 > size) return false;
      const auto chars = static_cast<unsigned char>(tokens[i + 1]);
      length = 3 + chars * ((tokens[i + 2] & 0x01) ? 2 : 1);
    } else if (ptg == 0x19) {
      if (i + 4 > size) return false;
      length = 4;
      if (tokens[i + 1] & 0x04) length += 2 * (u16(tokens + i + 2) + 1);  // a choice's jump table
      i += length;
      continue;  // attributes (spaces, jumps) say nothing of the result
    } else if (ptg == 0x1C || ptg == 0x1D) {
      length = 2;
    } else if (ptg == 0x1E) {
      length = 3;
    } else if (ptg == 0x1F) {
      length = 9;
    } else if (ptg >= 0x20 && ptg <= 0x7F) {
      switch ((ptg & 0x1F) | 0x20) {
        case 0x20: length = 8; break;
        case 0x21:
          length = 3;
          if (i + 3 <= size) function = u16(tokens + i + 1);
          break;
        case 0x22:
          length = 4;
          if (i + 4 <= size) function = u16(tokens + i + 2) & 0x7FFF;
          break;
        case 0x23: case 0x24: case 0x2A: case 0x2C: length = 5; break;
        case 0x25: case 0x2B: case 0x2D: length = 9; break;
        case 0x26: case 0x27: case 0x28: length = 7; break;
        case 0x29: length = 3; break;
        case 0x39: case 0x3A: case 0x3C: length = 7; break;
        case 0x3B: case 0x3D: length = 11; break;
        default: return false;
      }
    } else {
      return false;
    }
    lastPtg = ptg;
    lastFunction = function;
    i += length;
  }
  if (i != size) return false;
  if (lastPtg == 0x08 || lastPtg == 0x17) return true;
  return lastFunction >= 0 && std::find(std::begin(kTextFunctions), std::end(kTextFunctions), lastFunction) != std::end(kTextFunctions);
}

// Whether a formula's expression works only on numbers written in it (constants, arithmetic,
// comparisons, functions of numbers): no text, no reference to another cell, no name. Such a
// formula never gives an empty text. False when the tokens cannot be followed.
bool onlyNumbers(const char* tokens, qsizetype size) {
  // SUM, AVERAGE, MIN, MAX, ROUND, ABS, INT, SQRT, PI, MOD, TRUE, FALSE, PRODUCT, ROUNDUP,
  // ROUNDDOWN, POWER.
  static const int kNumberFunctions[] = {4, 5, 6, 7, 19, 20, 24, 25, 27, 34, 35, 39, 183, 212, 213, 337};
  qsizetype i = 0;
  while (i < size) {
    const auto ptg = static_cast<unsigned char>(tokens[i]);
    if (ptg >= 0x03 && ptg <= 0x16 && ptg != 0x08) {
      i += 1;  // operators and parentheses (0x08 joins texts)
    } else if (ptg == 0x19) {
      if (i + 4 > size) return false;
      qsizetype length = 4;
      if (tokens[i + 1] & 0x04) length += 2 * (u16(tokens + i + 2) + 1);
      i += length;
    } else if (ptg == 0x1C || ptg == 0x1D) {
      i += 2;
    } else if (ptg == 0x1E) {
      i += 3;
    } else if (ptg == 0x1F) {
      i += 9;
    } else if ((ptg & 0x9F) == 0x21 || (ptg & 0x9F) == 0x22) {
      const bool variable = (ptg & 0x1F) == 0x02;
      if (i + (variable ? 4 : 3) > size) return false;
      const int function = variable ? (u16(tokens + i + 2) & 0x7FFF) : u16(tokens + i + 1);
      if (std::find(std::begin(kNumberFunctions), std::end(kNumberFunctions), function) == std::end(kNumberFunctions))
        return false;
      i += variable ? 4 : 3;
    } else {
      return false;
    }
  }
  return i == size;
}

[[noreturn]] void unreadable(const std::pair<int, int>& at) {
  throw SheetError(QStringLiteral("La celda %1 tiene una fórmula cuyo resultado no se puede leer; guarde el libro como .xlsx")
                       .arg(cellName(at.first, at.second))
                       .toStdString());
}

// A number kept in an RK value: 30 bits of an integer or of a double's high half, over 100
// when its low bit says so.
double rkNumber(uint32_t rk) {
  double n;
  if (rk & 0x02) {
    n = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&n, &bits, sizeof n);
  }
  return (rk & 0x01) ? n / 100 : n;
}

// Record types.
enum : uint16_t {
  kFormula = 0x0006, kEof = 0x000A, kFilePass = 0x002F, kWriteAccess = 0x005C, kDateMode = 0x0022, kWindow1 = 0x003D, kBoundSheet = 0x0085,
  kMulRk = 0x00BD, kRString = 0x00D6, kXf = 0x00E0, kSst = 0x00FC, kLabelSst = 0x00FD, kNumber = 0x0203,
  kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kArray = 0x0221, kTable = 0x0236, kRk = 0x027E,
  kFormat = 0x041E, kSharedFormula = 0x04BC, kBof = 0x0809
};

struct SheetEntry {
  uint32_t position = 0;
  uint8_t state = 0;  // 0 shown, 1 hidden, 2 hidden from the user altogether
  uint8_t type = 0;   // 0 a worksheet; charts, macros and modules otherwise
};

}  // namespace

QString cellName(int row, int column) {
  QString letters;
  for (int c = column; c > 0; c = (c - 1) / 26) letters.prepend(QLatin1Char(static_cast<char>('A' + (c - 1) % 26)));
  return letters + QString::number(row);
}

XlsRecords readXlsRecords(const QString& path, Filler& fill) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw SheetError("no se puede abrir el libro: " + f.errorString().toStdString());
  if (f.size() > kMostXlsBytes) tooLarge("el fichero pasa de " + std::to_string(kMostXlsBytes >> 20) + " MB");
  // The file is looked at where it lies, not copied: only the streams read are.
  QByteArray copy;
  QByteArrayView bytes;
  if (uchar* mapped = f.size() > 0 ? f.map(0, f.size()) : nullptr) {
    bytes = QByteArrayView(reinterpret_cast<const char*>(mapped), f.size());
  } else {
    copy = f.readAll();
    bytes = copy;
  }
  checkCancelled();
  std::optional<QByteArray> stream;
  {
    const CompoundFile file(bytes);
    stream = file.stream(QStringLiteral("Workbook"));
    if (!stream) stream = file.stream(QStringLiteral("Book"));
  }
  if (!stream) damaged("no tiene hoja de cálculo");

  // The workbook's globals: date system, shared texts, number and cell formats, the sheets and
  // the one shown.
  bool epoch1904 = false, biff8 = true;
  // Written by a generator that never works formulas out (xlwt, and the library it came from):
  // it writes the name of the book's writer as plain bytes where the format has a text of its
  // own form, and a placeholder for every formula's result.
  bool placeholders = false;
  std::map<int, QString> formats;
  std::vector<int> xfFormat;
  std::vector<SheetEntry> sheets;
  std::vector<uint32_t> shared;  // the book's text of each shared text
  int shown = -1;
  {
    Records records(*stream, 0);
    Record r;
    bool first = true;
    for (size_t seen = 1; records.next(r); ++seen) {
      if (seen % 4096 == 0) checkCancelled();
      const char* d = r.data.data();
      if (first) {
        if (r.type != kBof || r.data.size() < 2) damaged("no empieza por su registro de comienzo");
        biff8 = u16(d) == 0x0600;
        first = false;
      } else if (r.type == kWriteAccess && biff8 && r.data.size() >= 3) {
        placeholders = u16(d) > 109 || (static_cast<uint8_t>(d[2]) & 0xFE) != 0;
      } else if (r.type == kFilePass) {
        encrypted("sus registros están cifrados");
      } else if (r.type == kDateMode && r.data.size() >= 2) {
        epoch1904 = u16(d) == 1;
      } else if (r.type == kFormat && r.data.size() >= 4 && biff8) {
        Reader in(r, 2);
        formats[u16(d)] = in.text(2);
      } else if (r.type == kXf && r.data.size() >= 4) {
        xfFormat.push_back(u16(d + 2));
      } else if (r.type == kBoundSheet && r.data.size() >= 6) {
        sheets.push_back({u32(d), static_cast<uint8_t>(d[4] & 0x03), static_cast<uint8_t>(d[5])});
      } else if (r.type == kWindow1 && r.data.size() >= 12 && shown < 0) {
        shown = u16(d + 10);
      } else if (r.type == kSst && r.data.size() >= 8 && biff8) {
        const uint32_t count = u32(d + 4);
        if (count > Filler::kMostCells) tooLarge("tiene más de " + std::to_string(Filler::kMostCells) + " textos");
        Reader in(r, 8);
        shared.reserve(std::min<size_t>(count, static_cast<size_t>(r.data.size())));
        for (uint32_t i = 0; i < count && !in.atEnd(); ++i) shared.push_back(fill.keep(in.text(2)));
      } else if (r.type == kEof) {
        break;
      }
    }
  }
  // The sheet shown when the book was saved; the first one shown when that is not a worksheet
  // one can see (or the book does not say).
  auto readable = [&](size_t i) { return i < sheets.size() && sheets[i].state == 0 && sheets[i].type == 0; };
  size_t chosen = shown >= 0 ? static_cast<size_t>(shown) : sheets.size();
  if (!readable(chosen)) {
    chosen = 0;
    while (chosen < sheets.size() && !readable(chosen)) ++chosen;
  }
  if (chosen >= sheets.size()) throw SheetError("el libro no tiene ninguna hoja que se pueda leer");
  if (sheets[chosen].position >= static_cast<uint32_t>(stream->size())) damaged("no se encuentra su hoja");

  std::vector<bool> dateXf(xfFormat.size());
  for (size_t i = 0; i < xfFormat.size(); ++i) {
    const auto code = formats.find(xfFormat[i]);
    dateXf[i] = code != formats.end() ? isDateFormat(code->second) : isBuiltInDateFormat(static_cast<size_t>(xfFormat[i]));
  }
  auto showsDate = [&](int xf) { return xf >= 0 && static_cast<size_t>(xf) < dateXf.size() && dateXf[static_cast<size_t>(xf)]; };
  // Days kept from the 1900 system's day 0, whatever the book counts from.
  const double shift = epoch1904 ? 1462 : 0;
  const QDate origin = epoch1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);

  XlsRecords out;
  out.cellsRead = biff8;
  out.worksheet = static_cast<int>(std::count_if(sheets.begin(), sheets.begin() + static_cast<qsizetype>(chosen),
                                                 [](const SheetEntry& s) { return s.type == 0; }));

  using Stored = Filler::Stored;
  auto place = [&](const char* d) {
    const int row = u16(d) + 1, column = u16(d + 2) + 1;
    return std::pair<int, int>{row, column};
  };
  auto keepNumber = [&](const std::pair<int, int>& at, int xf, double n) {
    Stored& s = fill.at(at.first, at.second);
    const bool date = showsDate(xf);
    s.kind = date ? Cell::Kind::DateTime : Cell::Kind::Number;
    s.number = date ? n + shift : n;
  };
  auto keepText = [&](const std::pair<int, int>& at, uint32_t text) {
    if (fill.text(text).isEmpty()) return;  // an empty text shows nothing
    Stored& s = fill.at(at.first, at.second);
    s.kind = Cell::Kind::Text;
    s.text = text;
  };
  std::array<std::optional<uint32_t>, 256> errors;  // each error code's text, kept once
  auto errorOf = [&](uint8_t code) {
    if (!errors[code]) errors[code] = fill.keep(errorText(code));
    return *errors[code];
  };

  checkCancelled();
  Records records(*stream, sheets[chosen].position);
  Record r;
  size_t seen = 0;
  std::optional<std::pair<int, int>> pendingText;  // a text result comes in the next STRING record
  // Formulas saved with an empty text for their result: a program that works formulas out
  // gives one where the formula makes it, a generator that does not gives it for every formula.
  // A formula of numbers alone with that result betrays the second kind of book, and then none
  // of its empty texts is a result.
  struct EmptyText {
    std::pair<int, int> at;
    bool impossible = false;
  };
  std::vector<EmptyText> emptyTexts;
  bool placeholder = false;
  bool first = true;
  while (records.next(r)) {
    if (++seen % 4096 == 0) checkCancelled();
    if (first) {
      if (r.type != kBof) damaged("la hoja no empieza por su registro de comienzo");
      first = false;
      continue;
    }
    if (r.type == kEof) break;
    const char* d = r.data.data();
    if (pendingText) {
      // A formula filled down, or over an array or a table, has its shared expression between
      // the formula and its text.
      if (r.type == kSharedFormula || r.type == kArray || r.type == kTable) continue;
      if (r.type != kString || !biff8) unreadable(*pendingText);
      Reader in(r);
      QString text = in.text(2);
      if (biff8) keepText(*pendingText, fill.keep(std::move(text)));
      pendingText.reset();
      continue;
    }
    switch (r.type) {
      case kFormula: {
        if (r.data.size() < 14) damaged("un registro de fórmula cortado");
        if (placeholders) {
          fill.uncomputed(place(d).first, place(d).second);
          break;  // a text result's record after it, if any, is passed over
        }
        const std::pair<int, int> at = place(d);
        const int xf = u16(d + 4);
        const char* value = d + 6;
        if (u16(value + 6) != 0xFFFF) {
          // Some writers store a number (0) for a text formula they leave to be worked out
          // again: a text formula with a number for its result has no result to read.
          if (r.data.size() >= 22 && makesText(d + 22, std::min<qsizetype>(u16(d + 20), r.data.size() - 22))) unreadable(at);
          double n;
          std::memcpy(&n, value, sizeof n);
          if (biff8) keepNumber(at, xf, n);
          else
            out.formulas[at] = showsDate(xf) ? FormulaResult{FormulaResult::Kind::DateTime, 0, {}, serialToDateTime(n, origin)}
                                             : FormulaResult{FormulaResult::Kind::Number, n, {}, {}};
          break;
        }
        switch (static_cast<uint8_t>(value[0])) {
          case 0x00:
            pendingText = at;
            break;
          case 0x01:
            if (biff8) keepNumber(at, -1, value[2] ? 1.0 : 0.0);
            else out.formulas[at] = {FormulaResult::Kind::Logical, value[2] ? 1.0 : 0.0, {}, {}};
            break;
          case 0x02:
            if (biff8) keepText(at, errorOf(static_cast<uint8_t>(value[2])));
            else out.formulas[at] = {FormulaResult::Kind::Error, 0, errorText(static_cast<uint8_t>(value[2])), {}};
            break;
          case 0x03:
            // An empty text: the cell shows nothing, if it was worked out.
            if (emptyTexts.size() >= Filler::kMostCells) tooLarge("tiene más de " + std::to_string(Filler::kMostCells) + " fórmulas");
            emptyTexts.push_back(
                {at, r.data.size() >= 22 && onlyNumbers(d + 22, std::min<qsizetype>(u16(d + 20), r.data.size() - 22))});
            placeholder = placeholder || emptyTexts.back().impossible;
            break;
          default:
            unreadable(at);
        }
        break;
      }
      case kNumber:
        if (!biff8) break;
        if (r.data.size() < 14) damaged("un registro de número cortado");
        {
          double n;
          std::memcpy(&n, d + 6, sizeof n);
          keepNumber(place(d), u16(d + 4), n);
        }
        break;
      case kRk:
        if (!biff8) break;
        if (r.data.size() < 10) damaged("un registro de número cortado");
        keepNumber(place(d), u16(d + 4), rkNumber(u32(d + 6)));
        break;
      case kMulRk: {
        if (!biff8) break;
        if (r.data.size() < 6) damaged("un registro de números cortado");
        const int row = u16(d) + 1, firstColumn = u16(d + 2) + 1;
        const auto count = static_cast<int>((r.data.size() - 6) / 6);
        for (int i = 0; i < count; ++i) keepNumber({row, firstColumn + i}, u16(d + 4 + 6 * i), rkNumber(u32(d + 6 + 6 * i)));
        break;
      }
      case kLabelSst: {
        if (!biff8) break;
        if (r.data.size() < 10) damaged("un registro de texto cortado");
        const std::pair<int, int> at = place(d);
        const uint32_t i = u32(d + 6);
        if (i >= shared.size())
          throw SheetError(("el libro .xls está dañado: la celda " + cellName(at.first, at.second) + " nombra un texto que no tiene").toStdString());
        keepText(at, shared[i]);
        break;
      }
      case kLabel:
      case kRString: {
        if (!biff8) break;
        if (r.data.size() < 9) damaged("un registro de texto cortado");
        Reader in(r, 6);
        keepText(place(d), fill.keep(in.text(2)));
        break;
      }
      case kBoolErr: {
        if (!biff8) break;
        if (r.data.size() < 8) damaged("un registro de valor cortado");
        if (d[7]) keepText(place(d), errorOf(static_cast<uint8_t>(d[6])));
        else keepNumber(place(d), -1, d[6] ? 1.0 : 0.0);
        break;
      }
      default:
        break;
    }
  }
  if (pendingText) unreadable(*pendingText);
  if (placeholder)
    for (const EmptyText& e : emptyTexts) fill.uncomputed(e.at.first, e.at.second);
  return out;
}

}  // namespace platform::sheet
