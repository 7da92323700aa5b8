#include "holdings/holding_logic.h"

#include <QDir>
#include <QStringList>
#include <filesystem>

#include "data/locks.h"
#include "data/numbering.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/notes_logic.h"
#include "holdings/own_cursor.h"

namespace holdings {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::string>& generalFields() {
  static const std::vector<std::string> f = joined({
      {"NExplota", "Nombre", "Nif", "DomiEx", "CpostalEx", "LocaEx", "ProvinEx", "TeleEx1", "TeleEx2", "MailEx",
       "NumeroRe", "NumeroRe2", "NombreRe", "NifRe", "TipoRe", "Domicilio", "Cpostal", "Localidad", "Provincia",
       "Telefono1", "Telefono2", "Fax", "Mail"},
      numbered("Observa", 1, 4),
      {"NoExenta", "EDirecta"},
  });
  return f;
}

const std::vector<std::string>& machineFields() {
  static const std::vector<std::string> f = joined({numbered("DesEqui", 1, 12), numbered("CenEqui", 1, 12),
                                                    numbered("FAEqui", 1, 12), numbered("FUEqui", 1, 12),
                                                    numbered("Cuba", 1, 12)});
  return f;
}

const std::vector<std::string>& taxNumberFields() {
  static const std::vector<std::string> f =
      joined({{"Nif", "NifRe"}, numbered("NifApli", 1, 4), {"NifAse1", "NifAse2", "NifOper1"}});
  return f;
}

constexpr int kSearchWidth = 200;

}  // namespace

const std::vector<std::string>& holdingInvoiceFields() {
  static const std::vector<std::string> f = {"FactuL", "NumFactu", "FactuCoL", "Canarias", "Moneda"};
  return f;
}

const std::vector<std::string>& holdingStaffFields() {
  static const std::vector<std::string> f =
      joined({numbered("NomApli", 1, 4), numbered("NifApli", 1, 4), numbered("CarApli", 1, 4), numbered("TipApli", 1, 4),
              {"NomAse1", "NomAse2", "NifAse1", "NifAse2", "RopoAse1", "RopoAse2", "NomOper1", "NifOper1", "IdeOper1",
               "TipoEx"}});
  return f;
}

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

Fields newHoldingFields(data::Store& store) {
  platform::db::Cursor& holdings = store.cursor("EXPLOTA");
  std::vector<std::string> names = holdingDialogFields(HoldingForm::WithInvoices);
  Fields f = blankFields(holdings, names);
  setText(f, "NumFactu", QString(12, QLatin1Char(' ')));
  setText(f, "Moneda", QStringLiteral("€ "));
  OwnCursor last(store.workspace(), "EXPLOTA", holdings.order());
  last->goBottom();
  if (!last->eof())
    for (const std::string& n : holdingStaffFields()) f[n] = last->get(n);
  return f;
}

Fields holdingFields(data::Store& store) {
  return readFields(store.cursor("EXPLOTA"), holdingDialogFields(HoldingForm::WithInvoices));
}

QString holdingSearchText(const Fields& f) {
  QStringList parts;
  for (const char* n : {"Nombre", "NombreRe", "Localidad", "NomApli1", "NomAse1", "Observa1"}) parts << trimmed(f, n);
  QString body = parts.join(QLatin1Char(' ')).trimmed();
  const QString suffix = logical(f, "NoExenta") ? QStringLiteral("GIP") : QString();
  body.truncate(kSearchWidth - static_cast<int>(suffix.size()));
  return body + suffix;
}

QString sanitizedName(const QString& typed) {
  QString out;
  for (QChar c : typed) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_') out += c;
  }
  return out;
}

std::optional<std::string> documentsFolder(const std::string& programFolder, const QString& nif) {
  const QString name = sanitizedName(nif);
  if (name.isEmpty()) return std::nullopt;
  return (fs::path(programFolder) / name.toStdString()).string();
}

bool saveHolding(data::Store& store, Fields& f, bool isNew, HoldingForm form) {
  for (const std::string& n : taxNumberFields()) setText(f, n, trimmed(f, n));
  setText(f, "NumFactu", trimmed(f, "NumFactu").rightJustified(12, QLatin1Char(' ')));

  std::vector<std::string> names = holdingDialogFields(isNew ? HoldingForm::WithInvoices : form);
  data::Row row = rowOf(f, names);
  row.set("Texto", holdingSearchText(f));

  platform::db::Cursor& holdings = store.cursor("EXPLOTA");
  if (isNew) {
    // The number is given under the append lock; the dialog's own copy is left out of the row.
    data::Row numbered;
    for (const auto& [name, value] : row.values())
      if (name != "NExplota") numbered.set(name, value);
    const std::optional<QString> number =
        data::saveNewNumbered(store.services(), holdings, tables::EXPLOTA::NExplota,
                              data::NumberScope::holdings(data::NumberedTables::of(store)), std::move(numbered));
    if (!number) return false;
    setText(f, "NExplota", *number);
    retireInheritedNotes(store, {number->trimmed(), {}});
  } else if (!data::saveChange(store.services(), holdings, row)) {
    return false;
  }

  if (const auto folder = documentsFolder(store.folder(), trimmed(f, "Nif"))) {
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
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
    out.push_back({QDir::toNativeSeparators(prefix) + fi.fileName().toLower(), fi.absoluteFilePath()});
  return out;
}

}  // namespace holdings
