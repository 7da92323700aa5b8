/*
 * Builds and runs the entry dialogs for expense and income rows, production sales and the same-day
 * breakdown of a sale's quantities. Each dialog binds its TGet edits to a form record held by
 * reference. Leaving an input field writes its value into that record and recomputes the derived
 * figures. Saving is handed to the save step, and the dialog stays open when that step does not
 * succeed. GASTOS and PRODU reload the group and supplier lists, build the form from the current
 * row or a new one, run the dialog modally and report whether a save happened. ProductionDialog
 * opens BreakdownDialog, whose lines reach the form only when the breakdown is accepted.
 */
#include "economics/entry_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/economics.h"
#include "economics/expense_logic.h"
#include "holdings/holdings.h"
#include "platform/gui/resources.h"
#include "platform/report/painter.h"
#include "ui/dialog_support.h"
#include "ui/record_binding.h"
#include "ui/tget.h"
#include "ui/typed_room.h"
#include "ui_PANGASTOS.h"
#include "ui_PANGASTOS2.h"
#include "ui_PANPRODU.h"
#include "ui_VARIASCAN.h"
#include "ui/accept.h"

namespace economics {

using ui::paint;
using ui::setPicture;
using platform::db::Field;
using data::nameOf;
using Gas = tables::GASTOS;
using Pr = tables::PRODU;
using Exp = tables::EXPLOTA;
using Par = tables::PARCELAS;

namespace {

// Background colours: green for the holding header, yellow for the plot header and the regime
// label, and the dialog window reddish for an expense and blue for an income (Tipo 2).
const QColor kHoldingColour(150, 250, 150);
const QColor kPlotColour(255, 255, 150);
const QColor kExpenseColour(245, 158, 146);
const QColor kIncomeColour(141, 231, 250);

// "number - name" from the cursor's current row, both parts trimmed.
QString holdingHeader(platform::db::Cursor& holding) {
  return holding.trimmed(Exp::NExplota) + QStringLiteral(" - ") + holding.trimmed(Exp::Nombre);
}

QString plotHeader(platform::db::Cursor& plot) {
  return plot.trimmed(Par::NParcela) + QStringLiteral(" - ") + plot.trimmed(Par::Nombre);
}

// Selects the item matching text. A non-empty text missing from the list is appended and selected,
// so a stored value absent from today's lists still shows. An empty text that is not found gives
// -1, which std::max turns into index 0.
void chooseText(QComboBox* box, const QString& text) {
  int at = box->findText(text);
  if (at < 0 && !text.isEmpty()) {
    box->addItem(text);
    at = box->count() - 1;
  }
  box->setCurrentIndex(std::max(at, 0));
}

// A TGet's typed value reaches the form at once, so that the computation sees it.
void onLeave(QWidget* form, Record& f, const Field<double>& field, std::function<void()> then) {
  // The validator always accepts, so leaving the edit is never blocked. The record is captured by
  // reference and must outlive the edit. The callback runs even when the buffer yields no value,
  // in which case the record keeps its old value.
  ui::editOf(form, field)->setValid([&f, field, then](ui::TGet& g) {
    if (const std::optional<Value> typed = g.bufferValue()) f.value(field) = *typed;
    then();
    return true;
  });
}

// The group and supplier lists as the tables hold them now: a supplier or group added from the
// codes window, wherever it was opened, is there to choose.
void reloadLists(data::Store& store) {
  holdings::CARGACODIGOS(store);
  holdings::CARGAPROVEEDO(store);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Expenses

ExpenseDialog::ExpenseDialog(data::Store& store, ExpenseForm& form, bool isNew, const std::vector<uint32_t>& plots,
                             const QStringList& plotTexts, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), form_(form), isNew_(isNew), plots_(plots) {
  // The several-plot layout is used only for a new entry with a plot selection. Editing a row, or
  // a new entry with no selection, uses the single-plot layout with the PARCELAS cursor's current
  // plot.
  if (isNew && !plots.empty()) {
    several_ = std::make_unique<Ui::PANGASTOS2>();
    several_->setupUi(this);
    several_->plotsList->addItems(plotTexts);
    several_->selectedCount->setText(QString::number(plotTexts.size()) + QStringLiteral(" Fincas seleccionadas"));
    setWindowTitle(title + QStringLiteral(" en varias fincas "));
  } else {
    single_ = std::make_unique<Ui::PANGASTOS>();
    single_->setupUi(this);
    platform::db::Cursor& plot = store.cursor(tables::alias::PARCELAS);
    single_->plotHeader->setText(plotHeader(plot));
    ui::paint(single_->plotHeader, kPlotColour);
    // The plot number is stored right-aligned; in a sentence it stands without its leading blanks.
    setWindowTitle(title + QStringLiteral(" en la finca ") + plot.get(Par::NParcela).trimmed() + QStringLiteral(" - ") +
                   plot.trimmed(Par::Nombre));
  }
  // Both layouts must provide a QLabel named holdingHeader, because the result is used without a
  // check.
  auto* holding = findChild<QLabel*>(QStringLiteral("holdingHeader"));
  holding->setText(holdingHeader(store.cursor(tables::alias::EXPLOTA)));
  ui::paint(holding, kHoldingColour);
  // Every label whose object name ends in "Header", in either layout, gets the bold 11-point font
  // and a 30-pixel height cap.
  for (QLabel* l : findChildren<QLabel*>()) {
    if (!l->objectName().endsWith(QStringLiteral("Header"))) continue;
    QFont font = l->font();
    font.setBold(true);
    font.setPointSize(11);
    l->setFont(font);
    l->setMaximumHeight(30);
  }

  const QString money = QStringLiteral("@E 99,999,999.99");
  // Each picture is passed through fittedPicture with its field before being bound.
  auto fitted = [](const Field<double>& field, const QString& pic) { return ui::picture(field, fittedPicture(field, pic)); };
  ui::bindRecord(this, form_.f, store.alias(nameOf(tables::alias::GASTOS)),
             {fitted(Gas::Precio, QStringLiteral("@E 9,999,999.9999")), fitted(Gas::Cantidad, money),
              fitted(Gas::PorIVA, QStringLiteral("@E 99.99")), fitted(Gas::Importe, money), fitted(Gas::IVA, money),
              fitted(Gas::Total, money)});
  // Only the three inputs trigger a recompute. Importe, IVA and Total are derived by recompute()
  // and only refreshed.
  for (const Field<double>& field : {Gas::Precio, Gas::Cantidad, Gas::PorIVA})
    onLeave(this, form_.f, field, [this] { recompute(); });

  // A Tipo of 2 checks income; any other value checks expense. Only Tipo1's toggled signal is
  // watched, because checking Tipo2 unchecks Tipo1 and fires it with false, which sets Tipo to 2.
  auto* expense = findChild<QRadioButton*>(QStringLiteral("Tipo1"));
  auto* income = findChild<QRadioButton*>(QStringLiteral("Tipo2"));
  (form_.f.get(Gas::Tipo) == 2 ? income : expense)->setChecked(true);
  connect(expense, &QRadioButton::toggled, this, [this](bool on) {
    form_.f.set(Gas::Tipo, on ? 1 : 2);
    colour();
  });

  // The combos are found by the names of the Codigo, Proveedo and Concepto fields.
  groups_ = findChild<QComboBox*>(ui::nameText(Gas::Codigo));
  suppliers_ = findChild<QComboBox*>(ui::nameText(Gas::Proveedo));
  concepts_ = findChild<QComboBox*>(ui::nameText(Gas::Concepto));
  // The group list begins with a blank item, so an entry can be left without a group; the supplier
  // list has no blank item.
  groups_->addItem(QString());
  groups_->addItems(holdings::shared().codigos);
  chooseText(groups_, form_.group);
  suppliers_->addItems(holdings::shared().proveedores);
  chooseText(suppliers_, form_.supplier);
  fillConcepts();
  // Set after fillConcepts so the form's concept shows even when it is not in the group's
  // catalogue.
  concepts_->setEditText(form_.conceptText);
  // The catalogue's names are up to 40 characters and the entry keeps 30: a name chosen from
  // the list is stored cut, a typed one is held to what the entry keeps.
  concepts_->lineEdit()->setMaxLength(tables::CONCEPTO::Concepto.width);
  ui::limitTypedText(concepts_, Gas::Concepto.width);
  // Choosing a group refills the concepts from that group's catalogue.
  connect(groups_, &QComboBox::activated, this, [this] {
    form_.group = groups_->currentText();
    fillConcepts();
  });
  // On a new entry, choosing a supplier also moves the group to that supplier's usual group,
  // looked up by the supplier's code (its first three characters). The concepts are then refilled
  // for that group.
  connect(suppliers_, &QComboBox::activated, this, [this] {
    form_.supplier = suppliers_->currentText();
    if (isNew_) {
      form_.group = usualGroupText(store_.workspace(), codeOf(form_.supplier));
      chooseText(groups_, form_.group);
    }
    fillConcepts();
  });
  // Keeps the form's concept in step with every change, whether typed or chosen.
  connect(concepts_, &QComboBox::currentTextChanged, this, [this](const QString& t) { form_.conceptText = t; });
  // A concept chosen from the catalogue brings its price (a price of 0 leaves the one typed).
  connect(concepts_, &QComboBox::activated, this, [this] {
    form_.conceptText = concepts_->currentText();
    double price = 0;
    // price stays 0 unless the lookup sets it, so a failed lookup changes nothing.
    ui::guarded(store_.services(), [&] { price = conceptPrice(store_.workspace(), codeOf(form_.group), form_.conceptText); });
    if (price == 0) return;
    form_.f.set(Gas::Precio, price);
    // The edit shows the new price before recompute derives the amounts from it.
    ui::editOf(this, Gas::Precio)->refresh();
    recompute();
  });

  auto* accept = findChild<QPushButton*>(QStringLiteral("btnAccept"));
  auto* cancel = findChild<QPushButton*>(QStringLiteral("btnCancel"));
  ui::setPicture(accept, QStringLiteral("ACEPTAR"));
  ui::setPicture(cancel, QStringLiteral("CANCELAR"));
  ui::useHandCursor(this);
  connect(accept, &QPushButton::clicked, this, &ExpenseDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &ExpenseDialog::reject);
  // Paints the background for the stored Tipo before the dialog is first shown.
  colour();
  ui::editOf(this, Gas::Fecha)->setFocus();
}

ExpenseDialog::~ExpenseDialog() = default;

// Rebuilds the concept list for the current group and keeps the text already in the edit. Signals
// are blocked so that clear and addItems do not fire currentTextChanged and overwrite
// form_.conceptText. A group with no concepts gets one blank item.
void ExpenseDialog::fillConcepts() {
  const QString typed = concepts_->currentText();
  concepts_->blockSignals(true);
  concepts_->clear();
  QStringList names;
  ui::guarded(store_.services(), [&] { names = conceptNames(store_.workspace(), codeOf(form_.group)); });
  if (names.isEmpty()) concepts_->addItem(QString());
  concepts_->addItems(names);
  concepts_->setEditText(typed);
  concepts_->blockSignals(false);
}

void ExpenseDialog::colour() {
  QPalette p = palette();
  p.setColor(QPalette::Window, form_.f.get(Gas::Tipo) == 2 ? kIncomeColour : kExpenseColour);
  setPalette(p);
  setAutoFillBackground(true);
}

// recomputeExpense updates the record; only the edits of the derived fields are refreshed, so the
// inputs keep what was typed.
void ExpenseDialog::recompute() {
  recomputeExpense(form_);
  for (const Field<double>& field : {Gas::Importe, Gas::IVA, Gas::Total}) ui::editOf(this, field)->refresh();
}

// Order: field checks, the concept length check, copying the combo texts into the form, then the
// save. Refused leaves the dialog open. Failed also marks the attempt, so that cancelling later
// still runs the learning step. Any other outcome closes the dialog, and saved() is true only for
// Saved.
void ExpenseDialog::accept() {
  if (!ui::checkFields(this)) return;
  // A concept typed longer than the entry keeps is refused with a message, and focus returns to
  // the concept so it can be shortened.
  if (const QString refused = ui::typedTextTooLong(concepts_, Gas::Concepto.width, QStringLiteral("El concepto")); !refused.isEmpty()) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(refused, data::kAttentionTitle);
    concepts_->setFocus(Qt::OtherFocusReason);
    return;
  }
  form_.conceptText = concepts_->currentText();
  form_.group = groups_->currentText();
  form_.supplier = suppliers_->currentText();
  // Starts as Refused, so if the guarded call never assigns it the dialog simply stays open.
  SaveOutcome outcome = SaveOutcome::Refused;
  ui::guarded(store_.services(), [&] { outcome = saveExpense(store_, form_, isNew_, plots_); });
  if (outcome == SaveOutcome::Refused) return;
  if (outcome == SaveOutcome::Failed) {
    tried_ = true;  // what was typed stays; the user may try again or give up
    return;
  }
  saved_ = outcome == SaveOutcome::Saved;
  // The dialog is closed first; learning then runs once, after it.
  QDialog::accept();
  if (!learned_) {
    learned_ = true;
    ui::guarded(store_.services(), [this] { learnConcept(store_, form_); });
  }
}

// A plain cancel learns nothing. Learning runs only when an earlier save failed and learning has
// not yet run.
void ExpenseDialog::reject() {
  QDialog::reject();
  if (tried_ && !learned_) {
    learned_ = true;
    ui::guarded(store_.services(), [this] { learnConcept(store_, form_); });
  }
}

// ---------------------------------------------------------------------------------------------
// Production

ProductionDialog::ProductionDialog(data::Store& store, ProductionForm& form, bool isNew, int campaign,
                                   const QString& title, QWidget* parent)
    : QDialog(parent),
      store_(store),
      form_(form),
      isNew_(isNew),
      campaign_(campaign),
      direct_(store.cursor(tables::alias::EXPLOTA).get(Exp::EDirecta)),
      ui_(std::make_unique<Ui::PANPRODU>()) {
  // direct_ was read once from the holding's EDirecta. It decides whether the regime label shows
  // and is passed to every recomputeProduction call.
  ui_->setupUi(this);
  setWindowTitle(title);
  ui_->holdingHeader->setText(holdingHeader(store.cursor(tables::alias::EXPLOTA)));
  ui_->plotHeader->setText(plotHeader(store.cursor(tables::alias::PARCELAS)));
  ui::paint(ui_->holdingHeader, kHoldingColour);
  ui::paint(ui_->plotHeader, kPlotColour);
  ui_->regimeLabel->setText(QStringLiteral(" Régimen fiscal de estimación DIRECTA "));
  ui::paint(ui_->regimeLabel, kPlotColour);
  ui_->regimeLabel->setVisible(direct_);
  for (QLabel* l : {ui_->holdingHeader, ui_->plotHeader, ui_->regimeLabel}) {
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(11);
    l->setFont(f);
  }

  const QString money = QStringLiteral("@E 99,999,999.99");
  const QString percent = QStringLiteral("@E 999.99");
  const QString day = QStringLiteral("@E 9,999.99");
  std::vector<ui::FieldPicture> pictures;
  auto pic = [&](const Field<double>& field, const QString& text) {
    pictures.push_back(ui::picture(field, fittedPicture(field, text)));
  };
  for (const Field<double>& f : {Pr::CantiBru, Pr::Cantidad, Pr::Importe, Pr::ImporJor, Pr::ImporJor2, Pr::ImporJor3,
                                 Pr::ImporJorT, Pr::Combusti, Pr::OtrosGas, Pr::TotalGas, Pr::ImporDC, Pr::BaseIV,
                                 Pr::ImporIV, Pr::BaseIR, Pr::ImporIR, Pr::ImporNE})
    pic(f, money);
  for (const Field<double>& f : {Pr::Rendto, Pr::RendtoX, Pr::PorDC, Pr::PorIV, Pr::PorIR}) pic(f, percent);
  for (const Field<double>& f :
       {Pr::Jornales, Pr::Jornales2, Pr::Jornales3, Pr::PreJor, Pr::PreJor2, Pr::PreJor3, Pr::JornalesT, Pr::PreJorT})
    pic(f, day);
  pic(Pr::Precio, QStringLiteral("@E 9,999,999.9999"));
  ui::bindRecord(this, form_.f, store.alias(nameOf(tables::alias::PRODU)), pictures);

  // The fields shown twice and the figures shown only.
  const std::pair<ui::TGet*, Field<double>> twice[] = {
      {ui_->Importe_2, Pr::Importe}, {ui_->TotalGas_2, Pr::TotalGas}, {ui_->ImporNE_2, Pr::ImporNE}};
  // These second edits bind to the same record values as the main edits, so both show the same
  // figure after a refresh.
  for (const auto& [g, field] : twice) {
    g->setAccessor(ui::bindTo(form_.f.value(field)));
    g->setPicture(fittedPicture(field, money));
  }
  const std::pair<ui::TGet*, Value*> shown[] = {{ui_->perDay1, &perDay1_},           {ui_->perDayAll, &perDayAll_},
                                                {ui_->netPerUnit, &netPerUnit_},     {ui_->costsPerUnit, &costsPerUnit_},
                                                {ui_->marginPerUnit, &marginPerUnit_}, {ui_->margin, &margin_},
                                                {ui_->netShown, &netShown_}};
  // The shown-only figures start at 0 and live in the dialog, not the record; recompute()
  // overwrites them.
  for (const auto& [g, v] : shown) {
    *v = Value::ofNum(0);
    g->setAccessor(ui::bindTo(*v));
    g->setPicture(money);
  }

  // Leaving any of these fifteen inputs recomputes; the FactorR box does the same when toggled.
  for (const Field<double>& field : {Pr::CantiBru, Pr::Rendto, Pr::RendtoX, Pr::Precio, Pr::Jornales, Pr::Jornales2,
                                     Pr::Jornales3, Pr::PreJor, Pr::PreJor2, Pr::PreJor3, Pr::Combusti, Pr::OtrosGas,
                                     Pr::PorDC, Pr::PorIV, Pr::PorIR})
    onLeave(this, form_.f, field, [this] { recompute(); });
  connect(ui_->FactorR, &QCheckBox::toggled, this, [this] { recompute(); });

  // Leaving Fecha is refused unless the buffer holds a date inside the campaign, so an empty or
  // unreadable date is refused too.
  ui_->Fecha->setValid([this](ui::TGet& g) {
    const std::optional<Value> typed = g.bufferValue();
    if (typed && dateInCampaign(typed->date, campaign_)) return true;
    if (platform::Prompter* p = store_.services().prompter) p->stop(campaignDateMessage(campaign_), data::kAttentionTitle);
    return false;
  });

  // The buyer is chosen from the supplier list, and every text change is copied to the form.
  ui_->Proveedo->addItems(holdings::shared().proveedores);
  chooseText(ui_->Proveedo, form_.buyer);
  connect(ui_->Proveedo, &QComboBox::currentTextChanged, this, [this](const QString& t) { form_.buyer = t; });

  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  ui::setPicture(ui_->btnPrintScreen, QStringLiteral("IMPRIMIR"));
  ui::setPicture(ui_->btnBreakdown, QStringLiteral("LEVELC"), {}, 24);
  ui::useHandCursor(this);
  for (ui::TGet* g : {ui_->Rendto, ui_->RendtoX}) g->setCursor(platform::gui::handCursor());
  connect(ui_->btnAccept, &QPushButton::clicked, this, &ProductionDialog::accept);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &ProductionDialog::reject);
  connect(ui_->btnBreakdown, &QToolButton::clicked, this, [this] { openBreakdown(); });
  // The dialog's image is scaled to fit a landscape page with one unit of margin on every side.
  // For example, a 1000 x 600 image on a 297 x 210 page gives scale = min(295/1000, 208/600) =
  // 0.295, so a 295 x 177 picture is placed at (1, 1).
  connect(ui_->btnPrintScreen, &QPushButton::clicked, this, [this] {
    ui::guarded(store_.services(), [this] {
      platform::report::Document doc;
      doc.name = windowTitle();
      platform::report::Page page;
      page.orientation = platform::report::Orientation::Landscape;
      const QImage image = grab().toImage();
      const QSizeF paper = page.size();
      const double scale = std::min((paper.width() - 2) / image.width(), (paper.height() - 2) / image.height());
      page.items.push_back(platform::report::PictureItem{QRectF(1, 1, image.width() * scale, image.height() * scale), image});
      doc.pages.push_back(std::move(page));
      // Nothing is printed when no print output is configured.
      if (platform::report::PrintOutput* out = store_.services().print) out->print(doc);
    });
  });

  // The first recompute fills the shown figures, the breakdown button state and the indicator
  // before display.
  recompute();
  ui_->Fecha->setFocus();
}

ProductionDialog::~ProductionDialog() = default;

// recomputeProduction updates the record and returns the sale's figures. Those figures are copied
// into the shown values, and every read-only TGet is refreshed, including the second copies.
void ProductionDialog::recompute() {
  const Sale s = recomputeProduction(form_, direct_);
  perDay1_ = Value::ofNum(s.grossPerDay1);
  perDayAll_ = Value::ofNum(s.grossPerDayAll);
  netPerUnit_ = Value::ofNum(s.netPerUnit);
  costsPerUnit_ = Value::ofNum(s.costsPerUnit);
  marginPerUnit_ = Value::ofNum(s.marginPerUnit);
  margin_ = Value::ofNum(s.margin);
  netShown_ = Value::ofNum(s.net);
  for (ui::TGet* g : findChildren<ui::TGet*>())
    if (g->isReadOnly()) g->refresh();
  ui_->btnBreakdown->setEnabled(breakdownAvailable(isNew_, s.net));
  showIndicator();
}

void ProductionDialog::showIndicator() {
  std::array<double, kBreakdownLines> gross{};
  // The indicator is built from each breakdown line's gross quantity as stored in the record.
  for (size_t i = 0; i < gross.size(); ++i) gross[i] = form_.f.get(kLineGross[i]);
  ui_->breakdownIndicator->setText(breakdownIndicator(gross, isNew_));
}

void ProductionDialog::openBreakdown() {
  // The button state is based on the net, but this check uses Cantidad, so a direct call is
  // re-checked here.
  if (!breakdownAvailable(isNew_, form_.f.get(Pr::Cantidad))) return;
  BreakdownDialog dlg(breakdownStart(form_), this);
  if (dlg.exec() == QDialog::Accepted) {
    // Kept with the entry: written when the entry is accepted, dropped with it when cancelled.
    applyBreakdown(form_, dlg.lines(), dlg.result());
    for (ui::TGet* g : {ui_->CantiBru, ui_->Rendto, ui_->RendtoX}) g->refresh();
    // setChecked fires toggled only when the state changes, so recompute is also called
    // explicitly.
    ui_->FactorR->setChecked(form_.f.get(Pr::FactorR));
    recompute();
  }
  // Focus returns to CantiBru whether the breakdown was accepted or cancelled.
  ui_->CantiBru->setFocus();
}

void ProductionDialog::accept() {
  // The campaign date is checked again because Fecha's validator runs only when the field is left.
  if (!ui::checkFields(this)) return;
  const platform::text::Date date = form_.f.get(Pr::Fecha);
  if (!dateInCampaign(date, campaign_)) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(campaignDateMessage(campaign_), data::kAttentionTitle);
    ui_->Fecha->setFocus();
    return;
  }
  SaveOutcome outcome = SaveOutcome::Refused;
  ui::guarded(store_.services(), [&] { outcome = saveProduction(store_, form_, isNew_); });
  // Only Saved closes the dialog; Refused and Failed both keep it open.
  if (outcome != SaveOutcome::Saved) return;  // the message was shown; what was typed stays
  saved_ = true;
  QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Same-day breakdown

BreakdownDialog::BreakdownDialog(const std::array<BreakdownLine, kBreakdownLines>& lines, QWidget* parent)
    : QDialog(parent), lines_(lines), ui_(std::make_unique<Ui::VARIASCAN>()) {
  // lines_ is a copy, so nothing typed here reaches the production form unless the caller applies
  // lines() after acceptance.
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral(" Desglose de cantidades en la misma fecha "));
  const QString gross = fittedPicture(Pr::CantiBru1, QStringLiteral("@E 99,999,999.99"));
  const QString yield = fittedPicture(Pr::Rendto1, QStringLiteral("@E 999.99"));
  for (int i = 0; i < kBreakdownLines; ++i) {
    auto* g = ui::editOf(this, kLineGross[static_cast<size_t>(i)]);
    auto* y = ui::editOf(this, kLineYield[static_cast<size_t>(i)]);
    auto* net = ui::editOf(this, kLineNet[static_cast<size_t>(i)]);
    Value* vg = &values_[static_cast<size_t>(i * 3)];
    Value* vy = &values_[static_cast<size_t>(i * 3 + 1)];
    Value* vn = &values_[static_cast<size_t>(i * 3 + 2)];
    *vg = Value::ofNum(lines_[static_cast<size_t>(i)].gross);
    *vy = Value::ofNum(lines_[static_cast<size_t>(i)].yield);
    *vn = Value::ofNum(0);
    const std::pair<ui::TGet*, Value*> bound[] = {{g, vg}, {y, vy}, {net, vn}};
    for (const auto& [field, v] : bound) field->setAccessor(ui::bindTo(*v));
    g->setPicture(gross);
    y->setPicture(yield);
    net->setPicture(gross);
    // Only gross and yield are editable inputs. Each validator writes the typed value into its
    // bound Value and into lines_[i], then recomputes. Net is only ever computed.
    for (const auto& [field, v, isGross] : {std::tuple{g, vg, true}, std::tuple{y, vy, false}}) {
      field->setValid([this, v, i, isGross](ui::TGet& t) {
        if (const std::optional<Value> typed = t.bufferValue()) *v = *typed;
        BreakdownLine& line = lines_[static_cast<size_t>(i)];
        (isGross ? line.gross : line.yield) = v->num;
        recompute();
        return true;
      });
    }
  }
  ui_->totalGross->setAccessor(ui::bindTo(totalGross_));
  ui_->totalYield->setAccessor(ui::bindTo(totalYield_));
  ui_->totalNet->setAccessor(ui::bindTo(totalNet_));
  ui_->totalGross->setPicture(gross);
  ui_->totalYield->setPicture(yield);
  ui_->totalNet->setPicture(gross);
  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  ui::useHandCursor(this);
  connect(ui_->btnAccept, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Recompute runs before the refresh so that nets and totals are filled in; the refresh then
  // covers every TGet, the inputs included.
  recompute();
  for (ui::TGet* g : findChildren<ui::TGet*>()) g->refresh();
  ui_->CantiBru1->setFocus();
}

BreakdownDialog::~BreakdownDialog() = default;

void BreakdownDialog::recompute() {
  result_ = computeBreakdown(lines_);
  // Writes every third value, the nets. Only read-only edits are refreshed afterwards, so an input
  // being typed is not reset.
  for (int i = 0; i < kBreakdownLines; ++i) values_[static_cast<size_t>(i * 3 + 2)] = Value::ofNum(result_.nets[static_cast<size_t>(i)]);
  totalGross_ = Value::ofNum(result_.totalGross);
  totalYield_ = Value::ofNum(result_.yield);
  totalNet_ = Value::ofNum(result_.totalNet);
  for (ui::TGet* g : findChildren<ui::TGet*>())
    if (g->isReadOnly()) g->refresh();
}

// ---------------------------------------------------------------------------------------------
// Entry functions

bool GASTOS(data::Store& store, const QString& title, bool isNew, int campaign, QWidget* parent) {
  // saved stays false unless the guarded block reaches the dialog's end and the dialog reports a
  // save.
  bool saved = false;
  ui::guarded(store.services(), [&] {
    // The lists are reloaded first so the combos built by the dialog are current.
    reloadLists(store);
    const auto place = [&] {
      return activePlace(store.cursor(tables::alias::EXPLOTA), store.cursor(tables::alias::PARCELAS), campaign);
    };
    // A new entry is placed at the active holding, plot and campaign; an existing one is read from
    // the GASTOS cursor's current row.
    ExpenseForm form = isNew ? newExpense(store, place()) : expenseOf(store.cursor(tables::alias::GASTOS), store.workspace());
    const holdings::PlotSelection& sel = holdings::shared().selection;
    // Plot records are passed only for a new entry, so editing a row always gets the single-plot
    // layout.
    ExpenseDialog dlg(store, form, isNew, isNew ? sel.records() : std::vector<uint32_t>{}, sel.texts(), title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

bool PRODU(data::Store& store, const QString& title, bool isNew, int campaign, QWidget* parent) {
  bool saved = false;
  ui::guarded(store.services(), [&] {
    reloadLists(store);
    // When no clock service exists, today stays a default-constructed Date.
    platform::text::Date today;
    if (platform::Clock* clock = store.services().clock) {
      const QDate d = clock->now().date();
      today = platform::text::Date::fromYmd(d.year(), d.month(), d.day());
    }
    ProductionForm form =
        isNew ? newProduction(store, activePlace(store.cursor(tables::alias::EXPLOTA), store.cursor(tables::alias::PARCELAS), campaign), today)
              : productionOf(store.cursor(tables::alias::PRODU), store.workspace());
    ProductionDialog dlg(store, form, isNew, campaign, title, parent);
    dlg.exec();
    saved = dlg.saved();
  });
  return saved;
}

}  // namespace economics
