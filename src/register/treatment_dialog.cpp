/*
 * Builds the plant-protection treatment entry dialog over the register's selected enclosures and
 * saves it. The constructor fills the header from the clock and the current holding, and sums the
 * selection's surfaces. It then adds scrolled tab pages: the form with products 1–2, products 3–6,
 * and a justification page only for holdings with NoExenta set. Each product slot's widgets are
 * named from slot × 100 plus an id, and refreshSlot, enableSlots, pick and the modify box find
 * them again by that name. Aceptar checks the fields and the date, then hands header, products and
 * selection records to saveTreatmentEntry; chooseEfficacy is a separate small dialog that returns
 * one efficacy.
 */
#include "register/treatment_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/gui/qt_services.h"
#include "register/register.h"
#include "register/register_store.h"
#include "register/section_support.h"
#include "ui/dialog_support.h"
#include "ui/tget.h"
#include "ui_PANCUADER1N.h"
#include "ui/accept.h"

namespace farmregister {

using platform::db::Cursor;

namespace {

const QColor kHeader(150, 250, 150);

QString slotTip() {
  return QStringLiteral("Figurarán aquí los productos relacionados en la opción de conceptos asociados a productos fitosanitarios");
}

}  // namespace

TreatmentDialog::TreatmentDialog(data::Store& store, int year, const QString& mode, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::PANCUADER1N>()), year_(year) {
  ui_->setupUi(this);
  setWindowTitle(title);
  const platform::Services& s = store_.services();
  header_.year = year;
  const QDateTime now = s.now();
  header_.hora = entryStamp(now.time());
  header_.fecha = platform::text::Date::fromYmd(now.date().year(), now.date().month(), now.date().day());
  header_.objeto = objectList().first();
  // The product pick list comes from the catalogue unless the edition is TARNELO, and always when
  // the mode is GIP.
  const bool catalogue = settings().edition != QLatin1String("TARNELO") || mode == QLatin1String("GIP");
  pickList_ = treatmentPickList(store_, catalogue);
  Cursor& h = store_.cursor(kHoldings);
  machines_ = machineList(h);
  using X = tables::EXPLOTA;
  header_.nifApli = h.get(X::NifApli1);
  header_.carApli = h.get(X::CarApli1);
  header_.nifAse = h.get(X::NifAse1);
  header_.ropoAse = h.get(X::RopoAse1);
  // Only the first ten characters of the holding's equipment description are carried into the
  // header.
  header_.desEqui = h.get(X::DesEqui1).left(10);
  header_.cenEqui = h.get(X::CenEqui1);
  // The crop shown is the current enclosure row's; each enclosure's own crop is written with its
  // rows on save.
  crop_ = store_.cursor(kEnclosures).get(tables::CUADERNO::UsoSig);
  // The surfaces are summed over the selected enclosures that still exist, since readSelected
  // leaves out rows deleted meanwhile. For example, 0.5 and 1.25 give a surface to treat of 1.75,
  // which the dose, litres and pick recomputations use.
  for (const EnclosureRow& r : entry::readSelected(store_.cursor(kEnclosures), selection().records())) {
    surface_ += r.superTra;
    sigpac_ += r.superficie;
  }

  ui_->label604->setText(QStringLiteral(" Explotación:  ") + h.get(X::NExplota).trimmed() + QLatin1Char('-') + h.get(X::Nombre).trimmed() +
                         QStringLiteral("   -   AÑO ") + QString::number(year));
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSize(font().pointSize() + 3);
  ui_->label604->setFont(bold);
  ui::paint(ui_->label604, kHeader);

  // The captions keep their own blanks; the tabs add no padding of their own to them, so all
  // three fit beside each other without scroll arrows.
  ui_->folder103->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 0px; }"));
  // Each page scrolls within its tab, so the dialog fits a 768-pixel-high screen with its
  // buttons in reach.
  const auto scrolled = [this](QWidget* page) {
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
  };
  ui_->folder103->addTab(scrolled(buildFirstPage()),
                         QStringLiteral("                Datos de Recintos, Aplicador, Asesor, Otros y Productos  1 - 2                  "));
  ui_->folder103->addTab(scrolled(buildSlotsPage(3, 6)),
                         QStringLiteral("                   Datos  de  Productos   3 - 4 - 5 - 6                   "));
  if (h.get(X::NoExenta))
    ui_->folder103->addTab(scrolled(buildJustificationPage()), QStringLiteral("         Justificación y alternativa no química          "));
  ui::setPicture(ui_->btnAccept, QStringLiteral("ACEPTAR"));
  ui::setPicture(ui_->btnCancel, QStringLiteral("CANCELAR"));
  // Turning auto-default off keeps either button from becoming the default on focus, so Enter is
  // left to the fields.
  ui_->btnAccept->setAutoDefault(false);
  ui_->btnCancel->setAutoDefault(false);
  connect(ui_->btnAccept, &QPushButton::clicked, this, [this] {
    // Every field's check runs first; the dialog closes only when save reports the entry written.
    if (ui::checkFields(this) && save()) accept();
  });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui::useHandCursor(this);
  // This sets the starting state: with no product yet, the pick lists of slots 2 onward and every
  // modify box are disabled.
  enableSlots();
}

TreatmentDialog::~TreatmentDialog() = default;

QWidget* TreatmentDialog::buildFirstPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  const int count = selection().size();
  // Any count other than more than one takes the singular caption, so 0 reads "0 Recinto
  // seleccionado".
  auto* countLabel = new QLabel(QString::number(count) + (count > 1 ? QStringLiteral(" Recintos seleccionados")
                                                                     : QStringLiteral(" Recinto seleccionado")),
                                page);
  countLabel->setObjectName(QStringLiteral("label800"));
  auto* list = new QListWidget(page);
  list->setObjectName(QStringLiteral("list801"));
  list->addItems(selection().labels());
  // The labels are shown in a fixed-width font, so every character takes one width.
  list->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
  grid->addWidget(countLabel, 0, 0);
  grid->addWidget(list, 1, 0, 6, 1);  // as tall as the form beside it

  auto* form = new QFormLayout;
  // Each field is created on the page, bound to its value, and given its picture if any. refresh
  // then shows the bound value before the field is added to the form.
  auto field = [&](const char* name, ui::TGet::Accessor acc, const QString& caption, const QString& pic = {}) {
    auto* g = new ui::TGet(page);
    g->setObjectName(QString::fromLatin1(name));
    g->setAccessor(std::move(acc));
    if (!pic.isEmpty()) g->setPicture(pic);
    g->refresh();
    form->addRow(caption, g);
    return g;
  };
  ui::TGet* date = field("field103", ui::bindTo(header_.fecha), QStringLiteral("Fecha:"));
  // The buffer is judged as typed. An unreadable buffer is judged as a default Date. A refusal is
  // shown and rejects the entry.
  date->setValid([this](ui::TGet& g) {
    const std::optional<platform::expr::Value> v = g.bufferValue();
    const std::optional<QString> refused = VALIDAFECHA(v ? v->date : platform::text::Date(), year_);
    if (refused)
      if (platform::Prompter* p = store_.services().prompter) p->stop(*refused, data::kAttentionTitle);
    return !refused;
  });
  auto* object = new QComboBox(page);
  object->setObjectName(QStringLiteral("combo104"));
  object->addItems(objectList());
  // The choice writes straight into the header. The header starts on the list's first line, which
  // matches the combo's first item.
  connect(object, &QComboBox::currentTextChanged, this, [this](const QString& t) { header_.objeto = t; });
  form->addRow(QStringLiteral("Objeto:"), object);
  ui::TGet* crop = field("field105", ui::bindTo(crop_), QStringLiteral("Cultivo:"));
  // Each enclosure keeps its own crop in its rows: the field only shows the current one's.
  crop->setReadOnly(true);
  crop->setToolTip(QStringLiteral("Cada recinto graba su propio cultivo (Especie/Variedad)"));
  field("field106", ui::bindTo(header_.nifApli), QStringLiteral("NIF aplicador:"));
  field("field107", ui::bindTo(header_.carApli), QStringLiteral("Carné aplicador:"));
  field("field108", ui::bindTo(header_.nifAse), QStringLiteral("NIF asesor:"));
  field("field109", ui::bindTo(header_.ropoAse), QStringLiteral("Nº ROPO asesor:"));
  ui::TGet* equipment = field("field110", ui::bindTo(header_.desEqui), QStringLiteral("Equipo:"));
  ui::TGet* census = field("field111", ui::bindTo(header_.cenEqui), QStringLiteral("Nº censo:"));
  auto* machines = new QComboBox(page);
  machines->setObjectName(QStringLiteral("combo1110"));
  machines->addItems(machines_);
  // Index 0, and -1 when the combo has no current item, leave the equipment as typed. Any other
  // line is split into description and census number, and both fields are refreshed to show them.
  connect(machines, &QComboBox::currentIndexChanged, this, [this, equipment, census](int i) {
    if (i <= 0) return;
    const auto [d, c] = machineFromLine(machines_.value(i));
    header_.desEqui = d;
    header_.cenEqui = c;
    equipment->refresh();
    census->refresh();
  });
  form->addRow(QStringLiteral("Maquinaria:"), machines);
  field("field112", ui::bindTo(header_.observa), QStringLiteral("Observaciones:"));
  // Each text takes no more than its field of the register holds.
  using T1 = tables::CUADER1;
  // The widths are applied after creation by looking each field up by name; a name not found on
  // the page is skipped.
  for (const auto& [name, width] : {std::pair{"field106", T1::NifApli.width}, std::pair{"field107", T1::CarApli.width},
                                    std::pair{"field108", T1::NifAse.width}, std::pair{"field109", T1::RopoAse.width},
                                    std::pair{"field110", T1::DesEqui.width}, std::pair{"field111", T1::CenEqui.width},
                                    std::pair{"field112", T1::Observa.width}})
    if (auto* g = page->findChild<ui::TGet*>(QString::fromLatin1(name))) g->setWidth(width);
  // The form spans rows 0–6 beside the count label and the list. Slots 1 and 2 take the full width
  // below it, and the stretch in row 9 keeps everything at the top.
  grid->addLayout(form, 0, 1, 7, 1);
  grid->addWidget(buildSlot(1), 7, 0, 1, 2);
  grid->addWidget(buildSlot(2), 8, 0, 1, 2);
  grid->setRowStretch(9, 1);
  return page;
}

QWidget* TreatmentDialog::buildSlotsPage(int first, int last) {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  // Slots 3 to 6, for example, give four group boxes stacked in slot order.
  for (int n = first; n <= last; ++n) v->addWidget(buildSlot(n));
  v->addStretch();
  return page;
}

QWidget* TreatmentDialog::buildJustificationPage() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  // A text takes no more than its field of the register holds (width 0: a date).
  auto add = [&](const char* name, ui::TGet::Accessor acc, const QString& caption, int width) {
    auto* g = new ui::TGet(page);
    g->setObjectName(QString::fromLatin1(name));
    g->setAccessor(std::move(acc));
    // A width of 0 leaves the date field at its own width.
    if (width > 0) g->setWidth(width);
    g->refresh();
    form->addRow(caption, g);
  };
  using T1 = tables::CUADER1;
  add("field381", ui::bindTo(header_.justiAl), QStringLiteral("Justificación:"), T1::JustiAl.width);
  add("field382", ui::bindTo(header_.tiMedida), QStringLiteral("Tipo de medida:"), T1::TiMedida.width);
  add("field383", ui::bindTo(header_.inMedida), QStringLiteral("Intensidad:"), T1::InMedida.width);
  add("field384", ui::bindTo(header_.feMedida), QStringLiteral("Fecha de la medida:"), 0);
  return page;
}

QWidget* TreatmentDialog::buildSlot(int n) {
  // The widget names are built from b: slot 2's pick list is "combo220" and its dose field
  // "field225". These names are how later lookups find a slot's widgets, so they must stay unique
  // per slot.
  const int b = n * 100;
  // The slot is taken from products_ at n - 1, so n runs from 1 to kSlots.
  ProductSlot& slot = products_[static_cast<size_t>(n - 1)];
  auto* box = new QGroupBox(QStringLiteral("Producto %1").arg(n), this);
  box->setObjectName(QStringLiteral("slot%1").arg(n));
  auto* g = new QGridLayout(box);
  auto* list = new QComboBox(box);
  list->setObjectName(QStringLiteral("combo%1").arg(b + 20));
  list->addItems(pickList_);
  list->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize() - 1));
  list->setToolTip(slotTip());
  list->setMinimumContentsLength(60);
  g->addWidget(list, 0, 0, 1, 8);
  // activated fires only on the user's choice, so pick's own setCurrentIndex does not call it
  // again.
  connect(list, &QComboBox::activated, this, [this, n](int i) { pick(n, i); });
  struct Def {
    int id;
    ui::TGet::Accessor acc;
    QString caption, picture;
    bool readOnly;
  };
  // Only Plaga is editable at first; dose, litres and price open through the modify box. The two
  // surfaces are bound to the dialog-wide totals, so every slot shows the same figures.
  const Def defs[] = {
      {21, ui::bindTo(slot.plaga), QStringLiteral("Plaga:"), {}, false},
      {22, ui::bindTo(slot.nRegistro), QStringLiteral("Nº Reg.:"), {}, true},
      {23, ui::bindTo(slot.nombre), QStringLiteral("Nombre:"), {}, true},
      {24, ui::bindTo(slot.materia), QStringLiteral("M.Activa:"), {}, true},
      {25, ui::bindTo(slot.dosis), QStringLiteral("Dosis/Ha.:"), QStringLiteral("@E 999.999"), true},
      {26, ui::bindTo(slot.litros), QStringLiteral("Litros/Ha.:"), QStringLiteral("999999"), true},
      {27, ui::bindTo(slot.precio), QStringLiteral("Precio:"), QStringLiteral("99999.99"), true},
      {28, ui::bindTo(sigpac_), QStringLiteral("Sup.SIGPAC:"), QStringLiteral("@E 999.9999"), true},
      {29, ui::bindTo(surface_), QStringLiteral("Sup.tratar:"), QStringLiteral("@E 999.9999"), true},
      {30, ui::bindTo(slot.cantidad), QStringLiteral("Cantidad:"), QStringLiteral("@E 99999.99"), true},
      {31, ui::bindTo(slot.volumen), QStringLiteral("Volumen:"), QStringLiteral("@E 999999"), true},
      {32, ui::bindTo(slot.importe), QStringLiteral("Importe:"), QStringLiteral("99999.99"), true},
  };
  // Four caption/field pairs go on each grid row (columns 0–7) under the pick list in row 0. The
  // twelve fields fill rows 1–3, leaving row 4, column 0, for the efficacy line.
  int col = 0, row = 1;
  for (const Def& d : defs) {
    auto* f = new ui::TGet(box);
    f->setObjectName(QStringLiteral("field%1").arg(b + d.id));
    f->setAccessor(d.acc);
    if (!d.picture.isEmpty()) f->setPicture(d.picture);
    if (d.id == 21) f->setWidth(tables::CUADER1::Plaga.width);  // typed pests are kept in the register's 15
    f->setReadOnly(d.readOnly);
    f->refresh();
    fields_.push_back(f);
    g->addWidget(new QLabel(d.caption, box), row, col);
    g->addWidget(f, row, col + 1);
    col += 2;
    if (col >= 8) {
      col = 0;
      ++row;
    }
    // The typed value is assigned into the slot first, so the recomputation sees it. The whole
    // slot is then refreshed to show the derived figures, and the value is always accepted.
    if (d.id == 25) f->setValid([this, n](ui::TGet& t) {
        t.assign();
        recomputeFromDose(products_[static_cast<size_t>(n - 1)], surface_);
        refreshSlot(n);
        return true;
      });
    if (d.id == 26) f->setValid([this, n](ui::TGet& t) {
        t.assign();
        recomputeFromLitres(products_[static_cast<size_t>(n - 1)], surface_);
        refreshSlot(n);
        return true;
      });
    // A price change recomputes from the slot alone, without the surface.
    if (d.id == 27) f->setValid([this, n](ui::TGet& t) {
        t.assign();
        recomputeFromPrice(products_[static_cast<size_t>(n - 1)]);
        refreshSlot(n);
        return true;
      });
  }
  auto* efficacy = new QComboBox(box);
  efficacy->setObjectName(QStringLiteral("combo%1").arg(b + 33));
  efficacy->addItems(efficacyList());
  connect(efficacy, &QComboBox::currentTextChanged, this, [this, n](const QString& t) { products_[static_cast<size_t>(n - 1)].eficacia = t; });
  auto* modify = new QCheckBox(QStringLiteral("Modificar dosis, litros y precio"), box);
  modify->setObjectName(QStringLiteral("check%1").arg(b + 34));
  // Toggling the box opens or closes dose, litres and price of this slot only, found by their
  // names.
  connect(modify, &QCheckBox::toggled, this, [this, n](bool on) {
    products_[static_cast<size_t>(n - 1)].modify = on;
    const int base = n * 100;
    for (int id : {25, 26, 27})
      if (auto* f = findChild<ui::TGet*>(QStringLiteral("field%1").arg(base + id))) f->setReadOnly(!on);
  });
  g->addWidget(new QLabel(QStringLiteral("Eficacia:"), box), row, col);
  g->addWidget(efficacy, row, col + 1);
  g->addWidget(modify, row, col + 2, 1, 3);
  return box;
}

void TreatmentDialog::refreshSlot(int n) {
  const int b = n * 100;
  // All twelve fields of the slot are refreshed, then the enablement is redone, since the quantity
  // may have changed.
  for (int id = 21; id <= 32; ++id)
    if (auto* f = findChild<ui::TGet*>(QStringLiteral("field%1").arg(b + id))) f->refresh();
  enableSlots();
}

void TreatmentDialog::enableSlots() {
  // The pick lists of slots 2 onward are enabled only while product 1 has a quantity; slot 1's
  // list stays enabled. Each slot's modify box follows its own slot's quantity.
  const bool first = products_[0].hasQuantity();
  for (int n = 1; n <= kSlots; ++n) {
    const int b = n * 100;
    if (n > 1)
      if (auto* list = findChild<QComboBox*>(QStringLiteral("combo%1").arg(b + 20))) list->setEnabled(first);
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("check%1").arg(b + 34)))
      box->setEnabled(products_[static_cast<size_t>(n - 1)].hasQuantity());
  }
}

void TreatmentDialog::pick(int slot, int index) {
  // pickIntoSlot fills the slot from the chosen line and the surface to treat; an index outside
  // the list gives an empty line.
  pickIntoSlot(products_[static_cast<size_t>(slot - 1)], pickList_.value(index), surface_);
  if (auto* list = findChild<QComboBox*>(QStringLiteral("combo%1").arg(slot * 100 + 20))) list->setCurrentIndex(index);
  refreshSlot(slot);
}

bool TreatmentDialog::save() {
  // What the user typed is checked before anything is asked.
  for (ui::TGet* f : findChildren<ui::TGet*>())
    if (!f->isReadOnly() && f->isEditing() && !f->validate()) return false;
  // The date is checked again because it may never have been edited. On a refusal, the first tab
  // is shown and the date field takes the focus.
  if (const std::optional<QString> refused = VALIDAFECHA(header_.fecha, year_)) {
    if (platform::Prompter* p = store_.services().prompter) p->stop(*refused, data::kAttentionTitle);
    if (auto* date = findChild<ui::TGet*>(QStringLiteral("field103"))) {
      ui_->folder103->setCurrentIndex(0);
      date->setFocus();
    }
    return false;
  }
  EntryOutcome out;
  // A failure caught by ui::guarded keeps the dialog open, and so does any outcome other than
  // Saved.
  if (!ui::guarded(store_.services(), [&] { out = saveTreatmentEntry(store_, header_, products_, selection().records()); })) return false;
  return out.result == EntryResult::Saved;
}

// ---------------------------------------------------------------------------------------------

std::optional<QString> chooseEfficacy(const QString& title, QWidget* parent) {
  // The dialog lives on the stack and owns its widgets. It returns the chosen efficacy on Aceptar,
  // or nothing on Cancelar or on closing.
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("MODIFITODOS"));
  dlg.setWindowTitle(title);
  auto* v = new QVBoxLayout(&dlg);
  auto* list = new QComboBox(&dlg);
  list->setObjectName(QStringLiteral("combo133"));
  list->addItems(efficacyList());
  v->addWidget(new QLabel(QStringLiteral("Eficacia:"), &dlg));
  v->addWidget(list);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("    Aceptar"), &dlg);
  ok->setObjectName(QStringLiteral("btnAccept"));
  ok->setToolTip(QStringLiteral("Grabar los cambios"));
  auto* cancel = new QPushButton(QStringLiteral("    Cancelar"), &dlg);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setToolTip(QStringLiteral("Cancelar la edición"));
  ui::setPicture(ok, QStringLiteral("ACEPTAR"));
  ui::setPicture(cancel, QStringLiteral("CANCELAR"));
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  v->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
  // Its few controls would make it narrower than its title, whose date would not show.
  platform::gui::widenToTitle(dlg);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  // The list is read after exec returns, while the dialog that owns it still exists.
  return list->currentText();
}

}  // namespace farmregister
