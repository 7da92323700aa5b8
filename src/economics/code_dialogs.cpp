#include "economics/code_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "data/locks.h"
#include "data/store.h"
#include "economics/codes_logic.h"
#include "economics/expense_logic.h"
#include "economics/money.h"
#include "holdings/dialog_support.h"
#include "platform/text/codepage.h"
#include "ui/tget.h"
#include "ui_ALMACEN.h"
#include "ui_CODIGOS.h"
#include "ui_CONCEPTO.h"
#include "ui_CONCEPTO1.h"
#include "ui_CONCEPTO2.h"
#include "ui_PROVEEDO.h"

namespace economics {

using holdings::at;
using holdings::number;
using holdings::paint;
using holdings::setPicture;
using holdings::setText;
using holdings::text;
using holdings::trimmed;

namespace {

const QColor kGroupColour(150, 250, 150);
const QColor kMachineColour(255, 255, 150);

ui::TGet* field(QWidget* dlg, const char* name) { return dlg->findChild<ui::TGet*>(QString::fromLatin1(name)); }

// The field's typed text as the table would hold it, read while the focus leaves it.
QString typedText(ui::TGet& g) {
  if (const std::optional<Value> v = g.bufferValue(); v && v->type == platform::expr::Type::Char)
    return platform::text::decode(v->str, platform::text::CodePage::Win1252);
  return g.cText();
}

void headerFont(QLabel* l) {
  QFont f = l->font();
  f.setBold(true);
  f.setPointSize(11);
  l->setFont(f);
  l->setMaximumHeight(30);
}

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
  auto* accept = findChild<QPushButton*>(QStringLiteral("btnAccept"));
  auto* cancel = findChild<QPushButton*>(QStringLiteral("btnCancel"));
  setPicture(accept, QStringLiteral("ACEPTAR"));
  setPicture(cancel, QStringLiteral("CANCELAR"));
  cancel->setAutoDefault(false);
  accept->setAutoDefault(false);
  holdings::useHandCursor(this);
  connect(accept, &QPushButton::clicked, this, &CatalogueDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CatalogueDialog::accept() {
  // Every field is checked as if the focus left it; the first refusal keeps the dialog.
  for (ui::TGet* g : findChildren<ui::TGet*>()) {
    if (!g->isEnabled() || g->isReadOnly()) continue;
    if (!g->validate()) {
      g->setFocus();
      return;
    }
  }
  SaveOutcome outcome = SaveOutcome::Refused;
  holdings::guarded(store_, [&] { outcome = save_ ? save_() : SaveOutcome::Saved; });
  if (outcome != SaveOutcome::Saved) return;  // what was typed stays; the user may try again
  saved_ = true;
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Group

GroupDialog::GroupDialog(data::Store& store, Fields& f, bool isNew, const QString& title, QWidget* parent)
    : CatalogueDialog(store, parent), ui_(std::make_unique<Ui::CODIGOS>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  holdings::bindFields(this, f, store.alias("CODIGOS"), {{QStringLiteral("Codigo"), QStringLiteral("!!!")}});
  const QString own = text(f, "Codigo");
  const bool fixed = !isNew && isFixedGroup(own);
  ui_->Codigo->setReadOnly(fixed);
  ui_->NomCodigo->setReadOnly(fixed);
  ui_->Codigo->setValid([this, isNew, own](ui::TGet& g) { return VALIDACODIGO(store_, "CODIGOS", typedText(g), isNew, own); });
  setSave([this, &f, isNew] { return saveGroup(store_, f, isNew); });
  finishButtons();
  (fixed ? static_cast<QWidget*>(ui_->btnAccept) : ui_->Codigo)->setFocus();
}

GroupDialog::~GroupDialog() = default;

// ---------------------------------------------------------------------------------------------
// Concept

ConceptDialog::ConceptDialog(data::Store& store, Fields& f, bool isNew, const QString& title, QWidget* parent)
    : CatalogueDialog(store, parent), f_(f) {
  const ConceptTemplate kind = conceptTemplate(text(f, "NCodigo"));
  QHash<QString, QString> pictures;
  auto pic = [&](const char* name, const char* picture) {
    pictures.insert(QString::fromLatin1(name), fittedPicture("CONCEPTO", name, QString::fromLatin1(picture)));
  };
  switch (kind) {
    case ConceptTemplate::Product:
      product_ = std::make_unique<Ui::CONCEPTO1>();
      product_->setupUi(this);
      pic("CMXH", "999.999");
      pic("CMXHL", "999.999");
      pic("LitrosCal", "999999");
      pic("Precio", "99999.99");
      break;
    case ConceptTemplate::Fertiliser:
      fertiliser_ = std::make_unique<Ui::CONCEPTO2>();
      fertiliser_->setupUi(this);
      pic("CMXH", "99999.99");
      pic("Precio", "99999.99");
      pic("TanNi", "99.99");
      pic("TanFo", "99.99");
      pic("TanPo", "99.99");
      fertigation_ = fertiliser_->FRiego;
      break;
    case ConceptTemplate::Plain:
      plain_ = std::make_unique<Ui::CONCEPTO>();
      plain_->setupUi(this);
      break;
  }
  setWindowTitle(title);
  holdings::bindFields(this, f_, store.alias("CONCEPTO"), pictures);

  if (kind == ConceptTemplate::Product) {
    // The official register fills name and active substance; a number it lacks changes nothing.
    field(this, "NRegistro")->setValid([this](ui::TGet& g) {
      if (const std::optional<Value> typed = g.bufferValue()) at(f_, "NRegistro") = *typed;
      if (const std::optional<OfficialProduct> p = officialProduct(store_, text(f_, "NRegistro"))) {
        setText(f_, "Concepto", p->name);
        setText(f_, "MACTIVA", p->substance);
        field(this, "Concepto")->refresh();
        field(this, "MACTIVA")->refresh();
      }
      return true;
    });
    for (const char* name : {"CMXHL", "LitrosCal"}) {
      field(this, name)->setValid([this, name](ui::TGet& g) {
        if (const std::optional<Value> typed = g.bufferValue()) at(f_, name) = *typed;
        doseChanged();
        return true;
      });
    }
    doseChanged();
  }
  if (fertigation_) {
    fertigationLabel();
    connect(fertigation_, &QCheckBox::toggled, this, [this] { fertigationLabel(); });
  }
  setSave([this, isNew] { return saveConcept(store_, f_, isNew); });
  finishButtons();
  field(this, "Concepto")->setFocus();
}

ConceptDialog::~ConceptDialog() = default;

void ConceptDialog::doseChanged() {
  ui::TGet* perHectare = field(this, "CMXH");
  // The typed dose per hectare stays while no dose per hectolitre is given.
  if (const std::optional<Value> typed = perHectare->bufferValue(); typed && perHectare->isEnabled())
    at(f_, "CMXH") = *typed;
  const bool typed = applyDoseRule(f_);
  perHectare->refresh();
  perHectare->setEnabled(typed);
}

void ConceptDialog::fertigationLabel() {
  fertigation_->setText(fertigation_->isChecked() ? QStringLiteral("Por Hectarea y dia de riego")
                                                  : QStringLiteral("Por Hectarea"));
}

// ---------------------------------------------------------------------------------------------
// Supplier

SupplierDialog::SupplierDialog(data::Store& store, SupplierForm& s, bool isNew, const QString& title, QWidget* parent)
    : CatalogueDialog(store, parent), s_(s), ui_(std::make_unique<Ui::PROVEEDO>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  holdings::bindFields(this, s_.f, store.alias("PROVEEDO"),
                       {{QStringLiteral("Codigo"), QStringLiteral("!!!")},
                        {QStringLiteral("Nif"), QStringLiteral("@!")},
                        {QStringLiteral("Cpostal"), QStringLiteral("99999")}});
  ui_->Grupo->addItem(QString());
  ui_->Grupo->addItems(groupItems(store));
  const int at = ui_->Grupo->findText(s_.group);
  ui_->Grupo->setCurrentIndex(std::max(at, 0));
  connect(ui_->Grupo, &QComboBox::currentTextChanged, this, [this](const QString& t) { s_.group = t; });

  const QString own = text(s_.f, "Codigo");
  const bool fixed = !isNew && isFixedSupplier(own);
  ui_->Codigo->setReadOnly(fixed);
  ui_->Nombre->setReadOnly(fixed);
  ui_->Grupo->setEnabled(!fixed);
  ui_->Codigo->setValid([this, isNew, own](ui::TGet& g) { return VALIDACODIGO(store_, "PROVEEDO", typedText(g), isNew, own); });

  setPicture(ui_->btnMap, QStringLiteral("MUNDO"));
  // The map dialog comes with the common controls.
  connect(ui_->btnMap, &QToolButton::clicked, this, [this] { holdings::notAvailable(store_); });
  setSave([this, isNew] { return saveSupplier(store_, s_, isNew); });
  finishButtons();
  (fixed ? static_cast<QWidget*>(ui_->Nif) : ui_->Codigo)->setFocus();
}

SupplierDialog::~SupplierDialog() = default;

// ---------------------------------------------------------------------------------------------
// Machinery log

LogDialog::LogDialog(data::Store& store, Fields& f, bool isNew, const QString& title, QWidget* parent)
    : CatalogueDialog(store, parent), ui_(std::make_unique<Ui::ALMACEN>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  platform::db::Cursor& group = store.cursor("CODIGOS");
  platform::db::Cursor& machine = store.cursor("CONCEPTO");
  ui_->groupHeader->setText(groupHeader(group.text("Codigo"), group.text("NomCodigo")));
  ui_->machineHeader->setText(machineLabel(machine.text("NConcepto"), machine.text("Concepto")));
  paint(ui_->groupHeader, kGroupColour);
  paint(ui_->machineHeader, kMachineColour);
  headerFont(ui_->groupHeader);
  headerFont(ui_->machineHeader);
  holdings::bindFields(this, f, store.alias("ALMACEN"),
                       {{QStringLiteral("Importe"), fittedPicture("ALMACEN", "Importe", QStringLiteral("@E 99,999,999.99"))}});
  const QString groupCode = group.text("Codigo");
  const QString machineNumber = machine.text("NConcepto");
  setSave([this, &f, isNew, groupCode, machineNumber] { return saveLogEntry(store_, f, isNew, groupCode, machineNumber); });
  finishButtons();
  ui_->Fecha->setFocus();
}

LogDialog::~LogDialog() = default;

// ---------------------------------------------------------------------------------------------
// Entry functions

bool CODIGOS(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  holdings::guarded(store, [&] {
    if (!isNew && store.cursor("CODIGOS").eof()) return;
    Fields f = isNew ? newGroup(store) : groupOf(store);
    if (!isNew && isFixedGroup(text(f, "Codigo"))) {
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
  holdings::guarded(store, [&] {
    platform::db::Cursor& group = store.cursor("CODIGOS");
    if (group.eof() || (!isNew && store.cursor("CONCEPTO").eof())) return;
    Fields f = isNew ? newConcept(store, group.text("Codigo")) : conceptOf(store);
    // The template follows the positioned group.
    setText(f, "NCodigo", group.text("Codigo"));
    ConceptDialog dlg(store, f, isNew, title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

bool PROVEEDO(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  holdings::guarded(store, [&] {
    if (!isNew && store.cursor("PROVEEDO").eof()) return;
    SupplierForm s = isNew ? newSupplier(store) : supplierOf(store);
    SupplierDialog dlg(store, s, isNew, title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

bool ALMACEN(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  holdings::guarded(store, [&] {
    if (store.cursor("CONCEPTO").eof() || (!isNew && store.cursor("ALMACEN").eof())) return;
    Fields f = isNew ? newLogEntry(store, today(store)) : logEntryOf(store);
    LogDialog dlg(store, f, isNew, title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

}  // namespace economics
