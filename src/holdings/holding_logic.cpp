/*
 * Field lists, choice lists and saving for the holding dialog. Function-local static lists of
 * EXPLOTA field names, built once on first use, decide which fields a copy holds and which a save
 * writes. newHoldingFields and holdingFields fill a copy; saveHolding normalizes it, then either
 * appends it under a new number or changes the shown row, and finally makes the documents folder.
 * sanitizedName turns a NIF into the folder name that documentsFolder and documentsOf both rely
 * on.
 */
#include "holdings/holding_logic.h"

#include <QDir>
#include <QStringList>
#include <filesystem>

#include "data/locks.h"
#include "data/numbering.h"
#include "data/tables.h"
#include "holdings/notes_logic.h"

namespace holdings {

namespace fs = std::filesystem;

using E = tables::EXPLOTA;

namespace {

const std::vector<std::string>& generalFields() {
  static const std::vector<std::string> f = joined({
      names(E::NExplota, E::Nombre, E::Nif, E::DomiEx, E::CpostalEx, E::LocaEx, E::ProvinEx, E::TeleEx1, E::TeleEx2,
            E::MailEx, E::NumeroRe, E::NumeroRe2, E::NombreRe, E::NifRe, E::TipoRe, E::Domicilio, E::Cpostal,
            E::Localidad, E::Provincia, E::Telefono1, E::Telefono2, E::Fax, E::Mail),
      run(E::Observa1, 4),
      names(E::NoExenta, E::EDirecta),
  });
  return f;
}

const std::vector<std::string>& machineFields() {
  static const std::vector<std::string> f =
      joined({run(E::DesEqui1, 12), run(E::CenEqui1, 12), run(E::FAEqui1, 12), run(E::FUEqui1, 12), run(E::Cuba1, 12)});
  return f;
}

const std::vector<std::string>& taxNumberFields() {
  static const std::vector<std::string> f =
      joined({names(E::Nif, E::NifRe), run(E::NifApli1, 4), names(E::NifAse1, E::NifAse2, E::NifOper1)});
  return f;
}

constexpr int kSearchWidth = 200;

}  // namespace

const std::vector<std::string>& holdingInvoiceFields() {
  static const std::vector<std::string> f = names(E::FactuL, E::NumFactu, E::FactuCoL, E::Canarias, E::Moneda);
  return f;
}

const std::vector<std::string>& holdingStaffFields() {
  static const std::vector<std::string> f =
      joined({run(E::NomApli1, 4), run(E::NifApli1, 4), run(E::CarApli1, 4), run(E::TipApli1, 4),
              names(E::NomAse1, E::NomAse2, E::NifAse1, E::NifAse2, E::RopoAse1, E::RopoAse2, E::NomOper1, E::NifOper1,
                    E::IdeOper1, E::TipoEx)});
  return f;
}

// Order is general, then invoice (only for WithInvoices), then staff, then machine fields.
std::vector<std::string> holdingDialogFields(HoldingForm form) {
  std::vector<std::string> f = generalFields();
  if (form == HoldingForm::WithInvoices) f.insert(f.end(), holdingInvoiceFields().begin(), holdingInvoiceFields().end());
  f.insert(f.end(), holdingStaffFields().begin(), holdingStaffFields().end());
  f.insert(f.end(), machineFields().begin(), machineFields().end());
  return f;
}

const QStringList& pestManagementTypes() {
  static const QStringList list = [] {
    const QStringList raw = {
        QStringLiteral("AE   -Agricultura ecológica"),
        QStringLiteral("PI   -Producción integrada"),
        QStringLiteral("CP   -Certificación privada"),
        QStringLiteral("ATRIA-Agrupación de tratamiento integrado en agricultura"),
        QStringLiteral("AS   -Asistida de un asesor"),
        QStringLiteral("NO   -Sin obligación de aplicar la GIP"),
    };
    QStringList out;
    // Every entry is padded with spaces to 56 characters, and this padded text is what TipoEx
    // stores.
    for (const QString& t : raw) out << t.leftJustified(56, QLatin1Char(' '));
    return out;
  }();
  return list;
}

const QStringList& applicatorLevels() {
  static const QStringList list = {QStringLiteral("Básico"), QStringLiteral("Cualificado"), QStringLiteral("Fumigador"),
                                   QStringLiteral("Piloto")};
  return list;
}

Fields newHoldingFields(platform::db::Cursor& holdings) {
  std::vector<std::string> names = holdingDialogFields(HoldingForm::WithInvoices);
  Fields f = blankFields(holdings, names);
  setText(f, E::NumFactu, QString(12, QLatin1Char(' ')));
  setText(f, E::Moneda, QStringLiteral("€ "));
  // A cursor of its own: the window's keeps its row.
  platform::db::Cursor last(holdings.tablePtr(), "~NUEVAEXPLOTA");
  last.setOrder(holdings.order());
  last.goBottom();
  // With an empty table the staff fields stay blank; otherwise they are copied from the last row
  // in the window's order.
  if (!last.eof())
    for (const std::string& n : holdingStaffFields()) f[n] = last.get(n);
  return f;
}

Fields holdingFields(platform::db::Cursor& holdings) {
  // Always reads the invoice fields too, so a copy holds them even when the dialog hides them.
  return readFields(holdings, holdingDialogFields(HoldingForm::WithInvoices));
}

QString holdingSearchText(const Fields& f) {
  QStringList parts;
  for (const auto& n : {E::Nombre, E::NombreRe, E::Localidad, E::NomApli1, E::NomAse1, E::Observa1}) parts << trimmed(f, n);
  QString body = parts.join(QLatin1Char(' ')).trimmed();
  const QString suffix = logical(f, E::NoExenta) ? QStringLiteral("GIP") : QString();
  // Example: with NoExenta set the suffix is "GIP", so the joined text is cut to 197 characters
  // and the result is at most 200.
  body.truncate(kSearchWidth - static_cast<int>(suffix.size()));
  return body + suffix;
}

QString sanitizedName(const QString& typed) {
  QString out;
  for (QChar c : typed) {
    const char16_t u = c.unicode();
    // Only ASCII letters, digits, '-' and '_' survive; "B-12.345/A" becomes "B-12345A", and input
    // with none of them becomes empty.
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_') out += c;
  }
  return out;
}

std::optional<std::string> documentsFolder(const std::string& programFolder, const QString& nif) {
  const QString name = sanitizedName(nif);
  // An empty name gives no folder, so a holding without a usable NIF has no documents.
  if (name.isEmpty()) return std::nullopt;
  return (fs::path(programFolder) / name.toStdString()).string();
}

bool saveHolding(const Holdings& h, Fields& f, data::ShownRow& shown, HoldingForm form) {
  // An empty shown row means nothing has been written yet; after a successful append it is set, so
  // a retry changes that row.
  const bool isNew = shown.empty();
  for (const std::string& n : taxNumberFields()) setText(f, n, trimmed(f, n));
  // Example: "57" is stored as ten spaces followed by "57", twelve characters wide.
  setText(f, E::NumFactu, trimmed(f, E::NumFactu).rightJustified(12, QLatin1Char(' ')));

  // A new row always writes the invoice fields; an existing one writes them only for WithInvoices,
  // so a plain dialog leaves them as stored.
  std::vector<std::string> names = holdingDialogFields(isNew ? HoldingForm::WithInvoices : form);
  platform::db::Cursor& holdings = h.explota;
  if (isNew) {
    // The number is given under the append lock; the dialog's own copy is left out of the row.
    std::erase(names, std::string(E::NExplota.name));
    platform::db::RowValues row = rowValuesOf(E::kLayout, f, names);
    row.set(E::Texto, holdingSearchText(f));
    const std::optional<QString> number =
        data::saveNewNumbered(h.services, holdings, E::NExplota, data::NumberScope::holdings(h.numbered),
                              std::move(row));
    // No number means the append failed; the copy gets no number and shown stays empty.
    if (!number) return false;
    setText(f, E::NExplota, *number);
    shown = data::ShownRow(holdings);
    // Runs only once the row exists, with the trimmed new number.
    retireInheritedNotes(h, {number->trimmed(), {}});
  } else if (!data::saveChange(h.services, holdings, shown,
                                rowValuesOf(E::kLayout, f, names).set(E::Texto, holdingSearchText(f)))) {
    return false;
  }

  // The folder is made for new and changed holdings alike whenever the NIF yields a folder name.
  if (const auto folder = documentsFolder(h.folder, trimmed(f, E::Nif))) {
    std::error_code ec;
    fs::create_directories(*folder, ec);  // a folder that cannot be made leaves the page empty
  }
  return true;
}

std::vector<DocumentEntry> documentsOf(const std::string& programFolder, const QString& name) {
  std::vector<DocumentEntry> out;
  const QString clean = sanitizedName(name);
  if (clean.isEmpty()) return out;
  const QString folder = QString::fromStdString((fs::path(programFolder) / clean.toStdString()).string());
  QDir dir(folder);
  if (!dir.exists()) return out;
  const QString prefix = folder + QDir::separator();
  // Only files, hidden and system ones included, in the order the file system returns them.
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
    out.push_back({QDir::toNativeSeparators(prefix) + fi.fileName().toLower(), fi.absoluteFilePath()});
  return out;
}

}  // namespace holdings
