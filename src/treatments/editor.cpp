#include "treatments/editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/gui/resources.h"
#include "products/dialogs.h"
#include "products/products.h"
#include "register/enclosure_logic.h"
#include "register/treatment_logic.h"
#include "treatments/treatments.h"
#include "ui/accept.h"

namespace treatments {

namespace {

namespace alias = tables::alias;
const QChar kBlank(QLatin1Char(' '));

QString num(double v, int decimals) { return QString::number(v, 'f', decimals); }
double value(const QLineEdit* e) { return e->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); }
QString dateText(Date d) { return d.isEmpty() ? QString() : d.toText(); }
// An empty text is an empty date; nullopt for a text that is not a date.
std::optional<Date> dateOf(const QLineEdit* e) {
  const QString t = e->text().trimmed();
  if (t.isEmpty() || t == QLatin1String("-  -")) return Date{};
  return Date::parse(t);
}

QLineEdit* field(const QString& text, bool readOnly = false, int width = 0) {
  auto* e = new QLineEdit(text);
  e->setReadOnly(readOnly);
  if (readOnly) e->setStyleSheet(QStringLiteral("QLineEdit { background: #f0f0f0; }"));
  if (width) {
    e->setMaximumWidth(width);
    e->setMinimumWidth(std::min(width, 70));
  }
  return e;
}

QLabel* status() {
  auto* l = new QLabel;
  l->setStyleSheet(QStringLiteral("QLabel { color: blue; background: yellow; font-weight: bold; }"));
  return l;
}

}  // namespace

OrderEditor::OrderEditor(data::Store& store, OrderRecord record, const QString& title, QWidget* parent)
    : QDialog(parent), store_(store), r_(std::move(record)) {
  setObjectName(QStringLiteral("PANCUADER1N"));
  setWindowTitle(title);
  QFont f = font();
  f.setFamily(QStringLiteral("MS Sans Serif"));
  f.setPointSize(10);
  setFont(f);
  if (r_.kind == Kind::Order) catalogue_ = products::FILTRANOMFITOSA(store_.cursor(alias::PRODUFI));

  auto* top = new QVBoxLayout(this);
  platform::db::Cursor& h = store_.cursor(alias::EXPLOTA);
  auto* heading = new QLabel(QStringLiteral(" Explotación:  ") + h.trimmed(tables::EXPLOTA::NExplota).trimmed() + QLatin1Char('-') +
                             h.trimmed(tables::EXPLOTA::Nombre) + QStringLiteral("   -   AÑO ") + QString::number(r_.year));
  QFont hf = heading->font();
  hf.setPointSize(14);
  hf.setBold(true);
  heading->setFont(hf);
  heading->setStyleSheet(QStringLiteral("QLabel { color: black; background: rgb(150, 250, 150); padding: 3px; }"));
  top->addWidget(heading);

  folder_ = new QTabWidget;
  const bool order = r_.kind == Kind::Order;
  folder_->addTab(buildGeneralPage(), order ? QStringLiteral("      Datos Generales de la Orden      ")
                                            : QStringLiteral("      Datos Generales de la Aplicación      "));
  folder_->addTab(buildSecondPage(), QStringLiteral("  Datos de Recintos, Aplicador, Asesor, Otros y Productos  1 - 2  "));
  folder_->addTab(buildThirdPage(), QStringLiteral("      Datos  de  Productos   3 - 4 - 5 - 6      "));
  top->addWidget(folder_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("    Aceptar"));
  ok->setObjectName(QStringLiteral("btn101"));
  ok->setToolTip(QStringLiteral("Grabar los cambios"));
  ok->setIcon(products::buttonIcon(QStringLiteral("ACEPTAR"), 20));
  auto* cancel = new QPushButton(QStringLiteral("    Cancelar"));
  cancel->setObjectName(QStringLiteral("btn102"));
  cancel->setToolTip(QStringLiteral("Cancelar la edición"));
  cancel->setIcon(products::buttonIcon(QStringLiteral("CANCELAR"), 20));
  for (QPushButton* b : {ok, cancel}) {
    b->setCursor(platform::gui::handCursor());
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);
  new ui::Acceptance(this, ok, [this] { return acceptRecord(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  for (int i = 0; i < kSlots; ++i) showSlot(i);
  for (QLineEdit* e : findChildren<QLineEdit*>()) e->setCursorPosition(0);
  showStatus();
  if (r_.isNew && r_.kind == Kind::Application) runStockCheck();
  resize(1180, 760);
}

QWidget* OrderEditor::buildGeneralPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  const bool order = r_.kind == Kind::Order;
  int row = 0;
  auto add = [&](const QString& label, QWidget* w, int col = 0, int span = 1) {
    grid->addWidget(new QLabel(label), row, col);
    grid->addWidget(w, row, col + 1, 1, span);
  };
  titulo_ = field(r_.titulo);
  titulo_->setObjectName(QStringLiteral("get4009"));
  titulo_->setVisible(order);
  lImportes_ = new QCheckBox(QStringLiteral("Imprimir importes"));
  lImportes_->setChecked(r_.lImportes);
  lImportes_->setVisible(order);
  if (order) {
    add(QStringLiteral("Título"), titulo_, 0, 3);
    grid->addWidget(lImportes_, row, 4);
    ++row;
  }
  fOrden_ = field(dateText(r_.fOrden), false, 110);
  nOrden_ = field(r_.nOrden, !r_.isNew, 110);
  nOrden_->setInputMask(QStringLiteral("99999999"));
  nOrden_->setText(r_.nOrden.trimmed());
  fLimite_ = field(dateText(r_.fLimite), false, 110);
  add(order ? QStringLiteral("Fecha orden") : QStringLiteral("Fecha aplicación"), fOrden_);
  add(QStringLiteral("Número"), nOrden_, 2);
  grid->addWidget(new QLabel(QStringLiteral("Fecha límite")), row, 4);
  grid->addWidget(fLimite_, row, 5);
  ++row;
  connect(nOrden_, &QLineEdit::editingFinished, this, [this] {
    const QStringList problems = orderNumberProblems(nOrden_->text().rightJustified(8, kBlank), r_.year);
    if (platform::Prompter* p = store_.services().prompter)
      for (const QString& m : problems) p->stop(m, data::kAttentionTitle);
  });
  plaga11_ = field(r_.plaga11);
  plaga22_ = field(r_.plaga22);
  add(QStringLiteral("Plaga / enfermedad"), plaga11_, 0, 5);
  ++row;
  add(QString(), plaga22_, 0, 5);
  ++row;
  for (int i = 0; i < kSlots; ++i) {
    justifi_[static_cast<size_t>(i)] = field(r_.justifi[static_cast<size_t>(i)]);
    add(i == 0 ? QStringLiteral("Justificación") : QString(), justifi_[static_cast<size_t>(i)], 0, 5);
    ++row;
  }
  observa1_ = field(r_.observa1);
  observa2_ = field(r_.observa2);
  condicion1_ = field(r_.condicion1);
  condicion2_ = field(r_.condicion2);
  add(QStringLiteral("Observaciones"), observa1_, 0, 5);
  ++row;
  add(QString(), observa2_, 0, 5);
  ++row;
  add(QStringLiteral("Condiciones de uso"), condicion1_, 0, 5);
  ++row;
  add(QString(), condicion2_, 0, 5);
  ++row;
  justiAl_ = field(r_.justiAl);
  justiAl_->setToolTip(QStringLiteral(
      "Texto simplificado de la justificación del tratamiento para el Registro de Actuaciones Fitosanitarias "));
  tiMedida_ = field(r_.tiMedida);
  inMedida_ = field(r_.inMedida);
  feMedida_ = field(dateText(r_.feMedida), false, 110);
  add(QStringLiteral("Justificación RAF"), justiAl_);
  add(QStringLiteral("Medida alternativa"), tiMedida_, 2);
  ++row;
  add(QStringLiteral("Intensidad"), inMedida_);
  add(QStringLiteral("Fecha medida"), feMedida_, 2);
  ++row;

  auto* products = new QGroupBox(r_.kind == Kind::Application && !r_.isNew ? QStringLiteral("Cantidad Utilizada")
                                                                           : QStringLiteral("Productos"));
  auto* pg = new QGridLayout(products);
  const QStringList heads{QStringLiteral("Producto"), QStringLiteral("Lote"), QStringLiteral("Queda"),
                          QStringLiteral("F.Compra"), QStringLiteral("Cantidad"), QString()};
  for (int c = 0; c < heads.size(); ++c) pg->addWidget(new QLabel(QStringLiteral("<b>") + heads[c] + QStringLiteral("</b>")), 0, c);
  for (int i = 0; i < kSlots; ++i) {
    SlotUi& s = slotUi_[static_cast<size_t>(i)];
    s.label = new QLabel;
    s.lot = new QLabel;
    s.queda = new QLabel;
    s.fechaAd = new QLabel;
    s.total = new QLabel;
    s.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    s.warning = new QLabel;
    s.warning->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    int c = 0;
    for (QLabel* l : {s.label, s.lot, s.queda, s.fechaAd, s.total, s.warning}) pg->addWidget(l, i + 1, c++);
  }
  grid->addWidget(products, row++, 0, 1, 6);
  finished_[0] = status();
  posted_[0] = status();
  grid->addWidget(finished_[0], row, 0, 1, 2);
  grid->addWidget(posted_[0], row, 2, 1, 4);
  grid->setRowStretch(row + 1, 1);
  return page;
}

QWidget* OrderEditor::buildSecondPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  enclosures_ = new QListWidget;
  enclosures_->addItems(r_.enclosureLabels);
  enclosures_->setMaximumHeight(110);
  auto* count = new QLabel(enclosureCountLabel(static_cast<int>(r_.enclosureLabels.size()), r_.isNew));
  grid->addWidget(count, 0, 0);
  grid->addWidget(enclosures_, 1, 0, 4, 1);

  auto* form = new QGridLayout;
  int row = 0;
  auto add = [&](const QString& label, QWidget* w, int col = 0) {
    form->addWidget(new QLabel(label), row, col);
    form->addWidget(w, row, col + 1);
  };
  platform::db::Cursor& h = store_.cursor(alias::EXPLOTA);
  const bool noExenta = !h.eof() && h.get(tables::EXPLOTA::NoExenta);
  fecha_ = field(dateText(r_.fecha), false, 110);
  fecha_->setObjectName(QStringLiteral("get103"));
  fecha_->setToolTip(treatmentDateTip(noExenta));
  connect(fecha_, &QLineEdit::editingFinished, this, [this, noExenta] {
    const auto d = dateOf(fecha_);
    if (d && !d->isEmpty() && *d != r_.fecha)
      if (platform::Prompter* p = store_.services().prompter) p->info(treatmentDateNotice(noExenta), data::kAttentionTitle);
  });
  objeto_ = new QComboBox;
  objeto_->addItems(farmregister::objectList());
  objeto_->setCurrentText(farmregister::objectLine(r_.objeto));
  cultivo_ = field(r_.cultivo);
  add(QStringLiteral("Fecha tratamiento"), fecha_);
  add(QStringLiteral("Objeto"), objeto_, 2);
  add(QStringLiteral("Cultivo"), cultivo_, 4);
  ++row;
  nifApli_ = field(r_.applicator.nif);
  carApli_ = field(r_.applicator.card);
  nomApli_ = field(r_.applicator.name);
  add(QStringLiteral("NIF aplicador"), nifApli_);
  add(QStringLiteral("Carné"), carApli_, 2);
  add(QStringLiteral("Nombre"), nomApli_, 4);
  ++row;
  const bool adviserEditable = r_.kind == Kind::Application;
  nifAse_ = field(r_.adviser.nif, !adviserEditable);
  ropoAse_ = field(r_.adviser.card, !adviserEditable);
  nomAse_ = field(r_.adviser.name, !adviserEditable);
  add(QStringLiteral("NIF asesor"), nifAse_);
  add(QStringLiteral("ROPO"), ropoAse_, 2);
  add(QStringLiteral("Nombre"), nomAse_, 4);
  ++row;
  desEqui_ = field(r_.desEqui);
  cuba_ = field(num(r_.cuba, 0), false, 80);
  cuba_->setInputMask(QStringLiteral("9999"));
  cuba_->setText(num(r_.cuba, 0));
  observa_ = field(r_.observa);
  add(QStringLiteral("Equipo"), desEqui_);
  add(QStringLiteral("Cuba"), cuba_, 2);
  add(QStringLiteral("Observaciones"), observa_, 4);
  form->setColumnStretch(5, 3);
  grid->addLayout(form, 0, 1, 4, 1);
  finished_[1] = status();
  posted_[1] = status();
  grid->addWidget(finished_[1], 4, 1);
  grid->addWidget(posted_[1], 5, 1);
  grid->addWidget(buildSlot(0), 6, 0, 1, 2);
  grid->addWidget(buildSlot(1), 7, 0, 1, 2);
  grid->setRowStretch(8, 1);
  return page;
}

QWidget* OrderEditor::buildThirdPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  for (int i = 2; i < kSlots; ++i) grid->addWidget(buildSlot(i), i - 2, 0);
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* OrderEditor::buildSlot(int i) {
  SlotUi& s = slotUi_[static_cast<size_t>(i)];
  auto* box = new QGroupBox(QStringLiteral("Producto ") + QString::number(i + 1));
  auto* g = new QGridLayout(box);
  s.picker = new QComboBox;
  s.picker->addItems(catalogue_);
  s.picker->setToolTip(
      QStringLiteral("Figurarán aquí los productos relacionados en la opción de conceptos asociados a productos fitosanitarios"));
  s.picker->setVisible(r_.kind == Kind::Order);
  // Slots beyond the record's product lines never reach the register: they cannot be filled.
  s.picker->setEnabled(i < r_.numePro);
  s.picker->setCurrentIndex(-1);
  s.plaga = field(QString());
  s.reg = field(QString(), true, 90);
  s.nombre = field(QString(), true);
  s.materia = field(QString(), true);
  s.dose = field(QString(), false, 90);
  s.litros = field(QString(), false, 90);
  s.precio = field(QString(), false, 90);
  s.superficie = field(QString(), true, 90);
  s.superTra = field(QString(), true, 90);
  s.cantidad = field(QString(), true, 100);
  s.volumen = field(QString(), true, 90);
  s.importe = field(QString(), true, 100);
  s.cmxhl = field(QString(), true, 90);
  s.sl = field(QString(), true, 30);
  s.plazo = field(QString(), true, 50);
  s.toxi = field(QString(), false, 50);
  s.eficacia = new QComboBox;
  s.eficacia->addItems(farmregister::efficacyList());
  s.edit = new QCheckBox(QStringLiteral("Editar"));
  int row = 0;
  if (r_.kind == Kind::Order) g->addWidget(s.picker, row++, 0, 1, 8);
  auto add = [&](const QString& label, QWidget* w, int col) {
    g->addWidget(new QLabel(label), row, col);
    g->addWidget(w, row, col + 1);
  };
  add(QStringLiteral("Plaga"), s.plaga, 0);
  add(QStringLiteral("Registro"), s.reg, 2);
  add(QStringLiteral("Nombre"), s.nombre, 4);
  add(QStringLiteral("M.Activa"), s.materia, 6);
  ++row;
  add(QStringLiteral("Dosis/Ha"), s.dose, 0);
  add(QStringLiteral("Litros/Ha"), s.litros, 2);
  add(QStringLiteral("Precio"), s.precio, 4);
  g->addWidget(s.edit, row, 6);
  ++row;
  add(QStringLiteral("Sup.SIGPAC"), s.superficie, 0);
  add(QStringLiteral("Sup.Tratar"), s.superTra, 2);
  add(QStringLiteral("Cantidad"), s.cantidad, 4);
  add(QStringLiteral("Caldo"), s.volumen, 6);
  ++row;
  add(QStringLiteral("Importe"), s.importe, 0);
  add(QStringLiteral("Eficacia"), s.eficacia, 2);
  add(QStringLiteral("Dosis/Hl"), s.cmxhl, 4);
  auto* small = new QHBoxLayout;
  small->addWidget(new QLabel(QStringLiteral("S/L")));
  small->addWidget(s.sl);
  small->addWidget(new QLabel(QStringLiteral("P.Seg.")));
  small->addWidget(s.plazo);
  small->addWidget(new QLabel(QStringLiteral("Tox.")));
  small->addWidget(s.toxi);
  g->addLayout(small, row, 6, 1, 2);

  connect(s.dose, &QLineEdit::editingFinished, this, [this, i] { leftSlotField(i, 0); });
  connect(s.litros, &QLineEdit::editingFinished, this, [this, i] { leftSlotField(i, 1); });
  connect(s.precio, &QLineEdit::editingFinished, this, [this, i] { leftSlotField(i, 2); });
  connect(s.edit, &QCheckBox::toggled, this, [this, i] { showSlot(i); });
  connect(s.picker, &QComboBox::activated, this, [this, i](int index) {
    if (index < 0 || index >= catalogue_.size() || i >= r_.numePro) return;
    readSlot(i);
    Slot& slot = r_.productSlots[static_cast<size_t>(i)];
    const QString efficacy = slot.eficacia;
    slot = slotFromLine(catalogue_[index], false, r_.superTra);
    slot.eficacia = efficacy;
    justifi_[static_cast<size_t>(i)]->setText(slot.justifi);
    showSlot(i);
  });
  return box;
}

void OrderEditor::showSlot(int i) {
  const Slot& s = r_.productSlots[static_cast<size_t>(i)];
  SlotUi& u = slotUi_[static_cast<size_t>(i)];
  u.plaga->setText(s.plaga);
  u.reg->setText(s.nRegistro);
  u.nombre->setText(s.nombre);
  u.materia->setText(s.materia);
  u.dose->setText(num(s.dosis, 3));
  u.litros->setText(num(s.litros, 0));
  u.precio->setText(num(s.precio, 2));
  u.superficie->setText(num(r_.superficie, 4));
  u.superTra->setText(num(r_.superTra, 4));
  u.cantidad->setText(num(s.cantidad, 2));
  u.volumen->setText(num(s.volumen, 0));
  u.importe->setText(num(s.importe, 2));
  u.cmxhl->setText(num(s.cmxhl, 3));
  u.sl->setText(s.sl);
  u.plazo->setText(s.plazoSe);
  u.toxi->setText(s.toxi);
  const int e = u.eficacia->findText(s.eficacia.leftJustified(10, kBlank));
  u.eficacia->setCurrentIndex(std::max(e, 0));
  // A slot with nothing to share out keeps its figures closed.
  const bool open = s.cantidad > 0 && i < std::max(r_.numePro, 1);
  u.edit->setEnabled(open);
  if (!open) u.edit->setChecked(false);
  for (QLineEdit* w : {u.dose, u.litros, u.precio}) w->setReadOnly(!u.edit->isChecked());
  u.label->setText(s.nRegistro + QStringLiteral("    ") + s.nombre);
  u.lot->setText(s.lote);
  u.queda->setText(s.lote.trimmed().isEmpty() ? QString() : num(s.queda, 2));
  u.fechaAd->setText(dateText(s.fechaAd));
  u.total->setText(s.empty() ? QString() : num(s.cantidad, 2));
  // Texts show from their start, not scrolled to their end.
  for (QLineEdit* e : u.plaga->parentWidget()->findChildren<QLineEdit*>()) e->setCursorPosition(0);
}

void OrderEditor::readSlot(int i) {
  Slot& s = r_.productSlots[static_cast<size_t>(i)];
  const SlotUi& u = slotUi_[static_cast<size_t>(i)];
  s.plaga = u.plaga->text();
  s.eficacia = u.eficacia->currentText();
  s.toxi = u.toxi->text();
}

void OrderEditor::leftSlotField(int i, int which) {
  Slot& s = r_.productSlots[static_cast<size_t>(i)];
  const SlotUi& u = slotUi_[static_cast<size_t>(i)];
  readSlot(i);
  if (which == 0) {
    s.dosis = value(u.dose);
    recalcFromDose(s, r_.superTra);
    if (r_.isNew && r_.kind == Kind::Application) runStockCheck();
  } else if (which == 1) {
    s.litros = value(u.litros);
    recalcFromLitres(s, r_.superTra);
  } else {
    s.precio = value(u.precio);
    recalcFromPrice(s);
  }
  showSlot(i);
}

void OrderEditor::runStockCheck() {
  std::vector<uint32_t> lots(kSlots, 0);
  std::vector<double> needed(kSlots, 0);
  for (int i = 0; i < r_.numePro && i < static_cast<int>(r_.sources.size()); ++i) {
    lots[static_cast<size_t>(i)] = r_.sources[static_cast<size_t>(i)];
    needed[static_cast<size_t>(i)] = r_.productSlots[static_cast<size_t>(i)].cantidad;
  }
  std::vector<QString> labels;
  stockOk_ = products::VALIDACANTIDADPRODUCTO(store_, lots, needed, true, QStringLiteral("APLICA"), &labels);
  for (int i = 0; i < kSlots && i < static_cast<int>(labels.size()); ++i) slotUi_[static_cast<size_t>(i)].warning->setText(labels[static_cast<size_t>(i)]);
}

void OrderEditor::showStatus() {
  for (QLabel* l : finished_) l->setText(finishedLabel(r_.kind, r_.isNew, r_.terminar));
  for (QLabel* l : posted_) l->setText(postedLabel(r_.isNew, r_.anotar, r_.numePro, r_.numeRec));
  for (const auto& labels : {finished_, posted_})
    for (QLabel* l : labels) l->setVisible(!l->text().isEmpty());
}

void OrderEditor::readBack() {
  r_.titulo = titulo_->text();
  r_.lImportes = lImportes_->isChecked();
  if (r_.isNew) r_.nOrden = nOrden_->text().trimmed().rightJustified(8, kBlank);
  r_.plaga11 = plaga11_->text();
  r_.plaga22 = plaga22_->text();
  for (int i = 0; i < kSlots; ++i) r_.justifi[static_cast<size_t>(i)] = justifi_[static_cast<size_t>(i)]->text();
  r_.observa1 = observa1_->text();
  r_.observa2 = observa2_->text();
  r_.condicion1 = condicion1_->text();
  r_.condicion2 = condicion2_->text();
  r_.justiAl = justiAl_->text();
  r_.tiMedida = tiMedida_->text();
  r_.inMedida = inMedida_->text();
  r_.objeto = objeto_->currentText().left(2);
  r_.cultivo = cultivo_->text();
  r_.applicator = {nifApli_->text(), carApli_->text(), nomApli_->text()};
  r_.adviser = {nifAse_->text(), ropoAse_->text(), nomAse_->text()};
  r_.desEqui = desEqui_->text();
  r_.cuba = value(cuba_);
  r_.observa = observa_->text();
  for (int i = 0; i < kSlots; ++i) readSlot(i);
}

bool OrderEditor::acceptRecord() {
  platform::Prompter* p = store_.services().prompter;
  auto refuse = [&](QLineEdit* w, const QString& m) {
    if (p) p->stop(m, data::kAttentionTitle);
    ui::focusField(w);
    return false;
  };
  const std::pair<QLineEdit*, Date*> dates[] = {{fOrden_, &r_.fOrden}, {fLimite_, &r_.fLimite}, {feMedida_, &r_.feMedida}, {fecha_, &r_.fecha}};
  for (const auto& [w, target] : dates) {
    const auto d = dateOf(w);
    if (!d) return refuse(w, QStringLiteral("La fecha ") + w->text() + QStringLiteral(" no es válida."));
    *target = *d;
  }
  if (const auto refusal = farmregister::VALIDAFECHA(r_.fOrden, r_.year)) return refuse(fOrden_, *refusal);
  // A treatment date, once given, must be one the register takes.
  if (!r_.fecha.isEmpty())
    if (const auto refusal = farmregister::VALIDAFECHA(r_.fecha, r_.year)) return refuse(fecha_, *refusal);
  readBack();
  if (r_.isNew) {
    const QStringList problems = orderNumberProblems(r_.nOrden, r_.year);
    if (!problems.isEmpty()) {
      for (const QString& m : problems)
        if (p) p->stop(m, data::kAttentionTitle);
      ui::focusField(nOrden_);
      return false;
    }
  }
  OrderTables t{store_.workspace(),
                r_.kind == Kind::Order ? store_.cursor(alias::ORDENES) : store_.cursor(alias::APLICA),
                r_.kind == Kind::Order ? store_.cursor(alias::ORDENESR) : store_.cursor(alias::APLICAR),
                store_.cursor(alias::APLICADE),
                store_.cursor(alias::CUADER1),
                store_.cursor(alias::OPERADOR),
                store_.cursor(alias::CUADERNO)};
  if (r_.isNew && p && numberInUse(t, r_.kind, r_.issuerNif(), r_.nOrden)) p->alert(usedNumberWarning(r_.nOrden), data::kAttentionTitle);
  if (r_.isNew && r_.kind == Kind::Application) {
    runStockCheck();
    if (!stockOk_) return false;  // the user's values stay in the window
  }
  const QString holding = store_.cursor(alias::EXPLOTA).get(tables::EXPLOTA::NExplota);
  const SaveOutcome o = SALVARORDENTRATAMIENTO(
      store_.services(), t, r_, true, holding, [this](const std::vector<uint32_t>& lots, const std::vector<double>& q) {
        products::RESTACANTIDADPRODUCTO(store_, lots, true, QStringLiteral("APLICA"), q);
      });
  saved_ = saved_ || o.saved;
  showStatus();
  return o.saved;
}

bool CONFECCIONORDENTRATAMIENTO(data::Store& store, const QString& title, bool isNew, int year, const QString& table,
                                const QStringList& lines, const std::vector<uint32_t>& enclosures,
                                const std::vector<uint32_t>& sources, QWidget* parent) {
  const Kind kind = kindOf(table);
  OrderRecord r;
  try {
    if (isNew) {
      const QDateTime now = store.services().clock ? store.services().clock->now() : QDateTime::currentDateTime();
      r = newRecord(kind, year,
                    {store.cursor(alias::EXPLOTA), store.cursor(alias::OPERADOR), store.cursor(alias::PATRON),
                     store.cursor(alias::CUADERNO)},
                    lines, enclosures, sources, now);
    } else {
      platform::db::Cursor& header = kind == Kind::Order ? store.cursor(alias::ORDENES) : store.cursor(alias::APLICA);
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
  if (isNew && store.services().prompter)
    for (const QString& m : orderNumberProblems(r.nOrden, year)) store.services().prompter->stop(m, data::kAttentionTitle);
  editor.exec();
  return editor.saved();
}

}  // namespace treatments
