#include "platform/sheet/xls_records.h"

#include <QFile>
#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/sheet/workbook.h"

namespace platform::sheet {

namespace {

uint16_t u16(const char* p) { return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8); }
uint32_t u32(const char* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

[[noreturn]] void damaged(const std::string& why) { throw SheetError("el libro .xls está dañado: " + why); }

// The streams of a compound file (the container of .xls workbooks).
class CompoundFile {
 public:
  explicit CompoundFile(QByteArray bytes) : file_(std::move(bytes)) {
    static const unsigned char kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (file_.size() < 512 || std::memcmp(file_.constData(), kMagic, 8) != 0) damaged("no es un fichero compuesto");
    const char* h = file_.constData();
    const int shift = u16(h + 0x1E), miniShift = u16(h + 0x20);
    if (shift < 9 || shift > 16 || miniShift < 1 || miniShift >= shift) damaged("cabecera desconocida");
    sector_ = 1u << shift;
    mini_ = 1u << miniShift;
    cutoff_ = u32(h + 0x38);
    // The allocation table, from the sectors the header and its extension list.
    std::vector<uint32_t> fatSectors;
    const uint32_t fatCount = u32(h + 0x2C);
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(u32(h + 0x4C + 4 * i));
    uint32_t difat = u32(h + 0x44);
    for (int guard = 0; fatSectors.size() < fatCount && difat < kLast && guard < 100000; ++guard) {
      const char* d = at(difat);
      for (uint32_t i = 0; i + 1 < sector_ / 4 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(u32(d + 4 * i));
      difat = u32(d + sector_ - 4);
    }
    for (uint32_t s : fatSectors) {
      const char* f = at(s);
      for (uint32_t i = 0; i < sector_ / 4; ++i) fat_.push_back(u32(f + 4 * i));
    }
    directory_ = chain(u32(h + 0x30), fat_, UINT64_MAX);
    if (directory_.size() < 128) damaged("sin directorio");
    // The mini stream lives in the root entry's chain; its table in its own.
    const char* root = directory_.constData();
    miniStream_ = chain(u32(root + 116), fat_, u32(root + 120));
    const QByteArray miniFat = chain(u32(h + 0x3C), fat_, static_cast<uint64_t>(u32(h + 0x40)) * sector_);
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
      return size < cutoff_ ? miniChain(start, size) : chain(start, fat_, size);
    }
    return std::nullopt;
  }

 private:
  static constexpr uint32_t kLast = 0xFFFFFFFA;  // every value above is a mark, not a sector

  const char* at(uint32_t sector) const {
    const uint64_t off = (static_cast<uint64_t>(sector) + 1) * sector_;
    if (sector >= kLast || off + sector_ > static_cast<uint64_t>(file_.size())) damaged("un sector fuera del fichero");
    return file_.constData() + off;
  }

  QByteArray chain(uint32_t start, const std::vector<uint32_t>& table, uint64_t size) const {
    QByteArray out;
    uint32_t s = start;
    for (size_t guard = 0; s < kLast && static_cast<uint64_t>(out.size()) < size; ++guard) {
      if (guard > table.size()) damaged("una cadena de sectores en bucle");
      out.append(at(s), sector_);
      if (s >= table.size()) damaged("una cadena de sectores rota");
      s = table[s];
    }
    if (size != UINT64_MAX) {
      if (static_cast<uint64_t>(out.size()) < size) damaged("un flujo más corto que su tamaño");
      out.truncate(static_cast<qsizetype>(size));
    }
    return out;
  }

  QByteArray miniChain(uint32_t start, uint32_t size) const {
    QByteArray out;
    uint32_t s = start;
    for (size_t guard = 0; s < kLast && static_cast<uint32_t>(out.size()) < size; ++guard) {
      const uint64_t off = static_cast<uint64_t>(s) * mini_;
      if (guard > miniFat_.size() || s >= miniFat_.size() || off + mini_ > static_cast<uint64_t>(miniStream_.size()))
        damaged("una cadena de sectores pequeños rota");
      out.append(miniStream_.constData() + off, mini_);
      s = miniFat_[s];
    }
    if (static_cast<uint32_t>(out.size()) < size) damaged("un flujo más corto que su tamaño");
    out.truncate(size);
    return out;
  }

  QByteArray file_;
  uint32_t sector_ = 512, mini_ = 64, cutoff_ = 4096;
  std::vector<uint32_t> fat_, miniFat_;
  QByteArray directory_, miniStream_;
};

// One record of a workbook stream: its type and data, CONTINUE records kept apart.
struct Record {
  uint16_t type = 0;
  QByteArray data;
  std::vector<QByteArray> continues;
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
  QByteArray take() {
    const uint16_t length = u16(s_.constData() + pos_ + 2);
    if (pos_ + 4 + length > s_.size()) damaged("un registro cortado");
    QByteArray d = s_.mid(pos_ + 4, length);
    pos_ += 4 + length;
    return d;
  }
  const QByteArray& s_;
  qsizetype pos_;
};

// A text of the workbook's own form: its length in characters, a flags byte (bit 0: two bytes
// a character), the characters; a long one goes on in CONTINUE records, each with a flags byte
// of its own. `lengthBytes` 1 or 2; `offset` where the length starts.
QString unicodeString(const Record& r, qsizetype offset, int lengthBytes) {
  const QByteArray& d = r.data;
  if (offset + lengthBytes + 1 > d.size()) damaged("un texto cortado");
  const uint32_t count = lengthBytes == 1 ? static_cast<unsigned char>(d[offset]) : u16(d.constData() + offset);
  qsizetype pos = offset + lengthBytes;
  uint8_t flags = static_cast<uint8_t>(d[pos++]);
  if (flags & 0x08) pos += 2;  // rich text runs, counted after the characters
  if (flags & 0x04) pos += 4;  // Far East data
  QString out;
  const QByteArray* part = &d;
  size_t nextPart = 0;
  while (static_cast<uint32_t>(out.size()) < count) {
    if (pos >= part->size()) {
      if (nextPart >= r.continues.size()) damaged("un texto cortado");
      part = &r.continues[nextPart++];
      pos = 0;
      if (part->isEmpty()) damaged("un texto cortado");
      flags = static_cast<uint8_t>((*part)[pos++]);
      continue;
    }
    if (flags & 0x01) {
      if (pos + 2 > part->size()) damaged("un texto cortado");
      out += QChar(u16(part->constData() + pos));
      pos += 2;
    } else {
      out += QChar(static_cast<unsigned char>((*part)[pos]));  // the first 256 characters of Unicode
      pos += 1;
    }
  }
  return out;
}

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

[[noreturn]] void unreadable(const std::pair<int, int>& at) {
  throw SheetError(QStringLiteral("La celda %1 tiene una fórmula cuyo resultado no se puede leer; guarde el libro como .xlsx")
                       .arg(cellName(at.first, at.second))
                       .toStdString());
}

}  // namespace

QString cellName(int row, int column) {
  QString letters;
  for (int c = column; c > 0; c = (c - 1) / 26) letters.prepend(QLatin1Char(static_cast<char>('A' + (c - 1) % 26)));
  return letters + QString::number(row);
}

std::map<std::pair<int, int>, FormulaResult> xlsFormulaResults(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw SheetError("no se puede abrir el libro: " + f.errorString().toStdString());
  const CompoundFile file(f.readAll());
  std::optional<QByteArray> stream = file.stream(QStringLiteral("Workbook"));
  if (!stream) stream = file.stream(QStringLiteral("Book"));
  if (!stream) damaged("no tiene hoja de cálculo");

  // The workbook's globals: date system, number formats, cell formats, the first sheet.
  bool epoch1904 = false, biff8 = true;
  std::map<int, QString> formats;
  std::vector<int> xfFormat;
  std::optional<uint32_t> firstSheet;
  {
    Records records(*stream, 0);
    Record r;
    bool first = true;
    while (records.next(r)) {
      if (first) {
        if (r.type != 0x0809 || r.data.size() < 2) damaged("no empieza por su registro de comienzo");
        biff8 = u16(r.data.constData()) == 0x0600;
        first = false;
      } else if (r.type == 0x0022 && r.data.size() >= 2) {
        epoch1904 = u16(r.data.constData()) == 1;
      } else if (r.type == 0x041E && r.data.size() >= 4 && biff8) {
        formats[u16(r.data.constData())] = unicodeString(r, 2, 2);
      } else if (r.type == 0x00E0 && r.data.size() >= 4) {
        xfFormat.push_back(u16(r.data.constData() + 2));
      } else if (r.type == 0x0085 && r.data.size() >= 6 && !firstSheet) {
        firstSheet = u32(r.data.constData());
      } else if (r.type == 0x000A) {
        break;
      }
    }
  }
  if (!firstSheet || *firstSheet >= static_cast<uint32_t>(stream->size())) damaged("no se encuentra su primera hoja");
  auto showsDate = [&](int xf) {
    if (xf < 0 || static_cast<size_t>(xf) >= xfFormat.size()) return false;
    const int id = xfFormat[static_cast<size_t>(xf)];
    if (auto code = formats.find(id); code != formats.end()) return isDateFormat(code->second);
    return isBuiltInDateFormat(static_cast<size_t>(id));
  };
  const QDate origin = epoch1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);

  std::map<std::pair<int, int>, FormulaResult> results;
  Records records(*stream, *firstSheet);
  Record r;
  std::optional<std::pair<int, int>> pendingText;  // a text result comes in the next STRING record
  bool first = true;
  while (records.next(r)) {
    if (first) {
      if (r.type != 0x0809) damaged("la primera hoja no empieza por su registro de comienzo");
      first = false;
      continue;
    }
    if (r.type == 0x000A) break;
    if (r.type == 0x0207 && pendingText) {
      results[*pendingText] = {FormulaResult::Kind::Text, 0, biff8 ? unicodeString(r, 0, 2) : QString(), {}};
      if (!biff8)
        unreadable(*pendingText);
      pendingText.reset();
      continue;
    }
    if (pendingText)
      unreadable(*pendingText);
    if (r.type != 0x0006) continue;
    if (r.data.size() < 14) damaged("un registro de fórmula cortado");
    const char* d = r.data.constData();
    const std::pair<int, int> at{u16(d) + 1, u16(d + 2) + 1};
    const int xf = u16(d + 4);
    const char* value = d + 6;
    if (u16(value + 6) != 0xFFFF) {
      // Some writers store a number (0) for a text formula they leave to be worked out again:
      // a text formula with a number for its result has no result to read.
      if (r.data.size() >= 22 && makesText(d + 22, std::min<qsizetype>(u16(d + 20), r.data.size() - 22))) unreadable(at);
      double n;
      std::memcpy(&n, value, sizeof n);
      results[at] = showsDate(xf) ? FormulaResult{FormulaResult::Kind::DateTime, 0, {}, serialToDateTime(n, origin)}
                                  : FormulaResult{FormulaResult::Kind::Number, n, {}, {}};
      continue;
    }
    switch (static_cast<uint8_t>(value[0])) {
      case 0x00: pendingText = at; break;
      case 0x01: results[at] = {FormulaResult::Kind::Logical, value[2] ? 1.0 : 0.0, {}, {}}; break;
      case 0x02: results[at] = {FormulaResult::Kind::Error, 0, errorText(static_cast<uint8_t>(value[2])), {}}; break;
      case 0x03: break;  // an empty text: the cell shows nothing
      default:
        unreadable(at);
    }
  }
  if (pendingText)
    unreadable(*pendingText);
  return results;
}

}  // namespace platform::sheet
