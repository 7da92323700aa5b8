/*
 * Fills PDF forms from XFDF data and joins PDF files into one, reporting each outcome as a Result
 * with a Spanish message and a technical detail. Inputs go through openPdf, which reads a whole
 * file into memory and turns library errors into messages naming the file. Outputs go through
 * writePdf, which writes a .part file and renames it. Every failing path calls dropStaleOutput
 * before returning, so an older output never passes for this run's work; the output is kept when
 * it is the very input. fillWithFixedNames runs fillForm on copies under fixed names in one
 * folder.
 */
#include "platform/pdf/toolkit.h"

// qpdf warns unless told which smart pointer to use; we use none of its old ones.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/files.h"

namespace platform::pdf {

namespace fs = std::filesystem;

namespace {

// Field flags of the interactive-form dictionary.
constexpr int kFlagPushbutton = 1 << 16;
constexpr int kFlagCombo = 1 << 17;
constexpr int kFlagEdit = 1 << 18;
constexpr int kFlagMultiSelect = 1 << 21;

QString quoted(const std::string& path) { return QStringLiteral("«%1»").arg(QString::fromStdString(path)); }
QString quoted(const fs::path& path) { return quoted(path.string()); }

// Everything except message and detail stays at Result's defaults; the callers mark success by
// setting ok themselves at the end.
Result failure(const QString& message, const QString& detail = {}) {
  Result r;
  r.message = message;
  r.detail = detail;
  return r;
}

QString detailOf(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

// Files that exist are compared by identity, so a link and its target count as one. Otherwise the
// absolute paths are compared after normalising, so "a/./b.pdf" matches "a/b.pdf". Errors are
// swallowed, and an error while comparing existing files yields "not the same".
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

// A run that fails must not leave an older file of the output's name looking like its work.
void dropStaleOutput(const fs::path& output, const fs::path& keep) {
  std::error_code ec;
  // A failed removal is not reported; the caller's own failure message is returned either way.
  if (fs::exists(output, ec) && !sameFile(output, keep)) fs::remove(output, ec);
}

// Opens a PDF; a file that cannot be read as PDF at all is reported as damaged, naming it.
std::unique_ptr<QPDF> openPdf(const fs::path& path, const QString& what, Result& failed) {
  std::error_code ec;
  // Directories, missing paths and any other non-regular files all get the not-found message.
  if (!fs::is_regular_file(path, ec)) {
    failed = failure(QStringLiteral("No se encuentra %1 %2.").arg(what, quoted(path)));
    return nullptr;
  }
  // Read whole into memory: the library seeks about its input for every object it reads, and
  // on a file each seek is a call to the system. The sheets and forms read here are a few
  // megabytes; a file past the bound is refused rather than read.
  constexpr std::uintmax_t kMaxBytes = 512ull << 20;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    failed = failure(QStringLiteral("No se puede leer %1 %2.").arg(what, quoted(path)), QString::fromLocal8Bit(ec.message().c_str()));
    return nullptr;
  }
  if (size > kMaxBytes) {
    failed = failure(QStringLiteral("%1 %2 es demasiado grande para leerlo (más de 512 MB).").arg(what, quoted(path)));
    // `what` starts in lower case ("la plantilla del formulario"). When it opens the sentence its
    // first letter is raised, giving "La plantilla del formulario «...» es demasiado grande...".
    failed.message[0] = failed.message[0].toUpper();
    return nullptr;
  }
  auto buffer = std::make_unique<Buffer>(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  // A short read, such as a file that shrank after its size was taken, fails here instead of
  // leaving part of the buffer unfilled.
  if (!in.read(reinterpret_cast<char*>(buffer->getBuffer()), static_cast<std::streamsize>(size))) {
    failed = failure(QStringLiteral("No se puede leer %1 %2.").arg(what, quoted(path)));
    return nullptr;
  }
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  try {
    // The input source takes ownership of the released buffer, as its last argument says, so the
    // buffer lives as long as the QPDF object that reads from it lazily.
    pdf->processInputSource(std::make_shared<BufferInputSource>(path.string(), buffer.release(), true));
  } catch (const std::exception& e) {
    failed = failure(unreadablePdf(quoted(path), e), detailOf(e));
    return nullptr;
  }
  return pdf;
}

// Writes beside the target and renames, so the target appears whole or not at all. Input
// objects are read lazily, so damage deep inside an input surfaces here too and is laid at
// that input's door.
bool writePdf(QPDF& pdf, const fs::path& output, Result& result) {
  // The partial file sits beside the output in the same folder, so the rename below never crosses
  // folders.
  const fs::path partial = output.string() + ".part";
  try {
    QPDFWriter writer(pdf, partial.string().c_str());
    writer.write();
  } catch (const QPDFExc& e) {
    std::error_code ec;
    fs::remove(partial, ec);
    // Exceptions carry the name of the file being read or written. No name, or the output's own
    // .part file, means writing failed; any other name is an input whose damage showed only when
    // its objects were copied.
    const std::string culprit = e.getFilename();
    result = culprit.empty() || culprit == partial.string()
                 ? failure(QStringLiteral("No se puede escribir el fichero %1.").arg(quoted(output)), detailOf(e))
                 : failure(unreadablePdf(quoted(culprit), e), detailOf(e));
    return false;
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(partial, ec);
    result = failure(QStringLiteral("No se puede escribir el fichero %1.").arg(quoted(output)), detailOf(e));
    return false;
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing output. On failure the partial file is removed so
  // that nothing lingers beside the output.
  fs::rename(partial, output, ec);
  if (ec) {
    fs::remove(partial, ec);
    result = failure(QStringLiteral("No se puede escribir el fichero %1.").arg(quoted(output)),
                     QString::fromLocal8Bit(ec.message().c_str()));
    return false;
  }
  return true;
}

// Converts QString to UTF-8 bytes, the form in which names and strings are handed to qpdf and
// compared here.
std::string utf8(const QString& s) { return s.toStdString(); }

// The appearance states of a button field's widgets other than Off, as PDF names ("/Sí").
std::vector<std::string> onStates(QPDFAcroFormDocumentHelper& acro, QPDFFormFieldObjectHelper& field) {
  // Collected over every widget of the field without repeats, so a field whose widgets have
  // different on states lists each state once.
  std::vector<std::string> states;
  for (auto& widget : acro.getAnnotationsForField(field)) {
    QPDFObjectHandle normal = widget.getAppearanceDictionary().getKey("/N");
    if (!normal.isDictionary()) continue;
    for (const auto& key : normal.getKeys())
      if (key != "/Off" && std::find(states.begin(), states.end(), key) == states.end()) states.push_back(key);
  }
  return states;
}

// The state name a value stands for: the same letters as UTF-8 (how names are meant to be
// read) or as single bytes (how older forms spell accented state names).
std::string matchState(const std::vector<std::string>& states, const QString& value) {
  // For "Sí", the first spelling holds "í" as two bytes and the second as one, so a template
  // written either way matches. The template's own spelling is returned, so /V and /AS use its
  // exact bytes.
  const std::string asUtf8 = "/" + utf8(value);
  const QByteArray latin = value.toLatin1();
  const std::string asLatin1 = "/" + std::string(latin.constData(), static_cast<size_t>(latin.size()));
  for (const auto& s : states)
    if (s == asUtf8 || s == asLatin1) return s;
  return {};
}

struct ChoiceOption {
  std::string exportValue, display;
};

std::vector<ChoiceOption> choiceOptions(QPDFFormFieldObjectHelper& field) {
  std::vector<ChoiceOption> options;
  // The lookup is inheritable, so options set on a parent field apply to its kids.
  QPDFObjectHandle opt = field.getInheritableFieldValue("/Opt");
  if (!opt.isArray()) return options;
  for (int i = 0; i < opt.getArrayNItems(); ++i) {
    QPDFObjectHandle item = opt.getArrayItem(i);
    // A plain string is both the export value and the display text, and a pair of two strings
    // gives them separately. Any other entry is skipped.
    if (item.isString()) {
      options.push_back({item.getUTF8Value(), item.getUTF8Value()});
    } else if (item.isArray() && item.getArrayNItems() == 2 && item.getArrayItem(0).isString() &&
               item.getArrayItem(1).isString()) {
      options.push_back({item.getArrayItem(0).getUTF8Value(), item.getArrayItem(1).getUTF8Value()});
    }
  }
  return options;
}

// Sets one field; false when the field cannot take the value.
bool setField(QPDFAcroFormDocumentHelper& acro, QPDFFormFieldObjectHelper& field, const XfdfField& data) {
  // value() serves text and button fields; choice fields read all of data.values.
  const std::string type = field.getFieldType();
  const int flags = field.getFlags();
  const QString value = data.value();
  if (type == "/Tx") {
    // The second argument asks the library to update the field's appearance too.
    field.setV(utf8(value), true);
    return true;
  }
  if (type == "/Btn") {
    // Pushbuttons hold no value and refuse any.
    if (flags & kFlagPushbutton) return false;
    std::string state = "/Off";
    // An empty value and "Off" both clear the box. Any other value must name one of the field's on
    // states, or the field refuses it.
    if (!value.isEmpty() && value != u"Off") {
      state = matchState(onStates(acro, field), value);
      if (state.empty()) return false;
    }
    // The library's own setter knows only the state /Yes; forms name theirs freely ("Sí").
    field.setFieldAttribute("/V", QPDFObjectHandle::newName(state));
    // Each widget shows the state only if its own appearance dictionary has it. In a radio group
    // with on states "/A" and "/B", setting "/B" turns the first widget to /Off and the second to
    // /B.
    for (auto& widget : acro.getAnnotationsForField(field)) {
      QPDFObjectHandle normal = widget.getAppearanceDictionary().getKey("/N");
      const bool has = normal.isDictionary() && normal.hasKey(state);
      widget.getObjectHandle().replaceKey("/AS", QPDFObjectHandle::newName(has ? state : "/Off"));
    }
    return true;
  }
  if (type == "/Ch") {
    const auto options = choiceOptions(field);
    // Values outside the list are accepted only by an editable combo box; an empty value is always
    // accepted.
    const bool free = (flags & kFlagCombo) && (flags & kFlagEdit);
    std::vector<std::string> chosen;
    for (const QString& v : data.values) {
      const std::string u = utf8(v);
      auto it = std::find_if(options.begin(), options.end(),
                             [&](const ChoiceOption& o) { return o.exportValue == u || o.display == u; });
      // A value matches an option by export or display value and is stored as the export value, so
      // "Norte" shown for export "N" is stored as "N". One unmatched value refuses the whole
      // field, before anything is set.
      if (it != options.end()) chosen.push_back(it->exportValue);
      else if (free || u.empty()) chosen.push_back(u);
      else return false;
    }
    // Several values become an array only when the field allows multiple selection. Otherwise the
    // first chosen value is kept and the rest are ignored, and an empty list clears the field.
    if (chosen.size() > 1 && (flags & kFlagMultiSelect)) {
      QPDFObjectHandle array = QPDFObjectHandle::newArray();
      for (const auto& c : chosen) array.appendItem(QPDFObjectHandle::newUnicodeString(c));
      field.setV(array, true);
    } else {
      field.setV(chosen.empty() ? std::string() : chosen.front(), true);
    }
    return true;
  }
  return false;  // signatures and unknown kinds are not filled from data
}

}  // namespace

Result fillForm(const std::string& templatePath, const std::string& xfdfPath, const std::string& output) {
  XfdfData data;
  try {
    data = readXfdf(xfdfPath);
  } catch (const PdfError& e) {
    // The template is passed as the file to keep, so an output path equal to the template never
    // deletes the template.
    dropStaleOutput(output, templatePath);
    return failure(e.text());
  }
  return fillForm(templatePath, data, output);
}

Result fillForm(const std::string& templatePath, const XfdfData& data, const std::string& output) {
  Result result;
  auto pdf = openPdf(templatePath, QStringLiteral("la plantilla del formulario"), result);
  if (!pdf) {
    dropStaleOutput(output, templatePath);
    return result;
  }
  try {
    QPDFAcroFormDocumentHelper acro(*pdf);
    std::map<std::string, std::vector<QPDFFormFieldObjectHelper>> byName;
    // Several fields can share one fully qualified name, so each name maps to all of them and a
    // value goes to every one.
    for (auto& f : acro.getFormFields()) byName[f.getFullyQualifiedName()].push_back(f);
    if (byName.empty()) {
      dropStaleOutput(output, templatePath);
      return failure(QStringLiteral("El PDF %1 no tiene campos de formulario que rellenar.").arg(quoted(templatePath)));
    }
    for (const XfdfField& d : data.fields) {
      auto it = byName.find(utf8(d.name));
      if (it == byName.end()) {
        // Names absent from the form are collected for the caller and do not fail the fill.
        result.missingFields << d.name;
        continue;
      }
      // A field with no values in the data keeps whatever the template holds.
      if (d.values.isEmpty()) continue;
      bool taken = true;
      // setField sits left of the &&, so it runs for every field of the name even after one has
      // refused. The name then counts as refused once, recorded as "name=value".
      for (auto& field : it->second) taken = setField(acro, field, d) && taken;
      if (!taken) result.refusedValues << d.name + u'=' + d.value();
    }
    // Our appearances make every viewer and text extractor show the values; the flag lets
    // viewers with better fonts redraw them.
    acro.setNeedAppearances(true);
    acro.generateAppearancesIfNeeded();
    acro.setNeedAppearances(true);
    // Counted after filling for the caller's report; a template with n pages reports n.
    result.pages = static_cast<int>(QPDFPageDocumentHelper(*pdf).getAllPages().size());
  } catch (const std::exception& e) {
    dropStaleOutput(output, templatePath);
    return failure(QStringLiteral("El formulario %1 está dañado y no se puede rellenar.").arg(quoted(templatePath)),
                   detailOf(e));
  }
  if (!writePdf(*pdf, output, result)) {
    dropStaleOutput(output, templatePath);
    return result;
  }
  result.ok = true;
  return result;
}

Result joinPdfs(const std::string& folder, const std::string& pattern, const std::string& output) {
  std::error_code ec;
  // A missing folder fails at once and still clears an older output.
  if (!fs::is_directory(folder, ec)) {
    dropStaleOutput(output, {});
    return failure(QStringLiteral("No se encuentra la carpeta %1.").arg(quoted(folder)));
  }
  // The pattern is a shell wildcard matched against the whole file name without regard to case, so
  // "hoja*.pdf" takes "HOJA2.PDF".
  const QRegularExpression match = QRegularExpression::fromWildcard(
      QString::fromStdString(pattern), Qt::CaseInsensitive);
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (!match.match(QString::fromStdString(name)).hasMatch()) continue;
    // The output is skipped when it sits in the folder and matches the pattern, so a second run
    // does not join the previous result into itself.
    if (sameFile(entry.path(), output)) continue;
    inputs.push_back(entry.path());
  }
  // Byte order of the names: HOJA2 < HOJA3 < HOJA33 < HOJA4 < HOJAA.
  std::sort(inputs.begin(), inputs.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  if (inputs.empty()) {
    dropStaleOutput(output, {});
    return failure(QStringLiteral("No hay ningún fichero %1 que unir en la carpeta %2.")
                       .arg(QString::fromStdString(pattern), quoted(folder)));
  }

  Result result;
  std::vector<std::unique_ptr<QPDF>> sources;  // pages are copied lazily: keep them open until written
  QPDF joined;
  // emptyPDF starts a document with no pages, to which each input's pages are appended.
  joined.emptyPDF();
  joined.setSuppressWarnings(true);
  QPDFPageDocumentHelper joinedPages(joined);
  QPDFAcroFormDocumentHelper joinedForm(joined);
  bool needAppearances = false;
  for (const auto& path : inputs) {
    // Any unreadable input aborts the whole join, with openPdf's message naming that file.
    auto source = openPdf(path, QStringLiteral("el fichero"), result);
    if (!source) {
      dropStaleOutput(output, {});
      return result;
    }
    try {
      QPDFAcroFormDocumentHelper sourceForm(*source);
      QPDFObjectHandle acro = source->getRoot().getKey("/AcroForm");
      // If any input asked viewers to redraw its fields, the joined file asks too.
      if (acro.isDictionary() && acro.getKey("/NeedAppearances").isBool() &&
          acro.getKey("/NeedAppearances").getBoolValue())
        needAppearances = true;
      for (auto& page : QPDFPageDocumentHelper(*source).getAllPages()) {
        // The false argument appends the page at the end, so the pages keep the sorted input
        // order.
        joinedPages.addPage(page, false);
        // Filled sheets keep working fields; clashing names across sheets are renamed.
        if (sourceForm.hasAcroForm())
          joinedForm.fixCopiedAnnotations(joinedPages.getAllPages().back().getObjectHandle(), page.getObjectHandle(),
                                          sourceForm);
        ++result.pages;
      }
    } catch (const std::exception& e) {
      dropStaleOutput(output, {});
      return failure(unreadablePdf(quoted(path), e), detailOf(e));
    }
    // Each source is kept open until the write below, where the copied pages' objects are actually
    // read.
    sources.push_back(std::move(source));
  }
  if (needAppearances) joinedForm.setNeedAppearances(true);
  if (!writePdf(joined, output, result)) {
    dropStaleOutput(output, {});
    return result;
  }
  result.ok = true;
  return result;
}

Result fillWithFixedNames(const std::string& folder, const std::string& templateName, const std::string& xfdfPath,
                          const std::string& outputName) {
  std::error_code ec;
  const fs::path output = findFile(folder, outputName);
  // The fixed name salida.pdf is cleared first, whatever the output name. A missing file is no
  // error; only one that exists and cannot be removed stops the run.
  fs::remove(findFile(folder, "salida.pdf"), ec);
  if (ec) return failure(QStringLiteral("No se puede borrar el fichero %1.").arg(quoted(findFile(folder, "salida.pdf"))));

  const fs::path form = findFile(folder, templateName);
  if (!fs::is_regular_file(form, ec)) {
    dropStaleOutput(output, {});
    return failure(QStringLiteral("No se encuentra la plantilla del formulario %1.").arg(quoted(form)));
  }
  if (!fs::is_regular_file(xfdfPath, ec)) {
    dropStaleOutput(output, {});
    return failure(QStringLiteral("No se encuentra el fichero de datos XFDF %1.").arg(quoted(xfdfPath)));
  }
  const fs::path input = findFile(folder, "entrada.pdf");
  const fs::path data = findFile(folder, "datos.xml");
  // The copy lambda shares `ec` with the code around it, so a failed copy's detail is that copy's
  // error. Copying a file onto itself is skipped and counts as success.
  const auto copy = [&](const fs::path& from, const fs::path& to) {
    if (sameFile(from, to)) return true;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
  };
  if (!copy(form, input)) {
    dropStaleOutput(output, {});
    return failure(QStringLiteral("No se puede copiar la plantilla %1 en %2.").arg(quoted(form), quoted(input)),
                   QString::fromLocal8Bit(ec.message().c_str()));
  }
  if (!copy(xfdfPath, data)) {
    dropStaleOutput(output, {});
    return failure(QStringLiteral("No se puede copiar el fichero de datos %1 en %2.").arg(quoted(xfdfPath), quoted(data)),
                   QString::fromLocal8Bit(ec.message().c_str()));
  }
  // Filling works on the fixed-name copies entrada.pdf and datos.xml, not on the files that were
  // given.
  Result result = fillForm(input.string(), data.string(), output.string());
  // A message that names the copy gets the original template's name added, so the user knows which
  // file to look at.
  if (!result.ok && result.message.contains(QString::fromStdString(input.string())))
    result.message += QStringLiteral(" Es la copia de la plantilla %1.").arg(quoted(form));
  return result;
}

std::string timedOutputName(const QTime& time) {
  // Hours are in 24-hour form, so 14:05:09 gives "salida140509.pdf". Two runs within the same
  // second get the same name.
  return "salida" + time.toString(QStringLiteral("HHmmss")).toStdString() + ".pdf";
}

QString unreadablePdf(const QString& file, const std::exception& e) {
  // Only qpdf's password error gets its own text. Any other exception, from qpdf or elsewhere,
  // reads as a damaged file or one that is not a PDF.
  if (const auto* q = dynamic_cast<const QPDFExc*>(&e); q && q->getErrorCode() == qpdf_e_password)
    return QStringLiteral("El fichero %1 está protegido con una contraseña y el programa no puede abrirlo. "
                          "Guárdelo sin contraseña y vuelva a intentarlo.")
        .arg(file);
  return QStringLiteral("El fichero %1 está dañado o no es un PDF.").arg(file);
}

}  // namespace platform::pdf
