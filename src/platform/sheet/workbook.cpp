#include "platform/sheet/workbook.h"

#include "platform/sheet/filler.h"
#include "platform/sheet/xls_records.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>
#include <array>
#include <charconv>
#include <cstring>
#include <freexl.h>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <zip.h>

namespace platform::sheet {

namespace {

// Day 0 of the serial days a workbook keeps its date-times as.
const QDate kEpoch(1899, 12, 30);

double serialOf(const QDateTime& d) {
  if (!d.isValid()) return 0;
  const QTime t = d.time();
  return static_cast<double>(kEpoch.daysTo(d.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

void tooLarge(const std::string& what) {
  throw SheetError("el libro es demasiado grande para leerlo: " + what +
                   "; guarde en un libro aparte solo la hoja que se importa");
}

namespace {
// The question of the reading under way on this thread (see Workbook::open).
thread_local const std::function<bool()>* tCancelled = nullptr;
}  // namespace

void checkCancelled() {
  if (tCancelled && (*tCancelled)()) throw SheetCancelled();
}

void encrypted(const std::string& what) {
  throw SheetError("el libro está protegido con contraseña (" + what +
                   "); ábralo con su programa, quítele la contraseña, guárdelo y vuelva a leerlo");
}

void Filler::addUtf8(std::string_view bytes) {
  // No three bytes make less than a character: past the limit for certain, refused before
  // any room is taken for them.
  add(bytes.size() / 3);
  characters_ -= bytes.size() / 3;
  auto& chars = book_.textChars_;
  const size_t had = chars.size();
  // At most a character a byte: written in place, then cut to what was made.
  chars.resize(had + bytes.size() + 1);
  char16_t* out = chars.data() + had;
  auto put = [&](char32_t c) {
    if (c < 0x10000) {
      *out++ = static_cast<char16_t>(c);
    } else {
      *out++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
      *out++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const unsigned char b = *p;
    if (need_ == 0) {
      ++p;
      if (b < 0x80) {
        *out++ = b;
      } else if (b >= 0xC2 && b <= 0xDF) {
        need_ = 1, point_ = b & 0x1F, low_ = 0x80, high_ = 0xBF;
      } else if (b >= 0xE0 && b <= 0xEF) {
        need_ = 2, point_ = b & 0x0F, low_ = b == 0xE0 ? 0xA0 : 0x80, high_ = b == 0xED ? 0x9F : 0xBF;
      } else if (b >= 0xF0 && b <= 0xF4) {
        need_ = 3, point_ = b & 0x07, low_ = b == 0xF0 ? 0x90 : 0x80, high_ = b == 0xF4 ? 0x8F : 0xBF;
      } else {
        put(0xFFFD);
      }
    } else if (b < low_ || b > high_) {
      put(0xFFFD);  // the sequence broken off; the byte starts anew
      need_ = 0;
    } else {
      ++p;
      point_ = point_ << 6 | (b & 0x3F);
      low_ = 0x80, high_ = 0xBF;
      if (--need_ == 0) put(point_);
    }
    // A four-byte sequence makes two characters of its four bytes: room is never short.
  }
  const size_t made = static_cast<size_t>(out - (chars.data() + had));
  chars.resize(had + made);
  add(made);
}

uint32_t Filler::closeText() {
  if (need_ > 0) {
    const char16_t broken = 0xFFFD;
    book_.textChars_.push_back(broken);
    add(1);
    need_ = 0;
  }
  open_ = false;
  if (book_.textStart_.empty()) {
    // The first text's start, put before the text itself.
    book_.textStart_.push_back(static_cast<uint32_t>(openStart_));
  }
  if (book_.textChars_.size() > UINT32_MAX || book_.textStart_.size() > UINT32_MAX) tooLarge("sus textos no caben en memoria");
  book_.textStart_.push_back(static_cast<uint32_t>(book_.textChars_.size()));
  return static_cast<uint32_t>(book_.textStart_.size() - 2);
}

namespace {

const char* const kDamaged = "el libro está dañado o no es del tipo que dice su nombre";

// The inflated bytes a part may hold: a sheet's (or an .ods book's content, or the texts a
// sheet shares) room for a full sheet of cells written as the spreadsheet programs write them;
// any other part's, many times what a book's relations, styles or settings take.
constexpr uint64_t kMostSheetBytes = uint64_t{512} << 20;
constexpr uint64_t kMostPartBytes = uint64_t{64} << 20;
// The number and cell formats a book may have (the programs allow some tens of thousands).
constexpr size_t kMostFormats = 65536;

// A package open for reading, closed however its reading ends. A package that holds two parts
// of one name is refused: which of them a program reads is its own choice, so the cells read
// here need not be the ones the user saw.
struct Package {
  zip_t* zip = nullptr;
  explicit Package(const std::string& path) {
    int error = 0;
    zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) {
      // The spreadsheet programs keep a book saved with a password as a compound file whose
      // streams hold the package encrypted.
      if (encryptedCompound(path)) encrypted("está cifrado entero");
      throw SheetError(kDamaged);
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    std::unordered_set<std::string> names;
    names.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (!name) continue;
      std::string key(name);
      // Part names are told apart without regard to case.
      for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      if (!names.insert(std::move(key)).second) {
        // The name lives in the archive: the refusal is made before the archive goes.
        const SheetError refusal(kDamaged + std::string(" (tiene dos partes de nombre ") + name + ")");
        zip_discard(zip);
        zip = nullptr;
        throw refusal;
      }
    }
  }
  ~Package() { zip_discard(zip); }

  // Whether the file is a compound file that holds an encrypted package (its directory names
  // the stream of its encryption).
  static bool encryptedCompound(const std::string& path) {
    QFile f(QFile::decodeName(path.c_str()));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(64 * 1024);
    if (!head.startsWith(QByteArray::fromRawData("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return false;
    static const QByteArray name = [] {
      QByteArray utf16;
      for (char c : std::string_view("EncryptionInfo")) utf16.append(c).append('\0');
      return utf16;
    }();
    return head.contains(name);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
};

// An XML text with its entities (&amp;, &#233;...) written out, appended to UTF-8 bytes. An
// entity it does not know stays as written.
void appendXmlText(std::string& out, std::string_view raw) {
  for (size_t from = 0;;) {
    const size_t amp = raw.find('&', from);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(from));
      return;
    }
    out.append(raw.substr(from, amp - from));
    const size_t end = raw.find(';', amp);
    if (end == std::string_view::npos || end - amp > 12) {
      out += '&';
      from = amp + 1;
      continue;
    }
    const std::string_view name = raw.substr(amp + 1, end - amp - 1);
    from = end + 1;
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t code = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (ec != std::errc() || ptr != digits.data() + digits.size() || code == 0 || code > 0x10FFFF ||
          (code >= 0xD800 && code <= 0xDFFF))
        continue;  // no character: dropped
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      out.append(raw.substr(amp, end - amp + 1));
    }
  }
}

// The first `most` bytes of a UTF-8 text, or fewer, never a character cut in half: what a
// refusal quotes of a value.
std::string excerpt(std::string_view s, size_t most) {
  if (s.size() <= most) return std::string(s);
  size_t n = most;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n));
}

std::string xmlText(std::string_view raw) {
  std::string out;
  appendXmlText(out, raw);
  return out;
}

// The XML of one part of a package, token by token, decompressed a piece at a time: a sheet
// runs to tens of megabytes, and a buffer that size is slower to fill the first time than to
// decompress into. Only what the workbook's parts need is told apart: elements (by their name
// without its namespace prefix) with their attributes, and texts; declarations, comments and
// processing instructions are passed over. Anything cut short is a damaged book.
class XmlPart {
 public:
  enum class Token { Start, End, Text, Done, Passed /* passed over: never returned by next() */ };

  // The part `name` of the package, read as far as `limit` inflated bytes.
  XmlPart(zip_t* zip, const std::string& name, uint64_t limit = kMostPartBytes)
      : file_(zip_fopen(zip, name.c_str(), 0)), part_(name), limit_(limit) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (!file_ && zip_stat(zip, name.c_str(), 0, &stat) == 0) {
      // The part is there but cannot be opened: never taken for a part the book lacks.
      if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        encrypted("su parte " + part_ + " está cifrada");
      const int code = zip_error_code_zip(zip_get_error(zip));
      if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
        encrypted("su parte " + part_ + " está cifrada");
      throw SheetError(kDamaged + std::string(" (su parte ") + part_ + " no se puede abrir)");
    }
    if (file_ && zip_stat(zip, name.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) size_ = stat.size;
    if (size_ > limit_) tooBig();
  }
  ~XmlPart() {
    if (file_) zip_fclose(file_);
  }
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;
  bool present() const { return file_ != nullptr; }
  // The part's size as the package gives it (not to be trusted beyond a hint).
  uint64_t size() const { return size_; }

  Token next() {
    for (;;) {
      const std::optional<Token> t = token();
      if (t == Token::Passed) continue;
      if (t == Token::Start) {
        rooted_ = true;
        if (!selfClosing_) ++depth_;
      } else if (t == Token::End) {
        if (depth_ == 0) throw SheetError(kDamaged + std::string(" (su parte ") + part_ + " cierra lo que no abre)");
        --depth_;
      }
      if (t) return *t;
      if (!more()) {
        if (pos_ < buf_.size()) {
          // What follows the last element can only be blanks.
          for (size_t i = pos_; i < buf_.size(); ++i)
            if (!isBlank(buf_[i])) cutShort();
          pos_ = buf_.size();
        }
        // A part that stops before its root element is closed was cut (in the package or
        // before it was put there).
        if (!rooted_ || depth_ > 0) cutShort();
        return Token::Done;
      }
    }
  }
  // Reads what is left of the part, to its end: a part is only known whole (its checksum
  // matched, its elements closed) once all of it is read.
  void finish() {
    while (next() != Token::Done) {
    }
  }
  // The element's name, without its prefix (Start, End).
  std::string_view name() const { return name_; }
  bool selfClosing() const { return selfClosing_; }
  // Each attribute of the element as (name without its prefix, raw value), until one is not
  // well written.
  template <class F>
  void eachAttribute(F&& f) const {
    eachQualifiedAttribute([&](std::string_view name, std::string_view value) {
      if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
      f(name, value);
    });
  }
  // The same, each with its name as written (prefix and all). The values come with their
  // entities and character references written out.
  template <class F>
  void eachQualifiedAttribute(F&& f) const {
    if (decoded_) {
      for (const auto& [name, value] : decodedAttributes_) f(std::string_view(name), std::string_view(value));
      return;
    }
    eachRawAttribute(f);
  }
  // The element's namespace is the root element's (told by the prefixes both are written with
  // and what the root declares them to be): an element of another (an extension's "x14:c",
  // a "foo:c" of anyone's) is none of the part's own, whatever its name.
  bool foreign() const {
    if (prefix_ == rootPrefix_) return false;
    return namespaceOf(prefix_) != rootNamespace_;
  }
  // The namespace the element's prefix stands for ("" when nothing declares it).
  std::string_view nameSpace() const { return namespaceOf(prefix_); }

 private:
  template <class F>
  void eachRawAttribute(F&& f) const {
    std::string_view a = attributes_;
    for (;;) {
      size_t i = 0;
      while (i < a.size() && isBlank(a[i])) ++i;
      const size_t nameStart = i;
      while (i < a.size() && a[i] != '=' && !isBlank(a[i])) ++i;
      const std::string_view name = a.substr(nameStart, i - nameStart);
      while (i < a.size() && isBlank(a[i])) ++i;
      if (name.empty() || i >= a.size() || a[i] != '=') return;
      ++i;
      while (i < a.size() && isBlank(a[i])) ++i;
      if (i >= a.size() || (a[i] != '"' && a[i] != '\'')) return;
      const size_t close = a.find(a[i], i + 1);
      if (close == std::string_view::npos) return;
      f(name, a.substr(i + 1, close - i - 1));
      a.remove_prefix(close + 1);
    }
  }
  // The namespace a prefix stands for, as the element itself or the root declares it.
  std::string_view namespaceOf(std::string_view prefix) const {
    std::string_view found;
    bool own = false;
    if (attributes_.find("xmlns") != std::string_view::npos)
      eachQualifiedAttribute([&](std::string_view key, std::string_view value) {
        if (!own && declares(key, prefix)) found = value, own = true;
      });
    if (own) return found;
    // Elements of a prefix come one after another: the last answer first.
    if (lastPrefix_ && *lastPrefix_ == prefix) return *lastNamespace_;
    for (const auto& [declared, uri] : rootDeclarations_)
      if (declared == prefix) {
        lastPrefix_ = &declared, lastNamespace_ = &uri;
        return uri;
      }
    return {};
  }
  static bool declares(std::string_view key, std::string_view prefix) {
    if (prefix.empty()) return key == "xmlns";
    return key.size() == prefix.size() + 6 && key.substr(0, 6) == "xmlns:" && key.substr(6) == prefix;
  }

 public:
  // The value of the element's attribute of that name, without its prefix; null if none.
  std::string_view attribute(std::string_view wanted) const {
    std::string_view found;
    eachAttribute([&](std::string_view key, std::string_view value) {
      if (found.data() == nullptr && key == wanted) found = value;
    });
    return found;
  }
  // A text's bytes as written (Text), entities and all; `verbatim()` for a CDATA section.
  std::string_view text() const { return text_; }
  bool verbatim() const { return verbatim_; }
  void appendText(std::string& out) const {
    if (verbatim_) out.append(text_);
    else appendXmlText(out, text_);
  }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  [[noreturn]] void cutShort() const { throw SheetError(kDamaged + std::string(" (su parte ") + part_ + " termina antes de tiempo)"); }
  [[noreturn]] void tooBig() const {
    tooLarge("su parte " + part_ + " pasa de " + std::to_string(limit_ >> 20) + " MB descomprimida");
  }

  // Decompresses the next piece after what is still unread; false at the part's end.
  bool more() {
    if (!file_ || ended_) return false;
    checkCancelled();
    constexpr size_t kPiece = 256 * 1024;
    // A single tag or comment larger than this is no workbook's (texts come a piece at a time).
    constexpr size_t kLongest = 64u << 20;
    buf_.erase(0, pos_);
    pos_ = 0;
    if (buf_.size() > kLongest) tooLarge("su parte " + part_ + " tiene una etiqueta de más de " + std::to_string(kLongest >> 20) + " MB");
    // A token still unfinished makes the next piece as large as what is pending: however long
    // it turns out, it is looked through only a few times over.
    const size_t had = buf_.size(), piece = std::max(kPiece, had);
    buf_.resize(had + piece);
    const zip_int64_t n = zip_fread(file_, buf_.data() + had, piece);
    if (n < 0) {
      if (zip_error_code_zip(zip_file_get_error(file_)) == ZIP_ER_CRC)
        throw SheetError(kDamaged + std::string(" (su parte ") + part_ + " no coincide con su suma de comprobación)");
      throw SheetError(kDamaged + std::string(" (su parte ") + part_ + " no se puede descomprimir)");
    }
    buf_.resize(had + static_cast<size_t>(n));
    read_ += static_cast<uint64_t>(n);
    if (read_ > limit_) tooBig();
    if (!started_ && buf_.size() >= 3) {
      started_ = true;
      if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) buf_.erase(0, 3);
    }
    if (n == 0) ended_ = true;
    return n > 0;
  }

  // The token at pos_, or none when the piece ends before it does.
  std::optional<Token> token() {
    const char* const data = buf_.data();
    const size_t size = buf_.size();
    if (pos_ >= size) return std::nullopt;
    if (inCdata_) return cdata();
    if (data[pos_] != '<') {
      const void* lt = std::memchr(data + pos_, '<', size - pos_);
      size_t end = lt ? static_cast<size_t>(static_cast<const char*>(lt) - data) : size;
      if (!lt) {
        // A text that runs on past the piece, inside the root element (where texts belong),
        // comes as far as it is known: a long one is neither held whole nor looked through
        // again. An entity cut at the piece's end waits for the rest of it.
        if (depth_ == 0 || ended_) return std::nullopt;
        for (size_t i = size; i-- > pos_ && size - i <= 12;) {
          if (data[i] == ';') break;
          if (data[i] == '&') {
            end = i;
            break;
          }
        }
        if (end == pos_) return std::nullopt;
      }
      text_ = std::string_view(data + pos_, end - pos_);
      verbatim_ = false;
      pos_ = end;
      return Token::Text;
    }
    if (size - pos_ < 2) return std::nullopt;
    const std::string_view rest(data + pos_, size - pos_);
    const char second = rest[1];
    if (second == '?' || second == '!') {
      // Passed over, but for a CDATA section's text. (Told by its opening mark, once the
      // piece holds the whole of it.)
      if (second == '!' && rest.size() < (rest.size() >= 3 && rest[2] == '[' ? 9u : 4u)) return std::nullopt;
      std::string_view close = ">";
      size_t skip = 2;
      if (rest.substr(0, 9) == "<![CDATA[") {
        pos_ += 9;
        inCdata_ = true;
        return cdata();
      }
      if (rest.substr(0, 4) == "<!--") close = "-->", skip = 4;
      else if (second == '?') close = "?>";
      const size_t end = rest.find(close, skip);
      if (end == std::string_view::npos) return std::nullopt;
      pos_ += end + close.size();
      return Token::Passed;
    }
    // An element's tag: up to the first '>' outside its attributes' quotes.
    static constexpr auto kMarks = [] {
      std::array<bool, 256> marks{};
      for (unsigned char c : {'"', '\'', '>', '<'}) marks[c] = true;
      return marks;
    }();
    size_t i = 1;
    for (;; ++i) {
      while (i < rest.size() && !kMarks[static_cast<unsigned char>(rest[i])]) ++i;
      if (i >= rest.size()) return std::nullopt;
      const char c = rest[i];
      if (c == '>') break;
      if (c == '<') throw SheetError(kDamaged + std::string(" (una etiqueta sin cerrar)"));
      const size_t close = rest.find(c, i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      i = close;
    }
    std::string_view tag = rest.substr(1, i - 1);
    pos_ += i + 1;
    const bool end = !tag.empty() && tag[0] == '/';
    if (end) tag.remove_prefix(1);
    selfClosing_ = !end && !tag.empty() && tag.back() == '/';
    if (selfClosing_) tag.remove_suffix(1);
    size_t n = 0;
    while (n < tag.size() && !isBlank(tag[n])) ++n;
    name_ = tag.substr(0, n);
    attributes_ = tag.substr(n);
    if (name_.empty()) throw SheetError(kDamaged + std::string(" (una etiqueta sin nombre)"));
    prefix_ = {};
    if (const size_t colon = name_.rfind(':'); colon != std::string_view::npos) {
      prefix_ = name_.substr(0, colon);
      name_.remove_prefix(colon + 1);
    }
    decoded_ = false;
    if (!end && attributes_.find('&') != std::string_view::npos) {
      decodedAttributes_.clear();
      eachRawAttribute([&](std::string_view key, std::string_view value) {
        decodedAttributes_.emplace_back(std::string(key), xmlText(value));
      });
      decoded_ = true;
    }
    if (!end && !rooted_ && depth_ == 0) {
      // The root element: what its prefixes stand for, for every element after it.
      rootPrefix_ = std::string(prefix_);
      eachQualifiedAttribute([&](std::string_view key, std::string_view value) {
        if (key == "xmlns") rootDeclarations_.emplace_back(std::string(), std::string(value));
        else if (key.substr(0, 6) == "xmlns:") rootDeclarations_.emplace_back(std::string(key.substr(6)), std::string(value));
      });
      rootNamespace_ = std::string(namespaceOf(prefix_));
    }
    return end ? Token::End : Token::Start;
  }

  // The text of a CDATA section, as far as the piece holds it (but for what may be the start of
  // its closing mark).
  std::optional<Token> cdata() {
    const std::string_view rest(buf_.data() + pos_, buf_.size() - pos_);
    const size_t end = rest.find("]]>");
    verbatim_ = true;
    if (end == std::string_view::npos) {
      if (rest.size() <= 2) return std::nullopt;
      text_ = rest.substr(0, rest.size() - 2);
      pos_ += text_.size();
      return Token::Text;
    }
    inCdata_ = false;
    text_ = rest.substr(0, end);
    pos_ += end + 3;
    return end > 0 ? Token::Text : Token::Passed;
  }

  zip_file_t* file_ = nullptr;
  std::string part_;
  uint64_t limit_ = kMostPartBytes, size_ = 0, read_ = 0;
  size_t depth_ = 0;  // the elements open
  bool rooted_ = false;
  std::string buf_;
  size_t pos_ = 0;
  bool started_ = false, ended_ = false, inCdata_ = false;
  std::string_view name_, prefix_, attributes_, text_;
  bool selfClosing_ = false, verbatim_ = false;
  // The attributes with their entities written out, when the tag has any.
  bool decoded_ = false;
  std::vector<std::pair<std::string, std::string>> decodedAttributes_;
  // The root element's prefix, its namespace, and the prefixes it declares.
  std::string rootPrefix_, rootNamespace_;
  std::vector<std::pair<std::string, std::string>> rootDeclarations_;
  mutable const std::string *lastPrefix_ = nullptr, *lastNamespace_ = nullptr;
};

// Where a package's parts are, as their relations name them.
struct Relation {
  std::string id, type, target;
};

std::string folderOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relation's target as a part name: from the package's root when it starts with "/", beside
// the part that names it otherwise ("../" going up a folder).
std::string partOf(const std::string& from, std::string target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string folder = folderOf(from);
  while (target.compare(0, 3, "../") == 0) {
    target.erase(0, 3);
    if (!folder.empty()) folder = folderOf(folder.substr(0, folder.size() - 1));
  }
  return folder + target;
}

// The relations of a part (of the package itself for "").
std::vector<Relation> relationsOf(zip_t* zip, const std::string& part) {
  const size_t slash = part.rfind('/');
  const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  XmlPart x(zip, folderOf(part) + "_rels/" + file + ".rels");
  std::vector<Relation> out;
  if (!x.present()) return out;
  for (XmlPart::Token t; (t = x.next()) != XmlPart::Token::Done;)
    if (t == XmlPart::Token::Start && x.name() == "Relationship" && !x.foreign())
      out.push_back({std::string(x.attribute("Id")), std::string(x.attribute("Type")), std::string(x.attribute("Target"))});
  return out;
}

// The target of the first relation of a type ("…/styles"), or `fallback` when there is none.
std::string related(const std::vector<Relation>& relations, const std::string& from, std::string_view type,
                    const std::string& fallback) {
  for (const Relation& r : relations) {
    const std::string_view t = r.type;
    if (t.size() > type.size() && t.substr(t.size() - type.size()) == type && t[t.size() - type.size() - 1] == '/')
      return partOf(from, r.target);
  }
  return fallback;
}

// The (row, column) of an A1 reference ("B12"), 1-based, within a sheet's limits.
constexpr int kLastRow = 1048576, kLastColumn = 16384;
bool parseCellName(std::string_view ref, int& row, int& column) {
  size_t i = 0;
  int c = 0, r = 0;
  for (; i < ref.size() && i < 4; ++i) {
    const char ch = ref[i];
    if (ch >= 'A' && ch <= 'Z') c = c * 26 + (ch - 'A' + 1);
    else if (ch >= 'a' && ch <= 'z') c = c * 26 + (ch - 'a' + 1);
    else break;
  }
  const size_t letters = i;
  for (; i < ref.size() && i - letters < 8 && ref[i] >= '0' && ref[i] <= '9'; ++i) r = r * 10 + (ref[i] - '0');
  if (i != ref.size() || letters == 0 || i == letters || c > kLastColumn || r < 1 || r > kLastRow) return false;
  row = r;
  column = c;
  return true;
}

int parseIndex(std::string_view s, int limit) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  int n = -1;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && ptr == s.data() + s.size() && n >= 0 && n <= limit ? n : -1;
}

bool parseNumber(std::string_view s, double& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && !s.empty() && std::isfinite(out);
}

QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The first sheet of an .xlsx workbook, read in one pass of its part, with the texts it shares
// with the workbook, the cell formats that show dates and the day its dates count from.
class XlsxReader {
 public:
  using Stored = Filler::Stored;
  using Kind = Cell::Kind;

  XlsxReader(const std::string& path, Workbook& out) : package_(path), fill_(out) {}

  void read() {
    zip_t* zip = package_.zip;
    const std::string book =
        related(relationsOf(zip, ""), "", "officeDocument", "xl/workbook.xml");
    const std::vector<Relation> relations = relationsOf(zip, book);
    const std::string sheetPart = readBook(book, relations);
    readSharedTexts(related(relations, book, "sharedStrings", folderOf(book) + "sharedStrings.xml"));
    readStyles(related(relations, book, "styles", folderOf(book) + "styles.xml"));
    readSheet(sheetPart);
    fill_.count();
  }

 private:
  // Whether the days count from 1904, and the part of the sheet to read: the one the book was
  // saved showing, or the first one shown when the book does not say (or names one that is
  // hidden or no worksheet).
  std::string readBook(const std::string& part, const std::vector<Relation>& relations) {
    XmlPart x(package_.zip, part);
    if (!x.present()) throw SheetError(kDamaged);
    struct Sheet {
      std::string id;
      bool hidden = false;
    };
    std::vector<Sheet> sheets;
    int active = -1;
    for (XmlPart::Token t; (t = x.next()) != XmlPart::Token::Done;) {
      if (t != XmlPart::Token::Start || x.foreign()) continue;
      if (x.name() == "calcPr") {
        // Every result is to be worked out again on opening: the ones saved are placeholders
        // (0 for every formula, as some generators write them), not what the cells show.
        const std::string_view full = x.attribute("fullCalcOnLoad");
        recalculated_ = full == "1" || full == "true";
      } else if (x.name() == "workbookPr") {
        const std::string_view flag = x.attribute("date1904");
        shift_ = flag == "1" || flag == "true" ? static_cast<double>(kEpoch.daysTo(QDate(1904, 1, 1))) : 0;
      } else if (x.name() == "workbookView" && active < 0) {
        const std::string_view tab = x.attribute("activeTab");
        active = tab.data() ? parseIndex(tab, 1 << 20) : -1;
        if (active < 0) active = 0;  // the first view, whose tab is the first when it does not say
      } else if (x.name() == "sheet") {
        const std::string_view state = x.attribute("state");
        sheets.push_back({std::string(x.attribute("id")), state.data() != nullptr && state != "visible"});
      }
    }
    std::unordered_map<std::string_view, const Relation*> worksheets;  // by relation
    for (const Relation& r : relations) {
      const std::string_view type = r.type;
      if (type.size() >= 10 && type.substr(type.size() - 10) == "/worksheet") worksheets.emplace(r.id, &r);
    }
    auto worksheetOf = [&](const Sheet& sheet) {
      const auto r = worksheets.find(sheet.id);
      return r == worksheets.end() ? std::string() : partOf(part, r->second->target);
    };
    if (active >= 0 && static_cast<size_t>(active) < sheets.size() && !sheets[static_cast<size_t>(active)].hidden)
      if (std::string found = worksheetOf(sheets[static_cast<size_t>(active)]); !found.empty()) return found;
    for (const Sheet& sheet : sheets)
      if (!sheet.hidden)
        if (std::string found = worksheetOf(sheet); !found.empty()) return found;
    throw SheetError("el libro no tiene ninguna hoja que se pueda leer");
  }

  // The texts of a shared item (<si>): its own, or its runs' (<r><t>), never its phonetic
  // guide's (<rPh>).
  void readSharedTexts(const std::string& part) {
    XmlPart x(package_.zip, part, kMostSheetBytes);
    if (!x.present()) return;
    fill_.reserveText(x.size());
    bool inItem = false, inText = false;
    int skip = 0;
    for (XmlPart::Token t; (t = x.next()) != XmlPart::Token::Done;) {
      if (t == XmlPart::Token::Start) {
        if (x.foreign()) {
          if (!x.selfClosing()) ++skip;
          continue;
        }
        if (x.selfClosing()) {
          if (x.name() == "si") {
            fill_.openText();
            keepShared();
          }
          continue;
        }
        if (skip > 0 || x.name() == "rPh") ++skip;
        else if (x.name() == "si") inItem = true, fill_.openText();
        else if (x.name() == "t" && inItem) inText = true;
      } else if (t == XmlPart::Token::End) {
        if (skip > 0) --skip;
        else if (x.foreign()) continue;
        else if (x.name() == "t") inText = false;
        else if (x.name() == "si" && inItem) {
          keepShared();
          inItem = false;
        }
      } else if (t == XmlPart::Token::Text && inText && skip == 0) {
        addText(x);
      }
    }
    fill_.dropText();
  }

  // The open text as the next shared text. A sheet names at most one shared text a cell.
  void keepShared() {
    if (shared_.size() >= Filler::kMostCells) tooLarge("comparte más de " + std::to_string(Filler::kMostCells) + " textos");
    shared_.push_back(fill_.closeText());
  }

  // The text just read, its entities written out, added to the open text.
  void addText(const XmlPart& x) {
    if (x.verbatim()) {
      fill_.addUtf8(x.text());
    } else {
      scratch_.clear();
      x.appendText(scratch_);
      fill_.addUtf8(scratch_);
    }
  }

  // Which cell formats show their numbers as dates: those whose number format does, the
  // workbook's own by its code, the built-in ones by their number.
  void readStyles(const std::string& part) {
    XmlPart x(package_.zip, part);
    if (!x.present()) return;
    std::map<int, bool> ownDates;
    std::vector<int> formats;  // of each cell format
    bool inCellFormats = false;
    size_t formatCount = 0;
    for (XmlPart::Token t; (t = x.next()) != XmlPart::Token::Done;) {
      if (x.foreign()) continue;
      if (t == XmlPart::Token::Start) {
        if (x.name() == "numFmt" || (x.name() == "xf" && inCellFormats)) {
          if (++formatCount > kMostFormats) tooLarge("tiene más de " + std::to_string(kMostFormats) + " formatos");
        }
        if (x.name() == "numFmt") {
          const int id = parseIndex(x.attribute("numFmtId"), 1 << 30);
          if (id >= 0) ownDates[id] = isDateFormat(utf8(x.attribute("formatCode")));
        } else if (x.name() == "cellXfs") {
          inCellFormats = !x.selfClosing();
        } else if (x.name() == "xf" && inCellFormats) {
          formats.push_back(std::max(0, parseIndex(x.attribute("numFmtId"), 1 << 30)));
        }
      } else if (t == XmlPart::Token::End && x.name() == "cellXfs") {
        inCellFormats = false;
      }
    }
    dateFormat_.reserve(formats.size());
    for (int id : formats) {
      const auto own = ownDates.find(id);
      dateFormat_.push_back(own != ownDates.end() ? own->second : isBuiltInDateFormat(static_cast<size_t>(id)));
    }
  }

  // Whether the formula cell just read carries its result: a value saved with it (a text
  // formula's may be empty, the others' not). A book marked to be worked out again on opening
  // holds what its writer was given for a result, or a placeholder (0, or nothing) when it was
  // given none: those two are no result.
  bool computed(bool hasValue) const {
    if (!hasValue) return false;
    const bool blank = blankValue();
    if (recalculated_) {
      double n = 0;
      return !blank && !(type_ == Type::Number && parseNumber(value_, n) && n == 0);
    }
    return type_ == Type::FormulaText || type_ == Type::Error || !blank;
  }

  [[noreturn]] void wrongValue(std::string_view value) const {
    throw SheetError(QStringLiteral("la celda %1 tiene un valor que no se puede leer (\"%2\")")
                         .arg(cellName(row_, column_), utf8(excerpt(value, 40)))
                         .toStdString());
  }

  // The cell just read, kept as what it holds: a number (a date-time where its format shows a
  // date), a text, a truth as 1 or 0; an error as its code, as the other formats give it. An
  // empty value is an empty cell (a formula without its result never comes here).
  void keepCell() {
    Stored s;
    // A value written empty (<v/>, as some writers leave a cell that only has a format) holds
    // nothing; a text of blanks is a text.
    const bool text = streamed();
    if (!text && blankValue()) return;
    if (type_ == Type::Shared) {
      const int i = parseIndex(value_, std::numeric_limits<int>::max());
      if (i < 0 || static_cast<size_t>(i) >= shared_.size()) wrongValue(value_);
      if (fill_.text(shared_[static_cast<size_t>(i)]).isEmpty()) return;
      s.kind = Kind::Text;
      s.text = shared_[static_cast<size_t>(i)];
    } else if (text) {
      if (!fill_.textOpen() || fill_.openView().isEmpty()) return;
      s.kind = Kind::Text;
      s.text = keepText();
    } else if (type_ == Type::Truth) {
      const int b = parseIndex(value_, 1);
      if (b < 0) wrongValue(value_);
      s.kind = Kind::Number;
      s.number = b;
    } else if (type_ == Type::Date) {
      QString iso = utf8(value_).trimmed();
      QDateTime when = iso.contains(QLatin1Char('T')) ? QDateTime::fromString(iso, Qt::ISODateWithMs)
                                                       : QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
      if (!when.isValid()) wrongValue(value_);
      s.kind = Kind::DateTime;
      s.number = serialOf(when);
    } else if (type_ == Type::Number) {
      if (!parseNumber(value_, s.number)) wrongValue(value_);
      const bool date = format_ >= 0 && static_cast<size_t>(format_) < dateFormat_.size() && dateFormat_[static_cast<size_t>(format_)];
      s.kind = date ? Kind::DateTime : Kind::Number;
      if (date) s.number += shift_;
    } else {
      wrongValue(value_);
    }
    s.column = static_cast<uint16_t>(column_);
    fill_.at(row_, column_) = s;
  }

  // The open text, the cell's, among the workbook's: a text written in its cell (as writers
  // that stream a sheet do with every text) that repeats the one above it is kept once.
  uint32_t keepText() {
    if (static_cast<size_t>(column_) >= above_.size()) above_.resize(static_cast<size_t>(column_) + 1);
    Above& above = above_[static_cast<size_t>(column_)];
    if (above.known && fill_.text(above.text) == fill_.openView()) {
      fill_.dropText();
    } else {
      above.text = fill_.closeText();
      above.known = true;
    }
    return above.text;
  }

  // Whether the cell's type makes its value a text, read straight among the workbook's texts.
  bool streamed() const { return type_ == Type::Inline || type_ == Type::FormulaText || type_ == Type::Error; }
  // Whether the cell's value is nothing but blanks.
  bool blankValue() const {
    if (!streamed()) return value_.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!fill_.textOpen()) return true;
    const QStringView v = fill_.openView();
    return std::all_of(v.begin(), v.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
  }

  void readSheet(const std::string& part) {
    XmlPart x(package_.zip, part, kMostSheetBytes);
    if (!x.present()) throw SheetError(kDamaged + std::string(" (falta su primera hoja)"));
    fill_.reserveText(x.size());
    // Where the cell's value is being read: its <v>, or the texts of its <is>.
    enum class In { Nothing, Value, InlineText };
    bool inData = false, inCell = false, hasValue = false, hasFormula = false, ended = false;
    In in = In::Nothing;
    int skip = 0;  // depth inside what holds no value of the cell (a phonetic guide)
    for (XmlPart::Token t; !ended && (t = x.next()) != XmlPart::Token::Done;) {
      if (!inData) {
        if (t == XmlPart::Token::Start && x.name() == "dimension") {
          // Memory for the cells the sheet says it uses, taken at once: memory a process takes
          // bit by bit costs more to touch the first time than the reading of the cells.
          const std::string_view ref = x.attribute("ref");
          const size_t colon = ref.find(':');
          int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
          if (colon != std::string_view::npos && parseCellName(ref.substr(0, colon), r0, c0) &&
              parseCellName(ref.substr(colon + 1), r1, c1) && r1 >= r0)
            fill_.reserve(static_cast<size_t>(r1), std::min<uint64_t>(uint64_t(r1 - r0 + 1) * uint64_t(c1 - c0 + 1), x.size() / 16));
        } else if (t == XmlPart::Token::Start && x.name() == "sheetData") {
          if (x.selfClosing()) ended = true;
          inData = true;
        }
        continue;
      }
      if (t == XmlPart::Token::Text) {
        if (in != In::Nothing && skip == 0) {
          if (streamed()) {
            addText(x);
          } else {
            x.appendText(value_);
            // No number, truth, date or index of a shared text is this long.
            if (value_.size() > 1024) wrongValue(value_);
          }
        }
        continue;
      }
      const Element name = x.foreign() ? Element::Other : elementOf(x.name());
      if (t == XmlPart::Token::End) {
        if (skip > 0) {
          --skip;
        } else if (name == Element::C && inCell) {
          if (hasFormula && !computed(hasValue)) fill_.uncomputed(row_, column_);
          else if (hasValue) keepCell();
          fill_.dropText();  // a text not kept
          inCell = false;
          in = In::Nothing;
        } else if (name == Element::V || name == Element::T) {
          if (in == In::Value || name == Element::T) in = In::Nothing;
        } else if (name == Element::SheetData) {
          ended = true;
        }
        continue;
      }
      if (skip > 0) {
        if (!x.selfClosing()) ++skip;
      } else if (name == Element::C) {
        std::string_view ref, type, style;
        x.eachAttribute([&](std::string_view key, std::string_view value) {
          if (key.size() != 1) return;
          if (key[0] == 'r') ref = value;
          else if (key[0] == 't') type = value;
          else if (key[0] == 's') style = value;
        });
        if (ref.data() == nullptr) {
          ++column_;
        } else if (!parseCellName(ref, row_, column_)) {
          throw SheetError("el libro nombra una celda que no existe: " + excerpt(ref, 20));
        }
        if (column_ > kLastColumn) throw SheetError("el libro nombra una celda que no existe: " + cellName(row_, column_).toStdString());
        type_ = typeOf(type);
        if (type_ == Type::Unknown) wrongValue(type);
        format_ = style.data() ? parseIndex(style, std::numeric_limits<int>::max()) : 0;
        value_.clear();
        hasValue = hasFormula = false;
        inCell = !x.selfClosing();
        in = In::Nothing;
      } else if (name == Element::Row) {
        const std::string_view number = x.attribute("r");
        const int r = number.data() ? parseIndex(number, kLastRow) : row_ + 1;
        if (r < 1 || r > kLastRow) throw SheetError("el libro nombra una fila que no existe: " + excerpt(number, 20));
        row_ = r;
        column_ = 0;
      } else if (!inCell) {
        continue;
      } else if (name == Element::V && type_ != Type::Inline) {
        // A formula's stored result, or the cell's value.
        value_.clear();
        if (streamed()) fill_.openText();
        hasValue = true;
        in = x.selfClosing() ? In::Nothing : In::Value;
      } else if (name == Element::F) {
        hasFormula = true;
      } else if (name == Element::Is) {
        value_.clear();
        hasValue = type_ == Type::Inline;
        if (hasValue) fill_.openText();
      } else if (name == Element::RPh) {
        if (!x.selfClosing()) skip = 1;
      } else if (name == Element::T && type_ == Type::Inline) {
        in = x.selfClosing() ? In::Nothing : In::InlineText;
      }
    }
    if (!ended) throw SheetError(kDamaged + std::string(" (su hoja termina antes de tiempo)"));
    x.finish();
  }

  Package package_;
  Filler fill_;
  std::vector<uint32_t> shared_;   // the workbook's text of each shared text
  std::string scratch_;            // a piece of text with its entities written out
  std::vector<bool> dateFormat_;   // by cell format
  double shift_ = 0;               // days from the 1900 system's day 0 to the workbook's
  bool recalculated_ = false;      // the book's formulas are to be worked out on opening
  // The cell being read.
  int row_ = 0, column_ = 0, format_ = 0;
  // What a cell's type ("t") says it holds.
  enum class Type { Number, Shared, Inline, FormulaText, Truth, Error, Date, Unknown };
  static Type typeOf(std::string_view t) {
    if (t.empty() || t == "n") return Type::Number;
    if (t == "s") return Type::Shared;
    if (t == "inlineStr") return Type::Inline;
    if (t == "str") return Type::FormulaText;
    if (t == "b") return Type::Truth;
    if (t == "e") return Type::Error;
    if (t == "d") return Type::Date;
    return Type::Unknown;
  }
  Type type_ = Type::Number;
  std::string value_;
  // The elements of a sheet's data, told apart by their length first: every tag of the sheet
  // is looked up.
  enum class Element { Other, C, V, F, T, Is, Row, RPh, SheetData };
  static Element elementOf(std::string_view n) {
    switch (n.size()) {
      case 1:
        return n[0] == 'c'   ? Element::C
               : n[0] == 'v' ? Element::V
               : n[0] == 't' ? Element::T
               : n[0] == 'f' ? Element::F
                             : Element::Other;
      case 2:
        return n == "is" ? Element::Is : Element::Other;
      case 3:
        return n == "row" ? Element::Row : n == "rPh" ? Element::RPh : Element::Other;
      case 9:
        return n == "sheetData" ? Element::SheetData : Element::Other;
      default:
        return Element::Other;
    }
  }
  struct Above {
    uint32_t text = 0;
    bool known = false;
  };
  std::vector<Above> above_;  // the last text read in each column
};

// A date "2024-03-15" or date-time "2024-03-15T10:30:00.5" as a serial day from kEpoch.
bool parseIsoDate(std::string_view s, double& serial) {
  auto number = [&](size_t from, size_t digits, int& out) {
    if (from + digits > s.size()) return false;
    const auto [ptr, ec] = std::from_chars(s.data() + from, s.data() + from + digits, out);
    return ec == std::errc() && ptr == s.data() + from + digits;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (!number(0, 4, y) || s.size() < 10 || s[4] != '-' || !number(5, 2, mo) || s[7] != '-' || !number(8, 2, d)) return false;
  const QDate date(y, mo, d);
  if (!date.isValid()) return false;
  double seconds = 0;
  if (s.size() > 10) {
    if (s[10] != 'T' || s.size() < 19 || !number(11, 2, h) || s[13] != ':' || !number(14, 2, mi) || s[16] != ':') return false;
    std::string_view rest = s.substr(17);
    if (!rest.empty() && rest.back() == 'Z') rest.remove_suffix(1);
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    if (ec != std::errc() || ptr != rest.data() + rest.size() || h > 23 || mi > 59 || seconds < 0 || seconds >= 61) return false;
  }
  serial = static_cast<double>(kEpoch.daysTo(date)) + (h * 3600 + mi * 60 + seconds) / 86400.0;
  return true;
}

// A span of time "PT36H05M10.5S" (hours, minutes, seconds) as a serial day counted from kEpoch.
bool parseIsoSpan(std::string_view s, double& serial) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.substr(0, 2) != "PT") return false;
  s.remove_prefix(2);
  double seconds = 0;
  while (!s.empty()) {
    double n = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || ptr == s.data() + s.size()) return false;
    const char unit = *ptr;
    seconds += n * (unit == 'H' ? 3600 : unit == 'M' ? 60 : unit == 'S' ? 1 : -1e300);
    if (seconds < 0) return false;
    s.remove_prefix(static_cast<size_t>(ptr - s.data()) + 1);
  }
  serial = std::llround(seconds * 1000) / 86400000.0;
  return true;
}

// The name of the sheet an .ods book was saved showing (its first view's), or "" when it does
// not say.
std::string odsShownSheet(zip_t* zip) {
  XmlPart x(zip, "settings.xml");
  if (!x.present()) return {};
  int viewSettings = 0;  // depth inside the view settings
  bool inActive = false;
  std::string shown;
  for (XmlPart::Token t; (t = x.next()) != XmlPart::Token::Done;) {
    if (t == XmlPart::Token::Start) {
      if (viewSettings > 0) {
        if (!x.selfClosing()) ++viewSettings;
        inActive = x.name() == "config-item" && x.attribute("name") == "ActiveTable" && shown.empty() && !x.selfClosing();
      } else if (x.name() == "config-item-set" && x.attribute("name") == "ooo:view-settings" && !x.selfClosing()) {
        viewSettings = 1;
      }
    } else if (t == XmlPart::Token::End) {
      if (viewSettings > 0) --viewSettings;
      if (inActive) {
        inActive = false;
        if (shown.empty()) shown = "\x01";  // named, but empty: no sheet has that name
      }
    } else if (t == XmlPart::Token::Text && inActive) {
      x.appendText(shown);
    }
  }
  return shown;
}

// The sheet of an .ods workbook the book was saved showing (the first one shown when it does
// not say, or names a hidden one), read from its content part in one pass: each cell's value
// type says what it holds (a formula cell's stored result included, text ones too), so no
// style needs to be known but the ones that hide sheets.
void readOds(const std::string& path, Workbook& book) {
  Package package(path);
  const std::string shown = odsShownSheet(package.zip);
  XmlPart x(package.zip, "content.xml", kMostSheetBytes);
  if (!x.present()) throw SheetError(kDamaged);
  Filler fill(book);
  using Stored = Filler::Stored;
  // A count the book writes that no program writes (beyond what a number of the format holds,
  // or not a number) is damage, never taken as 1.
  auto repeat = [&](std::string_view name) {
    const std::string_view written = x.attribute(name);
    if (written.data() == nullptr) return 1;
    const int n = parseIndex(written, std::numeric_limits<int>::max());
    if (n < 1) throw SheetError(kDamaged + std::string(" (repite una fila o una celda \"") + excerpt(written, 20) + "\" veces)");
    return n;
  };
  // A row or a cell repeated over the rest of the sheet (the way writers fill it out to its
  // end) holds nothing; a repeat is honoured only as far as a sheet reaches.
  constexpr int kLastRow = 1048576, kLastColumn = 16384;
  std::unordered_set<std::string> hiddenStyles;  // the table styles that hide their sheet
  std::string style;                              // the table style being read
  int tables = 0, row = 0, column = 0, rowRepeat = 1, cellRepeat = 1, skipDepth = 0, paragraphs = 0, tableDepth = 0;
  bool reading = false, chosen = false, found = false, inCell = false, inParagraph = false, fromAttribute = false;
  bool uncomputed = false;         // the cell holds a formula saved without its result
  std::vector<int> rowUncomputed;  // the row's columns that do
  Cell::Kind kind = Cell::Kind::Empty;
  double number = 0;
  // A text cell's text goes straight among the workbook's texts, its entities written out a
  // piece at a time through `scratch`.
  std::string scratch;
  auto addText = [&](std::string_view raw, bool verbatim) {
    if (verbatim) return fill.addUtf8(raw);
    scratch.clear();
    appendXmlText(scratch, raw);
    fill.addUtf8(scratch);
  };
  fill.reserveText(x.size());
  // The element's name, where it is of the namespace whose elements go by that name (a table's
  // parts of the table namespace, a paragraph's of the text one); "" for one of another.
  static constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
  static constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
  auto odsName = [&]() -> std::string_view {
    const std::string_view n = x.name();
    if (n == "table" || n == "table-row" || n == "table-cell" || n == "covered-table-cell")
      return x.nameSpace() == kTable ? n : std::string_view();
    if (n == "p" || n == "h" || n == "s" || n == "tab" || n == "line-break") return x.nameSpace() == kText ? n : std::string_view();
    return n;
  };
  std::vector<Stored> rowCells;  // the row's cells with a value, by column
  // Past the sheet's end, counting stops (repeats may add up to any number).
  auto advance = [](int at, int by, int last) { return static_cast<int>(std::min<int64_t>(int64_t{at} + by, last + 1)); };
  // The cell just read (as many times as it repeats) among its row's.
  auto endCell = [&] {
    inCell = inParagraph = false;
    const int from = column;
    column = advance(column, cellRepeat - 1, kLastColumn);
    if (uncomputed) {
      fill.dropText();
      for (int c = from; c <= std::min(column, kLastColumn) && rowUncomputed.size() < Filler::kMostCells; ++c)
        rowUncomputed.push_back(c);
      return;
    }
    if (kind == Cell::Kind::Empty || (kind == Cell::Kind::Text && (!fill.textOpen() || fill.openView().isEmpty()))) {
      fill.dropText();
      return;
    }
    Stored s;
    s.kind = kind;
    if (kind == Cell::Kind::Text) s.text = fill.closeText();
    else s.number = number;
    const int last = std::min(column, kLastColumn);
    if (rowCells.size() + static_cast<size_t>(std::max(0, last - from + 1)) > Filler::kMostCells)
      tooLarge("su hoja tiene más de " + std::to_string(Filler::kMostCells) + " celdas");
    for (int c = from; c <= last; ++c) {
      s.column = static_cast<uint16_t>(c);
      rowCells.push_back(s);
    }
  };
  for (XmlPart::Token t; (t = x.next()) != XmlPart::Token::Done;) {
    if (t == XmlPart::Token::Text) {
      if (reading && skipDepth == 0 && inParagraph && kind == Cell::Kind::Text && !fromAttribute) {
        addText(x.text(), x.verbatim());
      }
      continue;
    }
    const std::string_view name = odsName();
    if (t == XmlPart::Token::End) {
      if (name == "table" && tableDepth > 0 && --tableDepth == 0) {
        reading = false;
        continue;
      }
      if (!reading) continue;
      if (skipDepth > 0) {
        --skipDepth;
        continue;
      }
      if (name == "p" || name == "h") {
        inParagraph = false;
      } else if ((name == "table-cell" || name == "covered-table-cell") && inCell) {
        endCell();
      } else if (name == "table-row") {
        // Told before the cells are made: a row repeated down the sheet costs nothing until
        // then.
        const int last = static_cast<int>(std::min<int64_t>(int64_t{row} + rowRepeat - 1, kLastRow));
        if (!rowCells.empty() && row <= kLastRow) {
          if (fill.cells() + rowCells.size() * static_cast<size_t>(last - row + 1) > Filler::kMostCells)
            tooLarge("su hoja tiene más de " + std::to_string(Filler::kMostCells) + " celdas");
          for (int r = row; r <= last; ++r)
            for (const Stored& c : rowCells) fill.at(r, c.column) = c;
        }
        if (row <= kLastRow)
          for (int r = row; r <= last; ++r)
            for (int c : rowUncomputed) fill.uncomputed(r, c);
        row = advance(row, rowRepeat - 1, kLastRow);
      }
      continue;
    }
    // A start.
    if (reading && skipDepth > 0) {
      if (!x.selfClosing()) {
        ++skipDepth;
        if (name == "table") ++tableDepth;
      }
      continue;
    }
    if (tableDepth > 0 && name == "table") {
      // A table inside a sheet's cell holds no value of the sheet's.
      if (!x.selfClosing()) {
        ++tableDepth;
        if (reading) skipDepth = 1;
      }
      continue;
    }
    if (name == "style") {
      style = x.attribute("family") == "table" ? std::string(x.attribute("name")) : std::string();
    } else if (name == "table-properties" && !style.empty() && x.attribute("display") == "false") {
      if (hiddenStyles.size() >= kMostFormats) tooLarge("tiene más de " + std::to_string(kMostFormats) + " estilos de hoja");
      hiddenStyles.insert(style);
    } else if (name == "table" && tableDepth == 0) {
      ++tables;
      if (x.selfClosing()) continue;
      tableDepth = 1;
      if (found || hiddenStyles.count(std::string(x.attribute("style-name")))) continue;
      // The first sheet shown is read in case the one named never comes; the named one, once
      // it comes, takes its place.
      found = shown.empty() || x.attribute("name") == shown;
      if (found || !chosen) {
        chosen = reading = true;
        fill.clear();
        row = 0;
      }
    } else if (!reading) {
      continue;
    } else if (name == "annotation" || name == "shapes") {
      if (!x.selfClosing()) skipDepth = 1;  // a comment's or a drawing's text is no cell's value
    } else if (name == "table-row") {
      rowRepeat = repeat("number-rows-repeated");
      ++row;
      column = 0;
      rowCells.clear();
      rowUncomputed.clear();
      if (x.selfClosing()) row = advance(row, rowRepeat - 1, kLastRow);
    } else if (name == "table-cell" || name == "covered-table-cell") {
      cellRepeat = 1;
      ++column;
      inCell = true;
      paragraphs = 0;
      kind = Cell::Kind::Empty;
      fill.dropText();
      fromAttribute = false;
      bool formula = false;
      std::string_view type, error, value, shownText;
      x.eachQualifiedAttribute([&](std::string_view key, std::string_view v) {
        const size_t colon = key.rfind(':');
        const std::string_view local = colon == std::string_view::npos ? key : key.substr(colon + 1);
        if (local == "value-type") {
          // The office's type, and the type a spreadsheet program adds of its own: an error
          // cell is a text for the first, its error for the second.
          if (key.substr(0, colon) == "calcext") error = v == "error" ? v : std::string_view();
          else type = v;
        } else if (local == "value" || local == "boolean-value" || local == "date-value" || local == "time-value") {
          value = v;
        } else if (local == "string-value") {
          shownText = v;
        } else if (local == "formula") {
          formula = true;
        } else if (local == "number-columns-repeated") {
          cellRepeat = repeat("number-columns-repeated");
        }
      });
      if (!error.empty()) {
        kind = Cell::Kind::Text;  // the error as the cell shows it ("#DIV/0!"), as the other formats give it
      } else if (type == "float" || type == "percentage" || type == "currency") {
        if (parseNumber(value, number)) kind = Cell::Kind::Number;
      } else if (type == "boolean") {
        kind = Cell::Kind::Number;
        number = value == "true" ? 1 : 0;
      } else if (type == "date") {
        if (parseIsoDate(value, number)) {
          kind = Cell::Kind::DateTime;
        } else {
          const QString d = utf8(value);
          const QDateTime when = d.contains(QLatin1Char('T')) ? QDateTime::fromString(d, Qt::ISODateWithMs)
                                                              : QDateTime(QDate::fromString(d, Qt::ISODate), QTime(0, 0));
          if (when.isValid()) kind = Cell::Kind::DateTime, number = serialOf(when);
        }
      } else if (type == "time") {
        if (parseIsoSpan(value, number)) kind = Cell::Kind::DateTime;
      } else if (type == "string") {
        kind = Cell::Kind::Text;
        fromAttribute = shownText.data() != nullptr;
      }
      if (kind == Cell::Kind::Text) {
        fill.openText();
        if (fromAttribute) addText(shownText, true);  // its entities written out already
      }
      // A formula whose value type or value is missing was saved without its result (a text
      // result has its type, its text may be empty).
      uncomputed = formula && kind == Cell::Kind::Empty;
      if (x.selfClosing()) endCell();  // its value, if any, in its attributes
    } else if (!inCell || kind != Cell::Kind::Text || fromAttribute) {
      continue;
    } else if (name == "p" || name == "h") {
      if (paragraphs++ > 0) fill.addAscii('\n', 1);
      inParagraph = !x.selfClosing();
    } else if (inParagraph && name == "s") {
      fill.addAscii(' ', static_cast<size_t>(std::min(repeat("c"), 65536)));
    } else if (inParagraph && name == "tab") {
      fill.addAscii('\t', 1);
    } else if (inParagraph && name == "line-break") {
      fill.addAscii('\n', 1);
    }
  }
  if (tables == 0 || !chosen) throw SheetError("el libro no tiene ninguna hoja que se pueda leer");
  fill.count();
}

// An .xls workbook: one of the current form is read from its own records; an older one (before
// 1997) by the library, which knows their code pages, with the results of its formulas added
// from the records.
void readXls(const QString& path, Workbook& out) {
  Filler fill(out);
  const XlsRecords records = readXlsRecords(path, fill);
  if (records.cellsRead) {
    fill.count();
    return;
  }
  const void* handle = nullptr;
  const QByteArray local = QFile::encodeName(path);
  if (freexl_open(local.constData(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    throw SheetError("no es un libro de Excel que se pueda leer; guárdelo como .xlsx");
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{handle};
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(records.worksheet)) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
    throw SheetError("el libro, de una versión antigua de Excel, no se puede leer; guárdelo como .xlsx");
  for (unsigned int r = 0; r < rows; ++r) {
    if (r % 1024 == 0) checkCancelled();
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
  for (const auto& [at, result] : records.formulas) {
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
  // Quoted text, [colours and locales] and escaped characters are shown as written: only the
  // rest of the code says what the number is shown as. Read by hand: a book may have thousands.
  // ("General" has none of the letters of a date.)
  const qsizetype n = code.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = code[i].unicode();
    if (c == u'"' || c == u'[') {
      const qsizetype close = code.indexOf(QLatin1Char(c == u'"' ? '"' : ']'), i + 1);
      if (close >= 0) i = close;  // unclosed, the mark is an ordinary character
    } else if (c == u'\\') {
      ++i;
    } else if (c == u'd' || c == u'D' || c == u'm' || c == u'M' || c == u'y' || c == u'Y' || c == u'h' || c == u'H' ||
               c == u's' || c == u'S') {
      return true;
    }
  }
  return false;
}

bool isBuiltInDateFormat(size_t id) { return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58); }

Cell Workbook::cell(int row, int column) const {
  const Stored* s = find(row, column);
  if (!s) return {};
  switch (s->kind) {
    case Cell::Kind::Number:
      return Cell::ofNumber(s->number);
    case Cell::Kind::Text:
      return Cell::ofText(textAt(s->text).toString());
    case Cell::Kind::DateTime:
      return Cell::ofDateTime(serialToDateTime(s->number, kEpoch));
    case Cell::Kind::Empty:
      break;
  }
  return {};
}

uint32_t Workbook::addText(QStringView text) {
  if (textStart_.empty()) textStart_.push_back(0);
  if (textChars_.size() + static_cast<size_t>(text.size()) > UINT32_MAX || textStart_.size() > UINT32_MAX)
    tooLarge("sus textos no caben en memoria");
  textChars_.insert(textChars_.end(), text.utf16(), text.utf16() + text.size());
  textStart_.push_back(static_cast<uint32_t>(textChars_.size()));
  return static_cast<uint32_t>(textStart_.size() - 2);
}

Workbook::Stored& Workbook::at(int row, int column) {
  if (row < 1 || column < 1 || row > 1048576 || column > 16384) throw SheetError("el libro nombra una celda que no existe");
  if (rows_.size() < static_cast<size_t>(row)) rows_.resize(static_cast<size_t>(row));
  Row& r = rows_[static_cast<size_t>(row - 1)];
  Stored* begin = cells_.data() + r.first;
  // Cells come left to right as a rule: the last of the row is the place to look first.
  size_t i = r.size;
  if (r.size > 0 && begin[r.size - 1].column >= column)
    i = static_cast<size_t>(std::lower_bound(begin, begin + r.size, column, [](const Stored& c, int n) { return c.column < n; }) - begin);
  if (i < r.size && begin[i].column == column) return begin[i];
  if (r.size == r.room) {
    // Rows of a sheet are alike: each gets room for as many cells as the fullest so far. More
    // cells than memory should hold is a damaged or forged book, refused before it takes the
    // machine's memory.
    const size_t room = std::max<size_t>(r.size + 1, widest_);
    if (cells_.size() + room > kMostCells) tooLarge("su hoja tiene más de " + std::to_string(kMostCells) + " celdas");
    if (r.room > 0 && r.first + r.room == cells_.size()) {
      cells_.resize(cells_.size() + (room - r.room));
    } else {
      const auto first = static_cast<uint32_t>(cells_.size());
      cells_.resize(cells_.size() + room);
      std::copy_n(cells_.begin() + r.first, r.size, cells_.begin() + first);
      r.first = first;
    }
    r.room = static_cast<uint16_t>(room);
    begin = cells_.data() + r.first;
  }
  std::copy_backward(begin + i, begin + r.size, begin + r.size + 1);
  ++r.size;
  widest_ = std::max<size_t>(widest_, r.size);
  lastColumn_ = std::max(lastColumn_, column);
  Stored& s = begin[i];
  s = Stored();
  s.column = static_cast<uint16_t>(column);
  return s;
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
      s.text = addText(cell.text);
      break;
    case Cell::Kind::DateTime:
      s.number = serialOf(cell.dateTime);
      break;
    case Cell::Kind::Empty:
      break;
  }
  s.column = static_cast<uint16_t>(column);
  at(row, column) = s;
  if (cell.kind != Cell::Kind::Empty) lastRow_ = std::max(lastRow_, row);
}

Workbook Workbook::open(const QString& path, const std::function<bool()>& cancelled) {
  struct Asking {
    const std::function<bool()>* before;
    explicit Asking(const std::function<bool()>* now) : before(tCancelled) { tCancelled = now; }
    ~Asking() { tCancelled = before; }
  } asking(cancelled ? &cancelled : nullptr);
  const QFileInfo info(path);
  if (!info.isFile()) throw SheetError(("no se encuentra el fichero " + path).toStdString());
  const QString ext = info.suffix().toLower();
  Workbook book;
  try {
    if (ext == QStringLiteral("xls")) {
      readXls(path, book);
    } else if (ext == QStringLiteral("xlsx") || ext == QStringLiteral("ods")) {
      const std::string local = QFile::encodeName(path).toStdString();
      if (ext == QStringLiteral("ods")) readOds(local, book);
      else XlsxReader(local, book).read();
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
