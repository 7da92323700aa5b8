// Books made to cost the reader as much as a file of at most 10 MB can: each is opened in a
// child process of its own, and what that child took is printed: processor seconds, the most
// memory it held, and whether the book was read or refused (and why). The bound every line
// must keep: read or refused within 5 s and 300 MB. Beside them, a book as large as a real
// sheet gets (1,000,000 cells) read the same way, for the scale a sound book costs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/sheet/workbook.h"

namespace {

// The books, each written by Python's zipfile from parts given as Python expressions (a
// generator expression is written piece by piece, so no part is held whole).
const char* const kMake = R"PY(
import sys, zipfile, os
out = sys.argv[1]
X = b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
E = b'</sheetData></worksheet>'
REL = b'<Relationships><Relationship Id="r" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>'
BOOK = b'<workbook><sheets><sheet name="H" r:id="r1"/></sheets></workbook>'
BREL = (b'<Relationships><Relationship Id="r1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>'
        b'<Relationship Id="r2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
ODS = (b'<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
       b'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
       b'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>'
       b'<table:table table:name="H">')
ODE = b'</table:table></office:spreadsheet></office:body></office:document-content>'
M = 1 << 20
def rep(piece, times, chunk=M):
    n = max(1, chunk // len(piece))
    done = 0
    while done < times:
        k = min(n, times - done)
        yield piece * k
        done += k
def xlsx(name, sheet, shared=None):
    parts = {'_rels/.rels': REL, 'xl/workbook.xml': BOOK, 'xl/_rels/workbook.xml.rels': BREL,
             'xl/worksheets/sheet1.xml': sheet}
    if shared is not None: parts['xl/sharedStrings.xml'] = shared
    write(name, parts)
def ods(name, content):
    write(name, {'mimetype': b'application/vnd.oasis.opendocument.spreadsheet', 'content.xml': content})
def write(name, parts):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for n, d in parts.items():
            if isinstance(d, bytes): z.writestr(n, d)
            else:
                with z.open(n, 'w', force_zip64=True) as f:
                    for piece in d: f.write(piece)
def cat(*gens):
    for g in gens:
        if isinstance(g, bytes): yield g
        else: yield from g
one = X + b'<row r="1"><c r="A1" t="s"><v>0</v></c></row>' + E
xlsx('texto_enorme.xlsx', one, cat(b'<sst><si><t>', rep(b'a', 60 * M), b'</t></si></sst>'))
xlsx('texto_enorme_celda.xlsx', cat(X + b'<row r="1"><c r="A1" t="inlineStr"><is><t>', rep(b'a', 60 * M), b'</t></is></c></row>' + E))
xlsx('texto_enorme_cdata.xlsx', one, cat(b'<sst><si><t><![CDATA[', rep(b'a', 60 * M), b']]></t></si></sst>'))
xlsx('entidades.xlsx', one, cat(b'<sst><si><t>', rep(b'&amp;', 100 * M), b'</t></si></sst>'))
xlsx('textos_vacios.xlsx', one, cat(b'<sst>', rep(b'<si/>', 100 * M), b'</sst>'))
xlsx('comentario.xlsx', cat(X, b'<!--', rep(b'a', 500 * M), b'-->', E))
xlsx('etiqueta.xlsx', cat(X, b'<row r="1" x="', rep(b'a', 60 * M), b'"/>', E))
xlsx('elementos.xlsx', cat(X, rep(b'<x/>', 120 * M), E))
xlsx('filas.xlsx', cat(X, rep(b'<row r="5"/>', 40 * M), E))
xlsx('celdas_vacias.xlsx', cat(X, b'<row r="1">', rep(b'<c/>', 120 * M), b'</row>', E))
ods('texto_enorme.ods', cat(ODS + b'<table:table-row><table:table-cell office:value-type="string"><text:p>',
                            rep(b'a', 60 * M), b'</text:p></table:table-cell></table:table-row>' + ODE))
ods('atributo.ods', cat(ODS + b'<table:table-row><table:table-cell office:value-type="string" office:string-value="',
                        rep(b'a', 60 * M), b'"/></table:table-row>' + ODE))
ods('atributo_entidades.ods', cat(ODS + b'<table:table-row><table:table-cell office:value-type="string" office:string-value="&amp;',
                        rep(b'a', 63 * M), b'"/></table:table-row>' + ODE))
ods('espacios.ods', cat(ODS + b'<table:table-row><table:table-cell office:value-type="string"><text:p>',
                        rep(b'<text:s text:c="65536"/>', 2 * M), b'</text:p></table:table-cell></table:table-row>' + ODE))
ods('repetidas.ods', cat(ODS, rep(b'<table:table-row table:number-rows-repeated="1000"><table:table-cell '
                                  b'table:number-columns-repeated="1000" office:value-type="float" office:value="1"/>'
                                  b'</table:table-row>', 100), ODE))
ods('formulas_repetidas.ods', cat(ODS, b'<table:table-row table:number-rows-repeated="1048576"><table:table-cell '
                                 b'table:number-columns-repeated="16384" table:formula="of:=1"/></table:table-row>', ODE))
ods('parrafos.ods', cat(ODS + b'<table:table-row><table:table-cell office:value-type="string">',
                        rep(b'<text:p/>', 100 * M), b'</table:table-cell></table:table-row>' + ODE))
# A sound sheet of a million cells: 100,000 rows of ten numbers and texts.
row = lambda r: (b'<row r="%d">' % r) + b''.join(b'<c r="%s%d"%s><v>%s</v></c>' % (
    bytes([65 + c]), r, b' t="s"' if c % 2 else b'', b'%d' % ((r * 7 + c) % 1000)) for c in range(10)) + b'</row>'
xlsx('grande_sano.xlsx', cat(X, (row(r) for r in range(1, 100001)), E),
     cat(b'<sst>', (b'<si><t>texto %d</t></si>' % i for i in range(1000)), b'</sst>'))
)PY";

// What one child cost and reported: cpu is its user plus system time in seconds, rssMb its peak
// resident memory in MB, and said is the child's one-line report or a fixed marker when the child
// ended badly.
struct Outcome {
  double cpu = 0;
  long rssMb = 0;
  std::string said;
};

// Opens the book in a child; what it took, and what it said.
Outcome measure(const std::string& path, const std::string& report) {
  // Flushing first leaves the child's copy of the stdio buffer empty, so nothing printed so far
  // can be written out twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) bench::fail("fork");
  // The child opens the book, writes a single line to the report file and leaves through _exit(0).
  // It never returns into runAll's loop, and the parent's state it copied is not cleaned up a
  // second time.
  if (child == 0) {
    std::string said;
    try {
      // A refusal is any std::exception thrown while opening, and it becomes "rechazado: " plus
      // its message. Anything else thrown, or a crash, ends the child abnormally, and the parent
      // reports that.
      const auto book = platform::sheet::Workbook::open(QString::fromStdString(path));
      said = "leído: " + std::to_string(book.lastRow()) + " filas, " + std::to_string(book.lastColumn()) + " columnas";
    } catch (const std::exception& e) {
      said = std::string("rechazado: ") + e.what();
    }
    // Opening with "w" truncates the report that every book shares, so a successful open leaves
    // only this book's line in it.
    if (FILE* f = std::fopen(report.c_str(), "w")) {
      std::fputs(said.c_str(), f);
      std::fclose(f);
    }
    _exit(0);
  }
  int status = 0;
  rusage use{};
  // wait4 reaps this child alone and returns that child's own resource usage, so each book's
  // figures are measured apart from the parent and from the other books.
  if (wait4(child, &status, 0, &use) != child) bench::fail("wait4");
  Outcome o;
  // The cpu figure adds user and system time. For example, user 1 s 600000 µs plus system 0 s
  // 500000 µs gives 1 + 1.1 = 2.1 s.
  o.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
          static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  // On Linux ru_maxrss is in kilobytes, so 307200 KB becomes 300 MB. The integer division drops
  // the remainder, so 308223 KB still reads as 300 MB.
  o.rssMb = use.ru_maxrss / 1024;
  // A child killed by a signal, such as a crash or the kernel's out-of-memory kill, or one that
  // exits non-zero gets the marker. runAll then counts that book as out of bounds.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    o.said = "EL PROCESO TERMINÓ MAL";
  } else if (FILE* f = std::fopen(report.c_str(), "r")) {
    // Reading at most sizeof buf - 1 bytes keeps the zero at the end. A report longer than 299
    // bytes is cut to that length.
    char buf[300] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    o.said.assign(buf, n);
  }
  return o;
}

// runAll writes every book with Python first, then measures each one in its own child, in the
// order of names.
void runAll() {
  bench::TempFolder dir("sheet-bounds");
  QProcess make;
  // The script goes in through -c and the folder through sys.argv[1]. The books are written with a
  // limit of 600000 ms (ten minutes). A timeout or a non-zero exit stops the bench with Python's
  // stderr.
  make.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kMake), QString::fromStdString(dir.path().string())});
  if (!make.waitForFinished(600000) || make.exitCode() != 0)
    bench::fail("no se pueden escribir los libros: " + make.readAllStandardError().toStdString());
  // These names must match the ones the script writes. A name with no file behind it stops the run
  // when its size is checked.
  const char* names[] = {"texto_enorme.xlsx", "texto_enorme_celda.xlsx", "texto_enorme_cdata.xlsx", "entidades.xlsx",
                         "textos_vacios.xlsx", "comentario.xlsx", "etiqueta.xlsx", "elementos.xlsx", "filas.xlsx",
                         "celdas_vacias.xlsx", "texto_enorme.ods", "atributo.ods", "atributo_entidades.ods", "espacios.ods", "repetidas.ods",
                         "formulas_repetidas.ods", "parrafos.ods", "grande_sano.xlsx"};
  // The header's column widths match the per-book printf below, so the columns line up.
  std::printf("%-26s %9s %8s %8s   %s\n", "book", "file KB", "cpu s", "max MB", "outcome");
  bool within = true;
  for (const char* name : names) {
    const std::string path = (dir / name).string();
    const qint64 size = QFileInfo(QString::fromStdString(path)).size();
    // QFileInfo gives size 0 for a file that does not exist, so a missing or empty book stops the
    // run.
    if (size <= 0) bench::fail(std::string("falta el libro ") + name);
    const Outcome o = measure(path, (dir / "said.txt").string());
    // A book keeps its bound when its child used at most 5 s and 300 MB and ended normally,
    // whether it was read or refused. The rfind at position 0 tests whether said starts with the
    // marker. Example: 4.8 s and 310 MB fails on memory.
    const bool ok = o.cpu <= 5 && o.rssMb <= 300 && o.said.rfind("EL PROCESO", 0) != 0;
    // The sound million-cell book is still marked on its own line when it passes a bound, but it
    // is left out of the final verdict.
    within = within && (ok || std::string(name) == "grande_sano.xlsx");
    // The outcome text is cut to 150 bytes so that long refusal messages keep the table readable.
    std::printf("%-26s %9lld %8.2f %8ld   %s%s\n", name, static_cast<long long>(size / 1024), o.cpu, o.rssMb,
                ok ? "" : "[FUERA DE LOS LÍMITES] ", o.said.substr(0, 150).c_str());
  }
  // The verdict covers the hostile books only, because of the exception made for grande_sano.xlsx
  // above.
  std::printf("%s\n", within ? "every hostile book within 5 s and 300 MB" : "SOME HOSTILE BOOK PASSED ITS BOUNDS");
}

}  // namespace

int main() { return bench::run(runAll); }
