/*
 * Edits one treatment order or application in a modal dialog. CONFECCIONORDENTRATAMIENTO builds a
 * new record or loads the stored one, then opens the editor on it. The constructor lays out three
 * scrolling tab pages and binds each TGet field to a member of the in-memory record `r_`, so
 * typing edits `r_` in place. Changes to dose, litres or price recalculate their slot, and for new
 * applications they also rerun the stock check, which fills the lot labels and `stockOk_`.
 * acceptRecord validates the dates and the number, then saves through SALVARORDENTRATAMIENTO,
 * which is given callbacks to lower lot stock and to recheck it.
 */
#include "treatments/editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

#include "data/locks.h"
#include "data/store.h"
#include "data/totals.h"
#include "data/tables.h"
#include "platform/gui/resources.h"
#include "products/dialogs.h"
#include "products/products.h"
#include "register/enclosure_logic.h"
#include "register/treatment_logic.h"
#include "treatments/treatments.h"
#include "treatments/ui_PANCUADER1N.h"
#include "treatments/ui_PANCUADER1NA.h"
#include "treatments/ui_PANCUADER1NB.h"
#include "treatments/ui_PANCUADER1NC.h"
#include "treatments/ui_PANCUADER1ND.h"
#include "ui/accept.h"
#include "ui/tget.h"

namespace treatments {

namespace {

namespace alias = tables::alias;
using H = tables::ORDENES;  // APLICA spells the same fields alike
using platform::db::Field;
using ui::TGet;
// Padding character for order numbers (8 wide) and efficacy lines (10 wide).
const QChar kBlank(QLatin1Char(' '));

// The six numbered variants of a header field, indexed by slot: SIX(Dosis)[2] is H::Dosis3.
#define SIX(n) std::array{H::n##1, H::n##2, H::n##3, H::n##4, H::n##5, H::n##6}

// The field's name as a std::string, the form setTableField takes.
template <class T>
std::string nameOf(const Field<T>& f) {
  return std::string(f.name);
}

// Status look shared by the four finished/posted labels; returns the label so it can be styled in
// place.
QLabel* paintStatus(QLabel* l) {
  l->setStyleSheet(QStringLiteral("QLabel { color: blue; background: yellow; font-weight: bold; }"));
  return l;
}

}  // namespace

OrderEditor::OrderEditor(data::Store& store, OrderRecord record, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), r_(std::move(record)), ui_(std::make_unique<Ui::PANCUADER1N>()) {
  ui_->setupUi(this);
  setWindowTitle(title);
  QFont f = font();
  f.setFamily(QStringLiteral("MS Sans Serif"));
  f.setPointSize(10);
  setFont(f);
  const bool order = r_.kind == Kind::Order;
  // Only orders pick products from a catalogue; an application keeps `catalogue_` empty and its
  // pickers are hidden in bindSlot.
  if (order) catalogue_ = products::FILTRANOMFITOSA(store_.cursor(alias::PRODUFI));

  // A stored record names its own holding, whichever holding the window stands on now.
  platform::db::Cursor& h = store_.cursor(alias::EXPLOTA);
  // A new record takes the holding from the row the EXPLOTA cursor stands on; a stored one shows
  // its own saved number and name.
  const QString holdingNumber = r_.isNew ? h.get(tables::EXPLOTA::NExplota) : r_.nexplota;
  const QString holdingName = r_.isNew ? h.get(tables::EXPLOTA::Nombre) : r_.nombreEx;
  ui_->label604->setText(QStringLiteral(" Explotación:  ") + holdingNumber.trimmed() + QLatin1Char('-') + holdingName.trimmed() +
                         QStringLiteral("   -   AÑO ") + QString::number(r_.year));
  QFont hf = ui_->label604->font();
  hf.setPointSize(14);
  hf.setBold(true);
  ui_->label604->setFont(hf);
  ui_->label604->setStyleSheet(QStringLiteral("QLabel { color: black; background: rgb(150, 250, 150); padding: 3px; }"));

  // The first page's form depends on the kind; the second and third pages are shared by both
  // kinds.
  auto* first = new QWidget;
  if (order) {
    orderPage_ = std::make_unique<Ui::PANCUADER1NC>();
    orderPage_->setupUi(first);
  } else {
    applicationPage_ = std::make_unique<Ui::PANCUADER1ND>();
    applicationPage_->setupUi(first);
  }
  auto* second = new QWidget;
  secondPage_ = std::make_unique<Ui::PANCUADER1NA>();
  secondPage_->setupUi(second);
  auto* third = new QWidget;
  thirdPage_ = std::make_unique<Ui::PANCUADER1NB>();
  thirdPage_->setupUi(third);
  // Each page scrolls on its own: the four product boxes of the last page are taller than a
  // laptop's screen, and as one block with the folder they pushed the first page's status
  // labels out of sight too.
  auto scrolling = [](QWidget* page) {
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    // Resizable so the page can grow to the area's width, with scrolling only beyond its own
    // height; both backgrounds are cleared so the folder's shows through.
    area->setWidgetResizable(true);
    area->setWidget(page);
    page->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    return area;
  };
  ui_->folder103->addTab(scrolling(first), order ? QStringLiteral("      Datos Generales de la Orden      ")
                                                 : QStringLiteral("      Datos Generales de la Aplicación      "));
  ui_->folder103->addTab(scrolling(second), QStringLiteral("  Datos de Recintos, Aplicador, Asesor, Otros y Productos  1 - 2  "));
  ui_->folder103->addTab(scrolling(third), QStringLiteral("      Datos  de  Productos   3 - 4 - 5 - 6      "));

  // get() searches only this page, so every id passed to it must be a field of the first page.
  firstPage_ = first;
  // The slot boxes slot1..slot6 lie on the second and third pages; findChild on the dialog finds
  // them only because addTab has already made the pages its descendants.
  for (int i = 0; i < kSlots; ++i) slotBoxes_[static_cast<size_t>(i)] = findChild<QWidget*>(QStringLiteral("slot%1").arg(i + 1));
  // Binding comes after the catalogue and slot boxes exist: bindSlot fills the pickers from
  // `catalogue_` and finds its fields through `slotBoxes_`.
  bindGeneralPage();
  bindSecondPage();
  for (int i = 0; i < kSlots; ++i) bindSlot(i);

  ui_->btn101->setIcon(products::buttonIcon(QStringLiteral("ACEPTAR"), 20));
  ui_->btn102->setIcon(products::buttonIcon(QStringLiteral("CANCELAR"), 20));
  for (QPushButton* b : {ui_->btn101, ui_->btn102}) b->setCursor(platform::gui::handCursor());
  // The accept button goes through ui::Acceptance, with acceptRecord's result as its answer.
  new ui::Acceptance(this, ui_->btn101, [this] { return acceptRecord(); });
  connect(ui_->btn102, &QPushButton::clicked, this, &QDialog::reject);

  // Run after all bindings so the labels, efficacy choices and edit boxes match the loaded record.
  for (int i = 0; i < kSlots; ++i) showSlot(i);
  showStatus();
  // A new application shows its lots' stock at once, before any dose is touched.
  if (r_.isNew && r_.kind == Kind::Application) runStockCheck();
  // As tall as its tallest page where the screen has room (the screen fit takes it down to a
  // laptop's, where the pages scroll each on its own).
  int extra = 0;
  // `extra` is the largest excess of a page's content over its scroll area: content 900 high in an
  // area hinting 600 gives 300; the height is never below 760.
  for (int i = 0; i < ui_->folder103->count(); ++i)
    if (auto* area = qobject_cast<QScrollArea*>(ui_->folder103->widget(i)); area && area->widget())
      extra = std::max(extra, area->widget()->sizeHint().height() - area->sizeHint().height());
  resize(1180, std::max(760, sizeHint().height() + extra));
}

OrderEditor::~OrderEditor() = default;

TGet* OrderEditor::get(int id) const { return firstPage_->findChild<TGet*>(QStringLiteral("get%1").arg(id)); }
// Slot fields are numbered by slot: slot 2 with offset 25 is get325, looked up only inside that
// slot's box.
TGet* OrderEditor::slotGet(int slot, int offset) const {
  return slotBoxes_[static_cast<size_t>(slot)]->findChild<TGet*>(QStringLiteral("get%1").arg((slot + 1) * 100 + offset));
}
TGet* OrderEditor::treatmentDate() const { return secondPage_->get103; }
QComboBox* OrderEditor::combo(int id) const { return findChild<QComboBox*>(QStringLiteral("combo%1").arg(id)); }
// Slot 0's picker is combo120, slot 5's combo620.
QComboBox* OrderEditor::productPicker(int slot) const { return combo((slot + 1) * 100 + 20); }
// Slot 0's edit box is check134.
QCheckBox* OrderEditor::editBox(int slot) const {
  return findChild<QCheckBox*>(QStringLiteral("check%1").arg((slot + 1) * 100 + 34));
}
QTabWidget* OrderEditor::folder() const { return ui_->folder103; }

namespace {

// Binds a field to its variable, shaped by its picture and by the header field it is saved to
// (none for values that are not saved as typed).
template <class T>
TGet* bind(TGet* g, TGet::Accessor acc, const platform::db::Alias& table, const Field<T>* field, const QString& picture = {},
           bool readOnly = false) {
  // The accessor is set first so the closing refresh shows the variable's current value.
  g->setAccessor(std::move(acc));
  // Without a field the value is shown only; nothing ties it to a saved column.
  if (field) g->setTableField(table, nameOf(*field));
  if (!picture.isEmpty()) g->setPicture(picture);
  if (readOnly) g->setReadOnly(true);
  g->refresh();
  return g;
}

TGet* bindText(TGet* g, QString& v, const platform::db::Alias& table, const Field<QString>& field, bool readOnly = false) {
  return bind(g, ui::bindTo(v), table, &field, {}, readOnly);
}

}  // namespace

void OrderEditor::bindGeneralPage() {
  const platform::db::Alias table =
      store_.alias(std::string(r_.kind == Kind::Order ? alias::ORDENES.name : alias::APLICA.name));
  platform::Prompter* p = store_.services().prompter;
  // The title and the amounts switch exist only on an order's page.
  if (r_.kind == Kind::Order) {
    bindText(get(4009), r_.titulo, table, H::Titulo);
    auto* box = findChild<QCheckBox*>(QStringLiteral("check118"));
    box->setChecked(r_.lImportes);
    connect(box, &QCheckBox::toggled, this, [this](bool on) { r_.lImportes = on; });
  }
  TGet* fOrden = bind(get(340), ui::bindTo(r_.fOrden), table, &H::FOrden);
  // An empty buffer is checked as an empty date against the record's year.
  fOrden->setValid([this, p](TGet& g) {
    const auto v = g.bufferValue();
    const auto refusal = farmregister::VALIDAFECHA(v ? v->date : Date{}, r_.year);
    if (refusal && p) p->stop(*refusal, data::kAttentionTitle);
    return !refusal;
  });
  // A stored record's number cannot be changed.
  TGet* number = bind(get(341), ui::bindTo(r_.nOrden), table, &H::NOrden, QStringLiteral("99999999"), !r_.isNew);
  number->setValid([this, p](TGet& g) {
    // Read as typed, from its first character: "2026001" begins with the year and lacks a digit.
    const QString typed = g.buffer().trimmed().leftJustified(8, kBlank);
    // "2026001" is checked as "2026001 ", padded on the right to eight characters.
    const QStringList problems = orderNumberProblems(typed, r_.year);
    if (p)
      for (const QString& m : problems) p->stop(m, data::kAttentionTitle);
    return problems.isEmpty();
  });
  bind(get(342), ui::bindTo(r_.fLimite), table, &H::FLimite);
  bindText(get(738), r_.plaga11, table, H::Plaga11);
  bindText(get(838), r_.plaga22, table, H::Plaga22);
  // Only the first three justification lines are saved; the other three are as wide.
  const std::array justifi{H::Justifi1, H::Justifi2, H::Justifi3, H::Justifi1, H::Justifi2, H::Justifi3};
  // Justification fields are get138, get238 ... get638, one per slot.
  for (int i = 0; i < kSlots; ++i) bindText(get((i + 1) * 100 + 38), r_.justifi[static_cast<size_t>(i)], table, justifi[static_cast<size_t>(i)]);
  bindText(get(139), r_.observa1, table, H::Observa1);
  bindText(get(239), r_.observa2, table, H::Observa2);
  bindText(get(339), r_.condicion1, table, H::Condicion1);
  bindText(get(439), r_.condicion2, table, H::Condicion2);
  bindText(get(381), r_.justiAl, table, H::JustiAl);
  bindText(get(382), r_.tiMedida, table, H::TiMedida);
  bindText(get(383), r_.inMedida, table, H::InMedida);
  bind(get(384), ui::bindTo(r_.feMedida), table, &H::FeMedida);
  // Quantities of the six products on the first page, get421 to get426; read-only and saved
  // through no field.
  for (int i = 0; i < kSlots; ++i)
    bind<double>(get(420 + i + 1), ui::bindTo(r_.productSlots[static_cast<size_t>(i)].cantidad), table, nullptr,
                 QStringLiteral("@E 99999.99"), true);
  // A stored application shows the quantity as used, not as planned.
  if (r_.kind == Kind::Application && !r_.isNew) findChild<QLabel*>(QStringLiteral("label4010"))->setText(QStringLiteral("Cantidad Utilizada"));
  for (const char* name : {"label4034", "label4035", "label4034_2", "label4035_2"}) paintStatus(findChild<QLabel*>(QLatin1String(name)));
  // label521..label526 later take the stock lines that runStockCheck writes.
  for (int i = 1; i <= kSlots; ++i)
    findChild<QLabel*>(QStringLiteral("label52%1").arg(i))->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
}

void OrderEditor::bindSecondPage() {
  const platform::db::Alias table =
      store_.alias(std::string(r_.kind == Kind::Order ? alias::ORDENES.name : alias::APLICA.name));
  const Ui::PANCUADER1NA& u = *secondPage_;
  u.list801->addItems(r_.enclosureLabels);
  u.list801->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
  u.label800->setText(enclosureCountLabel(static_cast<int>(r_.enclosureLabels.size()), r_.isNew));

  platform::db::Cursor& h = store_.cursor(alias::EXPLOTA);
  // With no holding row the treatment date is handled as for an exempt holding.
  const bool noExenta = !h.eof() && h.get(tables::EXPLOTA::NoExenta);
  TGet* fecha = bind(u.get103, ui::bindTo(r_.fecha), table, &H::Fecha);
  fecha->setToolTip(treatmentDateTip(noExenta));
  // Only a non-empty date different from the stored one brings the notice; the value is accepted
  // either way.
  fecha->setValid([this, noExenta](TGet& g) {
    const auto v = g.bufferValue();
    if (v && !v->date.isEmpty() && v->date != r_.fecha)
      if (platform::Prompter* p = store_.services().prompter) p->info(treatmentDateNotice(noExenta), data::kAttentionTitle);
    return true;
  });
  u.combo104->addItems(farmregister::objectList());
  u.combo104->setCurrentText(farmregister::objectLine(r_.objeto));
  // Only the first two characters of the chosen line are stored as the object.
  connect(u.combo104, &QComboBox::currentTextChanged, this, [this](const QString& t) { r_.objeto = t.left(2); });
  bindText(u.get105, r_.cultivo, table, H::Cultivo);
  bindText(u.get106, r_.applicator.nif, table, H::NifApli);
  bindText(u.get107, r_.applicator.card, table, H::CarApli);
  bindText(u.get1071, r_.applicator.name, table, H::NomApli);
  // The adviser can be edited only on an application; an order shows it read-only.
  const bool adviserEditable = r_.kind == Kind::Application;
  bindText(u.get108, r_.adviser.nif, table, H::NifAse, !adviserEditable);
  bindText(u.get109, r_.adviser.card, table, H::RopoAse, !adviserEditable);
  bindText(u.get1091, r_.adviser.name, table, H::NomAse, !adviserEditable);
  TGet* desEqui = bindText(u.get110, r_.desEqui, table, H::DesEqui);
  TGet* cuba = bind(u.get111, ui::bindTo(r_.cuba), table, &H::Cuba, QStringLiteral("9999"));
  bindText(u.get112, r_.observa, table, H::Observa);

  platform::db::Cursor& op = store_.cursor(alias::OPERADOR);
  // No machine or applicator is preselected, so a record's typed values stay until the user picks
  // a line.
  u.combo1110->addItems(machineItems(pickerMachines(op, h)));
  u.combo1110->setCurrentIndex(-1);
  connect(u.combo1110, &QComboBox::activated, this, [this, desEqui, cuba](int index) {
    if (index <= 0) return;  // the blank line names no machine: the fields keep theirs
    const Machine m = machineOfItem(secondPage_->combo1110->itemText(index));
    r_.desEqui = m.description;
    r_.cuba = m.cuba;
    desEqui->refresh();
    cuba->refresh();
  });
  u.combo1111->addItems(applicatorItems(pickerApplicators(op, h)));
  u.combo1111->setCurrentIndex(-1);
  connect(u.combo1111, &QComboBox::activated, this, [this](int index) {
    // The chosen line replaces the whole applicator: tax number, card and name, then all three
    // fields redraw.
    r_.applicator = applicatorOfItem(secondPage_->combo1111->itemText(index));
    for (TGet* g : {secondPage_->get106, secondPage_->get107, secondPage_->get1071}) g->refresh();
  });
  for (QComboBox* c : {u.combo1110, u.combo1111}) c->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));
}

void OrderEditor::bindSlot(int i) {
  const platform::db::Alias table =
      store_.alias(std::string(r_.kind == Kind::Order ? alias::ORDENES.name : alias::APLICA.name));
  const auto k = static_cast<size_t>(i);
  // Slot i's field ids are b plus an offset: slot 0 uses 121 to 140.
  const int b = (i + 1) * 100;
  Slot& s = r_.productSlots[k];
  // Shadows the member get(): the id is reduced to its offset (325 % 100 = 25) and searched in
  // this slot's box.
  auto get = [this, i](int id) { return slotGet(i, id % 100); };
  bindText(get(b + 21), s.plaga, table, SIX(Plaga)[k]);
  bindText(get(b + 22), s.nRegistro, table, SIX(FitoNum)[k], true);
  bindText(get(b + 23), s.nombre, table, SIX(FitoNom)[k], true);
  bindText(get(b + 24), s.materia, table, SIX(FitoAct)[k], true);
  TGet* dose = bind(get(b + 25), ui::bindTo(s.dosis), table, &SIX(Dosis)[k], QStringLiteral("@E 999.999"));
  TGet* litres = bind(get(b + 26), ui::bindTo(s.litros), table, &SIX(LitrosCal)[k], QStringLiteral("999999"));
  TGet* price = bind(get(b + 27), ui::bindTo(s.precio), table, &SIX(Precio)[k], QStringLiteral("99999.99"));
  // Surface and treated surface are the record's own, shown alike in every slot.
  bind<double>(get(b + 28), ui::bindTo(r_.superficie), table, nullptr, QStringLiteral("@E 999.9999"), true);
  bind<double>(get(b + 29), ui::bindTo(r_.superTra), table, nullptr, QStringLiteral("@E 999.9999"), true);
  bind<double>(get(b + 30), ui::bindTo(s.cantidad), table, nullptr, QStringLiteral("@E 99999.99"), true);
  bind<double>(get(b + 31), ui::bindTo(s.volumen), table, nullptr, QStringLiteral("@E 999999"), true);
  bind<double>(get(b + 32), ui::bindTo(s.importe), table, nullptr, QStringLiteral("99999.99"), true);
  bind<double>(get(b + 35), ui::bindTo(s.cmxhl), table, nullptr, QStringLiteral("999.999"), true);
  bindText(get(b + 36), s.sl, table, SIX(SL)[k], true);
  bindText(get(b + 37), s.plazoSe, table, SIX(PlazoSe)[k], true);
  bindText(get(b + 40), s.toxi, table, SIX(FitoToxi)[k]);
  // `which` tags the field for slotQuantityRefusal and recalculate: 0 dose, 1 litres, 2 price, in
  // this list's order.
  int which = 0;
  for (TGet* g : {dose, litres, price}) {
    g->setValid([this, i, which](TGet& field) {
      const auto v = field.bufferValue();
      const double value = v ? v->num : 0;
      if (const auto refusal = slotQuantityRefusal(r_, i, which, value)) {
        if (platform::Prompter* p = store_.services().prompter) p->stop(*refusal, data::kAttentionTitle);
        return false;
      }
      // The edited field is passed so refreshSlot skips it while its own validation is still
      // running.
      recalculate(i, which, value, &field);
      return true;
    });
    ++which;
  }

  QComboBox* efficacy = combo(b + 33);
  efficacy->addItems(farmregister::efficacyList());
  connect(efficacy, &QComboBox::currentTextChanged, this, [this, k](const QString& t) { r_.productSlots[k].eficacia = t; });
  connect(editBox(i), &QCheckBox::toggled, this, [this, i] { showSlot(i); });

  QComboBox* picker = combo(b + 20);
  picker->addItems(catalogue_);
  // Applications hide the picker; their products come with the record.
  picker->setVisible(r_.kind == Kind::Order);
  // Slots beyond the record's product lines never reach the register: they cannot be filled.
  picker->setEnabled(i < r_.numePro);
  showPickedProduct(i);
  connect(picker, &QComboBox::activated, this, [this, i, k](int index) {
    // Also ignores picks when the catalogue is empty or the slot is past the record's product
    // lines.
    if (index < 0 || index >= catalogue_.size() || i >= r_.numePro) return;
    Slot& slot = r_.productSlots[k];
    // The efficacy and pest typed for the slot survive a product change; the new line's pest
    // replaces the old only when it has one.
    const QString efficacy = slot.eficacia;
    const QString pest = slot.plaga;
    slot = slotFromLine(catalogue_[index], false, r_.superTra);
    slot.eficacia = efficacy;
    if (slot.plaga.trimmed().isEmpty()) slot.plaga = pest;
    // The new product's justification also goes to the first page's line.
    r_.justifi[k] = slot.justifi;
    this->get((i + 1) * 100 + 38)->refresh();  // the justification line on the first page
    showSlot(i);
  });
}

namespace {

// The picker's line of the product a slot holds; -1 when the catalogue lists it no more.
int catalogueLineOf(const QStringList& catalogue, const Slot& s) {
  // A slot without a registration number matches no line.
  const QString number = s.nRegistro.trimmed();
  if (number.isEmpty()) return -1;
  int first = -1;
  // The first line is the blank head; a number listed twice goes by the trade name as well.
  for (int k = 1; k < catalogue.size(); ++k) {
    if (catalogue[k].left(8).trimmed() != number) continue;
    // The trade name sits in columns 9 to 23 of a line and is compared with the first 15
    // characters of the stored name; without an exact match the first line with the number wins.
    if (catalogue[k].mid(9, 15).trimmed() == s.nombre.trimmed().left(15)) return k;
    if (first < 0) first = k;
  }
  return first;
}

}  // namespace

void OrderEditor::showPickedProduct(int i) {
  QComboBox* picker = productPicker(i);
  const Slot& s = r_.productSlots[static_cast<size_t>(i)];
  // An index of -1 clears the choice, and the placeholder below then shows.
  picker->setCurrentIndex(catalogueLineOf(catalogue_, s));
  // A product no longer in the catalogue still shows by its number and name.
  picker->setPlaceholderText(s.empty() ? QString() : s.nRegistro.trimmed() + QStringLiteral("  ") + s.nombre.trimmed());
}

void OrderEditor::refreshSlot(int i, const TGet* except) {
  // The offsets bound in bindSlot apart from the pickers and boxes, plus the first page's quantity
  // of the product.
  for (int off : {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 35, 36, 37, 40})
    if (TGet* g = slotGet(i, off); g != except) g->refresh();
  get(420 + i + 1)->refresh();
}

void OrderEditor::showSlot(int i) {
  const Slot& s = r_.productSlots[static_cast<size_t>(i)];
  refreshSlot(i);
  QComboBox* efficacy = combo((i + 1) * 100 + 33);
  // The efficacy lines are 10 wide, so the stored text is padded to match; an unknown value falls
  // back to the first line.
  const int e = efficacy->findText(s.eficacia.leftJustified(10, kBlank));
  efficacy->setCurrentIndex(std::max(e, 0));
  // A slot with nothing to share out keeps its figures closed.
  QCheckBox* box = editBox(i);
  // With numePro 0 slot 0 can still open; a slot opens only with a positive quantity.
  const bool open = s.cantidad > 0 && i < std::max(r_.numePro, 1);
  box->setEnabled(open);
  if (!open) box->setChecked(false);
  // Dose, litres and price are editable only while the box is checked.
  for (int off : {25, 26, 27}) slotGet(i, off)->setReadOnly(!box->isChecked());
  const QString n = QString::number(i + 1);
  findChild<QLabel*>(QStringLiteral("label12") + n)->setText(s.empty() ? QString() : s.nRegistro + QStringLiteral("    ") + s.nombre);
  findChild<QLabel*>(QStringLiteral("label22") + n)->setText(s.lote);
  // The remaining stock shows only when a lot is named.
  findChild<QLabel*>(QStringLiteral("label32") + n)->setText(s.lote.trimmed().isEmpty() ? QString() : data::spanishNumber(s.queda, 2));
  findChild<QLabel*>(QStringLiteral("label2") + n)->setText(s.fechaAd.isEmpty() ? QString() : s.fechaAd.toText());
  total(i)->setVisible(!s.empty());  // a row of the first page's list only for a product
  // The list's second half (products 4 to 6) shows its headings only over a product.
  bool secondHalf = false;
  // Slots 4 to 6 are indices 3 to 5.
  for (int k = 3; k < kSlots; ++k) secondHalf = secondHalf || !r_.productSlots[static_cast<size_t>(k)].empty();
  for (int h = 0; h < 5; ++h)
    if (auto* head = firstPage_->findChild<QLabel*>(QStringLiteral("head%1_2").arg(h))) head->setVisible(secondHalf);
}

void OrderEditor::recalculate(int i, int which, double value, const TGet* edited) {
  Slot& s = r_.productSlots[static_cast<size_t>(i)];
  if (which == 0) {
    s.dosis = value;
    recalcFromDose(s, r_.superTra);
    // A new dose changes the needed quantity, so a new application's stock is checked again.
    if (r_.isNew && r_.kind == Kind::Application) runStockCheck();
  } else if (which == 1) {
    s.litros = value;
    recalcFromLitres(s, r_.superTra);
  } else {
    s.precio = value;
    recalcFromPrice(s);
  }
  // Every other field of the slot redraws with the recalculated values.
  refreshSlot(i, edited);
}

void OrderEditor::runStockCheck() {
  // Six entries each; slots past numePro or past the known sources need nothing from lot 0.
  std::vector<uint32_t> lots(kSlots, 0);
  std::vector<double> needed(kSlots, 0);
  for (int i = 0; i < r_.numePro && i < static_cast<int>(r_.sources.size()); ++i) {
    lots[static_cast<size_t>(i)] = r_.sources[static_cast<size_t>(i)];
    needed[static_cast<size_t>(i)] = r_.productSlots[static_cast<size_t>(i)].cantidad;
  }
  std::vector<QString> labels;
  // `stockOk_` is read again by the save's stock callback.
  stockOk_ = products::VALIDACANTIDADPRODUCTO(store_, lots, needed, true, platform::db::nameText(tables::APLICA::kName), &labels);
  for (int i = 0; i < kSlots && i < static_cast<int>(labels.size()); ++i)
    findChild<QLabel*>(QStringLiteral("label52%1").arg(i + 1))->setText(labels[static_cast<size_t>(i)]);
}

void OrderEditor::showStatus() {
  const QString finished = finishedLabel(r_.kind, r_.isNew, r_.terminar);
  const QString posted = postedLabel(r_.isNew, r_.anotar, r_.numePro, r_.numeRec);
  for (const auto& [name, text] : {std::pair{"label4034", finished}, std::pair{"label4034_2", finished},
                                   std::pair{"label4035", posted}, std::pair{"label4035_2", posted}}) {
    auto* l = findChild<QLabel*>(QLatin1String(name));
    l->setText(text);
    l->setVisible(!text.isEmpty());
  }
}

bool OrderEditor::acceptRecord() {
  platform::Prompter* p = store_.services().prompter;
  auto refuse = [&](QWidget* w, const QString& m) {
    if (p) p->stop(m, data::kAttentionTitle);
    ui::focusField(w);
    return false;
  };
  // Values typed and not yet left reach the record first.
  for (TGet* g : findChildren<TGet*>())
    if (g->isEditing() && !g->assign()) {
      ui::focusField(g);  // the field has said why
      return false;
    }
  // The order date is always checked against the record's year.
  if (const auto refusal = farmregister::VALIDAFECHA(r_.fOrden, r_.year)) return refuse(get(340), *refusal);
  // A treatment date, once given, must be one the register takes.
  if (!r_.fecha.isEmpty())
    if (const auto refusal = farmregister::VALIDAFECHA(r_.fecha, r_.year)) return refuse(secondPage_->get103, *refusal);
  // Only a new record's number is checked; a stored one is read-only.
  if (r_.isNew) {
    const QStringList problems = orderNumberProblems(r_.nOrden.trimmed().leftJustified(8, kBlank), r_.year);
    if (!problems.isEmpty()) {
      for (const QString& m : problems)
        if (p) p->stop(m, data::kAttentionTitle);
      ui::focusField(get(341));
      return false;
    }
  }
  // Stored right-justified: "2026001" becomes " 2026001".
  r_.nOrden = r_.nOrden.trimmed().rightJustified(8, kBlank);
  // The header and enclosure tables follow the kind; the others are shared.
  OrderTables t{store_.workspace(),
                r_.kind == Kind::Order ? store_.cursor(alias::ORDENES) : store_.cursor(alias::APLICA),
                r_.kind == Kind::Order ? store_.cursor(alias::ORDENESR) : store_.cursor(alias::APLICAR),
                store_.cursor(alias::APLICADE),
                store_.cursor(alias::CUADER1),
                store_.cursor(alias::OPERADOR),
                store_.cursor(alias::CUADERNO)};
  // A number already in use is only a warning; the save goes on.
  if (r_.isNew && p && numberInUse(t, r_.kind, r_.issuerNif(), r_.nOrden)) p->alert(usedNumberWarning(r_.nOrden), data::kAttentionTitle);
  const QString holding = store_.cursor(alias::EXPLOTA).get(tables::EXPLOTA::NExplota);
  // A new application's stock is checked while its lots are locked, just before the save; a
  // shortage writes nothing and the user's values stay in the window.
  const SaveOutcome o = SALVARORDENTRATAMIENTO(
      store_.services(), t, r_, true, holding,
      [this](const std::vector<uint32_t>& lots, const std::vector<double>& q) {
        // Lowers the given lots by the given quantities and reports its result's tell.
        return products::lowerLots(store_, lots, true, platform::db::nameText(tables::APLICA::kName), q).tell;
      },
      [this] {
        // Rechecks just before the save so the lot labels are current and the save sees the latest
        // shortage state.
        runStockCheck();
        return stockOk_;
      });
  // Once any accept has saved, saved_ stays true even if a later one fails.
  saved_ = saved_ || o.saved;
  showStatus();
  return o.saved;
}

bool CONFECCIONORDENTRATAMIENTO(data::Store& store, const QString& title, bool isNew, int year, const QString& table,
                                const QStringList& lines, const std::vector<uint32_t>& enclosures,
                                const std::vector<uint32_t>& sources, QWidget* parent) {
  // The table name passed in decides order or application.
  const Kind kind = kindOf(table);
  OrderRecord r;
  // Building or loading may throw; the message is shown and the dialog never opens.
  try {
    if (isNew) {
      const QDateTime now = store.services().now();
      r = newRecord(kind, year,
                    {store.cursor(alias::EXPLOTA), store.cursor(alias::OPERADOR), store.cursor(alias::PATRON),
                     store.cursor(alias::CUADERNO)},
                    lines, enclosures, sources, now);
    } else {
      platform::db::Cursor& header = kind == Kind::Order ? store.cursor(alias::ORDENES) : store.cursor(alias::APLICA);
      // With no current header row there is nothing to edit.
      if (header.eof()) return false;
      OrderTables t{store.workspace(), header,
                    kind == Kind::Order ? store.cursor(alias::ORDENESR) : store.cursor(alias::APLICAR),
                    store.cursor(alias::APLICADE), store.cursor(alias::CUADER1), store.cursor(alias::OPERADOR),
                    store.cursor(alias::CUADERNO)};
      r = loadRecord(kind, year, t);
    }
  } catch (const std::exception& e) {
    if (platform::Prompter* p = store.services().prompter) p->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return false;
  }
  OrderEditor editor(store, r, title, parent);
  // A new record's suggested number is checked before the dialog shows, so the user sees any
  // problem with it first.
  if (isNew && store.services().prompter)
    for (const QString& m : orderNumberProblems(r.nOrden, year)) store.services().prompter->stop(m, data::kAttentionTitle);
  editor.exec();
  // True when any accept during the dialog saved, even if it was then cancelled.
  return editor.saved();
}

}  // namespace treatments
