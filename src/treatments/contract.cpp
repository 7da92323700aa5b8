/*
 * Edits and stores the contract settings kept in the FRECU2 settings record: the technical fields,
 * the place of signature, the amounts flag and 18 clause lines. The window reads the record once
 * into stored_ and derives shown_ from it with contractShown, which fills in the operator's town
 * and the default clauses. Its edit fields carry the table field names, and on Aceptar
 * saveContractSettings writes only the fields where shown_ differs from stored_. CONFIGURACONTRATO
 * first reads the operator's firm and shows a warning for each missing part, then opens the
 * window, which shows the firm data read-only.
 */
#include "treatments/contract.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "treatments/documents.h"
#include "treatments/templates.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/record_binding.h"
#include "ui/tget.h"

namespace treatments {

using data::Record;
using platform::db::Cursor;

namespace {

namespace alias = tables::alias;
using Set = tables::FRECU2;

// The clause fields in print order. defaultClauses and the clause edit fields follow the same 0 to
// 17 order.
const std::array<platform::db::Field<QString>, 18> kClauseFields{
    Set::Pie1A,  Set::Pie2A,  Set::Pie3A,  Set::Pie4A,  Set::Pie5A,  Set::Pie6A,  Set::Pie7A,  Set::Pie8A,  Set::Pie9A,
    Set::Pie10A, Set::Pie11A, Set::Pie12A, Set::Pie13A, Set::Pie14A, Set::Pie15A, Set::Pie16A, Set::Pie17A, Set::Pie18A};

// Turns a field's name into the object name of its widget, which is how field() finds an edit
// field by its table field's name.
template <class T>
QString nameText(const platform::db::Field<T>& f) {
  return QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size()));
}

}  // namespace

// Built once on first call and shared. The last of the 18 lines is empty.
const std::array<QString, 18>& defaultClauses() {
  static const std::array<QString, 18> lines{
      QStringLiteral("Reunidos los representantes de la empresa aplicadora y de la explotación que más arriba se citan, ambos con "
                     "capacidad plena y suficiente para"),
      QStringLiteral("celebrar el presente contrato, de acuerdo con las siguientes estipulaciones:"),
      QStringLiteral("1.- La empresa se compromete a realizar el tratamiento de la finca descrita anteriormente y según  las "
                     "condiciones técnicas mencionadas arriba."),
      QStringLiteral("2.- La empresa se hace responsable de seguir, en general, las recomendaciones y precauciones de empleo "
                     "formuladas en las etiquetas de los"),
      QStringLiteral("     productos y, en particular, la dosis recomendada."),
      QStringLiteral("3.- La empresa se hace responsable de los daños producidos por imprudencias, negligencias o cualquier otro "
                     "factor imputable a la misma,"),
      QStringLiteral("     sin embargo, dada la influencia de las condiciones ambientales que escapan a su control, no se hace "
                     "responsable ni de la falta de eficacia"),
      QStringLiteral("     ni de los daños por fitotoxicidad si se han cumplido las condiciones estipuladas en el punto anterior."),
      QStringLiteral("4.- El responsable de la explotación cumplirá el plazo de seguridad indicado, declinando la empresa toda "
                     "responsabilidad por su incumplimiento."),
      QStringLiteral("5.- El precio unitario de la ejecución material del tratamiento, incluídos gastos generales y beneficio "
                     "industrial de la empresa, es de"),
      QStringLiteral("6.- Los medios auxiliares (peonaje, acarreo de agua, etc.) corren a cargo de la explotación."),
      QStringLiteral("7.- La forma de pago será dentro de un plazo máximo de 60 días."),
      QStringLiteral("8.- En caso de que las partes no estuvieran de acuerdo con la superficie tratada, puede rectificarse "
                     "mediante medición efectuada por técnico"),
      QStringLiteral("     competente. Los gastos de la medición correrán por cuenta de la parte cuyo criterio no corresponda al "
                     "resultado de la misma."),
      QStringLiteral("9.- Para cualquier cuestión judicial que surgiera en este contrato, ambas partes renuncian expresamente al "
                     "fuero propio si lo tuvieran y se"),
      QStringLiteral("     someten a la Jurisdicción y Tribunales de"),
      QStringLiteral("              Y para que conste, se extiende este contrato por triplicado ejemplar en el lugar y fecha "
                     "indicados a continuación"),
      QString()};
  return lines;
}

std::array<QString, 18> clausesOrDefaults(const std::array<QString, 18>& stored) {
  // A line counts as set only if something other than blanks is left after trimming, so clause
  // fields holding only padding still get the defaults.
  const bool anySet = std::any_of(stored.begin(), stored.end(), [](const QString& l) { return !l.trimmed().isEmpty(); });
  return anySet ? stored : defaultClauses();
}

data::FieldSet contractFields() {
  // Seven plain fields first, then the 18 clause fields in kClauseFields order. The window reads
  // and compares both stored_ and shown_ through this set.
  data::FieldSet set = data::fieldSet(Set::PlagaA, Set::Tecnica, Set::DiasDifA, Set::PlazoA, Set::PrecioA, Set::LugarA, Set::LImporteA);
  for (const auto& f : kClauseFields) set.indexes.push_back(f.index);
  return set;
}

Record contractShown(const Record& stored, const QString& operatorTown) {
  Record r = stored;
  // A blank place takes the operator's town, trimmed and cut to the field width. Since shown then
  // differs from stored, accepting the window writes the town even if the user changed nothing.
  // Default clauses filled in below are written the same way.
  if (r.trimmed(Set::LugarA).isEmpty()) r.set(Set::LugarA, operatorTown.trimmed().left(Set::LugarA.width));
  std::array<QString, 18> clauses;
  for (size_t i = 0; i < kClauseFields.size(); ++i) clauses[i] = r.get(kClauseFields[i]);
  const std::array<QString, 18> lines = clausesOrDefaults(clauses);
  // The clause fields are rewritten only when the defaults replaced them; stored lines stay
  // untouched.
  if (lines != clauses)
    for (size_t i = 0; i < kClauseFields.size(); ++i) r.set(kClauseFields[i], lines[i]);
  return r;
}

QStringList contractWarnings(const Firm& firm) {
  QStringList out;
  // Each check trims first, so a field of blanks counts as missing. The applicator and machine
  // checked are those the operator's Aplica and Maquina numbers select.
  if (firm.nombreRe.trimmed().isEmpty())
    out << QStringLiteral("Debe consignar los datos del representante de la empresa en los datos adicionales de la ficha del operador");
  if (firm.chosenApplicator().name.trimmed().isEmpty())
    out << QStringLiteral("Debe consignar los datos del aplicador de la empresa en los datos adicionales de la ficha del operador");
  if (firm.chosenMachine().description.trimmed().isEmpty())
    out << QStringLiteral(
        "Debe consignar los datos de la maquinaria de aplicación de la empresa en los datos adicionales de la ficha del operador");
  return out;
}

bool saveContractSettings(const platform::Services& services, Cursor& settings, const Record& stored, const Record& shown) {
  // At end of file the cursor moves to the first record, the one the window reads.
  if (settings.eof()) settings.goTop();
  data::SaveLock lock(settings, data::SaveLock::Record, *services.clock);
  // On a failed lock nothing is compared or written. The tones play even when no prompter is set.
  if (!lock) {
    data::failureTones(services.sound);
    if (services.prompter) services.prompter->stop(kContractLockFailed, data::kAttentionTitle);
    return false;
  }
  const data::FieldSet changed = changedFields(stored, shown);
  // With nothing changed the function returns true without writing, so accepting an untouched
  // window succeeds.
  if (changed.indexes.empty()) return true;
  // Only the changed columns go into the replaced row. The lock is released before the commit.
  settings.replace(shown.row(changed));
  lock.release();
  settings.commit();
  return true;
}

ContractSettingsDialog::ContractSettingsDialog(data::Store& store, const Firm& firm, QWidget* parent)
    : QDialog(parent), store_(store) {
  setObjectName(QStringLiteral("PANCONTRATO"));
  setWindowTitle(QStringLiteral("Configuración de contrato de aplicación de productos fitosanitarios "));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
  Cursor& settings = store_.cursor(alias::FRECU2);
  // Uses the same first-record rule as saveContractSettings, so the window reads the record the
  // save later writes.
  if (settings.eof()) settings.goTop();
  stored_ = Record::read(settings, contractFields());
  shown_ = contractShown(stored_, firm.localidad);

  auto* top = new QVBoxLayout(this);
  auto* firmBox = new QGroupBox(QStringLiteral("Datos de la empresa (datos adicionales de la ficha del operador)"), this);
  auto* fg = new QGridLayout(firmBox);
  QFont bold = font();
  bold.setBold(true);
  // Each firm value goes into a read-only line edit named "get" plus its number. The edit sits
  // right of its caption in a four-column grid.
  auto shownValue = [&](int id, const QString& caption, const QString& value, int row, int col) {
    fg->addWidget(new QLabel(caption, firmBox), row, col);
    auto* e = new QLineEdit(value.trimmed(), firmBox);
    e->setObjectName(QStringLiteral("get%1").arg(id));
    e->setReadOnly(true);
    e->setFont(bold);
    fg->addWidget(e, row, col + 1);
  };
  // Copies of the chosen applicator and machine. A choice out of range gives empty values and so
  // blank boxes.
  const Applicator a = firm.chosenApplicator();
  const FirmMachine m = firm.chosenMachine();
  shownValue(210, QStringLiteral("Representante"), firm.nombreRe, 0, 0);
  shownValue(211, QStringLiteral("NIF"), firm.nifRe, 0, 2);
  shownValue(610, QStringLiteral("Aplicador"), a.name, 1, 0);
  shownValue(611, QStringLiteral("NIF"), a.nif, 1, 2);
  shownValue(612, QStringLiteral("Núm. carné"), a.card, 2, 0);
  shownValue(613, QStringLiteral("Tipo carné"), a.cardType, 2, 2);
  shownValue(510, QStringLiteral("Maquinaria"), m.description, 3, 0);
  shownValue(511, QStringLiteral("Núm. ROMA"), m.number, 3, 2);
  shownValue(512, QStringLiteral("Fecha adquisición"), m.acquired, 4, 0);
  shownValue(513, QStringLiteral("Última revisión"), m.inspected, 4, 2);
  top->addWidget(firmBox);

  auto* form = new QGridLayout;
  // Each edit field is a TGet named after its table field and spanning `span` columns. The
  // returned pointer is not kept by the callers below.
  auto edit = [&](const QString& caption, const auto& f, int row, int col, int span = 1) {
    form->addWidget(new QLabel(caption, this), row, col);
    auto* e = new ui::TGet(this);
    e->setObjectName(nameText(f));
    e->setFont(bold);
    form->addWidget(e, row, col + 1, 1, span);
    return e;
  };
  edit(QStringLiteral("Plaga o enfermedad"), Set::PlagaA, 0, 0, 3);
  edit(QStringLiteral("Técnica de aplicación"), Set::Tecnica, 1, 0, 3);
  edit(QStringLiteral("Días hasta el acta"), Set::DiasDifA, 2, 0);
  edit(QStringLiteral("Plazo de seguridad (días)"), Set::PlazoA, 2, 2);
  edit(QStringLiteral("Precio unitario"), Set::PrecioA, 3, 0);
  edit(QStringLiteral("Lugar de firma"), Set::LugarA, 3, 2);
  auto* amounts = new QCheckBox(QStringLiteral("Imprimir importes en el acta"), this);
  amounts->setObjectName(nameText(Set::LImporteA));
  form->addWidget(amounts, 4, 1);
  // Columns 1 and 3 hold the edit fields and take the spare width.
  form->setColumnStretch(1, 1);
  form->setColumnStretch(3, 1);
  top->addLayout(form);

  auto* clauses = new QGroupBox(QStringLiteral("Estipulaciones del contrato"), this);
  auto* cg = new QVBoxLayout(clauses);
  cg->setSpacing(1);
  // One TGet per clause line, stacked in kClauseFields order with 1 pixel between them.
  for (const auto& f : kClauseFields) {
    auto* e = new ui::TGet(clauses);
    e->setObjectName(nameText(f));
    cg->addWidget(e);
  }
  top->addWidget(clauses, 1);

  // Binds the named fields to shown_, so edits change shown_ while stored_ keeps the record as
  // read. The three numeric fields get their pictures here.
  ui::bindRecord(this, shown_, store_.alias(std::string(alias::FRECU2.name)),
                 {ui::picture(Set::DiasDifA, QStringLiteral("999")), ui::picture(Set::PlazoA, QStringLiteral("999")),
                  ui::picture(Set::PrecioA, QStringLiteral("99999.99"))});
  addAcceptCancel(this, top, [this] { return save(); });
  ui::useHandCursor(this);
  resize(1000, 760);
}

ContractSettingsDialog::~ContractSettingsDialog() = default;

ui::TGet* ContractSettingsDialog::field(const QString& name) const { return findChild<ui::TGet*>(name); }

bool ContractSettingsDialog::save() {
  // saved_ keeps the outcome of the last attempt for saved(). It is also true when nothing
  // changed.
  saved_ = saveContractSettings(store_.services(), store_.cursor(alias::FRECU2), stored_, shown_);
  return saved_;
}

void CONFIGURACONTRATO(data::Store& store, QWidget* parent) {
  // The firm is read and every warning shown before the window opens. Warnings never keep it from
  // opening, and the whole sequence runs inside ui::guarded.
  ui::guarded(store.services(), [&] {
    const Firm firm = readFirm(store.cursor(alias::OPERADOR));
    if (platform::Prompter* p = store.services().prompter)
      for (const QString& w : contractWarnings(firm)) p->stop(w, data::kAttentionTitle);
    ContractSettingsDialog dlg(store, firm, parent);
    dlg.exec();
  });
}

}  // namespace treatments
