/*
 * Edit dialogs for a group, a concept, a supplier and a machinery log entry, all sharing
 * CatalogueDialog's accept path. Each constructor binds a Record (or SupplierForm) to its
 * generated form, installs field validators, and hands a save closure to setSave before
 * finishButtons wires the buttons. On accept, every field is checked, then the closure runs and
 * the dialog closes only when it reports Saved. The entry functions at the end check that the
 * needed cursors are positioned, build the record as a local, run the dialog modally and return
 * saved(). The dialogs hold that record by reference, so it must outlive them.
 */
#include "economics/code_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/codes_logic.h"
#include "economics/expense_logic.h"
#include "economics/money.h"
#include "platform/text/codepage.h"
#include "ui/dialog_support.h"
#include "ui/record_binding.h"
#include "ui/tget.h"
#include "ui_ALMACEN.h"
#include "ui_CODIGOS.h"
#include "ui_CONCEPTO.h"
#include "ui_CONCEPTO1.h"
#include "ui_CONCEPTO2.h"
#include "ui_PROVEEDO.h"
#include "ui/accept.h"
#include "ui/maingoogle.h"

namespace economics {

using ui::paint;
using ui::setPicture;
using Cod = tables::CODIGOS;
using Con = tables::CONCEPTO;
using Pro = tables::PROVEEDO;
using Alm = tables::ALMACEN;
using data::nameOf;

namespace {

// Background colours of LogDialog's group and machine header labels.
const QColor kGroupColour(150, 250, 150);
const QColor kMachineColour(255, 255, 150);

// The field's typed text as the table would hold it, read while the focus leaves it.
QString typedText(ui::TGet& g) {
  // While the focus leaves a field, the typed text may exist only in the edit buffer. A character
  // buffer is decoded from Windows-1252 bytes so the check sees what was typed. Any other buffer
  // falls back to cText.
  if (const std::optional<Value> v = g.bufferValue(); v && v->type == platform::expr::Type::Char)
    return platform::text::decode(v->str, platform::text::CodePage::Win1252);
  return g.cText();
}

// Header labels get a bold 11-point font and are capped at 30 pixels high.
void headerFont(QLabel* l) {
  QFont f = l->font();
  f.setBold(true);
  f.setPointSize(11);
  l->setFont(f);
  l->setMaximumHeight(30);
}

// Today comes from the services clock. Without a clock, an empty Date is returned and becomes the
// new entry's Fecha.
platform::text::Date today(data::Store& store) {
  if (platform::Clock* clock = store.services().clock) {
    const QDate d = clock->now().date();
    return platform::text::Date::fromYmd(d.year(), d.month(), d.day());
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The accept path

void CatalogueDialog::finishButtons() {
  // Every form must carry buttons with these object names, since the results are used without a
  // null check.
  auto* accept = findChild<QPushButton*>(QStringLiteral("btnAccept"));
  auto* cancel = findChild<QPushButton*>(QStringLiteral("btnCancel"));
  ui::setPicture(accept, QStringLiteral("ACEPTAR"));
  ui::setPicture(cancel, QStringLiteral("CANCELAR"));
  // With autoDefault off on both buttons, Return in a field does not press either one as the
  // dialog's default button.
  cancel->setAutoDefault(false);
  accept->setAutoDefault(false);
  ui::useHandCursor(this);
  // Connected to the override rather than QDialog::accept, so the field checks and the save always
  // run first.
  connect(accept, &QPushButton::clicked, this, &CatalogueDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CatalogueDialog::accept() {
  if (!ui::checkFields(this)) return;  // the first refusal keeps the dialog
  SaveOutcome outcome = SaveOutcome::Refused;
  // outcome starts as Refused, so if the guarded call never reaches the assignment the dialog
  // stays open. A dialog with no save closure counts as saved.
  ui::guarded(store_.services(), [&] { outcome = save_ ? save_() : SaveOutcome::Saved; });
  if (outcome != SaveOutcome::Saved) return;  // what was typed stays; the user may try again
  // The entry functions read this flag after exec returns to tell their caller whether a row was
  // written.
  saved_ = true;
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Group

GroupDialog::GroupDialog(data::Store& store, Record& f, bool isNew, const QString& title, QWidget* parent)
    : CatalogueDialog(store, parent), ui_(std::make_unique<Ui::CODIGOS>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  ui::bindRecord(this, f, store.alias(nameOf(tables::alias::CODIGOS)), {ui::picture(Cod::Codigo, QStringLiteral("!!!"))});
  const QString own = f.get(Cod::Codigo);
  // When an existing group is one of the fixed codes, its code and name become read-only, and
  // later the focus goes to Accept instead.
  const bool fixed = !isNew && isFixedGroup(own);
  ui_->Codigo->setReadOnly(fixed);
  ui_->NomCodigo->setReadOnly(fixed);
  // The record's own code is captured, so keeping an unchanged code skips the existence lookup in
  // VALIDACODIGO.
  ui_->Codigo->setValid([this, isNew, own](ui::TGet& g) { return VALIDACODIGO(store_, Cod::kName, typedText(g), isNew, own); });
  // f is captured by reference. The entry function's local record lives for the whole dialog.
  setSave([this, &f, isNew] {
    return saveGroup(store_.services(), store_.cursor(tables::alias::CODIGOS), f, isNew);
  });
  finishButtons();
  (fixed ? static_cast<QWidget*>(ui_->btnAccept) : ui_->Codigo)->setFocus();
}

GroupDialog::~GroupDialog() = default;

// ---------------------------------------------------------------------------------------------
// Concept

ConceptDialog::ConceptDialog(data::Store& store, Record& f, bool isNew, const QString& title, QWidget* parent)
    : CatalogueDialog(store, parent), f_(f) {
  // The form is chosen by the record's NCodigo, which CONCEPTO sets from the positioned group
  // before building the dialog.
  const ConceptTemplate kind = conceptTemplate(f.get(Con::NCodigo));
  std::vector<ui::FieldPicture> pictures;
  // Collects, for each numeric field, a picture fitted to that field's width.
  auto pic = [&](const platform::db::Field<double>& field, const char* text) {
    pictures.push_back(ui::picture(field, fittedPicture(field, QString::fromLatin1(text))));
  };
  // Exactly one of plain_, product_ and fertiliser_ is created, matching the template. The Plain
  // form gets no numeric pictures.
  switch (kind) {
    case ConceptTemplate::Product:
      product_ = std::make_unique<Ui::CONCEPTO1>();
      product_->setupUi(this);
      pic(Con::CMXH, "999.999");
      pic(Con::CMXHL, "999.999");
      pic(Con::LitrosCal, "999999");
      pic(Con::Precio, "99999.99");
      break;
    case ConceptTemplate::Fertiliser:
      fertiliser_ = std::make_unique<Ui::CONCEPTO2GASTOS>();
      fertiliser_->setupUi(this);
      pic(Con::CMXH, "99999.99");
      pic(Con::Precio, "99999.99");
      pic(Con::TanNi, "99.99");
      pic(Con::TanFo, "99.99");
      pic(Con::TanPo, "99.99");
      // Only the fertiliser form sets fertigation_, and it later decides whether the irrigation
      // label is kept up to date.
      fertigation_ = fertiliser_->FRiego;
      break;
    case ConceptTemplate::Plain:
      plain_ = std::make_unique<Ui::CONCEPTO>();
      plain_->setupUi(this);
      break;
  }
  setWindowTitle(title);
  ui::bindRecord(this, f_, store.alias(nameOf(tables::alias::CONCEPTO)), pictures);

  if (kind == ConceptTemplate::Product) {
    // The official register fills name and active substance; a number it lacks changes nothing.
    ui::editOf(this, Con::NRegistro)->setValid([this](ui::TGet& g) {
      // The typed registration is moved into f_ first, so the lookup uses the text being validated
      // rather than the last committed one.
      if (const std::optional<Value> typed = g.bufferValue()) f_.value(Con::NRegistro) = *typed;
      if (const std::optional<OfficialProduct> p = officialProduct(store_, f_.get(Con::NRegistro))) {
        // Copied into fields narrower than the register's: cut to their width, as a copy into
        // them always was (only what the user types is refused when too long).
        f_.set(Con::Concepto, p->name.left(Con::Concepto.width));
        f_.set(Con::MACTIVA, p->substance.left(Con::MACTIVA.width));
        ui::editOf(this, Con::Concepto)->refresh();
        ui::editOf(this, Con::MACTIVA)->refresh();
      }
      // Always accepts: a registration the register does not know leaves the other fields as they
      // were.
      return true;
    });
    // Dose per hectolitre and spray litres both feed the dose rule, so each copies its typed value
    // into f_ and recomputes the dose per hectare.
    for (const platform::db::Field<double>& field : {Con::CMXHL, Con::LitrosCal}) {
      ui::editOf(this, field)->setValid([this, field](ui::TGet& g) {
        if (const std::optional<Value> typed = g.bufferValue()) f_.value(field) = *typed;
        doseChanged();
        return true;
      });
    }
    // Run once when the dialog opens so the per-hectare field's value and enabled state match the
    // stored doses.
    doseChanged();
  }
  if (fertigation_) {
    fertigationLabel();
    connect(fertigation_, &QCheckBox::toggled, this, [this] { fertigationLabel(); });
  }
  setSave([this, isNew] { return saveConcept(store_, f_, isNew); });
  finishButtons();
  // Every template's form must contain the Concepto field, since it takes the focus in all three.
  ui::editOf(this, Con::Concepto)->setFocus();
}

ConceptDialog::~ConceptDialog() = default;

// Example: with a dose per hectolitre of 2 and 500 spray litres, the dose per hectare becomes 500
// / 100 × 2 = 10 and its field is disabled. With a dose per hectolitre of 0, the typed value is
// kept and the field is enabled.
void ConceptDialog::doseChanged() {
  ui::TGet* perHectare = ui::editOf(this, Con::CMXH);
  // The typed dose per hectare stays while no dose per hectolitre is given.
  if (const std::optional<Value> typed = perHectare->bufferValue(); typed && perHectare->isEnabled())
    f_.value(Con::CMXH) = *typed;
  const bool typed = applyDoseRule(f_);
  perHectare->refresh();
  perHectare->setEnabled(typed);
}

void ConceptDialog::fertigationLabel() {
  // The quantity label follows the fertigation box: per hectare and irrigation day when checked,
  // per hectare otherwise.
  fertigation_->setText(fertigation_->isChecked() ? QStringLiteral("Por Hectarea y dia de riego")
                                                  : QStringLiteral("Por Hectarea"));
}

// ---------------------------------------------------------------------------------------------
// Supplier

SupplierDialog::SupplierDialog(data::Store& store, SupplierForm& s, bool isNew, const QString& title, QWidget* parent)
    : CatalogueDialog(store, parent), s_(s), ui_(std::make_unique<Ui::PROVEEDO>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  // s_ refers to the entry function's local form. The group is kept apart from the record, as
  // text.
  ui::bindRecord(this, s_.f, store.alias(nameOf(tables::alias::PROVEEDO)),
             {ui::picture(Pro::Codigo, QStringLiteral("!!!")), ui::picture(Pro::Nif, QStringLiteral("@!")),
              ui::picture(Pro::Cpostal, QStringLiteral("99999"))});
  // A blank first item allows a supplier with no group. An unknown stored group gives findText -1,
  // which max turns into that blank item.
  ui_->Grupo->addItem(QString());
  ui_->Grupo->addItems(groupItems(store));
  const int at = ui_->Grupo->findText(s_.group);
  ui_->Grupo->setCurrentIndex(std::max(at, 0));
  // Only the combo text is kept here. saveSupplier turns it into the stored three-character code.
  connect(ui_->Grupo, &QComboBox::currentTextChanged, this, [this](const QString& t) { s_.group = t; });

  const QString own = s_.f.get(Pro::Codigo);
  // Editing the fixed supplier locks its code, name and group and puts the focus on Nif.
  const bool fixed = !isNew && isFixedSupplier(own);
  ui_->Codigo->setReadOnly(fixed);
  ui_->Nombre->setReadOnly(fixed);
  ui_->Grupo->setEnabled(!fixed);
  ui_->Codigo->setValid([this, isNew, own](ui::TGet& g) { return VALIDACODIGO(store_, Pro::kName, typedText(g), isNew, own); });

  ui::setPicture(ui_->btnMap, QStringLiteral("MUNDO"));
  connect(ui_->btnMap, &QToolButton::clicked, this, [this] {
    // The map is opened with the trimmed address and locality, read from the record at the moment
    // of the click.
    ui::MAINGOOGLE(store_, QStringLiteral("2"), 0, 0, s_.f.trimmed(Pro::Domicilio), s_.f.trimmed(Pro::Localidad), this);
  });
  setSave([this, isNew] { return saveSupplier(store_.services(), store_.cursor(tables::alias::PROVEEDO), s_, isNew); });
  finishButtons();
  (fixed ? static_cast<QWidget*>(ui_->Nif) : ui_->Codigo)->setFocus();
}

SupplierDialog::~SupplierDialog() = default;

// ---------------------------------------------------------------------------------------------
// Machinery log

LogDialog::LogDialog(data::Store& store, Record& f, bool isNew, const QString& title, QWidget* parent)
    : CatalogueDialog(store, parent), ui_(std::make_unique<Ui::ALMACEN>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  // The positioned group and concept rows give both the header texts and the keys stored with the
  // entry.
  platform::db::Cursor& group = store.cursor(tables::alias::CODIGOS);
  platform::db::Cursor& machine = store.cursor(tables::alias::CONCEPTO);
  ui_->groupHeader->setText(groupHeader(group.get(Cod::Codigo), group.get(Cod::NomCodigo)));
  ui_->machineHeader->setText(machineLabel(machine.get(Con::NConcepto), machine.get(Con::Concepto)));
  ui::paint(ui_->groupHeader, kGroupColour);
  ui::paint(ui_->machineHeader, kMachineColour);
  headerFont(ui_->groupHeader);
  headerFont(ui_->machineHeader);
  ui::bindRecord(this, f, store.alias(nameOf(tables::alias::ALMACEN)),
             {ui::picture(Alm::Importe, fittedPicture(Alm::Importe, QStringLiteral("@E 99,999,999.99")))});
  // Both codes are copied at construction, so later moves of these cursors do not change the keys
  // the save writes.
  const QString groupCode = group.get(Cod::Codigo);
  const QString machineNumber = machine.get(Con::NConcepto);
  setSave([this, &f, isNew, groupCode, machineNumber] { return saveLogEntry(store_, f, isNew, groupCode, machineNumber); });
  finishButtons();
  // The date field takes the focus first for both new and existing entries.
  ui_->Fecha->setFocus();
}

LogDialog::~LogDialog() = default;

// ---------------------------------------------------------------------------------------------
// Entry functions

bool CODIGOS(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  ui::guarded(store.services(), [&] {
    platform::db::Cursor& groups = store.cursor(tables::alias::CODIGOS);
    // Editing with no positioned group opens nothing and returns false.
    if (!isNew && groups.eof()) return;
    Record f = isNew ? newGroup() : groupOf(groups);
    // A fixed group first gets failure tones and a stop message. The dialog still opens, with its
    // key fields read-only.
    if (!isNew && isFixedGroup(f.get(Cod::Codigo))) {
      data::failureTones(store.services().sound);
      if (platform::Prompter* p = store.services().prompter) p->stop(kFixedGroupsMessage, data::kAttentionTitle);
    }
    GroupDialog dlg(store, f, isNew, title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

bool CONCEPTO(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  ui::guarded(store.services(), [&] {
    platform::db::Cursor& group = store.cursor(tables::alias::CODIGOS);
    platform::db::Cursor& concepts = store.cursor(tables::alias::CONCEPTO);
    // A concept needs a positioned group. Editing also needs a positioned concept.
    if (group.eof() || (!isNew && concepts.eof())) return;
    // A new concept proposes a registration from the positioned FITOSA row.
    Record f = isNew ? newConcept(store.cursor(tables::alias::FITOSA), group.get(Cod::Codigo)) : conceptOf(concepts);
    // The template follows the positioned group.
    f.set(Con::NCodigo, group.get(Cod::Codigo));
    ConceptDialog dlg(store, f, isNew, title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

bool PROVEEDO(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  ui::guarded(store.services(), [&] {
    // Editing needs a positioned supplier. A new one starts blank with no group.
    if (!isNew && store.cursor(tables::alias::PROVEEDO).eof()) return;
    SupplierForm s = isNew ? newSupplier() : supplierOf(store);
    SupplierDialog dlg(store, s, isNew, title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

bool ALMACEN(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  ui::guarded(store.services(), [&] {
    platform::db::Cursor& log = store.cursor(tables::alias::ALMACEN);
    // A log entry always needs a positioned concept, that is, the machine. Editing also needs a
    // positioned entry.
    if (store.cursor(tables::alias::CONCEPTO).eof() || (!isNew && log.eof())) return;
    // A new entry is dated from the services clock.
    Record f = isNew ? newLogEntry(today(store)) : logEntryOf(log);
    LogDialog dlg(store, f, isNew, title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

}  // namespace economics
