/*
 * Three modal dialogs of the farm register: one for an enclosure row of CUADERNO (or a new group
 * row), one for the non-chemical justification of a treatment row, and one for changing a
 * treatment row of CUADER1. Each constructor copies the current row's fields into values bound to
 * TGet fields, keeps a ShownRow snapshot of the row as loaded, and lays the form out on the
 * generated grid. Aceptar runs ui::checkFields, then the dialog's save(). save() checks the fields
 * again, builds a RowValues and hands it to a register_store save inside saving(). The dialog
 * closes only when that save returns true.
 */
#include "holdings/sigpac_logic.h"
#include "register/row_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "data/locks.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "register/enclosure_logic.h"
#include "register/register_store.h"
#include "register/section_support.h"
#include "ui/dialog_support.h"
#include "ui_ALTERNA.h"
#include "ui_CUADER.h"
#include "ui_PANCUADER1.h"
#include "ui/accept.h"

namespace farmregister {

using platform::db::Cursor;
using platform::db::RowValues;
using E = tables::CUADERNO;
using T = tables::CUADER1;
using X = tables::EXPLOTA;
using entry::header;
using entry::kEnclosure;
using entry::kHolding;

namespace {

// Sets the pictures and turns autoDefault off, so that neither button becomes the dialog's default
// when it takes the focus.
void buttons(QPushButton* ok, QPushButton* cancel) {
  ui::setPicture(ok, QStringLiteral("ACEPTAR"));
  ui::setPicture(cancel, QStringLiteral("CANCELAR"));
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
}

// The shared accept step: every editable field checked (its own message), the first refused
// keeps the focus and the dialog stays open.
bool fieldsValid(QWidget* root) {
  // Only fields that can be edited and are being edited are validated. The loop stops at the first
  // refusal, so the user sees one message at a time.
  for (ui::TGet* f : root->findChildren<ui::TGet*>()) {
    if (f->isReadOnly()) continue;
    if (f->isEditing() && !f->validate()) {
      f->setFocus();
      return false;
    }
  }
  return true;
}

// Runs a save, turning the engine's refusal of a value into its message.
bool saving(const platform::Services& s, const std::function<bool()>& save) {
  // Without a prompter a refused value fails silently. Either way the caller sees false, and the
  // dialog stays open with its values.
  try {
    return save();
  } catch (const platform::db::DbError& e) {
    if (s.prompter) s.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return false;
  }
}

// The object name "field<id>" is how later code finds a field again: the width loop, the note
// placement and setModify all look fields up by this name. The refresh loads the bound value into
// the new field.
ui::TGet* makeField(QWidget* parent, int id, ui::TGet::Accessor acc, const QString& picture, bool editable) {
  auto* g = new ui::TGet(parent);
  g->setObjectName(QStringLiteral("field%1").arg(id));
  g->setAccessor(std::move(acc));
  if (!picture.isEmpty()) g->setPicture(picture);
  g->setReadOnly(!editable);
  g->refresh();
  return g;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

EnclosureDialog::EnclosureDialog(const platform::Services& services, Cursor& c, const QString& title, bool isNew, int year,
                                 QWidget* parent)
    : QDialog(parent), services_(services), enclosures_(c), ui_(std::make_unique<Ui::CUADER>()), isNew_(isNew), year_(year) {
  ui_->setupUi(this);
  setWindowTitle(title);
  // The loaded snapshot is taken only for an existing row with a current record. A new group row
  // leaves shown_ as default-constructed.
  if (!isNew && !c.eof()) shown_ = data::ShownRow(c);
  v_.nexplota = c.get(E::NExplota);
  v_.nparcela = c.get(E::NParcela);
  v_.nrecinto = c.get(E::NRecinto);
  v_.identifi = c.get(E::Identifi);
  v_.identi2 = c.get(E::Identi2);
  v_.fecha = c.get(E::Fecha);
  v_.provincia = c.get(E::Provincia);
  v_.municipio = c.get(E::Municipio);
  v_.poligono = c.get(E::Poligono);
  v_.parcela = c.get(E::Parcela);
  v_.recinto = c.get(E::Recinto);
  v_.localidad = c.get(E::Localidad);
  v_.superficie = c.get(E::Superficie);
  v_.superCul = c.get(E::SuperCul);
  v_.superTra = c.get(E::SuperTra);
  v_.plantas = c.get(E::Plantas);
  v_.siAgua = c.get(E::SiAgua);
  v_.nota1 = c.get(E::Nota1);
  v_.nota2 = c.get(E::Nota2);
  v_.nota3 = c.get(E::Nota3);
  v_.nota4 = c.get(E::Nota4);
  v_.usoSig = c.get(E::UsoSig);
  v_.secaRi = c.get(E::SecaRi);
  v_.airePro = c.get(E::AirePro);
  v_.sisteCer = c.get(E::SisteCer);
  v_.usoSig1 = c.get(E::UsoSig1);
  v_.cuaderno = c.get(E::Cuaderno);
  // A new row is always a group row. An existing one is a group row when its code says so.
  group_ = isNew || isGroupRow(v_.identifi);
  if (isNew) {
    // A group row has no plot, enclosure or SIGPAC codes of its own, and the sums of its letter.
    const Sums sums = groupSums(enclosureRows(c), v_.identi2);
    v_.identifi = kGroupCode;
    v_.nparcela.clear();
    v_.nrecinto.clear();
    v_.poligono.clear();
    v_.parcela.clear();
    v_.recinto.clear();
    v_.nota1.clear();
    v_.nota2.clear();
    v_.nota3.clear();
    v_.nota4.clear();
    v_.superficie = sums.superficie;
    v_.superCul = sums.superCul;
    v_.superTra = sums.superTra;
    v_.plantas = sums.plantas;
  }
  header(ui_->label604, QStringLiteral(" Explotación:  ") + v_.nexplota.trimmed() + QStringLiteral("   -   AÑO ") + QString::number(year),
         kHolding, font());
  header(ui_->label605,
         QStringLiteral("Recinto SIGPAC código ") + v_.identifi.trimmed() + QLatin1Char(' ') + v_.identi2.trimmed(), kEnclosure, font());

  // Surfaces and plants can be typed only on an ordinary row. A group row shows the sums of its
  // letter.
  const bool sums = !group_;
  field(417, ui::bindTo(v_.nexplota), QStringLiteral("Explotación:"), 0, 0, {}, false);
  field(418, ui::bindTo(v_.nparcela), QStringLiteral("Finca:"), 0, 2, {}, false);
  field(401, ui::bindTo(v_.nrecinto), QStringLiteral("Recinto:"), 0, 4, {}, false);
  field(415, ui::bindTo(v_.identifi), QStringLiteral("Código:"), 1, 0, {}, false);
  // The group letter is editable only on ordinary rows. A group row keeps the letter that names
  // its group.
  ui::TGet* letter = field(4150, ui::bindTo(v_.identi2), QStringLiteral("Agrupación:"), 1, 2, QStringLiteral("@!"), !group_);
  letter->setToolTip(QStringLiteral(
      "Indicar A, B, C, D ...., etc., para agrupar recintos que tengan el mismo manejo agrícola bajo un mismo grupo o dejar en "
      "blanco si todos los recintos van a formar un grupo"));
  field(416, ui::bindTo(v_.fecha), QStringLiteral("Fecha:"), 1, 4);
  field(402, ui::bindTo(v_.provincia), QStringLiteral("Provincia:"), 2, 0, QStringLiteral("999"), false);
  field(403, ui::bindTo(v_.municipio), QStringLiteral("Municipio:"), 2, 2, QStringLiteral("999"), false);
  field(404, ui::bindTo(v_.poligono), QStringLiteral("Polígono:"), 2, 4, QStringLiteral("999"), false);
  field(405, ui::bindTo(v_.parcela), QStringLiteral("Parcela:"), 3, 0, QStringLiteral("99999"), false);
  field(406, ui::bindTo(v_.recinto), QStringLiteral("Recinto:"), 3, 2, QStringLiteral("999"), false);
  field(407, ui::bindTo(v_.localidad), QStringLiteral("Localidad:"), 3, 4, QStringLiteral("@!"));
  field(408, ui::bindTo(v_.superficie), QStringLiteral("Superficie SIGPAC:"), 4, 0, QStringLiteral("999.9999"), sums);
  field(4081, ui::bindTo(v_.superCul), QStringLiteral("Superficie cultivada:"), 4, 2, QStringLiteral("999.9999"), sums);
  field(4088, ui::bindTo(v_.superTra), QStringLiteral("Superficie a tratar:"), 4, 4, QStringLiteral("999.9999"), sums);
  field(409, ui::bindTo(v_.plantas), QStringLiteral("Plantas:"), 5, 0, QStringLiteral("99999999"), sums);
  field(4089, ui::bindTo(v_.siAgua), QStringLiteral("Dist. agua consumo (m):"), 5, 2, QStringLiteral("9999"));
  field(420, ui::bindTo(v_.usoSig), QStringLiteral("Especie/Variedad:"), 6, 0);
  field(421, ui::bindTo(v_.secaRi), QStringLiteral("Secano/Regadío:"), 6, 2);
  field(422, ui::bindTo(v_.airePro), QStringLiteral("Aire libre/Protegido:"), 6, 4);
  field(423, ui::bindTo(v_.sisteCer), QStringLiteral("Sistema de cultivo:"), 7, 0);
  auto* uses = new QComboBox(ui_->form);
  uses->setObjectName(QStringLiteral("combo425"));
  uses->addItems(holdings::landUses());
  // Three cases. A row with no land use gets a blank first line, selected. A stored use missing
  // from the list is appended and selected. Otherwise the matching line is selected.
  int at = uses->findText(v_.usoSig1.trimmed());
  if (v_.usoSig1.trimmed().isEmpty()) {
    uses->insertItem(0, QString());  // a row without a land use keeps none unless one is chosen
    at = 0;
  } else if (at < 0) {
    uses->addItem(v_.usoSig1.trimmed());  // a stored use outside the list is kept as it is
    at = uses->count() - 1;
  }
  uses->setCurrentIndex(at);
  // The value takes the combo's text at once, so the save writes what the combo shows even when
  // the user never touches it.
  v_.usoSig1 = uses->currentText();
  connect(uses, &QComboBox::currentTextChanged, this, [this](const QString& t) { v_.usoSig1 = t; });
  ui_->formGrid->addWidget(new QLabel(QStringLiteral("Uso SIGPAC:"), ui_->form), 7, 2);
  ui_->formGrid->addWidget(uses, 7, 3, 1, 3);
  field(410, ui::bindTo(v_.nota1), QStringLiteral("Notas:"), 8, 0);
  // Places the first note field across five columns, like the three note lines created below it.
  ui_->formGrid->addWidget(ui_->form->findChild<ui::TGet*>(QStringLiteral("field410")), 8, 1, 1, 5);
  // i = 1, 2, 3 creates fields 411, 412 and 413 for the second to fourth notes on grid rows 9 to
  // 11, with no caption of their own.
  for (int i = 1; i < 4; ++i) {
    QString& n = i == 1 ? v_.nota2 : i == 2 ? v_.nota3 : v_.nota4;
    ui::TGet* g = makeField(ui_->form, 410 + i, ui::bindTo(n), {}, true);
    ui_->formGrid->addWidget(g, 8 + i, 1, 1, 5);
  }
  // Each text takes what its field of the row keeps, also where the row held less (a new group).
  using E = tables::CUADERNO;
  // Each listed field is limited to its CUADERNO field width. A field that is not found is
  // skipped.
  for (const auto& [id, width] : {std::pair{4150, E::Identi2.width}, std::pair{407, E::Localidad.width},
                                  std::pair{4089, E::SiAgua.width}, std::pair{420, E::UsoSig.width},
                                  std::pair{421, E::SecaRi.width}, std::pair{422, E::AirePro.width},
                                  std::pair{423, E::SisteCer.width}, std::pair{410, E::Nota1.width},
                                  std::pair{411, E::Nota2.width}, std::pair{412, E::Nota3.width},
                                  std::pair{413, E::Nota4.width}})
    if (auto* g = ui_->form->findChild<ui::TGet*>(QStringLiteral("field%1").arg(id))) g->setWidth(width);
  // The box is display only. save() never writes Cuaderno.
  auto* book = new QCheckBox(QStringLiteral("Incluido en el cuaderno"), ui_->form);
  book->setObjectName(QStringLiteral("check414"));
  book->setChecked(v_.cuaderno);
  book->setEnabled(false);
  ui_->formGrid->addWidget(book, 12, 1, 1, 3);

  buttons(ui_->btnAccept, ui_->btnCancel);
  // The checks and the save both have to succeed before the dialog closes.
  connect(ui_->btnAccept, &QPushButton::clicked, this, [this] {
    if (ui::checkFields(this) && save()) accept();
  });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui::useHandCursor(this);
}

EnclosureDialog::~EnclosureDialog() = default;

ui::TGet* EnclosureDialog::field(int id, ui::TGet::Accessor acc, const QString& caption, int row, int col, const QString& picture,
                                 bool editable) {
  ui::TGet* g = makeField(ui_->form, id, std::move(acc), picture, editable);
  ui_->formGrid->addWidget(new QLabel(caption, ui_->form), row, col);
  ui_->formGrid->addWidget(g, row, col + 1);
  return g;
}

// Descriptive fields are always written. The group letter, surfaces and plants are added only for
// an ordinary row, so a group row's sums are not overwritten from the dialog.
bool EnclosureDialog::save() {
  if (!fieldsValid(this)) return false;
  RowValues row;
  row.set(E::Fecha, v_.fecha)
      .set(E::Localidad, v_.localidad)
      .set(E::Nota1, v_.nota1)
      .set(E::Nota2, v_.nota2)
      .set(E::Nota3, v_.nota3)
      .set(E::Nota4, v_.nota4)
      .set(E::UsoSig1, v_.usoSig1)
      .set(E::UsoSig, v_.usoSig)
      .set(E::SecaRi, v_.secaRi)
      .set(E::AirePro, v_.airePro)
      .set(E::SisteCer, v_.sisteCer)
      .set(E::SiAgua, v_.siAgua);
  if (!group_) {
    row.set(E::Identi2, v_.identi2)
        .set(E::Superficie, v_.superficie)
        .set(E::SuperCul, v_.superCul)
        .set(E::SuperTra, v_.superTra)
        .set(E::Plantas, v_.plantas);
  }
  return saving(services_, [&] {
    if (isNew_) {
      // saveGroupRow appends a row and can leave the cursor elsewhere. After a failure the cursor
      // goes back to the row it stood on, so the grid still shows that row.
      const uint32_t at = enclosures_.recno();
      const bool ok = saveGroupRow(services_, enclosures_, year_, &row);
      if (!ok) enclosures_.go(at);
      return ok;
    }
    // The snapshot from construction tells the store which values the user actually changed.
    return saveEnclosureRow(services_, enclosures_, shown_, row);
  });
}

// ---------------------------------------------------------------------------------------------

AlternativeDialog::AlternativeDialog(const platform::Services& services, Cursor& treatments, QWidget* parent)
    : QDialog(parent), services_(services), treatments_(treatments), ui_(std::make_unique<Ui::ALTERNA>()) {
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral("Justificación y alternativa no química"));
  // The snapshot lets the store compare against the row as it was loaded when it saves.
  if (!treatments.eof()) shown_ = data::ShownRow(treatments);
  justiAl = treatments.get(T::JustiAl);
  tiMedida = treatments.get(T::TiMedida);
  inMedida = treatments.get(T::InMedida);
  feMedida = treatments.get(T::FeMedida);
  header(ui_->label604, QStringLiteral(" Justificación y alternativa no química "), kHolding, font());
  header(ui_->label605,
         QStringLiteral("Recinto SIGPAC código ") + treatments.get(T::Identifi).trimmed() + QLatin1Char(' ') +
             treatments.get(T::Identi2).trimmed() + QStringLiteral("   ") + treatments.get(T::Fecha).toText() +
             QStringLiteral("   ") + treatments.get(T::FitoNom).trimmed(),
         kEnclosure, font());
  // Each field's id, binding, caption and table width. Width 0 means no limit is set, which is the
  // case for the date.
  struct Def {
    int id;
    ui::TGet::Accessor acc;
    QString caption;
    int width;
  };
  const Def defs[] = {{381, ui::bindTo(justiAl), QStringLiteral("Justificación:"), T::JustiAl.width},
                      {382, ui::bindTo(tiMedida), QStringLiteral("Tipo de medida alternativa:"), T::TiMedida.width},
                      {383, ui::bindTo(inMedida), QStringLiteral("Intensidad:"), T::InMedida.width},
                      {384, ui::bindTo(feMedida), QStringLiteral("Fecha de la medida:"), 0}};
  int row = 0;
  for (const Def& d : defs) {
    ui_->formGrid->addWidget(new QLabel(d.caption, ui_->form), row, 0);
    ui::TGet* g = makeField(ui_->form, d.id, d.acc, {}, true);
    if (d.width > 0) g->setWidth(d.width);  // the text the row keeps, whatever the row held before
    // The date field gets a narrow minimum of 90, the three texts 420.
    g->setMinimumWidth(d.id == 384 ? 90 : 420);
    ui_->formGrid->addWidget(g, row++, 1);
  }
  ui_->btnAccept->setToolTip(QStringLiteral(" Grabar los cambios "));
  ui_->btnCancel->setToolTip(QStringLiteral(" Cancelar la edición "));
  buttons(ui_->btnAccept, ui_->btnCancel);
  connect(ui_->btnAccept, &QPushButton::clicked, this, [this] {
    if (ui::checkFields(this) && save()) accept();
  });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui::useHandCursor(this);
}

AlternativeDialog::~AlternativeDialog() = default;

bool AlternativeDialog::save() {
  if (!fieldsValid(this)) return false;
  // The four bound values go to the store together with the loaded snapshot.
  return saving(services_, [this] { return saveAlternative(services_, treatments_, shown_, justiAl, tiMedida, inMedida, feMedida); });
}

// Nothing opens at end of file. The result of exec is ignored because the dialog writes its own
// save before it closes.
void ALTERNATIVANOQUIMICA(const platform::Services& services, Cursor& treatments, QWidget* parent) {
  if (treatments.eof()) return;
  AlternativeDialog dlg(services, treatments, parent);
  dlg.exec();
}

// ---------------------------------------------------------------------------------------------

TreatmentChangeDialog::TreatmentChangeDialog(const platform::Services& services, Cursor& c, Cursor& h, const QStringList& pickList,
                                             double enclosureSuperficie, const QString& title, int year, QWidget* parent)
    : QDialog(parent), services_(services), treatments_(c), ui_(std::make_unique<Ui::PANCUADER1>()), pickList_(pickList), year_(year) {
  ui_->setupUi(this);
  setWindowTitle(title + QStringLiteral(" en el recinto ") + c.get(T::Identifi).trimmed() + QLatin1Char(' ') + c.get(T::Identi2).trimmed());
  // read_ is the row as loaded, for the store. shown_ (set below) holds the dialog's own starting
  // values, used to tell which figures the user changed.
  if (!c.eof()) read_ = data::ShownRow(c);
  v_.fecha = c.get(T::Fecha);
  // Only the first two characters of the stored code count. objectLine turns them into the line of
  // the object list.
  v_.objeto = objectLine(c.get(T::Objeto).left(2));
  v_.cultivo = c.get(T::Cultivo);
  v_.nifApli = c.get(T::NifApli);
  v_.carApli = c.get(T::CarApli);
  v_.nifAse = c.get(T::NifAse);
  v_.ropoAse = c.get(T::RopoAse);
  v_.desEqui = c.get(T::DesEqui);
  v_.cenEqui = c.get(T::CenEqui);
  v_.observa = c.get(T::Observa);
  ProductSlot& p = v_.product;
  p.plaga = c.get(T::Plaga);
  p.nombre = c.get(T::FitoNom);
  p.nRegistro = c.get(T::FitoNum);
  p.materia = c.get(T::FitoAct);
  p.dosis = c.get(T::Dosis);
  p.litros = c.get(T::LitrosCal);
  p.precio = c.get(T::Precio);
  p.cantidad = c.get(T::FitoCan);
  p.volumen = c.get(T::FitoVol);
  p.importe = c.get(T::Importe);
  p.eficacia = c.get(T::Eficacia);
  // Where the row stored no surfaces, the shown figures fall back on the enclosure's SIGPAC
  // surface.
  v_.surfaces = fallbackSurfaces({c.get(T::Superficie), c.get(T::SuperTra), c.get(T::SuperCul)}, enclosureSuperficie);
  // Taken after the fallback, so surfaces filled in by the fallback count as unchanged until the
  // user edits them.
  shown_ = v_;

  header(ui_->label604, h.get(X::NExplota).trimmed() + QStringLiteral(" - ") + h.get(X::Nombre).trimmed(), kHolding, font());
  header(ui_->label605, QStringLiteral("Recinto SIGPAC código ") + c.get(T::Identifi).trimmed() + QLatin1Char(' ') + c.get(T::Identi2).trimmed(),
         kEnclosure, font());

  QGridLayout* g = ui_->formGrid;
  QWidget* form = ui_->form;
  int row = 0, col = 0;
  // Every field starts read-only, and setModify unlocks the editable ones. A label and its field
  // take 1 + span columns, and the layout wraps at six columns. For example, date at column 0
  // leaves col at 2, Objeto takes columns 2–3, Cultivo takes 4–5, and col reaches 6, so NIF
  // aplicador starts row 1 at column 0.
  auto add = [&](int id, ui::TGet::Accessor acc, const QString& caption, const QString& pic = {}, int span = 1) {
    ui::TGet* f = makeField(form, id, std::move(acc), pic, false);
    g->addWidget(new QLabel(caption, form), row, col);
    g->addWidget(f, row, col + 1, 1, span);
    col += 1 + span;
    if (col >= 6) col = 0, ++row;
    return f;
  };
  auto newRow = [&] {
    if (col != 0) col = 0, ++row;
  };
  ui::TGet* date = add(103, ui::bindTo(v_.fecha), QStringLiteral("Fecha:"));
  // An empty buffer is checked as a default Date. A refusal shows its message and keeps the focus
  // in the field.
  date->setValid([this](ui::TGet& t) {
    const std::optional<platform::expr::Value> value = t.bufferValue();
    const std::optional<QString> refused = VALIDAFECHA(value ? value->date : platform::text::Date(), year_);
    if (refused && services_.prompter) services_.prompter->stop(*refused, data::kAttentionTitle);
    return !refused;
  });
  object_ = new QComboBox(form);
  object_->setObjectName(QStringLiteral("combo104"));
  object_->addItems(objectList());
  object_->setCurrentText(v_.objeto);
  connect(object_, &QComboBox::currentTextChanged, this, [this](const QString& t) { v_.objeto = t; });
  g->addWidget(new QLabel(QStringLiteral("Objeto:"), form), row, col);
  g->addWidget(object_, row, col + 1);
  col += 2;
  add(105, ui::bindTo(v_.cultivo), QStringLiteral("Cultivo:"));
  add(106, ui::bindTo(v_.nifApli), QStringLiteral("NIF aplicador:"));
  add(107, ui::bindTo(v_.carApli), QStringLiteral("Carné aplicador:"));
  add(108, ui::bindTo(v_.nifAse), QStringLiteral("NIF asesor:"));
  add(109, ui::bindTo(v_.ropoAse), QStringLiteral("Nº ROPO asesor:"));
  add(110, ui::bindTo(v_.desEqui), QStringLiteral("Equipo:"));
  add(111, ui::bindTo(v_.cenEqui), QStringLiteral("Nº censo:"));
  newRow();
  // With span 5, Observaciones fills a row on its own. Row 3 then goes to 4, where the product
  // combo sits, and the product fields start on row 5.
  add(112, ui::bindTo(v_.observa), QStringLiteral("Observaciones:"), {}, 5);
  newRow();
  products_ = new QComboBox(form);
  products_->setObjectName(QStringLiteral("combo120"));
  products_->addItems(pickList_);
  products_->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize() - 1));
  products_->setToolTip(
      QStringLiteral("Figurarán aquí los productos relacionados en la opción de conceptos asociados a productos fitosanitarios"));
  products_->setMinimumContentsLength(60);
  connect(products_, &QComboBox::activated, this, [this](int i) { pick(i); });
  g->addWidget(new QLabel(QStringLiteral("Producto:"), form), row, 0);
  g->addWidget(products_, row, 1, 1, 5);
  ++row;
  add(121, ui::bindTo(p.plaga), QStringLiteral("Plaga:"));
  add(122, ui::bindTo(p.nRegistro), QStringLiteral("Nº Reg.:"));
  add(123, ui::bindTo(p.nombre), QStringLiteral("Nombre:"));
  add(124, ui::bindTo(p.materia), QStringLiteral("M.Activa:"));
  ui::TGet* dose = add(125, ui::bindTo(p.dosis), QStringLiteral("Dosis/Ha.:"), QStringLiteral("@E 999.999"));
  ui::TGet* litres = add(126, ui::bindTo(p.litros), QStringLiteral("Litros/Ha.:"), QStringLiteral("999999"));
  ui::TGet* price = add(127, ui::bindTo(p.precio), QStringLiteral("Precio:"), QStringLiteral("99999.99"));
  add(128, ui::bindTo(v_.surfaces.superficie), QStringLiteral("Sup.SIGPAC:"), QStringLiteral("@E 999.9999"));
  ui::TGet* toTreat = add(129, ui::bindTo(v_.surfaces.superTra), QStringLiteral("Sup.tratar:"), QStringLiteral("@E 999.9999"));
  add(130, ui::bindTo(p.cantidad), QStringLiteral("Cantidad:"), QStringLiteral("@E 99999.99"));
  add(131, ui::bindTo(p.volumen), QStringLiteral("Volumen:"), QStringLiteral("@E 999999"));
  add(132, ui::bindTo(p.importe), QStringLiteral("Importe:"), QStringLiteral("99999.99"));
  // assign() writes the typed figure into the slot first, so the recompute reads the new value. A
  // new surface to treat redoes both the dose and the litres figures. The refresh then shows the
  // derived values.
  const auto recompute = [this](ui::TGet& t, bool litresToo) {
    t.assign();
    const double s = v_.surfaces.superTra;
    recomputeFromDose(v_.product, s);
    if (litresToo) recomputeFromLitres(v_.product, s);
    refreshAll();
    return true;
  };
  dose->setValid([recompute](ui::TGet& t) { return recompute(t, false); });
  toTreat->setValid([recompute](ui::TGet& t) { return recompute(t, true); });
  price->setValid([this](ui::TGet& t) {
    t.assign();
    recomputeFromPrice(v_.product);
    refreshAll();
    return true;
  });
  litres->setValid([this](ui::TGet& t) {
    t.assign();
    recomputeFromLitres(v_.product, v_.surfaces.superTra);
    refreshAll();
    return true;
  });
  newRow();
  efficacy_ = new QComboBox(form);
  efficacy_->setObjectName(QStringLiteral("combo133"));
  efficacy_->addItems(efficacyList());
  // An efficacy missing from the list gives indexOf −1, which becomes 0, so the first line is
  // shown.
  efficacy_->setCurrentIndex(std::max(0, static_cast<int>(efficacyList().indexOf(p.eficacia))));
  connect(efficacy_, &QComboBox::currentTextChanged, this, [this](const QString& t) { v_.product.eficacia = t; });
  g->addWidget(new QLabel(QStringLiteral("Eficacia:"), form), row, 0);
  g->addWidget(efficacy_, row, 1);
  modify_ = new QCheckBox(QStringLiteral("Modificar"), form);
  modify_->setObjectName(QStringLiteral("check113"));
  connect(modify_, &QCheckBox::toggled, this, [this](bool on) { setModify(on); });
  g->addWidget(modify_, row, 2);
  // The justification button appears only when the holding's NoExenta field is true.
  if (h.get(X::NoExenta)) {
    auto* gip = new QPushButton(form);
    gip->setObjectName(QStringLiteral("btn451"));
    ui::setPicture(gip, QStringLiteral("GIP2"), {}, 26);
    gip->setToolTip(QStringLiteral(" Justificación y alternativa no química "));
    gip->setAutoDefault(false);
    // Opens the justification dialog on the same cursor, so it saves the same treatment row this
    // dialog shows.
    connect(gip, &QPushButton::clicked, this, [this] { ALTERNATIVANOQUIMICA(services_, treatments_, this); });
    g->addWidget(gip, row, 3);
  }
  // The dialog opens read-only. Nothing can be typed until Modificar is ticked.
  setModify(false);

  buttons(ui_->btnAccept, ui_->btnCancel);
  connect(ui_->btnAccept, &QPushButton::clicked, this, [this] {
    if (ui::checkFields(this) && save()) accept();
  });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui::useHandCursor(this);
}

TreatmentChangeDialog::~TreatmentChangeDialog() = default;

// When this runs from the toggled signal, the box already matches, so setChecked is skipped.
// Registration number, name, active matter, SIGPAC surface, quantity, volume and amount stay
// read-only in both states, because pick and the recomputes fill them.
void TreatmentChangeDialog::setModify(bool on) {
  if (modify_->isChecked() != on) modify_->setChecked(on);
  static const int editable[] = {103, 105, 106, 107, 108, 109, 110, 111, 112, 121, 125, 126, 127, 129};
  for (int id : editable)
    if (auto* f = findChild<ui::TGet*>(QStringLiteral("field%1").arg(id))) f->setReadOnly(!on);
  for (QComboBox* b : {object_, products_, efficacy_}) b->setEnabled(on);
}

// pickIntoSlot fills the product slot from the chosen pick-list line, using the surface to treat.
// The combo then keeps that line shown.
void TreatmentChangeDialog::pick(int index) {
  pickIntoSlot(v_.product, pickList_.value(index), v_.surfaces.superTra);
  products_->setCurrentIndex(index);
  refreshAll();
}

// A field being edited is skipped, so its buffer is not replaced while the user types.
void TreatmentChangeDialog::refreshAll() {
  for (ui::TGet* f : findChildren<ui::TGet*>())
    if (!f->isEditing()) f->refresh();
}

bool TreatmentChangeDialog::save() {
  if (!fieldsValid(this)) return false;
  // The date is checked again here because its validator runs only when the field itself was
  // edited.
  if (const std::optional<QString> refused = VALIDAFECHA(v_.fecha, year_)) {
    if (services_.prompter) services_.prompter->stop(*refused, data::kAttentionTitle);
    return false;
  }
  const ProductSlot& p = v_.product;
  const Surfaces& s = v_.surfaces;
  // The surfaces a row stored without them shows, and the dose they give, are written only when
  // a figure is changed: an edit-free Aceptar leaves the stored figures as they are.
  const ProductSlot& was = shown_.product;
  const Surfaces& wasShown = shown_.surfaces;
  // Compares against the starting values, including fallback surfaces, so an edit-free Aceptar
  // leaves figures the row never stored unwritten.
  const bool figures = p.cantidad != was.cantidad || p.dosis != was.dosis || s.superTra != wasShown.superTra ||
                       s.superficie != wasShown.superficie || s.superCul != wasShown.superCul;
  RowValues row;
  // The campaign key comes from the dialog's year, not from the row.
  row.set(T::CAMPANA, QString::fromStdString(campaignKey(year_)))
      .set(T::Fecha, v_.fecha)
      .set(T::Cultivo, v_.cultivo)
      .set(T::Plaga, p.plaga)
      .set(T::FitoNom, p.nombre)
      .set(T::FitoAct, p.materia)
      .set(T::FitoNum, p.nRegistro)
      .set(T::FitoCan, p.cantidad)
      .set(T::FitoVol, p.volumen)
      .set(T::Observa, v_.observa)
      .set(T::NifApli, v_.nifApli)
      .set(T::CarApli, v_.carApli)
      .set(T::NifAse, v_.nifAse)
      .set(T::RopoAse, v_.ropoAse)
      .set(T::DesEqui, v_.desEqui)
      .set(T::CenEqui, v_.cenEqui)
      .set(T::Eficacia, p.eficacia)
      .set(T::LitrosCal, p.litros)
      .set(T::Precio, p.precio)
      .set(T::Importe, p.importe);
  // A code outside the list shows as its first line: it is kept unless another line is chosen.
  if (v_.objeto != shown_.objeto) row.set(T::Objeto, v_.objeto.left(2));
  // The stored dose is derived from the quantity and the surface to treat by changedDose, not
  // copied from the dose field.
  if (figures)
    row.set(T::Superficie, s.superficie)
        .set(T::Dosis, changedDose(p.cantidad, s.superTra))
        .set(T::SuperTra, s.superTra)
        .set(T::SuperCul, s.superCul);
  // The row as loaded goes to the store along with the new values, so the store can write under
  // the row's lock.
  return saving(services_, [&] { return saveTreatmentChange(services_, treatments_, read_, row); });
}

}  // namespace farmregister
