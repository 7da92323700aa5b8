/*
 * Builds the template chooser and the template editor over the PATRON table. The editor reads the
 * current row into stored_ and derives shown_ from it through templateShown. Its widgets are named
 * after fields, so bindRecord and findChild tie each one to shown_, and every edit changes only
 * shown_. On save the editor compares shown_ with stored_ and writes just the differing fields
 * over the row as it stands then. The chooser lists templates by name and opens the editor,
 * printing and deletion from it. When the chooser closes, it writes the current row's record
 * number into the FRECU2 settings record as the active template.
 */
#include "treatments/templates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/gui/resources.h"
#include "products/catalogue_logic.h"
#include "products/products.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/imprimir.h"
#include "ui/register_links.h"
#include "ui/record_binding.h"
#include "ui/tget.h"

namespace treatments {

using data::Record;
using platform::db::Cursor;
using platform::db::RowValues;
using platform::text::Date;

namespace {

namespace alias = tables::alias;
using Tpl = tables::PATRON;
template <class T>
using Field = platform::db::Field<T>;

// Pastes the suffixes 1 to 6 onto a field name, so SLOTS(FitoNom)[0] is Tpl::FitoNom1 and
// SLOTS(FitoNom)[5] is Tpl::FitoNom6.
#define SLOTS(n) std::array{Tpl::n##1, Tpl::n##2, Tpl::n##3, Tpl::n##4, Tpl::n##5, Tpl::n##6}

// The fields of one product slot.
struct SlotFields {
  Field<QString> fitoNom, fitoAct, fitoNum, titular, sl, plazoSe, fitoToxi, objeto;
  Field<double> cmxh, cmxhl, litrosCal, precio;
  Field<Date> fCadu;
};
// Slot must be 1 to 6, turned into the array index slot - 1; slot 3 gives k = 2 and so FitoNom3,
// Precio3 and so on.
SlotFields slotFields(int slot) {
  const auto k = static_cast<size_t>(slot - 1);
  return {SLOTS(FitoNom)[k], SLOTS(FitoAct)[k],   SLOTS(FitoNum)[k],   SLOTS(Titular)[k], SLOTS(SL)[k],
          SLOTS(PlazoSe)[k], SLOTS(FitoToxi)[k],  SLOTS(Objeto)[k],    SLOTS(CMXH)[k],    SLOTS(CMXHL)[k],
          SLOTS(LitrosCal)[k], SLOTS(Precio)[k], SLOTS(FCadu)[k]};
}

// The field name becomes each widget's object name, which is how bindRecord, field() and findChild
// match widgets to fields.
template <class T>
QString nameText(const Field<T>& f) {
  return QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size()));
}

// Drops the time of day from the services clock, so expiry checks compare whole dates.
Date today(const platform::Services& services) {
  const QDate d = services.now().date();
  return Date::fromYmd(d.year(), d.month(), d.day());
}

// Background of a slot's expiry marker while the slot has no registration number.
const QColor kNoProductGrey(245, 245, 245);

}  // namespace

// One shared instance, built on first call; the shell writes it and templateShown reads its phone.
TemplateSettings& templateSettings() {
  static TemplateSettings s;
  return s;
}

// The phone is spliced into the fourth line (index 3), between "llamar al " and the rest of that
// sentence.
std::array<QString, 5> defaultFooter(const QString& phone) {
  return {QStringLiteral("Para un EMPLEO SEGURO Y CORRECTO DE FITOSANITARIOS SE RECOMIENDA cumplir estrictamente lo expuesto en la "
                         "ORDEN TÉCNICA."),
          QStringLiteral("USAR guantes, gafas, mascarilla, ropa de protección adecuada, NO BEBER NI FUMAR durante la aplicación, "
                         "no inhalar los vapores."),
          QStringLiteral("LAVARSE con agua y jabón inmediatamente después de cada aplicación y cambiarse de ropa. En caso de "
                         "INTOXICACIÓN, tener el envase a mano"),
          QStringLiteral("y llamar al ") + phone +
              QStringLiteral(" (Instituto toxicológico). Conservar los restos en el envase original. RESPETAR LOS PLAZOS DE "
                             "SEGURIDAD."),
          QStringLiteral("Mantener los fitosanitarios fuera del alcance de los niños y personal no cualificado. Los "
                         "fitosanitarios deben ser manejados por personal AUTORIZADO.")};
}

// Walks only after's field indexes. A field counts as changed when either record lacks it, their
// types differ, or the values of that type differ. Num, Date and Logical compare their own members
// and every other type compares str. For example, Nombre "A" before and "B" after adds its index,
// while identical records give an empty set that saveTemplate treats as nothing to write.
data::FieldSet changedFields(Record before, Record after) {
  using platform::core::Type;
  data::FieldSet out{after.fields().layout, {}};
  for (int i : after.fields().indexes) {
    const std::string name(after.fields().layout->fields[i].name);
    const platform::expr::Value* was = before.find(name);
    const platform::expr::Value* now = after.find(name);
    bool same = was && now && was->type == now->type;
    if (same) {
      switch (now->type) {
        case Type::Num: same = now->num == was->num; break;
        case Type::Date: same = now->date == was->date; break;
        case Type::Logical: same = now->log == was->log; break;
        default: same = now->str == was->str; break;
      }
    }
    if (!same) out.indexes.push_back(i);
  }
  return out;
}

// Cantidad is left out, so the editor never reads it and a save never writes it.
data::FieldSet templateFields() {
  data::FieldSet set{&Tpl::kLayout, {}};
  for (int i = 0; i < Tpl::kLayout.count; ++i)
    if (i != Tpl::Cantidad.index) set.indexes.push_back(i);
  return set;
}

// Works on a copy; stored stays as read so changedFields can later spot every default filled in
// here as a change.
Record templateShown(const Record& stored, const QString& phone) {
  Record t = stored;
  if (t.trimmed(Tpl::Titulo).isEmpty()) t.set(Tpl::Titulo, kTemplateTitleDefault);
  // Only Pie1 is tested: when it is blank all five footer lines are replaced, even if Pie2 to Pie5
  // held text.
  if (t.trimmed(Tpl::Pie1).isEmpty()) {
    const std::array<QString, 5> pie = defaultFooter(phone);
    const std::array fields{Tpl::Pie1, Tpl::Pie2, Tpl::Pie3, Tpl::Pie4, Tpl::Pie5};
    for (size_t i = 0; i < fields.size(); ++i) t.set(fields[i], pie[i]);
  }
  for (int slot = 1; slot <= 6; ++slot) {
    const SlotFields f = slotFields(slot);
    // Any mark other than exactly "S", blank included, becomes "L", so the radio buttons always
    // start from S or L.
    if (t.get(f.sl) != QLatin1String("S")) t.set(f.sl, QStringLiteral("L"));
  }
  return t;
}

// Copies the parsed catalogue line into every product field of the slot; the solid/liquid mark is
// left alone.
void pickProduct(Record& t, int slot, const QString& line) {
  const products::ProductLine p = products::parseCatalogueProductLine(line);
  const SlotFields f = slotFields(slot);
  t.set(f.fitoNum, p.nregistro);
  t.set(f.fitoNom, p.concepto);
  t.set(f.fitoAct, p.mactiva);
  t.set(f.objeto, p.objeto);
  t.set(f.cmxh, p.cmxh);
  t.set(f.litrosCal, p.litrosCal);
  t.set(f.precio, p.precio);
  t.set(f.cmxhl, p.cmxhl);
  t.set(f.plazoSe, p.plazoSe);
  t.set(f.fitoToxi, p.fitoToxi);
  t.set(f.fCadu, p.fcadu);
  // The holder is cut to the field's width so it fits the column.
  t.set(f.titular, p.titular.left(f.titular.width));
}

// The dose rule works on the slot's current values; its per-hectare result is always written back,
// and its editable flag tells the caller whether to enable that field.
bool applyDoseRule(Record& t, int slot) {
  const SlotFields f = slotFields(slot);
  const products::Dose d = products::doseRule(t.get(f.cmxh), t.get(f.cmxhl), t.get(f.litrosCal));
  t.set(f.cmxh, d.perHectare);
  return d.editable;
}

// A new template is appended whole. An existing one with no differing field returns true without
// touching the table.
bool saveTemplate(const platform::Services& services, Cursor& templates, const Record& stored, const Record& shown, bool isNew) {
  if (isNew) return data::saveNew(services, templates, shown.row());
  const data::FieldSet changed = changedFields(stored, shown);
  if (changed.indexes.empty()) return true;
  // Only the changed fields of shown go to saveChange, together with the stored record.
  return data::saveChange(services, templates, stored.shown(), shown.row(changed));
}

// An off-end cursor is first moved to the top. If it is still at eof, the settings table is empty
// and nothing is written.
bool storeActiveTemplate(const platform::Services& services, Cursor& settings, uint32_t recno) {
  if (settings.eof()) settings.goTop();
  if (settings.eof()) return false;
  return data::saveFields(services, settings, RowValues().set(tables::FRECU2::NRegiPatr, recno));
}

// ---- The editor --------------------------------------------------------------------------------

TemplateEditor::TemplateEditor(data::Store& store, const QString& title, bool isNew, QWidget* parent)
    : QDialog(parent), store_(store), isNew_(isNew) {
  setObjectName(QStringLiteral("PATRON"));
  setWindowTitle(title);
  QFont base(QStringLiteral("MS Sans Serif"), 10);
  setFont(base);
  // For an existing template the PATRON cursor must already stand on the row to edit.
  Cursor& templates = store_.cursor(alias::PATRON);
  if (isNew_) {
    stored_ = Record::blank(templateFields());
  } else {
    // Remembers the row so save can return to it after the cursor has moved.
    recno_ = templates.recno();
    stored_ = Record::read(templates, templateFields());
  }
  shown_ = templateShown(stored_, templateSettings().poisonCentrePhone);
  // Record 1, when edited, is held apart: below, its name turns read-only and its products page is
  // disabled.
  const bool generic = !isNew_ && recno_ == 1;
  // Must be filled before the slot loop, because buildSlot copies it into each slot's picker.
  catalogue_ = products::FILTRANOMFITOSA(store_.cursor(alias::PRODUFI));

  auto* top = new QVBoxLayout(this);
  auto* name = new ui::TGet(this);
  // Named after Nombre so bindRecord ties the large heading editor to that field.
  name->setObjectName(nameText(Tpl::Nombre));
  QFont big(QStringLiteral("MS Sans Serif"), 14);
  big.setBold(true);
  name->setFont(big);
  name->setColors(Qt::black, QColor(150, 250, 150));
  top->addWidget(name);

  folder_ = new QTabWidget(this);
  folder_->setObjectName(QStringLiteral("folder103"));
  auto* first = new QWidget;
  first->setObjectName(QStringLiteral("PATRON1"));
  buildFirstPage(first);
  folder_->addTab(first, QStringLiteral("   Datos generales de la orden   "));
  auto* second = new QWidget;
  second->setObjectName(QStringLiteral("PATRON2"));
  auto* slotGrid = new QGridLayout(second);
  // Two columns of three rows: slot 5 gives row (5-1)/2 = 2 and column (5-1)%2 = 0.
  for (int slot = 1; slot <= 6; ++slot) {
    auto* box = new QGroupBox(QStringLiteral("Producto %1").arg(slot), second);
    box->setObjectName(QStringLiteral("slot%1").arg(slot));
    buildSlot(box, slot);
    slotGrid->addWidget(box, (slot - 1) / 2, (slot - 1) % 2);
  }
  auto* scroll = new QScrollArea;
  scroll->setWidget(second);
  scroll->setWidgetResizable(true);
  folder_->addTab(scroll, QStringLiteral("   Productos  fitosanitarios a utilizar   "));
  top->addWidget(folder_, 1);

  // Input masks: three-digit day counts, doses with three decimals, whole litres and prices with
  // two decimals.
  std::vector<ui::FieldPicture> pictures{ui::picture(Tpl::DiasDif, QStringLiteral("999")),
                                         ui::picture(Tpl::DiasDifA, QStringLiteral("999"))};
  for (int slot = 1; slot <= 6; ++slot) {
    const SlotFields f = slotFields(slot);
    pictures.push_back(ui::picture(f.cmxh, QStringLiteral("999.999")));
    pictures.push_back(ui::picture(f.cmxhl, QStringLiteral("999.999")));
    pictures.push_back(ui::picture(f.litrosCal, QStringLiteral("999999")));
    pictures.push_back(ui::picture(f.precio, QStringLiteral("99999.99")));
  }
  // Runs only after both pages exist, since it finds the widgets by object name.
  ui::bindRecord(this, shown_, store_.alias(std::string(alias::PATRON.name)), pictures);
  for (int slot = 1; slot <= 6; ++slot) {
    const SlotFields f = slotFields(slot);
    // The per-hectare dose is typed by hand only while no per-100 l dose is set (cmxhl <= 0).
    field(nameText(f.cmxh))->setEnabled(shown_.get(f.cmxhl) <= 0);
    refreshSlot(slot);
  }
  // Disabling both the page and its scroll area locks every product slot of record 1.
  name->setReadOnly(generic);
  second->setEnabled(!generic);
  scroll->setEnabled(!generic);

  // Aceptar runs save(); the dialog's close on success is left to addAcceptCancel.
  addAcceptCancel(this, top, [this] { return save(); });
  ui::useHandCursor(this);
  resize(1100, 720);
}

TemplateEditor::~TemplateEditor() = default;

// These look widgets up by object name and return null when none matches.
ui::TGet* TemplateEditor::field(const QString& name) const { return findChild<ui::TGet*>(name); }

QComboBox* TemplateEditor::picker(int slot) const { return findChild<QComboBox*>(QStringLiteral("picker%1").arg(slot)); }

QLabel* TemplateEditor::expiryMarker(int slot) const { return findChild<QLabel*>(QStringLiteral("expiry%1").arg(slot)); }

// All lambdas share row by reference. check puts a box in column 0 of the current row, edit puts
// its label one column left of col, and callers advance row afterwards, so a check sits beside the
// first of its edits.
void TemplateEditor::buildFirstPage(QWidget* page) {
  auto* g = new QGridLayout(page);
  int row = 0;
  auto edit = [&](const QString& caption, const Field<QString>& f, int col = 1, int span = 3) {
    if (!caption.isEmpty()) g->addWidget(new QLabel(caption, page), row, col - 1);
    auto* e = new ui::TGet(page);
    e->setObjectName(nameText(f));
    g->addWidget(e, row, col, 1, span);
    return e;
  };
  auto check = [&](const QString& caption, const Field<bool>& f) {
    auto* c = new QCheckBox(caption, page);
    c->setObjectName(nameText(f));
    g->addWidget(c, row, 0);
    return c;
  };
  edit(QStringLiteral("Título"), Tpl::Titulo);
  ++row;
  check(QStringLiteral("Plaga o enfermedad"), Tpl::LPlaga);
  edit({}, Tpl::Plaga1);
  ++row;
  edit({}, Tpl::Plaga2);
  ++row;
  check(QStringLiteral("Justificación"), Tpl::LJustifi);
  for (const auto& f : {Tpl::Justifi1, Tpl::Justifi2, Tpl::Justifi3}) {
    edit({}, f);
    ++row;
  }
  check(QStringLiteral("Condiciones de uso"), Tpl::LCondicio);
  for (const auto& f : {Tpl::Condicio1, Tpl::Condicio2}) {
    edit({}, f);
    ++row;
  }
  check(QStringLiteral("Observaciones"), Tpl::LObserva);
  for (const auto& f : {Tpl::Observa1, Tpl::Observa2}) {
    edit({}, f);
    ++row;
  }
  int n = 1;
  for (const auto& f : {Tpl::Pie1, Tpl::Pie2, Tpl::Pie3, Tpl::Pie4, Tpl::Pie5}) {
    edit(QStringLiteral("Pie %1").arg(n++), f);
    ++row;
  }
  auto number = [&](const QString& caption, const Field<double>& f, int col) {
    g->addWidget(new QLabel(caption, page), row, col - 1);
    auto* e = new ui::TGet(page);
    e->setObjectName(nameText(f));
    e->setMaximumWidth(70);
    g->addWidget(e, row, col);
  };
  number(QStringLiteral("Días hasta la fecha límite"), Tpl::DiasDif, 1);
  number(QStringLiteral("Días hasta la medida alternativa"), Tpl::DiasDifA, 3);
  ++row;
  check(QStringLiteral("Alternativa no química"), Tpl::LAlterna);
  // Starting at column 2 with span 2 puts its caption in column 1, beside the check box in column
  // 0.
  edit(QStringLiteral("Justificación simplificada"), Tpl::JustiAl, 2, 2)
      ->setToolTip(QStringLiteral(
          "Texto simplificado de la justificación del tratamiento para el Registro de Actuaciones Fitosanitarias "));
  ++row;
  edit(QStringLiteral("Tipo de medida"), Tpl::TiMedida, 1, 1);
  edit(QStringLiteral("Intensidad"), Tpl::InMedida, 3, 1);
  ++row;
  check(QStringLiteral("Imprimir importes"), Tpl::LImportes);
  g->setColumnStretch(1, 1);
  g->setColumnStretch(3, 1);
  // The empty row below the last one takes the spare height, keeping the fields packed at the top.
  g->setRowStretch(row + 1, 1);
}

void TemplateEditor::buildSlot(QWidget* box, int slot) {
  const SlotFields f = slotFields(slot);
  auto* g = new QGridLayout(box);
  auto* pick = new QComboBox(box);
  pick->setObjectName(QStringLiteral("picker%1").arg(slot));
  // The first catalogue entry is never applied: the activated handler ignores index 0.
  pick->addItems(catalogue_);
  pick->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
  pick->setToolTip(QStringLiteral("Figurarán aquí los productos relacionados en la lista de productos fitosanitarios"));
  pick->setMaximumWidth(500);
  g->addWidget(pick, 0, 0, 1, 6);
  // Generic so one helper serves text, number and date fields. The caption goes at col and the
  // editor at col + 1.
  auto edit = [&](const QString& caption, const auto& field, int row, int col, int span = 1, bool readOnly = false) {
    g->addWidget(new QLabel(caption, box), row, col);
    auto* e = new ui::TGet(box);
    e->setObjectName(nameText(field));
    e->setReadOnly(readOnly);
    g->addWidget(e, row, col + 1, 1, span);
    return e;
  };
  // Registration, name, active substance and holder are read-only; only the picker fills them.
  edit(QStringLiteral("Registro"), f.fitoNum, 1, 0, 1, true);
  auto* sheet = new QToolButton(box);
  sheet->setObjectName(QStringLiteral("sheet%1").arg(slot));
  ui::setPicture(sheet, QStringLiteral("OFICIAL"));
  sheet->setToolTip(QStringLiteral(" Acceso a la ficha del producto en la página web del Ministerio "));
  g->addWidget(sheet, 1, 2);
  edit(QStringLiteral("Nombre"), f.fitoNom, 2, 0, 5, true);
  edit(QStringLiteral("M.Activa"), f.fitoAct, 3, 0, 5, true);
  edit(QStringLiteral("Titular"), f.titular, 4, 0, 5, true);
  edit(QStringLiteral("Caducidad"), f.fCadu, 5, 0)
      ->setToolTip(QStringLiteral("Fecha de caducidad de la autorización del producto para su aplicación.\n"
                                  "Este dato figura en la ficha oficial del producto"));
  // Painted grey, red or green by refreshSlot and looked up later by its expiry name.
  auto* marker = new QLabel(box);
  marker->setObjectName(QStringLiteral("expiry%1").arg(slot));
  marker->setFixedSize(22, 18);
  marker->setAutoFillBackground(true);
  g->addWidget(marker, 5, 2);
  auto* help = new QToolButton(box);
  help->setObjectName(QStringLiteral("help%1").arg(slot));
  ui::setPicture(help, QStringLiteral("MAYUDA"));
  g->addWidget(help, 5, 3);
  edit(QStringLiteral("Toxicidad"), f.fitoToxi, 5, 4);
  edit(QStringLiteral("Cant./Ha."), f.cmxh, 6, 0);
  edit(QStringLiteral("Cant./Hl."), f.cmxhl, 6, 2)
      ->setToolTip(QStringLiteral(" Si se introduce alguna cantidad aquí se calculará la cantidad por hectárea automáticamente "
                                  "según la cantidad por hectólitro y la cantidad de litros de caldo por hectárea "));
  edit(QStringLiteral("L.Caldo/Ha."), f.litrosCal, 6, 4);
  auto* solid = new QRadioButton(QStringLiteral("Sólido"), box);
  solid->setObjectName(QStringLiteral("solid%1").arg(slot));
  auto* liquid = new QRadioButton(QStringLiteral("Líquido"), box);
  liquid->setObjectName(QStringLiteral("liquid%1").arg(slot));
  (shown_.get(f.sl) == QLatin1String("S") ? solid : liquid)->setChecked(true);
  auto* sl = new QHBoxLayout;
  sl->addWidget(solid);
  sl->addWidget(liquid);
  g->addLayout(sl, 7, 0, 1, 2);
  edit(QStringLiteral("Plazo seg."), f.plazoSe, 7, 2);
  edit(QStringLiteral("Precio"), f.precio, 7, 4);
  edit(QStringLiteral("Objeto"), f.objeto, 8, 0, 5);

  // Only the solid radio is connected: the pair are exclusive siblings, so choosing Líquido
  // unchecks Sólido, which writes "L".
  connect(solid, &QRadioButton::toggled, this, [this, f](bool on) { shown_.set(f.sl, on ? QStringLiteral("S") : QStringLiteral("L")); });
  connect(pick, &QComboBox::activated, this, [this, slot, pick](int index) {
    // Index 0 or below leaves the slot unchanged.
    if (index <= 0) return;
    pickProduct(shown_, slot, pick->itemText(index));
    const SlotFields sf = slotFields(slot);
    // The freshly picked per-100 l dose decides again whether the per-hectare dose may be typed.
    field(nameText(sf.cmxh))->setEnabled(shown_.get(sf.cmxhl) <= 0);
    // Every editor in the slot's box re-reads shown_, since pickProduct changed the record behind
    // them.
    for (ui::TGet* e : findChild<QWidget*>(QStringLiteral("slot%1").arg(slot))->findChildren<ui::TGet*>()) e->refresh();
    refreshSlot(slot);
  });
  // Leaving the dose per 100 l or the spray litres recomputes the dose per hectare.
  for (const Field<double>& n : {f.cmxhl, f.litrosCal}) {
    // The typed buffer goes into shown_ first because applyDoseRule reads shown_. Returning true
    // never blocks leaving the field.
    ui::TGet* edited = box->findChild<ui::TGet*>(nameText(n));
    edited->setValid([this, slot, n, f](ui::TGet& e) {
      if (auto v = e.bufferValue()) shown_.value(n) = *v;
      ui::TGet* cmxh = field(nameText(f.cmxh));
      cmxh->setEnabled(applyDoseRule(shown_, slot));
      cmxh->refresh();
      return true;
    });
  }
  // A new expiry date recolours the marker at once against today.
  box->findChild<ui::TGet*>(nameText(f.fCadu))->setValid([this, slot, f](ui::TGet& e) {
    if (auto v = e.bufferValue()) shown_.value(f.fCadu) = *v;
    refreshSlot(slot);
    return true;
  });
  connect(help, &QToolButton::clicked, this, [this] {
    if (platform::Prompter* p = store_.services().prompter) p->info(products::kExpiryHelp, QStringLiteral("Información"));
  });
  connect(sheet, &QToolButton::clicked, this, [this, f] {
    // Opens the official sheet for the trimmed registration number; refreshSlot disables this
    // button while that number is blank.
    ui::openProductSheet(store_.services(), products::settings().registerHost, shown_.trimmed(f.fitoNum));
  });
}

// A slot counts as holding a product when its registration number is non-blank. With none, the
// marker is grey; otherwise it is red when expiresSoon says so for today, else green.
void TemplateEditor::refreshSlot(int slot) {
  const SlotFields f = slotFields(slot);
  const bool product = !shown_.trimmed(f.fitoNum).isEmpty();
  if (auto* sheet = findChild<QToolButton*>(QStringLiteral("sheet%1").arg(slot))) sheet->setEnabled(product);
  QColor c = kNoProductGrey;
  if (product) c = products::expiresSoon(shown_.get(f.fCadu), today(store_.services())) ? products::kExpiredRed : products::kValidGreen;
  ui::paint(expiryMarker(slot), c);
}

// The cursor may have moved while the dialog was open, so an existing template is reread at
// recno_. A row now past the end or deleted gets a message and the save fails.
bool TemplateEditor::save() {
  Cursor& templates = store_.cursor(alias::PATRON);
  if (!isNew_) {
    templates.go(recno_);
    if (templates.eof() || templates.deleted()) {
      if (platform::Prompter* p = store_.services().prompter) p->stop(data::kCannotChange, data::kAttentionTitle);
      return false;
    }
  }
  // saved_ is what PATRON reports to its caller.
  saved_ = saveTemplate(store_.services(), templates, stored_, shown_, isNew_);
  return saved_;
}

void addAcceptCancel(QDialog* dialog, QBoxLayout* into, std::function<bool()> save) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* accept = ui::pictureButton(dialog, QStringLiteral("    Aceptar"), QStringLiteral("ACEPTAR"), QStringLiteral("Grabar los cambios"), "btn101");
  auto* cancel = ui::pictureButton(dialog, QStringLiteral("    Cancelar"), QStringLiteral("CANCELAR"), QStringLiteral("Cancelar la edición"), "btn102");
  buttons->addWidget(accept);
  buttons->addWidget(cancel);
  into->addLayout(buttons);
  // Aceptar goes through ui::Acceptance, which calls save; Cancelar only rejects, so nothing is
  // written.
  new ui::Acceptance(dialog, accept, std::move(save));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// Runs inside ui::guarded. Editing a missing or deleted row opens nothing and returns false. The
// editor lives on the stack for the modal run only.
bool PATRON(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  bool saved = false;
  ui::guarded(store.services(), [&] {
    Cursor& templates = store.cursor(alias::PATRON);
    if (!isNew && (templates.eof() || templates.deleted())) return;
    TemplateEditor editor(store, title, isNew, parent);
    editor.exec();
    saved = editor.saved();
  });
  return saved;
}

// ---- The chooser -------------------------------------------------------------------------------

void PONNOMBRE(QLabel* heading, Cursor& templates) {
  // A null heading is ignored; at eof the heading is cleared.
  if (heading) heading->setText(templates.eof() ? QString() : templates.get(Tpl::Nombre).trimmed());
}

void ELIGEPATRON(data::Store& store, QWidget* parent) {
  using platform::gui::DataGrid;
  using platform::gui::GridColumn;
  Cursor& templates = store.cursor(alias::PATRON);
  // Name order first, then positionTemplate places the cursor before the grid syncs to it.
  templates.setOrder(Tpl::Tag::NOMBRE);
  products::positionTemplate(templates);

  QDialog d(parent);
  d.setObjectName(QStringLiteral("ELIGEPATRON"));
  d.setWindowTitle(QStringLiteral(" Elección de plantilla para confección de orden de tratamiento fitosanitario"));
  d.setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
  auto* top = new QVBoxLayout(&d);
  auto* heading = new QLabel(&d);
  heading->setObjectName(QStringLiteral("label604"));
  QFont hf(QStringLiteral("MS Sans Serif"), 14);
  hf.setBold(true);
  heading->setFont(hf);
  ui::paint(heading, QColor(150, 250, 150));
  top->addWidget(heading);

  auto* model = new platform::gui::CursorModel(store.alias(std::string(alias::PATRON.name)), &d);
  // The name column shows a row count in its footer, and six narrow columns show each slot's
  // product name.
  std::vector<GridColumn> columns{GridColumn::field(QStringLiteral("Nombre"), std::string(Tpl::Nombre.name), 385)
                                      .withFooter(platform::gui::Footer::Count)};
  const std::array names = SLOTS(FitoNom);
  for (size_t i = 0; i < names.size(); ++i)
    columns.push_back(GridColumn::field(QStringLiteral("Producto %1").arg(i + 1), std::string(names[i].name), 70));
  model->setColumns(columns);
  auto* grid = new DataGrid;
  grid->setObjectName(QStringLiteral("grid509"));
  grid->setCursorModel(model);
  grid->applyEstilo();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  top->addWidget(grid, 1);
  // Grid and heading both start from the row the cursor stands on.
  grid->syncToCursor();
  PONNOMBRE(heading, templates);
  QObject::connect(grid, &DataGrid::rowChanged, &d, [heading, &templates] { PONNOMBRE(heading, templates); });

  // Shared by every action, since editing, printing or deleting can change rows and move the
  // cursor.
  auto after = [grid, heading, &templates] {
    grid->refresh();
    grid->syncToCursor();
    PONNOMBRE(heading, templates);
    grid->setFocus();
  };
  auto edit = [&store, &d, &templates, after](bool isNew) {
    // A Ver/Modif. request on a missing or deleted row does nothing.
    if (!isNew && (templates.eof() || templates.deleted())) return;
    PATRON(store, isNew ? kNewTemplateTitle : kEditTemplateTitle, isNew, &d);
    after();
  };
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* caption, const char* bitmap, const char* name) {
    QPushButton* b = ui::pictureButton(&d, QString::fromUtf8(caption), QString::fromLatin1(bitmap), QString(), name);
    buttons->addWidget(b);
    return b;
  };
  QPushButton* add = button("    Nueva", "NUEVO", "btn106");
  QPushButton* change = button("    Ver/Modif.", "MODIFICAR", "btn105");
  QPushButton* print = button("    Imprimir", "IMPRIMIR", "btn104");
  QPushButton* remove = button("    Borrar", "CANCELAR", "btn103");
  buttons->addStretch();
  QPushButton* leave = button("   Salir", "SALIR", "btn101");
  top->addLayout(buttons);
  QObject::connect(add, &QPushButton::clicked, &d, [edit] { edit(true); });
  QObject::connect(change, &QPushButton::clicked, &d, [edit] { edit(false); });
  QObject::connect(grid, &QAbstractItemView::doubleClicked, &d, [edit] { edit(false); });
  QObject::connect(grid, &DataGrid::editRequested, &d, [edit] { edit(false); });
  QObject::connect(print, &QPushButton::clicked, &d, [&store, after] {
    ui::IMPRIMIR(store, QString(data::tableText(Tpl::kName)));
    after();
  });
  QObject::connect(remove, &QPushButton::clicked, &d, [&store, &templates, grid, after] {
    ui::guarded(store.services(), [&] {
      if (templates.eof()) return;
      // The grid row is taken before deleting so refreshAfterDelete can settle near it.
      const int row = grid->currentRow();
      data::BORRAREGISTRO(store, alias::PATRON, QStringLiteral("Nombre plantilla : ") + templates.get(Tpl::Nombre));
      grid->refreshAfterDelete(row);
    });
    after();
  });
  // Salir only closes; the active template is recorded below however the dialog ends.
  QObject::connect(leave, &QPushButton::clicked, &d, &QDialog::accept);
  ui::useHandCursor(&d);
  d.resize(980, 520);
  d.exec();

  // Whichever way the chooser closed, the row left current is the active template.
  ui::guarded(store.services(), [&] {
    // The cursor is placed once more before its record number is written into FRECU2.
    products::positionTemplate(templates);
    storeActiveTemplate(store.services(), store.cursor(alias::FRECU2), templates.recno());
  });
}

}  // namespace treatments
