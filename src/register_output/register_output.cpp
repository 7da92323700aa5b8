/*
 * Carries out the register window's print buttons: section previews, single official forms filled
 * from XFDF data, and the complete register. Each entry point runs its work inside guardedJob,
 * which turns report, PDF, sheet and standard exceptions into a stop box. IMPRIMETODO gets an
 * ordered list of sheet writers from sheetPlan and writes each into a private temporary folder,
 * checking that it is a readable PDF. It then joins the sheets into PDF/CUADERNO + year + .pdf and
 * views, copies or mails the result as chosen. The process-wide Hooks can replace the wait box,
 * the mail sender, the actions register and the joiner.
 */
#include "register_output/register_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/holding_logic.h"
#include "platform/db/error.h"
#include "platform/report/painter.h"
#include "register_output/complete_register.h"
#include "register_output/wait_box.h"

namespace register_output {

namespace fs = std::filesystem;
namespace al = tables::alias;
using platform::report::Document;

// Function-local static, built on first use. registerOpeners and tests write into it, and the
// functions here read it each time they are called.
Hooks& hooks() {
  static Hooks h;
  return h;
}

namespace {

const QString kWaitTitle = QStringLiteral("Por favor, espere......");
// Milliseconds the wait box stays up after each sheet (kSheetWaitMs) and after the join
// (kJoinWaitMs).
constexpr int kSheetWaitMs = 500;
constexpr int kJoinWaitMs = 3000;

void stop(data::Store& store, const QString& text) {
  if (platform::Prompter* p = store.services().prompter) p->stop(text, data::kAttentionTitle);
}

// When the wait hook is set it replaces the box entirely, so no box is shown.
void wait(const QString& text, int ms) {
  if (hooks().wait) hooks().wait(kWaitTitle, text, ms);
  else showWaitBox(kWaitTitle, text, ms);
}

// Runs a print job, telling the user what stopped it: nothing thrown leaves here.
void guardedJob(data::Store& store, const std::function<void()>& job) {
  try {
    job();
  } catch (const platform::report::ReportError& e) {
    stop(store, e.text());
  } catch (const platform::pdf::PdfError& e) {
    stop(store, e.text());
  } catch (const SheetError& e) {
    stop(store, e.text());
  } catch (const std::exception& e) {
    stop(store, QString::fromLocal8Bit(e.what()));
  }
}

void preview(data::Store& store, const std::function<Document()>& build) {
  guardedJob(store, [&] {
    const Document doc = build();
    // With no print output the document is still built, but it is not shown anywhere.
    if (platform::report::PrintOutput* out = store.services().print) out->preview(doc);
  });
}

// A section shown as it is laid out: a year's treatments run to thousands of pages.
void previewSection(data::Store& store, Section s, int year, int order, bool amounts, const QString& mode = {}) {
  guardedJob(store, [&] {
    platform::report::PrintOutput* out = store.services().print;
    if (!out) return;
    // Any order other than 2 means by date; the callers pass 1 or 2.
    SectionRequest q{s, year, order == 2 ? ReportOrder::ByEnclosure : ReportOrder::ByDate, amounts, mode};
    // Putting the output in the request lets sectionDocument show the section while laying it out;
    // its return value is not used here.
    q.preview = out;
    sectionDocument(store, q);
  });
}

// Pads to four digits without cutting: year 7 gives "0007", and a five-digit year stays five
// digits.
QString yearText(int year) { return QString::number(year).rightJustified(4, QLatin1Char('0')); }

// Both directions use Qt's file-name encoding, so a name converted one way converts back the same
// way.
std::string path(const QString& s) { return QFile::encodeName(s).toStdString(); }
QString qpath(const fs::path& p) { return QFile::decodeName(p.string().c_str()); }

// A PDF that is there, has something in it and can be read.
bool readablePdf(const fs::path& file) {
  // A file that is missing, cannot be opened or is empty fails. Otherwise its first five bytes
  // must be the PDF header "%PDF-".
  QFile f(qpath(file));
  if (!f.open(QIODevice::ReadOnly) || f.size() <= 0) return false;
  return f.read(5) == "%PDF-";
}

// Copies through a partial file and a rename, so the target is whole or untouched.
bool copyWhole(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // The partial file sits beside the target, so the final step is a rename within one directory.
  const fs::path part = to.string() + ".part";
  fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
  // Both size reads share ec. Any error, or sizes that differ, removes the partial file and leaves
  // the target as it was.
  if (ec || fs::file_size(part, ec) != fs::file_size(from, ec) || ec) {
    fs::remove(part, ec);
    return false;
  }
  // rename replaces any existing target. Until it succeeds, the earlier copy is untouched.
  fs::rename(part, to, ec);
  if (ec) {
    fs::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

// ---- section reports ---------------------------------------------------------------------

void IMPRIMEPORTADA(data::Store& store, int year, bool yearStyle) {
  preview(store, [&] { return coverDocument(store, year, yearStyle); });
}
void IMPRIMESIGPAC(data::Store& store, int year, const QString& mode) {
  // The enclosures section has no order choice; it is always asked for as order 1, by date.
  previewSection(store, Section::Enclosures, year, 1, false, mode);
}
void IMPRIMETRATAMI(data::Store& store, int year, int order, bool amounts) {
  previewSection(store, Section::TreatmentsI, year, order, amounts);
}
void IMPRIMETRATAMI2(data::Store& store, int year, int order) { previewSection(store, Section::TreatmentsII, year, order, false); }
void IMPRIMEANALISIS(data::Store& store, int year, int order) { previewSection(store, Section::Analyses, year, order, false); }
void IMPRIMECOSECHA(data::Store& store, int year, int order) { previewSection(store, Section::Harvest, year, order, false); }
void IMPRIMEFERTILIZA(data::Store& store, int year, int order, bool amounts) {
  previewSection(store, Section::Fertilisation, year, order, amounts);
}
void IMPRIMELABOREO(data::Store& store, int year, int order) { previewSection(store, Section::Tillage, year, order, false); }
void IMPRIMERIEGO(data::Store& store, int year, int order, bool amounts) {
  previewSection(store, Section::Irrigation, year, order, amounts);
}

// ---- forms -------------------------------------------------------------------------------

namespace {

// Writes the form's XFDF file; a failure sounds and is told, as the data file always has been.
bool writeFormData(data::Store& store, const platform::pdf::XfdfData& data, const std::string& file) {
  // Only PdfError is caught here. Anything else goes on to the caller's guardedJob.
  try {
    platform::pdf::writeXfdf(file, data);
    return true;
  } catch (const platform::pdf::PdfError& e) {
    if (platform::Sound* s = store.services().sound) s->tone(500, 2);
    stop(store, e.text());
    return false;
  }
}

}  // namespace

void CUADERNOPDF(data::Store& store, const QString& mode, int year, const QString& windowMode) {
  (void)windowMode;
  const std::optional<FormMode> form = formMode(mode);
  // A mode outside "1" to "5" does nothing and shows nothing.
  if (!form) return;
  guardedJob(store, [&] {
    const std::string folder = store.folder();
    const std::string xfdf = store.file(path(form->xfdfName));
    // store.file puts the data file in the program folder under the form's fixed XML name. When
    // writing fails, the message has already been shown.
    if (!writeFormData(store, holdingFormData(store.cursor(al::EXPLOTA), year, form->templateName), xfdf)) return;
    const QTime now = store.services().now().time();
    // Named from the time of day, so fills made in different seconds get different files.
    const std::string output = platform::pdf::timedOutputName(now);
    const platform::pdf::Result r = platform::pdf::fillWithFixedNames(folder, path(form->templateName), xfdf, output);
    std::error_code ec;
    // The data file is removed before the fill's result is looked at, whether the fill worked or
    // not.
    fs::remove(xfdf, ec);
    if (!r) {
      stop(store, r.message);
      return;
    }
    const fs::path filled = fs::path(store.file(output));
    // Success is also checked on disk: the output must exist, be non-empty and start with the PDF
    // header.
    if (!readablePdf(filled)) {
      stop(store, QStringLiteral("No se ha podido generar el fichero %1.").arg(qpath(filled)));
      return;
    }
    // With no shell service the file is made but not opened, and nothing is shown.
    if (platform::Shell* sh = store.services().shell; sh && !sh->open(qpath(filled)))
      stop(store, QStringLiteral("No se puede abrir el fichero %1.").arg(qpath(filled)));
  });
}

// ---- complete register -------------------------------------------------------------------

QString registerFileName(int year) { return QStringLiteral("CUADERNO") + yearText(year) + QStringLiteral(".pdf"); }

bool sectionHasRows(data::Store& store, Section section, int year) {
  // Key of the year's rows: the padded year followed by NExplota as stored. For example, year 5
  // and "AB1" give "0005AB1".
  const QString key = yearText(year) + store.cursor(al::EXPLOTA).get(tables::EXPLOTA::NExplota);
  auto probe = [&](auto alias, auto table) {
    using T = decltype(table);
    platform::db::Cursor& c = store.cursor(alias);
    // The seek is made in CAMPANA order, and the order is set back to IDENTIFI afterwards. The
    // record the seek reached stays current.
    c.setOrder(T::Tag::CAMPANA);
    const bool found = c.seek(key);
    c.setOrder(T::Tag::IDENTIFI);
    return found;
  };
  switch (section) {
    // Enclosures always count. Each other section counts only when its table has a row for the
    // key; both treatment sections share CUADER1.
    case Section::Enclosures: return true;
    case Section::TreatmentsI:
    case Section::TreatmentsII: return probe(al::CUADER12, tables::CUADER1{});
    case Section::Analyses: return probe(al::CUADER22, tables::CUADER2{});
    case Section::Harvest: return probe(al::CUADER32, tables::CUADER3{});
    case Section::Fertilisation: return probe(al::CUADER42, tables::CUADER4{});
    case Section::Tillage: return probe(al::CUADER52, tables::CUADER5{});
    case Section::Irrigation: return probe(al::CUADER62, tables::CUADER6{});
  }
  // Reached only for a value outside the listed sections.
  return false;
}

void fillFormTo(data::Store& store, const FormMode& form, int year, const std::string& workFolder,
                const std::string& output) {
  // The XFDF goes into the work folder beside the output, not into the program folder.
  const std::string xfdf = (fs::path(workFolder) / path(form.xfdfName)).string();
  try {
    platform::pdf::writeXfdf(xfdf, holdingFormData(store.cursor(al::EXPLOTA), year, form.templateName));
  } catch (const platform::pdf::PdfError& e) {
    // Turned into SheetError so that IMPRIMETODO reports its text against the sheet being written.
    throw SheetError(e.text());
  }
  const platform::pdf::Result r = platform::pdf::fillForm(store.file(path(form.templateName)), xfdf, output);
  std::error_code ec;
  fs::remove(xfdf, ec);
  // The data file is removed before a failed fill is reported.
  if (!r) throw SheetError(r.message);
}

std::vector<SheetStep> sheetPlan(data::Store& store, int year, const QString& windowMode, const Amounts& amounts) {
  std::vector<SheetStep> plan;
  // Writers capture store by reference and everything else by value, so the plan may be used only
  // while store lives.
  auto section = [&store, year](Section s, bool withAmounts, const QString& mode = {}) {
    return [&store, year, s, withAmounts, mode](const std::string& file) {
      sectionPdf(store, SectionRequest{s, year, ReportOrder::ByDate, withAmounts, mode}, QFile::decodeName(file.c_str()));
    };
  };
  auto form = [&store, year](const QString& mode) {
    return [&store, year, mode](const std::string& file) {
      // Dereferenced without a check: form is called only with "1", "2" and "5", which are inside
      // formMode's range.
      const FormMode f = *formMode(mode);
      fillFormTo(store, f, year, fs::path(file).parent_path().string(), file);
    };
  };
  platform::db::Cursor& holding = store.cursor(al::EXPLOTA);
  // The cover is written straight to PDF in the year style. HOJA1 to HOJA3 are the cover and forms
  // 1 and 2, always included.
  plan.push_back({QStringLiteral("1"), QStringLiteral("HOJA1.PDF"), [&store, year](const std::string& file) {
                    platform::report::writePdf(coverDocument(store, year, true), QFile::decodeName(file.c_str()));
                  }});
  plan.push_back({QStringLiteral("2"), QStringLiteral("HOJA2.PDF"), form(QStringLiteral("1"))});
  plan.push_back({QStringLiteral("3"), QStringLiteral("HOJA3.PDF"), form(QStringLiteral("2"))});
  // Sheet 3bis, form 5, is included only when DesEqui7 holds text.
  if (!holding.get(tables::EXPLOTA::DesEqui7).trimmed().isEmpty())
    plan.push_back({QStringLiteral("3bis"), QStringLiteral("HOJA33.PDF"), form(QStringLiteral("5"))});
  plan.push_back({QStringLiteral("4"), QStringLiteral("HOJA4.PDF"), section(Section::Enclosures, false, windowMode)});
  if (holding.get(tables::EXPLOTA::NoExenta) && hooks().actionsRegister) {
    plan.push_back({QStringLiteral("5"), QStringLiteral("HOJA5.PDF"), [&store, year](const std::string& file) {
                      if (!hooks().actionsRegister(store, year, file))
                        throw SheetError(QStringLiteral("No se ha podido generar el registro de actuaciones fitosanitarias."));
                    }});
  } else {
    plan.push_back({QStringLiteral("5"), QStringLiteral("HOJA5.PDF"), section(Section::TreatmentsI, amounts.treatments)});
  }
  plan.push_back({QStringLiteral("6"), QStringLiteral("HOJA6.PDF"), section(Section::TreatmentsII, false)});
  // Sheets 7 to 11 are added only when sectionHasRows finds rows for the year. Tillage and
  // irrigation use the letters A and B in their file names.
  const struct {
    Section s;
    const char* label;
    const char* file;
    bool amounts;
  } optional[] = {{Section::Analyses, "7", "HOJA7.PDF", false},
                  {Section::Harvest, "8", "HOJA8.PDF", false},
                  {Section::Fertilisation, "9", "HOJA9.PDF", amounts.fertilisation},
                  {Section::Tillage, "10", "HOJAA.PDF", false},
                  {Section::Irrigation, "11", "HOJAB.PDF", amounts.irrigation}};
  for (const auto& o : optional)
    if (sectionHasRows(store, o.s, year))
      plan.push_back({QString::fromLatin1(o.label), QString::fromLatin1(o.file), section(o.s, o.amounts)});
  return plan;
}

bool IMPRIMETODO(data::Store& store, int year, const QString& windowMode, const Amounts& amounts, const Choices& choices) {
  // When yearLayout gives nothing, false is returned at once with no message.
  if (!yearLayout(year)) return false;
  bool done = false;
  guardedJob(store, [&] {
    // The sheets of this run live in a folder of their own, gone when the run ends: nothing
    // another register (or another copy of the program) keeps is touched.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("cuaderno-XXXXXX")));
    // A folder that cannot be made stops the run before anything is removed.
    if (!work.isValid()) {
      stop(store, QStringLiteral("No se puede crear la carpeta de trabajo de las hojas del Cuaderno: %1.").arg(work.errorString()));
      return;
    }
    const std::string workFolder = path(work.path());
    // The previous register of the year goes first: a build that fails leaves no register
    // behind that could be opened, copied or mailed as if it were this one.
    const QString name = registerFileName(year);
    const fs::path pdfFolder = fs::path(store.folder()) / "PDF";
    const fs::path built = pdfFolder / path(name);
    std::error_code ec;
    // Removing a missing file is no error. The exists test catches a file that is still there
    // after the attempt.
    if (fs::remove(built, ec); ec || fs::exists(built, ec)) {
      stop(store, QStringLiteral("No se puede borrar el Cuaderno anterior %1; el Cuaderno no se ha generado.").arg(qpath(built)));
      return;
    }
    // The first sheet that throws, or is not a readable PDF, ends the run. The earlier register is
    // already gone, and the temporary folder goes with the lambda's end.
    for (const SheetStep& step : sheetPlan(store, year, windowMode, amounts)) {
      const std::string file = (fs::path(workFolder) / path(step.file)).string();
      try {
        step.write(file);
      } catch (const std::exception& e) {
        // SheetError and ReportError give their text(); any other std::exception gives what().
        const QString why = dynamic_cast<const SheetError*>(&e)               ? static_cast<const SheetError&>(e).text()
                            : dynamic_cast<const platform::report::ReportError*>(&e) ? static_cast<const platform::report::ReportError&>(e).text()
                                                                                       : QString::fromLocal8Bit(e.what());
        stop(store, QStringLiteral("No se ha podido generar la hoja %1 del Cuaderno de Explotación; el Cuaderno no se ha "
                                   "generado.\n%2")
                        .arg(step.label, why));
        return;
      }
      if (!readablePdf(file)) {
        stop(store, QStringLiteral("No se ha podido generar la hoja %1 del Cuaderno de Explotación; el Cuaderno no se ha "
                                   "generado.")
                        .arg(step.label));
        return;
      }
      wait(QStringLiteral("    Generando HOJA num . ") + step.label + QStringLiteral(" del Cuaderno de Explotación"),
           kSheetWaitMs);
    }

    // The PDF folder is made only once all sheets exist. An existing folder is fine, hence the
    // check by is_directory rather than by ec.
    fs::create_directories(pdfFolder, ec);
    if (!fs::is_directory(pdfFolder, ec)) {
      stop(store, QStringLiteral("No se puede crear la carpeta %1.").arg(qpath(pdfFolder)));
      return;
    }
    // The hook's joiner when set, else the toolkit's. Either receives the work folder, the
    // HOJA*.PDF pattern and the target path.
    const auto join = hooks().join ? hooks().join : platform::pdf::joinPdfs;
    const platform::pdf::Result joined = join(workFolder, "HOJA*.PDF", built.string());
    if (!joined || !readablePdf(built)) {
      stop(store, QStringLiteral("No se ha podido generar el Cuaderno de Explotación %1.%2")
                      .arg(qpath(built), joined.message.isEmpty() ? QString() : QStringLiteral("\n") + joined.message));
      return;
    }
    wait(QStringLiteral("    Fusionando hojas y generando TODO el Cuaderno de Explotación"), kJoinWaitMs);

    // From here on the register exists. A failed view or copy is shown and makes the result false,
    // but the register stays in place.
    bool allWent = true;
    if (choices.view) {
      if (platform::Shell* sh = store.services().shell; sh && !sh->open(qpath(built))) {
        stop(store, QStringLiteral("No se puede abrir el fichero %1.").arg(qpath(built)));
        allWent = false;
      }
    }
    if (choices.copy) {
      const QString nif = store.cursor(al::EXPLOTA).get(tables::EXPLOTA::Nif).trimmed();
      // Without a NIF no folder is given, and the copy is refused with its own message.
      const std::optional<std::string> folder = holdings::documentsFolder(store.folder(), nif);
      if (!folder) {
        stop(store, QStringLiteral("La explotación no tiene NIF; el Cuaderno no se puede grabar en su carpeta de documentos."));
        allWent = false;
      } else {
        fs::create_directories(*folder, ec);
        const fs::path copy = fs::path(*folder) / path(name);
        // The folder must exist, the copy must be whole, and it must read as a PDF. Any of the
        // three failures gets the same message.
        if (!fs::is_directory(*folder, ec) || !copyWhole(built, copy) || !readablePdf(copy)) {
          stop(store, QStringLiteral("No se ha podido grabar el archivo %1 en la carpeta de documentos de la explotación: %2")
                          .arg(name, QDir::toNativeSeparators(QFile::decodeName(folder->c_str()))));
          allWent = false;
        } else if (platform::Prompter* p = store.services().prompter) {
          p->info(QStringLiteral("El archivo ") + name +
                      QStringLiteral(" ha sido grabado en la carpeta de documentos de la explotación: ") +
                      QDir::toNativeSeparators(QFile::decodeName(folder->c_str())),
                  QStringLiteral("Información"));
        }
      }
    }
    if (choices.mail) {
      if (hooks().mail) {
        // The hook gets the program folder and the bare file name and builds the PDF/ path itself.
        // It returns nothing, so mailing never affects done.
        hooks().mail(store, store.folder(), name);
      } else if (platform::Prompter* p = store.services().prompter) {
        p->info(QStringLiteral("El envío del Cuaderno por correo electrónico aún no está disponible; el archivo está en %1.")
                    .arg(qpath(built)),
                QStringLiteral("Información"));
      }
    }
    // True only when the register was built and every chosen view and copy went through.
    done = allWent;
  });
  return done;
}

}  // namespace register_output
