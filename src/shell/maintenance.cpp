#include "shell/maintenance.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "data/catalogue.h"
#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/reorganise.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/dbf.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "platform/files.h"
#include "platform/text/codepage.h"

namespace shell {

namespace fs = std::filesystem;
using platform::db::Dbf;
using platform::db::OpenMode;

namespace {

using Fit = tables::FITOSA;

// The export's four heading lines never become rows.
constexpr int kHeadingLines = 4;
// A line of the export is read up to this many characters.
constexpr int kLineWidth = 144;
// Where the new register is built, inside the program folder, before it is swapped in.
const char* const kWorkFolder = "FITOSA.TMP";
const char* const kAsideFolder = "ANTERIOR";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Characters `from` to `to` (1-based, inclusive) of the line, as far as it reaches.
QByteArray columns(const QByteArray& line, int from, int to) { return line.mid(from - 1, to - from + 1); }

// Puts raw bytes (the export's own code page, as the register keeps it) into a field of a record.
void putBytes(const Dbf& dbf, std::string& record, int field, const QByteArray& bytes) {
  const platform::db::FieldInfo& f = dbf.fields()[static_cast<size_t>(field)];
  const qsizetype n = std::min<qsizetype>(bytes.size(), f.length);
  record.replace(f.offset, static_cast<size_t>(n), bytes.constData(), static_cast<size_t>(n));
}

void renameOrThrow(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec)
    throw std::runtime_error("No se puede renombrar " + from.filename().string() + " a " + to.string() + ": " +
                             ec.message());
}

// Swaps the new files in: the old ones go aside first and come back when a rename fails.
void swapIn(const std::string& folder, const fs::path& work) {
  const std::array<std::string, 2> names{std::string(Fit::kName) + ".DBF", std::string(Fit::kName) + ".CDX"};
  const fs::path aside = work / kAsideFolder;
  fs::create_directories(aside);
  std::vector<std::pair<fs::path, fs::path>> movedAside;  // (where it was, where it is)
  try {
    for (const std::string& name : names) {
      const fs::path current = platform::findFile(folder, name);
      std::error_code ec;
      if (fs::exists(current, ec)) {
        renameOrThrow(current, aside / name);
        movedAside.emplace_back(current, aside / name);
      }
    }
    for (const std::string& name : names) renameOrThrow(work / name, fs::path(folder) / name);
  } catch (...) {
    std::error_code ec;
    for (const std::string& name : names)
      if (fs::exists(aside / name, ec)) fs::remove(fs::path(folder) / name, ec);
    for (const auto& [was, is] : movedAside) fs::rename(is, was, ec);
    throw;
  }
}

// The register's table held to ourselves (no other station has it open, and none can open it
// until the new files are in place); null when there is no register yet.
std::unique_ptr<Dbf> holdExclusively(const std::string& folder) {
  const std::string path = platform::findFile(folder, std::string(Fit::kName) + ".DBF");
  std::error_code ec;
  if (!fs::exists(path, ec)) return nullptr;
  try {
    return Dbf::open(path, OpenMode::Exclusive);
  } catch (const platform::db::DbError& e) {
    if (e.kind() != platform::db::DbError::Kind::Locked) throw;
    throw std::runtime_error("el registro oficial está abierto en otro puesto; ciérrelo en los demás ordenadores "
                             "e inténtelo de nuevo.");
  }
}

// Bytes an export of the register never holds: control characters other than the line ends.
bool foreignByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 0x20 && b != '\t') || b == 0x7F;
}

// The bytes above 127 that the letters and signs of a Spanish register take in the MS-DOS code
// page (850): accented and other Latin letters, ª º ¿ ¡ « » ° ² ³ µ ©. The rest of that range
// are lines, blocks and letters of other tongues.
bool dosLetter(unsigned char b) {
  static constexpr unsigned char kOthers[] = {0xA9, 0xAD, 0xAE, 0xAF, 0xB5, 0xB6, 0xB7, 0xB8, 0xD2, 0xD3, 0xD4,
                                              0xD6, 0xD7, 0xD8, 0xDE, 0xE0, 0xE2, 0xE3, 0xE6, 0xE9, 0xEA, 0xEB,
                                              0xF8, 0xFC, 0xFD};
  return (b >= 0x80 && b <= 0xA8) || std::find(std::begin(kOthers), std::end(kOthers), b) != std::end(kOthers);
}
// The same in the Windows code page (1252): letters from 0xC0 on, and the signs above.
bool windowsLetter(unsigned char b) {
  static constexpr unsigned char kOthers[] = {0x80, 0xA1, 0xA9, 0xAA, 0xAB, 0xAE, 0xB0, 0xB2, 0xB3, 0xB5, 0xBA, 0xBB, 0xBF};
  return (b >= 0xC0 && b != 0xD7 && b != 0xF7) || std::find(std::begin(kOthers), std::end(kOthers), b) != std::end(kOthers);
}

// How many bytes the UTF-8 sequence at `at` takes, or 0 when no valid one starts there.
int utf8Sequence(const QByteArray& s, qsizetype at) {
  const auto b = static_cast<unsigned char>(s[at]);
  const int n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return 0;
  for (int i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
  const auto second = static_cast<unsigned char>(s[at + 1]);
  if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second >= 0xA0) || (b == 0xF0 && second < 0x90) ||
      (b == 0xF4 && second >= 0x90))
    return 0;  // overlong forms, surrogates, past U+10FFFF
  return n;
}

// What the whole text says of its code page, read before any line is decoded: bytes of the
// MS-DOS code page may form a valid UTF-8 sequence here and there ("ÍÑ" is one), so no single
// line can tell.
class Utf8Survey {
 public:
  void take(const QByteArray& piece, bool first) {
    qsizetype i = 0;
    if (first && piece.startsWith("\xEF\xBB\xBF")) mark_ = true, i = 3;
    for (; i < piece.size(); ++i) {
      const auto b = static_cast<unsigned char>(piece[i]);
      ++column_;
      if (b >= 0x80 && !dosLetter(b)) allDos_ = false;
      if (need_ > 0) {
        if (b < low_ || b > high_) {
          invalid();
          need_ = 0;
          --i, --column_;  // the byte may start something of its own
          continue;
        }
        low_ = 0x80, high_ = 0xBF;
        point_ = point_ << 6 | (b & 0x3F);
        if (--need_ == 0) {
          sequences_ = true;
          if (!inDos(point_)) foreign_ = true;
        }
        continue;
      }
      if (b == '\n') {
        ++line_;
        column_ = 0;
      } else if (b >= 0x80) {
        low_ = 0x80, high_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) need_ = 1, point_ = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF) need_ = 2, point_ = b & 0x0F, low_ = b == 0xE0 ? 0xA0 : 0x80, high_ = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4) need_ = 3, point_ = b & 0x07, low_ = b == 0xF0 ? 0x90 : 0x80, high_ = b == 0xF4 ? 0x8F : 0xBF;
        else invalid();
      }
    }
  }
  // After the last piece: whether the text is UTF-8 (its mark, or valid throughout with at
  // least one sequence). Valid throughout but made of characters the register cannot hold,
  // every byte of them a letter of MS-DOS, it is the MS-DOS export it looks like.
  bool utf8() {
    if (need_ > 0) invalid(), need_ = 0;
    if (mark_) return true;
    return badLine_ == 0 && sequences_ && !(foreign_ && allDos_);
  }
  // Where the first byte that is no UTF-8 stands (line from 1, position from 1); line 0: none.
  int badLine() const { return badLine_; }
  qint64 badColumn() const { return badColumn_; }

 private:
  void invalid() {
    if (badLine_ == 0) badLine_ = line_ + 1, badColumn_ = column_;
  }
  // Whether the MS-DOS code page has the character.
  static bool inDos(char32_t c) {
    static const QString upper = [] {
      std::string bytes;
      for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
      return platform::text::decode(bytes, platform::text::CodePage::Dos850);
    }();
    return c < 0x80 || (c < 0x10000 && upper.contains(QChar(static_cast<char16_t>(c))));
  }
  bool mark_ = false, sequences_ = false, foreign_ = false, allDos_ = true;
  char32_t point_ = 0;
  int need_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF;
  int line_ = 0, badLine_ = 0;
  qint64 column_ = 0, badColumn_ = 0;
};

// A line of the export is kept up to here: more than the widest its 144 characters take in
// UTF-8, while a line without end (a file that is not text) costs no more than this.
constexpr qsizetype kKeptBytes = 4096;
// The pieces the export is read in.
constexpr qint64 kPiece = 1 << 16;

// Reads the export line by line as the pieces come, telling its code page from what it holds.
class ExportReader {
 public:
  // `survey`: the whole text, read before.
  ExportReader(uint64_t mostProducts, const std::function<void(const QByteArray&)>& product, Utf8Survey& survey)
      : mostProducts_(mostProducts), product_(product), utf8_(survey.utf8()), dos_(!utf8_), badLine_(survey.badLine()),
        badColumn_(survey.badColumn()) {}

  // Empty while the text can still be the register, else why not.
  QString take(const QByteArray& piece, bool first) {
    if (first) {
      if (const QString why = sniff(piece); !why.isEmpty()) return why;
      if (piece.startsWith("\xEF\xBB\xBF")) skip_ = 3;
    }
    for (qsizetype i = skip_; i < piece.size(); ++i) {
      const char c = piece[i];
      ++column_;
      if (endMark_ && c != '\x1A') return controlCharacterAt('\x1A', column_ - 1);  // text after the end mark
      if (c == '\n') {
        if (const QString why = endLine(); !why.isEmpty()) return why;
        continue;
      }
      if (pendingCr_) {
        // A carriage return that no line feed follows: the line ends of old Macintosh files.
        if (!sawLineFeed_) return QStringLiteral("no tiene los finales de línea de MS-DOS: sus líneas terminan solo con "
                                                 "un retorno de carro (CR). Guárdelo de nuevo como texto de MS-DOS.");
        return controlCharacterAt('\r', column_ - 1);
      }
      if (c == '\r') {
        pendingCr_ = true;
        continue;
      }
      if (c == '\x1A') {
        endMark_ = true;  // the DOS end-of-file mark, and nothing after it
        continue;
      }
      if (foreignByte(c)) return controlCharacter(c);
      ++length_;
      if (line_.size() < kKeptBytes) line_ += c;
    }
    skip_ = 0;
    return {};
  }

  // After the last piece: empty when the text was the register, else why not.
  QString finish() {
    // Every line of a whole export ends with its line end: a last line without one is a file
    // cut short (a copy that stopped, a full disk), and its product would come in partial.
    if (length_ > 0 || pendingCr_) {
      if (pendingCr_ && !sawLineFeed_ && number_ == 0)
        return QStringLiteral("no tiene los finales de línea de MS-DOS: sus líneas terminan solo con un retorno de "
                              "carro (CR). Guárdelo de nuevo como texto de MS-DOS.");
      return QStringLiteral("está cortado: su última línea no termina.");
    }
    if (products_ == 0)
      return number_ < kHeadingLines ? QStringLiteral("está vacío o cortado: no llega al final de sus cuatro líneas de "
                                                      "cabecera.")
                                     : QStringLiteral("no tiene ningún producto tras sus cuatro líneas de cabecera.");
    return {};
  }

 private:
  // What the first bytes tell at once: text in UTF-16, which no MS-DOS program writes.
  static QString sniff(const QByteArray& head) {
    const QString utf16 = QStringLiteral("está guardado como texto Unicode (UTF-16), no como el texto de MS-DOS que da el "
                                         "registro. Guárdelo de nuevo como texto de MS-DOS.");
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) return utf16;
    // Without its mark: every other byte nothing, as ASCII letters take in UTF-16.
    const qsizetype n = std::min<qsizetype>(head.size(), 64) & ~qsizetype{1};
    if (n >= 4) {
      bool evenZero = true, oddZero = true;
      for (qsizetype i = 0; i < n; ++i) {
        const bool zero = head[i] == '\0';
        if (i % 2 == 0) evenZero = evenZero && zero;
        else oddZero = oddZero && zero;
      }
      if (evenZero != oddZero) return utf16;
    }
    return {};
  }

  QString controlCharacter(char c) { return controlCharacterAt(c, column_); }
  QString controlCharacterAt(char c, qint64 column) const {
    return QStringLiteral("no es una exportación del registro: la línea %1 tiene un carácter de control (código %2) "
                          "en la posición %3.")
        .arg(number_ + 1)
        .arg(static_cast<unsigned char>(c))
        .arg(column);
  }

  QString endLine() {
    sawLineFeed_ = true;
    pendingCr_ = false;
    ++number_;
    QByteArray line = std::exchange(line_, {});
    qint64 length = std::exchange(length_, 0);
    column_ = 0;
    if (number_ <= kHeadingLines) return {};
    if (line.trimmed().isEmpty()) return {};  // a blank line between products
    if (const QString why = decodeLine(line, length); !why.isEmpty()) return why;
    // The export pads every product line to its last column with blanks, which an editor or a
    // tool may have taken off again: they come back. (A line cut short where the file ends
    // has no line end, and never comes here.)
    if (length < kLineWidth) line.append(kLineWidth - length, ' ');
    if (++products_ > mostProducts_)
      return QStringLiteral("tiene más productos de los %1 que caben en el registro: no es una exportación del "
                            "registro.")
          .arg(mostProducts_);
    product_(line.left(kLineWidth));
    return {};
  }

  // The line in the MS-DOS code page: as it is, or made so from UTF-8, whose sequences no MS-DOS
  // export holds. `length` becomes its length in characters.
  QString decodeLine(QByteArray& line, qint64& length) {
    const auto high = std::find_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high == line.end()) return {};
    if (dos_) {
      for (qsizetype i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x80 || dosLetter(b)) continue;
        // A Latin letter in UTF-8 (ñ is "Ã±" read in MS-DOS: no register holds those) in a
        // text that is not UTF-8 throughout: lines of both kinds, pasted together.
        if (latinUtf8(line, i) && badLine_ > 0)
          return QStringLiteral("mezcla el texto UTF-8 con otra página de códigos: la línea %1 tiene en la posición %2 un "
                                "byte que no es UTF-8. Guárdelo de nuevo como texto de MS-DOS.")
              .arg(badLine_)
              .arg(badColumn_);
        if (!windowsLetter(b)) continue;
        return QStringLiteral("está guardado con la página de códigos de Windows, no con la de MS-DOS en que lo da el "
                              "registro: la línea %1 tiene en la posición %2 una \"%3\" de Windows, que en MS-DOS sería \"%4\". Expórtelo de nuevo del "
                              "registro, o guárdelo como texto de MS-DOS.")
            .arg(number_)
            .arg(i + 1)
            .arg(decodeWindows(b),
                 platform::text::decode(std::string_view(line.constData() + i, 1), platform::text::CodePage::Dos850));
      }
      return {};
    }
    for (qsizetype i = 0; i < line.size();) {
      if (static_cast<unsigned char>(line[i]) < 0x80) {
        ++i;
        continue;
      }
      const int n = utf8Sequence(line, i);
      if (n == 0)
        return QStringLiteral("mezcla el texto UTF-8 con otra página de códigos: la línea %1 tiene en la posición %2 un "
                              "byte que no es UTF-8. Guárdelo de nuevo como texto de MS-DOS.")
            .arg(number_)
            .arg(i + 1);
      i += n;
    }
    const QString text = QString::fromUtf8(line);
    std::string dos;
    if (!platform::text::encode(text, platform::text::CodePage::Dos850, dos)) {
      for (QChar ch : text)
        if (std::string one; !platform::text::encode(QString(ch), platform::text::CodePage::Dos850, one))
          return QStringLiteral("tiene en la línea %1 el carácter \"%2\", que el registro no puede guardar.")
              .arg(number_)
              .arg(ch);
    }
    // Characters after the kept bytes count one byte each: beyond the line's 144th character
    // they only tell that it is long enough.
    length -= line.size() - static_cast<qint64>(text.size());
    line = QByteArray::fromStdString(dos);
    return {};
  }

  // Whether a UTF-8 sequence of a letter of the Latin alphabets (U+00C0 to U+024F) starts at `i`.
  static bool latinUtf8(const QByteArray& line, qsizetype i) {
    const int n = utf8Sequence(line, i);
    if (n != 2) return false;
    const auto b = static_cast<unsigned char>(line[i]);
    return b >= 0xC3 && b <= 0xC9;
  }

  static QString decodeWindows(unsigned char b) {
    return platform::text::decode(std::string_view(reinterpret_cast<const char*>(&b), 1),
                                  platform::text::CodePage::Win1252);
  }

  const uint64_t mostProducts_;
  const std::function<void(const QByteArray&)>& product_;
  const bool utf8_, dos_;
  const int badLine_;
  const qint64 badColumn_;
  QByteArray line_;
  qint64 length_ = 0, column_ = 0;
  int number_ = 0;
  uint64_t products_ = 0;
  qsizetype skip_ = 0;
  bool pendingCr_ = false, sawLineFeed_ = false, endMark_ = false;
};

// A table file ends before the bytes its whole-file lock covers (0x77FFFFFF on; see the lock
// scheme of the table engine).
constexpr uint64_t kLargestTable = 0x77FFFFFF;

// The most products the register's table can hold.
uint64_t mostProducts(const Dbf& dbf) { return (kLargestTable - dbf.headerLength() - 1) / dbf.recordLength(); }

}  // namespace

std::string registerExportName() { return std::string(Fit::kName) + ".PRN"; }

QString readRegisterExport(QIODevice& in, uint64_t mostProducts, const std::function<void(const QByteArray&)>& product,
                           const std::function<void(const QByteArray&)>& fixed) {
  // The code page is told from the whole text first, then it is read again from its start.
  Utf8Survey survey;
  for (bool first = true;; first = false) {
    const QByteArray piece = in.read(kPiece);
    if (piece.isEmpty()) {
      if (in.atEnd() || first) break;
      return QStringLiteral("el archivo %1 no se puede leer: %2.").arg(qs(registerExportName()), in.errorString());
    }
    survey.take(piece, first);
  }
  if (!in.seek(0))
    return QStringLiteral("el archivo %1 no se puede leer: %2.").arg(qs(registerExportName()), in.errorString());
  ExportReader reader(mostProducts, product, survey);
  QString why;
  for (bool first = true;; first = false) {
    QByteArray piece = in.read(kPiece);
    if (piece.isEmpty()) {
      if (in.atEnd() || first) break;
      why = QStringLiteral("no se puede leer: %1.").arg(in.errorString());
      break;
    }
    piece.replace(',', '.');
    if (why = reader.take(piece, first); !why.isEmpty()) break;
    fixed(piece);
  }
  if (why.isEmpty()) why = reader.finish();
  return why.isEmpty() ? why : QStringLiteral("el archivo %1 %2").arg(QString::fromStdString(registerExportName()), why);
}

RegisterExport readRegisterExport(const QByteArray& text) {
  RegisterExport out;
  QByteArray copy = text;
  QBuffer in(&copy);
  in.open(QIODevice::ReadOnly);
  out.error = readRegisterExport(
      in, std::numeric_limits<uint64_t>::max(), [&](const QByteArray& line) { out.lines.push_back(line); },
      [&](const QByteArray& piece) { out.fixedText += piece; });
  if (!out.error.isEmpty()) {
    out.lines.clear();
    out.fixedText.clear();
  }
  return out;
}

QString importRegister(data::Store& store) {
  const std::string folder = store.folder();
  const QString exportPath = qs(platform::findFile(folder, registerExportName()));
  const fs::path work = fs::path(folder) / kWorkFolder;
  QString failure;
  store.closeAll();
  try {
    QFile in(exportPath);
    if (!in.exists())
      throw std::runtime_error("no se encuentra el archivo " + registerExportName() + " en la carpeta del programa.");
    if (!in.open(QIODevice::ReadOnly))
      throw std::runtime_error("no se puede leer " + exportPath.toStdString() + ": " + in.errorString().toStdString());
    // Held from here until the new files are in place: no station opens the old register
    // meanwhile, nor finds it half swapped.
    std::unique_ptr<Dbf> held = holdExclusively(folder);
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) throw std::runtime_error("No se puede crear la carpeta " + work.string() + ": " + ec.message());
    // The new register is built in the regular layout as the export is read, a line at a time.
    const data::TableDef& def = *data::findTable(Fit::kName);
    const std::string path = (work / (def.name + ".DBF")).string();
    auto dbf = Dbf::create(path, def.fields, def.codePage, false);
    // An export takes a line of 144 characters and its line end for each product: one larger
    // than the most products the table can hold would take is refused before it is read.
    const uint64_t most = mostProducts(*dbf);
    const uint64_t largest = (most + kHeadingLines) * (kLineWidth + 2);
    if (static_cast<uint64_t>(in.size()) > largest)
      throw std::runtime_error(QStringLiteral("el archivo %1 ocupa %2 MB, más de lo que ocupa la exportación del "
                                              "mayor registro que cabe en la tabla (%3 productos, %4 MB): no es una "
                                              "exportación del registro.")
                                   .arg(qs(registerExportName()))
                                   .arg(in.size() >> 20)
                                   .arg(most)
                                   .arg(largest >> 20)
                                   .toStdString());
    QSaveFile back(exportPath);
    if (!back.open(QIODevice::WriteOnly))
      throw std::runtime_error("No se puede escribir " + exportPath.toStdString() + ": " + back.errorString().toStdString());
    std::string record;
    const QString why = readRegisterExport(
        in, most,
        [&](const QByteArray& line) {
          record = dbf->blankRecord();
          putBytes(*dbf, record, Fit::Registro.index, columns(line, 2, 9));
          putBytes(*dbf, record, Fit::Nombre.index, columns(line, 12, 51));
          putBytes(*dbf, record, Fit::Titular.index, columns(line, 55, 99));
          putBytes(*dbf, record, Fit::Formulado.index, columns(line, 100, 144));
          putBytes(*dbf, record, Fit::Texto.index, line);
          dbf->appendRecord(record);
        },
        [&](const QByteArray& piece) {
          if (back.write(piece) != piece.size())
            throw std::runtime_error("No se puede escribir " + exportPath.toStdString() + ": " +
                                     back.errorString().toStdString());
        });
    in.close();
    if (!why.isEmpty()) throw std::runtime_error(why.toStdString());
    dbf->flush();
    dbf->close();
    {
      auto table = platform::db::Table::open(path, OpenMode::Exclusive);
      table->createIndex(data::Store::tagSpecs(def));
      table->close();
    }
    // The export written back with full stops for commas, whole or not at all.
    if (!back.commit())
      throw std::runtime_error("No se puede escribir " + exportPath.toStdString() + ": " + back.errorString().toStdString());
    swapIn(folder, work);
    if (held) held->close();
  } catch (const std::exception& e) {
    failure = QStringLiteral("No se ha podido cargar el registro oficial de productos fitosanitarios: ") +
              QString::fromUtf8(e.what()) + QStringLiteral("\nEl registro anterior se conserva sin cambios.");
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  try {
    store.INDEXAFI();
    store.ABREFI();
  } catch (const std::exception& e) {
    if (!failure.isEmpty()) failure += QLatin1Char('\n');
    failure += QStringLiteral("No se han podido abrir las tablas: ") + QString::fromUtf8(e.what());
  }
  return failure;
}

Reassignment reassignApplications(data::Store& store) {
  using Op = tables::OPERADOR;
  using Apl = tables::APLICA;
  using Asg = tables::APLICAR;
  const platform::Services& services = store.services();
  platform::Prompter* prompter = services.prompter;
  Reassignment result;

  platform::db::Cursor& op = store.cursor(tables::alias::OPERADOR);
  if (!op.eof()) op.go(op.recno());  // as it stands now, not as the window last read it
  const QString name = op.eof() ? QString() : op.trimmed(Op::Nombre);
  if (op.eof() || !op.get(Op::Codigo).startsWith(QLatin1Char('2'))) {
    if (prompter)
      prompter->stop(QStringLiteral("El operador ") + name + QStringLiteral(" no es aplicador. Se cancela la operación"),
                     data::kAttentionTitle);
    return result;
  }
  result.applicator = true;
  if (prompter) prompter->info(QStringLiteral("Operador Aplicador ") + name);

  const QString nif = op.get(Op::Nif);
  const QString card = op.get(Op::RopoOper);
  const QString firm = op.get(Op::Nombre);
  const std::array<QString, 4> taken{op.get(Op::NifApli1), op.get(Op::NifApli2), op.get(Op::NifApli3),
                                     op.get(Op::NifApli4)};
  // A row already carrying the firm's own number is the firm's: moving it again would put the
  // firm over the person kept from the first run.
  auto moves = [&](const QString& rowNif) {
    return rowNif != nif && std::find(taken.begin(), taken.end(), rowNif) != taken.end();
  };
  // Every row to move, of both tables, is locked first; a row another station holds keeps its
  // old tax number and is reported once the others are saved. The moves of both tables are then
  // one save: an application and its enclosure rows never part company on the disk, whatever
  // cuts the run short.
  data::OwnCursor applications(store.workspace(), Apl::kName, 0);
  data::OwnCursor assignments(store.workspace(), Asg::kName, 0);
  std::vector<data::SaveLock> locks;
  auto take = [&](platform::db::Cursor& c, const platform::db::Field<QString>& nifField) {
    std::vector<uint32_t> rows;
    for (c.goTop(); !c.eof(); c.skip()) {
      if (!moves(c.get(nifField))) continue;
      data::SaveLock lock(c, data::SaveLock::Record, *services.clock);
      if (!lock) {
        ++result.refused;
        continue;
      }
      locks.push_back(std::move(lock));
      rows.push_back(c.recno());
    }
    return rows;
  };
  const std::vector<uint32_t> movedApplications = take(*applications, Apl::NifApli);
  const std::vector<uint32_t> movedAssignments = take(*assignments, Asg::NifAse);
  // Each row as it stands under its lock, changed by `write` when it still moves.
  auto moveRows = [&](platform::db::Cursor& c, const std::vector<uint32_t>& rows, const platform::db::Field<QString>& nifField,
                      const std::function<platform::db::RowValues(platform::db::Cursor&)>& write) {
    int moved = 0;
    for (const uint32_t recno : rows) {
      c.go(recno);
      if (c.deleted() || !moves(c.get(nifField))) continue;  // changed by another station meanwhile
      c.replace(write(c));
      ++moved;
    }
    return moved;
  };
  if (!movedApplications.empty() || !movedAssignments.empty()) {
    data::ActionSave save(services, {&*applications, &*assignments});
    if (!save) {
      result.refused += static_cast<int>(movedApplications.size() + movedAssignments.size());
    } else {
      result.applications = moveRows(*applications, movedApplications, Apl::NifApli, [&](platform::db::Cursor& a) {
        return platform::db::RowValues()
            .set(Apl::NifAplix, a.get(Apl::NifApli))
            .set(Apl::CarAplix, a.get(Apl::CarApli))
            .set(Apl::NomAplix, a.get(Apl::NomApli))
            .set(Apl::NifApli, nif)
            .set(Apl::CarApli, card)
            .set(Apl::NomApli, firm.left(Apl::NomApli.width));
      });
      result.assignments = moveRows(*assignments, movedAssignments, Asg::NifAse,
                                    [&](platform::db::Cursor&) { return platform::db::RowValues().set(Asg::NifAse, nif); });
      save.commit();
    }
  }
  locks.clear();
  for (int i = 0; i < result.refused; ++i) {
    data::failureTones(services.sound);
    if (prompter) prompter->stop(QStringLiteral("No es posible la modificación"));
  }
  return result;
}

void checkIndexesOnDemand(data::Store& store) {
  const std::vector<std::string> rebuilt = data::checkIndexesThrough(store);
  platform::Prompter* p = store.services().prompter;
  if (!p) return;
  p->info(QStringLiteral("Se han comprobado los índices de todas las tablas abiertas solo en este puesto frente a sus "
                         "registros; ") +
              (rebuilt.empty() ? QStringLiteral("todos corresponden a sus tablas.")
                               : QStringLiteral("se han reconstruido %1.").arg(rebuilt.size())),
          data::kIndexNoticeTitle);
}

}  // namespace shell
