// Drives the three workbook readers (.xlsx, .ods, .xls) over damaged copies of real books, in a
// build under AddressSanitizer and UBSan (see CMakeLists.txt beside it): any read of freed or
// foreign memory, overflow or undefined operation stops the run with the sanitizer's report.
// A reader may read a damaged book or refuse it with SheetError; nothing else may come out.
//
//   sheet_fuzz [--seconds S] [--count N] [--seed K] FOLDER...
//
// Each round takes one of the books found in the folders and damages it one of several ways:
// bytes of the file itself, or (for a package) bytes of one of its parts, packed again so the
// damage reaches the reader past the package's checksums. Stops after N rounds or S seconds,
// whichever comes first, and prints how many rounds it ran.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <zip.h>

#include "platform/sheet/workbook.h"

namespace {

using Bytes = std::string;

Bytes readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return Bytes(b.constData(), static_cast<size_t>(b.size()));
}

bool writeAll(const QString& path, const Bytes& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// The parts of a package, in order, as (name, bytes); empty when it is no package.
std::vector<std::pair<std::string, Bytes>> unpack(const QString& path) {
  std::vector<std::pair<std::string, Bytes>> parts;
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!z) return parts;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (!f) continue;
    Bytes data(static_cast<size_t>(st.size), '\0');
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (got < 0) continue;
    data.resize(static_cast<size_t>(got));
    parts.emplace_back(st.name, std::move(data));
  }
  zip_discard(z);
  return parts;
}

bool pack(const QString& path, const std::vector<std::pair<std::string, Bytes>>& parts) {
  int error = 0;
  QFile::remove(path);
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  for (const auto& [name, data] : parts) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

// What the readers' grammar is made of: a damage that writes these reaches further than
// random bytes do.
const char* const kTokens[] = {
    "<", ">", "/>", "</", "\"", "'", "&", "&amp;", "&#", "&#x", ";", "&#1114112;", "&#0;", "]]>", "<![CDATA[",
    "<!--", "-->", "<?", "?>", "xmlns:x=\"urn:x\"", "x:", ":", "=", " r=\"A1\"", " r=\"XFD1048576\"", " r=\"XFE1\"",
    " t=\"s\"", " t=\"str\"", " t=\"inlineStr\"", " t=\"e\"", " t=\"b\"", " t=\"d\"", " t=\"zz\"", " s=\"99999\"",
    "<c>", "<v>", "</v>", "<f>", "</f>", "<is><t>", "</t></is>", "<row r=\"0\">", "<row r=\"1048577\">",
    "<si>", "<si/>", "<rPh>", "4294967297", "2147483647", "-1", "1e308", "nan", "0x", "\xC3", "\xE2\x82", "\xF0\x9F",
    "\xFF", "\x00", "table:number-columns-repeated=\"", "table:number-rows-repeated=\"", "office:value-type=\"float\"",
    "office:value-type=\"string\"", "office:value-type=\"date\" office:date-value=\"", "table:formula=\"of:=1\"",
    "<text:s text:c=\"", "<text:p>", "</text:p>", "<table:table-cell>", "</table:table-cell>",
    "fullCalcOnLoad=\"1\"", "activeTab=\"", "date1904=\"1\"", "<sheet r:id=\"rId1\" state=\"hidden\"/>"};

class Damager {
 public:
  explicit Damager(uint64_t seed) : rng_(seed) {}
  size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // Some damage, one to a few times over.
  void damage(Bytes& b) {
    const size_t times = 1 + below(4);
    for (size_t i = 0; i < times; ++i) once(b);
  }

 private:
  void once(Bytes& b) {
    const size_t at = below(b.size() + 1);
    switch (below(9)) {
      case 0:  // a byte changed
        if (!b.empty()) b[below(b.size())] = static_cast<char>(below(256));
        break;
      case 1:  // a bit flipped
        if (!b.empty()) b[below(b.size())] ^= static_cast<char>(1 << below(8));
        break;
      case 2:  // a piece taken out
        b.erase(at, std::min(b.size() - at, 1 + below(64)));
        break;
      case 3:  // a piece written twice
        if (at < b.size()) b.insert(at, b.substr(at, 1 + below(64)));
        break;
      case 4:  // cut short
        b.resize(at);
        break;
      case 5:
      case 6:  // a piece of the grammar put in
        b.insert(at, kTokens[below(std::size(kTokens))]);
        break;
      case 7:  // a number written larger
        if (const size_t d = b.find_first_of("0123456789", at); d != Bytes::npos) b.insert(d, std::to_string(below(1u << 31)));
        break;
      default:  // a piece moved elsewhere
        if (at < b.size()) {
          const Bytes piece = b.substr(at, 1 + below(32));
          b.erase(at, piece.size());
          b.insert(below(b.size() + 1), piece);
        }
        break;
    }
  }
  std::mt19937_64 rng_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  double seconds = 60;
  uint64_t count = 100000, seed = 1;
  QStringList folders;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--count" && i + 1 < argc) count = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else folders << QString::fromLocal8Bit(argv[i]);
  }
  struct Book {
    QString path, ext;
    Bytes bytes;
    std::vector<std::pair<std::string, Bytes>> parts;
  };
  std::vector<Book> books;
  for (const QString& folder : folders)
    for (const QFileInfo& f : QDir(folder).entryInfoList({"*.xlsx", "*.ods", "*.xls"}, QDir::Files, QDir::Name)) {
      Book b{f.filePath(), f.suffix().toLower(), readAll(f.filePath()), {}};
      if (b.ext != QLatin1String("xls")) b.parts = unpack(b.path);
      books.push_back(std::move(b));
    }
  if (books.empty()) {
    std::fprintf(stderr, "sheet_fuzz: no workbooks in the folders given\n");
    return 2;
  }
  const QString work = QDir::temp().filePath(QStringLiteral("sheet-fuzz-%1").arg(QCoreApplication::applicationPid()));
  QDir().mkpath(work);
  Damager damager(seed);
  const auto start = std::chrono::steady_clock::now();
  uint64_t rounds = 0, read = 0, refused = 0;
  for (; rounds < count; ++rounds) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) break;
    const Book& book = books[damager.below(books.size())];
    const QString path = work + QStringLiteral("/libro.") + book.ext;
    if (!book.parts.empty() && damager.below(4) != 0) {
      // A part damaged, the package sound around it.
      auto parts = book.parts;
      damager.damage(parts[damager.below(parts.size())].second);
      if (!pack(path, parts)) continue;
    } else {
      Bytes bytes = book.bytes;
      damager.damage(bytes);
      if (!writeAll(path, bytes)) continue;
    }
    try {
      const auto wb = platform::sheet::Workbook::open(path);
      // Every cell read is looked at, as the import looks at them.
      for (int r = 1; r <= std::min(wb.lastRow(), 200); ++r)
        for (int c = 1; c <= std::min(wb.lastColumn(), 80); ++c) (void)wb.cell(r, c);
      ++read;
    } catch (const platform::sheet::SheetError&) {
      ++refused;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sheet_fuzz: round %llu (%s): not a SheetError: %s\n", static_cast<unsigned long long>(rounds),
                   qPrintable(book.path), e.what());
      return 1;
    }
  }
  QDir(work).removeRecursively();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("sheet_fuzz: %llu damaged books in %.1f s (%llu read, %llu refused), seed %llu, no report\n",
              static_cast<unsigned long long>(rounds), took, static_cast<unsigned long long>(read),
              static_cast<unsigned long long>(refused), static_cast<unsigned long long>(seed));
  return 0;
}
