/*
 * Runs the farm register window of one holding and year. Its enclosure grid is scoped to the
 * campaign and holding, and six section tabs are scoped from the current enclosure row's campaign
 * and holding. The window's buttons open entry dialogs, deletions and printouts. The enclosure
 * selection is a function-level static that the dialogs share and that BROWCUADERNO returns once
 * the window closes. Each action runs its dialog in one guarded step and then refreshes grids,
 * totals and section scopes in a second step, so no dialog is open while the refresh reads.
 */
#include "register/browcuaderno.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/delete_rules.h"
#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "holdings/sele_dialog.h"
#include "platform/gui/cursor_model.h"
#include "platform/gui/data_grid.h"
#include "platform/report/painter.h"
#include "platform/text/codepage.h"
#include "register/browcupo.h"
#include "register/catalogues.h"
#include "register/fertilisation_entries.h"
#include "register/irrigation_entries.h"
#include "register/register.h"
#include "register/register_store.h"
#include "register/row_dialogs.h"
#include "register/section_entries.h"
#include "register/treatment_dialog.h"
#include "register_output/register_output.h"
#include "register_output/actions_register.h"
#include "ui/dialog_support.h"
#include "ui/openers.h"
#include "ui/pictures.h"
#include "ui_CUADERNO.h"
#include "ui/desktop_open.h"

namespace farmregister {

using ui::guarded;
using ui::paint;
using ui::picture;
using ui::setPicture;
using platform::db::Cursor;
using platform::gui::CursorModel;
using platform::gui::DataGrid;
using platform::gui::GridColumn;
using platform::gui::RowColors;
using platform::gui::RowView;
using Value = platform::expr::Value;

// One Settings for the whole run, made on first use. Its edition decides the catalogue buttons and
// pick-lists below.
Settings& settings() {
  static Settings s;
  return s;
}

// One selection is shared by every register window of the run. The constructor clears it, and
// done() leaves it as it is, so BROWCUADERNO can still read it after exec returns.
RegisterSelection& selection() {
  static RegisterSelection s;
  return s;
}

// Returns the record numbers that were selected when the window closed, whichever way it closed.
std::vector<uint32_t> BROWCUADERNO(data::Store& store, int startYear, int year, const QString& mode, QWidget* parent) {
  RegisterWindow w(store, startYear, year, mode, parent);
  w.exec();
  return selection().records();
}

namespace {

// The alternating enclosure row backgrounds, chosen by keyNo parity in the row colour function.
const QColor kEven(190, 215, 190);
const QColor kOdd(230, 230, 230);
// The background of every section row, whatever its content.
const QColor kSectionRow(255, 234, 175);
// The backgrounds of the two total labels: label113 for the surface to treat, label114 for the
// SIGPAC surface.
const QColor kToTreat(128, 255, 0);
const QColor kSigpac(130, 210, 250);

using E = tables::CUADERNO;
using X = tables::EXPLOTA;
using S1 = tables::CUADER1;
using S2 = tables::CUADER2;
using S3 = tables::CUADER3;
using S4 = tables::CUADER4;
using S5 = tables::CUADER5;
using S6 = tables::CUADER6;
using platform::db::Field;

// The section aliases, indexed as the tabs: 0 treatments, 1 analyses, 2 harvest sold, 3
// fertilisation, 4 tillage and sowing, 5 irrigation. Every per-section array in the window uses
// this index.
const std::string_view kSectionTables[6] = {tables::alias::CUADER1.name, tables::alias::CUADER2.name,
                                            tables::alias::CUADER3.name, tables::alias::CUADER4.name,
                                            tables::alias::CUADER5.name, tables::alias::CUADER6.name};

// The window's tables as one read session (see platform::db::ReadSession): each step of its
// opening reads them under one lock of each, not one per row. Made inside each guarded step, so
// that no message waits for the user with the locks held.
platform::db::ReadSession readingRegister(data::Store& store) {
  // The enclosure table first, then the six section tables in tab order, so one session covers
  // everything that rescopeSections and the first scoping read.
  std::vector<std::shared_ptr<platform::db::Table>> tables{store.cursor(kEnclosures).tablePtr()};
  for (std::string_view t : kSectionTables) tables.push_back(store.cursor(t).tablePtr());
  return platform::db::ReadSession(std::move(tables));
}

// The per-tab texts. The grid and print tips end with a blank, and buildSection appends the year
// to them.
struct SectionText {
  QString caption, exitBitmap, newTitle, changeTitle, gridTip, newTip, changeTip, deleteTip, byDateTip, byGroupTip;
};

// i must be 0 to 5, the tab index used by buildSection and openSectionEntry.
const SectionText& sectionText(int i) {
  static const SectionText texts[6] = {
      {QStringLiteral("TRATAMIENTOS FITOSANITARIOS"), QStringLiteral("LIBROT"),
       QStringLiteral("Alta de apunte de nuevo tratamiento fitosanitario"),
       QStringLiteral("Ver/Modificar apunte de tratamiento fitosanitario"),
       QStringLiteral(" Tratamientos fitosanitarios en el Año "), QStringLiteral(" Alta de nuevo apunte de tratamiento fitosanitario "),
       QStringLiteral(" Ver/Modificar apunte de tratamiento fitosanitario  "),
       QStringLiteral(" Eliminar apunte de tratamiento fitosanitario  "),
       QStringLiteral(" Imprimir, ordenada por fechas y recintos, la hoja I del cuaderno de explotación referente a tratamientos fitosanitarios del año "),
       QStringLiteral(" Imprimir, ordenada por grupos de recintos, la hoja I del cuaderno de explotación referente a tratamientos fitosanitarios del año ")},
      {QStringLiteral("ANÁLISIS DE PRODUCTOS FITOSANITARIOS"), QStringLiteral("LIBROA"),
       QStringLiteral("Alta de apunte de nuevo análisis de producto fitosanitario"),
       QStringLiteral("Ver/Modificar apunte de análisis de producto fitosanitario"),
       QStringLiteral(" Análisis de productos fitosanitarios en el Año "), QStringLiteral(" Alta de nuevo análisis de producto fitosanitario "),
       QStringLiteral(" Modificar análisis de producto fitosanitario "), QStringLiteral(" Eliminar análisis de producto fitosanitario "),
       QStringLiteral(" Imprimir, ordenada por fechas y recintos, la hoja del cuaderno de explotación referente a análisis de productos fitosanitarios en el Año "),
       QStringLiteral(" Imprimir, ordenada por grupos de recintos, la hoja del cuaderno de explotación referente a análisis de productos fitosanitarios en el Año ")},
      {QStringLiteral("COSECHA COMERCIALIZADA"), QStringLiteral("LIBROC"), QStringLiteral("Alta de apunte de cosecha comercializada"),
       QStringLiteral("Ver/Modificar apunte de cosecha comercializada"), QStringLiteral(" Cosecha comercializada en el Año "),
       QStringLiteral(" Alta de nuevo apunte de cosecha comercializada"), QStringLiteral(" Ver/Modificar apunte de cosecha comercializada"),
       QStringLiteral(" Eliminar apunte de cosecha comercializada"),
       QStringLiteral(" Imprimir, ordenada por fechas y recintos, la hoja del cuaderno de explotación referente a cosecha comercializada en el Año "),
       QStringLiteral(" Imprimir, ordenada por grupos de recintos, la hoja del cuaderno de explotación referente a cosecha comercializada en el Año ")},
      {QStringLiteral("FERTILIZACIÓN "), QStringLiteral("LIBROF"), QStringLiteral("Alta de apunte de nueva fertilización "),
       QStringLiteral("Ver/Modificar apunte de fertilización "), QStringLiteral(" Fertilización en el Año "),
       QStringLiteral(" Alta de nuevo apunte de fertilización "), QStringLiteral(" Ver/Modificar apunte de fertilización  "),
       QStringLiteral(" Eliminar apunte de fertilización  "),
       QStringLiteral(" Imprimir, ordenada por fechas y recintos, la hoja del cuaderno de explotación referente a fertilización en el Año "),
       QStringLiteral(" Imprimir, ordenada por grupos de recintos, la hoja del cuaderno de explotación referente a fertilización en el Año ")},
      {QStringLiteral("LABOREO / SIEMBRA"), QStringLiteral("LIBROL"), QStringLiteral("Alta de apunte de nueva laboreo o siembra"),
       QStringLiteral("Ver/Modificar apunte de laboreo o siembra"), QStringLiteral(" Laboreo y siembra en el Año "),
       QStringLiteral(" Alta de nuevo apunte de laboreo y siembra "), QStringLiteral(" Ver/Modificar apunte de laboreo y siembra "),
       QStringLiteral(" Eliminar apunte de laboreo y siembra "),
       QStringLiteral(" Imprimir, ordenada por fechas y recintos, la hoja del cuaderno de explotación referente a laboreo y siembra en el año "),
       QStringLiteral(" Imprimir, ordenada por grupos de recintos, la hoja del cuaderno de explotación referente a laboreo y siembra en el año ")},
      {QStringLiteral("RIEGO"), QStringLiteral("LIBROR"), QStringLiteral("Alta de apunte de nuevo riego"),
       QStringLiteral("Ver/Modificar apunte de riego"), QStringLiteral(" Riego en el Año "), QStringLiteral(" Alta de nuevo apunte de riego "),
       QStringLiteral(" Ver/Modificar apunte de riego "), QStringLiteral(" Eliminar apunte de riego "),
       QStringLiteral(" Imprimir, ordenada por fechas y recintos, la hoja del cuaderno de explotación referente a riego "),
       QStringLiteral(" Imprimir, ordenada por grupos de recintos, la hoja del cuaderno de explotación referente a riego del año ")},
  };
  return texts[i];
}

// A column shown from an expression evaluated on each row, such as kCode or the padded TRIM
// expressions of the enclosure grid.
GridColumn text(QString header, std::string expression, int width) {
  return GridColumn::field(std::move(header), std::move(expression), width);
}

// The same, using the field's name as the expression.
template <class T>
GridColumn text(QString header, const Field<T>& field, int width) {
  return GridColumn::field(std::move(header), std::string(field.name), width);
}

// A right-aligned numeric column formatted by the picture. For example, "99999.99" gives five
// integer places and two decimals.
GridColumn number(QString header, const Field<double>& field, int width, QString picture) {
  GridColumn c = GridColumn::field(std::move(header), std::string(field.name), width, std::move(picture));
  c.right();
  return c;
}

template <class T>
std::string name(const Field<T>& f) {
  return std::string(f.name);
}

// A column computed in C++ for each painted row. Its text goes through platform::text::encode and
// is handed to the grid as a character value.
GridColumn label(QString header, std::function<QString(const RowView&)> fn, int width) {
  return GridColumn::computed(
      std::move(header), [fn](const RowView& r) { return Value::ofChar(platform::text::encode(fn(r))); }, width);
}

// The enclosure code of a section row: TRIM(Identifi)+' '+Identi2.
const std::string kCode = "TRIM(" + name(S1::Identifi) + ")+' '+" + name(S1::Identi2);

// Grid columns of tab i, with widths in pixels. Any index past 4 gets the irrigation columns.
std::vector<GridColumn> sectionColumns(int i) {
  const QString fecha = QStringLiteral("Fecha");
  switch (i) {
    case 0:
      return {text(fecha, S1::Fecha, 75), text(QStringLiteral(" Codigo"), kCode, 60), text(QStringLiteral("Obj."), S1::Objeto, 34),
              text(QStringLiteral("Cultivo"), S1::Cultivo, 115), text(QStringLiteral("Plaga/MH"), S1::Plaga, 115),
              text(QStringLiteral("Nombre Producto"), S1::FitoNom, 120), text(QStringLiteral("Materia Activa"), S1::FitoAct, 120),
              text(QStringLiteral("N.Registro"), S1::FitoNum, 70), number(QStringLiteral("Cantidad"), S1::FitoCan, 70, QStringLiteral("99999.99")),
              number(QStringLiteral("Volumen"), S1::FitoVol, 70, QStringLiteral("999999")), text(QStringLiteral("Observaciones"), S1::Observa, 155),
              text(QStringLiteral("Núm.Orden"), S1::NOrden, 70)};
    case 1:
      return {text(fecha, S2::Fecha, 75), text(QStringLiteral("Código"), kCode, 60), text(QStringLiteral("Muestra"), S2::Muestra, 55),
              text(QStringLiteral("Obj."), S2::Objeto, 34), text(QStringLiteral("Cultivo"), S2::Cultivo, 115),
              text(QStringLiteral("Nombre Laboratorio"), S2::NombreLa, 170), text(QStringLiteral("Domicilio Laboratorio"), S2::DomiciLa, 170),
              text(QStringLiteral("Boletín"), S2::Boletin, 80), text(QStringLiteral("Mater.Activa"), S2::Materia, 90),
              text(QStringLiteral("Concentración"), S2::Concentra, 95), text(QStringLiteral("Observaciones"), S2::Observa, 150)};
    case 2:
      return {text(fecha, S3::Fecha, 75), text(QStringLiteral(" Codigo"), kCode, 60), text(QStringLiteral("Cultivo"), S3::Cultivo, 115),
              number(QStringLiteral("Kilos"), S3::Kilos, 80, QStringLiteral("9999999")),
              text(QStringLiteral("Identificación Receptor"), S3::RecepNom, 215), text(QStringLiteral("Domicilio Receptor"), S3::RecepDom, 215),
              text(QStringLiteral("Localidad Receptor"), S3::RecepLoc, 150), text(QStringLiteral("Observaciones"), S3::Observa, 150)};
    case 3:
      // Fertilisation turns coded fields into words. A true FRiego shows "Sí" and a false one
      // shows blank. Momento 1 shows as sowing and any other value as harvest. TipoFer 1 shows as
      // base dressing and any other value as top dressing.
      return {text(fecha, S4::Fecha, 75), text(QStringLiteral("Código"), kCode, 60), text(QStringLiteral("Periodo"), S4::Periodo, 80),
              text(QStringLiteral("Tipo fertiliz."), S4::Cultivo, 115), text(QStringLiteral("Nombre"), S4::TipoAbo, 115),
              number(QStringLiteral("%N"), S4::TanNi, 45, QStringLiteral("99.99")), number(QStringLiteral("%P"), S4::TanFo, 45, QStringLiteral("99.99")),
              number(QStringLiteral("%K"), S4::TanPo, 45, QStringLiteral("99.99")),
              number(QStringLiteral("Kgr./Ha."), S4::KilosH, 65, QStringLiteral("99999.99")),
              label(QStringLiteral("Fertirr."), [](const RowView& r) { return r.logical(S4::FRiego.name) ? QStringLiteral("Sí") : QString(); }, 50),
              text(QStringLiteral("Días R"), S4::DiasRI, 45), number(QStringLiteral("N/Ha."), S4::TotalNi, 65, QStringLiteral("99999.99")),
              number(QStringLiteral("P/Ha."), S4::TotalFo, 65, QStringLiteral("99999.99")),
              number(QStringLiteral("K/Ha."), S4::TotalPo, 65, QStringLiteral("99999.99")),
              number(QStringLiteral("Total Kg./L."), S4::TotalKi, 80, QStringLiteral("999999.99")),
              number(QStringLiteral("Ni/Ha."), S4::GrPNi, 70, QStringLiteral("99999.99")),
              number(QStringLiteral("P/Ha."), S4::GrPFo, 70, QStringLiteral("99999.99")),
              number(QStringLiteral("K/Ha."), S4::GrPPo, 70, QStringLiteral("99999.99")),
              number(QStringLiteral("Precio"), S4::Precio, 65, QStringLiteral("99999.99")),
              number(QStringLiteral("Importe"), S4::Importe, 75, QStringLiteral("999999.99")),
              label(QStringLiteral("Momento"), [](const RowView& r) { return r.num(S4::Momento.name) == 1 ? QStringLiteral("Siembra") : QStringLiteral("Recolección"); }, 80),
              label(QStringLiteral("Tipo"), [](const RowView& r) { return r.num(S4::TipoFer.name) == 1 ? QStringLiteral("En fondo") : QStringLiteral("En cobertera"); }, 85),
              number(QStringLiteral("Prod.Estim."), S4::ProduEst, 75, QStringLiteral("99999.99")),
              number(QStringLiteral("Prod.Final"), S4::ProduFin, 75, QStringLiteral("99999.99")),
              text(QStringLiteral("Observaciones"), S4::Observa, 150)};
    case 4:
      // Tipo 1 shows as tillage and any other value as sowing.
      return {text(fecha, S5::Fecha, 75), text(QStringLiteral("Código"), kCode, 60), text(QStringLiteral("Cultivo"), S5::Cultivo, 115),
              label(QStringLiteral("Acción"), [](const RowView& r) { return r.num(S5::Tipo.name) == 1 ? QStringLiteral("Laboreo") : QStringLiteral("Siembra"); }, 80),
              text(QStringLiteral("Modalidad"), S5::Modalidad, 130),
              number(QStringLiteral("Cantidad(Kgr./Unidades)"), S5::Dosis, 150, QStringLiteral("9999.99")),
              text(QStringLiteral("Observaciones"), S5::Observa, 200)};
    default:
      return {text(fecha, S6::Fecha, 75), text(QStringLiteral("Código"), kCode, 60), text(QStringLiteral("Periodo"), S6::Periodo, 90),
              text(QStringLiteral("Cultivo"), S6::Cultivo, 115), text(QStringLiteral("Observaciones"), S6::Observa, 200)};
  }
}

// The text BORRAREGISTRO shows for a section row, and the whole-entry text (empty: none).
QString rowDescription(int i, Cursor& c) {
  // Every tab's date is read by S1::Fecha's name, so each section table's date field has to carry
  // that same name.
  const QString d = c.date(S1::Fecha.name).toText();
  const QString sep = QStringLiteral(" - ");
  switch (i) {
    case 0:
      return QStringLiteral("Tratamiento: ") + d + sep + c.get(S1::Objeto) + QStringLiteral(": ") + c.get(S1::Cultivo) + sep +
             c.get(S1::Plaga) + sep + c.get(S1::FitoNom);
    case 1:
      return QStringLiteral("Análisis: ") + d + sep + c.get(S2::Objeto) + QStringLiteral(": ") + c.get(S2::Cultivo) + sep +
             c.get(S2::Materia) + sep + c.get(S2::Concentra);
    case 2:
      // The harvest text shows the kilos through fixed with width 9 and 2 decimals.
      return QStringLiteral("Cosecha comercializada: ") + d + sep + c.get(S3::Identifi) + sep + fixed(c.get(S3::Kilos), 9, 2);
    case 3:
      return QStringLiteral("Fertilización: ") + d + sep + c.get(S4::Cultivo) + sep + c.get(S4::TipoAbo) + sep + c.get(S4::Riqueza);
    case 4:
      return QStringLiteral("Laboreo o siembra: ") + d + sep + c.get(S5::Cultivo) + sep + c.get(S5::Modalidad).trimmed() + sep +
             fixed(c.get(S5::Dosis), 8, 2);
    default:
      return QStringLiteral("Riego: ") + d + sep + c.get(S6::Periodo).trimmed() + sep + c.get(S6::Cultivo).trimmed();
  }
}

// The text for deleting every row of the same day or treatment. Tab 1 gets an empty text, and
// buildSection adds no whole-entry button to that tab.
QString entryDescription(int i, Cursor& c) {
  // Read by S6::Fecha's name for every tab, as rowDescription does with S1.
  const QString d = c.date(S6::Fecha.name).toText();
  const QString sep = QStringLiteral(" - ");
  switch (i) {
    case 0: return QStringLiteral("Tratamiento: ") + d + sep + c.get(S1::Objeto) + QStringLiteral(": ") + c.get(S1::Cultivo);
    case 2: return QStringLiteral("Cosecha comercializada: ") + d + sep + c.get(S3::Identifi);
    case 3: return QStringLiteral("Fertilización: ") + d + sep + c.get(S4::Cultivo);
    case 4: return QStringLiteral("Laboreo o siembra: ") + d + sep + c.get(S5::Cultivo);
    case 5: return QStringLiteral("Riego: ") + d + sep + c.get(S6::Cultivo);
    default: return {};
  }
}

// A file name part made of a tax number: letters, digits, '-' and '_' only.
QString sanitised(const QString& s) {
  // Keeps only the ASCII letters and digits, '-' and '_' of the trimmed text. For example, "
  // B-12.345/X " becomes "B-12345X", so a tax number can never put a path separator into the file
  // name.
  QString out;
  for (QChar ch : s.trimmed())
    if ((ch.isLetterOrNumber() && ch.unicode() < 128) || ch == QLatin1Char('-') || ch == QLatin1Char('_')) out += ch;
  return out;
}

// Written as Plantilla0.rtf only when that file is missing. Each year and tax number then gets its
// own copy as the post-harvest document.
const char kTemplateRtf[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs22"
    "{\\b\\fs28 Otros tratamientos postcosecha\\par}\\par"
    "Fecha:\\tab Producto:\\tab N.\\'ba Registro:\\tab Dosis:\\tab Cantidad:\\par"
    "\\par Observaciones:\\par}";

}  // namespace

// ---------------------------------------------------------------------------------------------

RegisterWindow::RegisterWindow(data::Store& store, int startYear, int year, const QString& mode, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::CUADERNO>()), startYear_(startYear), year_(year), mode_(mode) {
  // The form comes first, because everything below fills its widgets.
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // The workspace's selected area is remembered here, and done() selects it again.
  previousSelected_ = store_.workspace().selected();
  Cursor& h = store_.cursor(kHoldings);
  // The title is taken from the positioned holding row and the year, with the number and name
  // trimmed.
  setWindowTitle(QStringLiteral("Cuaderno de Explotación ") + h.get(X::NExplota).trimmed() + QLatin1Char('-') + h.get(X::Nombre).trimmed() +
                 QStringLiteral(" del AÑO ") + QString::number(year_));
  // Each window starts with an empty shared selection, so records left from an earlier window
  // never reach this one's dialogs.
  selection().clear();
  // The post-harvest document is made before the grids, so the treatments tab's button usually
  // finds it in place.
  ui::guarded(store_.services(), [this] { createPostHarvest(); });

  const platform::Screen* screen = store_.services().screen;
  // With no screen service the window counts as 1024x768, which picks CUADERNO and the smaller
  // size.
  const QSize size = screen ? screen->size() : QSize(1024, 768);
  // Width above 1270 and height above 768 are both needed. Here the template name only decides the
  // starting size.
  templateName_ = size.width() > 1270 && size.height() > 768 ? QStringLiteral("CUADERNO2") : QStringLiteral("CUADERNO");
  resize(templateName_ == QLatin1String("CUADERNO2") ? QSize(1260, 800) : QSize(1000, 700));

  // The grids are made first and read nothing; the scopes, the totals and the grids' rows are
  // then read in one read session of the window's tables.
  buildEnclosurePanel();
  buildSections();
  ui::useHandCursor(this);
  enclosures_->releaseReads();
  for (CursorModel* m : sectionModels_)
    if (m) m->releaseReads();
  ui::guarded(store_.services(), [this] {
    const platform::db::ReadSession reading = readingRegister(store_);
    Cursor& rows = store_.cursor(kEnclosures);
    // The scope key is campaignKey of the year followed by the holding number as stored,
    // untrimmed, so it matches keys built from the untrimmed field.
    rows.setOrder(E::Tag::CUADERNO);
    rows.setScope(Value::ofChar(campaignKey(year_) + store_.cursor(kHoldings).get(X::NExplota).toStdString()));
    rows.goTop();
    ui_->grid109->refresh();
    refreshTotals();
    // The sections are scoped after goTop, so they follow the first enclosure row of the new
    // scope.
    rescopeSections();
  });
  // Outside the session: it only enables the view button and repaints the selection marks.
  selectionChanged();
  ui_->grid109->setFocus();
}

RegisterWindow::~RegisterWindow() = default;

// Maps the section numbers 1, 4 and 6 to the amount boxes of tabs 0, 3 and 5, in slots 0, 1 and 2.
// Any other number reads slot 2, and a box that was never made reads as false.
bool RegisterWindow::printAmounts(int section) const {
  const int i = section == 1 ? 0 : section == 4 ? 1 : 2;
  return amounts_[static_cast<size_t>(i)] && amounts_[static_cast<size_t>(i)]->isChecked();
}

// Accept, reject and closing all pass through here. The enclosure scope is lifted and the
// remembered selected area is restored before the dialog closes.
void RegisterWindow::done(int r) {
  ui::guarded(store_.services(), [this] {
    Cursor& rows = store_.cursor(kEnclosures);
    rows.clearScope();
    rows.goTop();
    store_.workspace().select(previousSelected_);
  });
  QDialog::done(r);
}

void RegisterWindow::createPostHarvest() {
  // The name is "Postcosecha", then the year padded to four digits, then the cleaned tax number,
  // then ".rtf". For example, the tax number " B-12.345 " contributes "B-12345".
  const QString nif = sanitised(store_.cursor(kHoldings).get(X::Nif));
  const QString name = QStringLiteral("Postcosecha") + QString::number(year_).rightJustified(4, QLatin1Char('0')) + nif + QStringLiteral(".rtf");
  postHarvest_ = QDir(QString::fromStdString(store_.folder())).filePath(name);
  // An existing document is kept as the user last edited it.
  if (QFileInfo::exists(postHarvest_)) return;
  const QString templ = QString::fromStdString(store_.file("Plantilla0.rtf"));
  // The template is written only when missing. If it cannot be opened, no template exists and the
  // copy below makes no file.
  if (!QFileInfo::exists(templ)) {
    QFile t(templ);
    if (t.open(QIODevice::WriteOnly)) t.write(kTemplateRtf);
  }
  // QFile::copy does not overwrite, and the exists check above has already returned for an
  // existing target.
  QFile::copy(templ, postHarvest_);
}

// An auto-raised tool button with a 26-pixel picture and the given object name. The caller places
// it in a layout.
QToolButton* RegisterWindow::toolButton(const QString& bitmap, const QString& tip, const char* name) {
  auto* b = new QToolButton(this);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  ui::setPicture(b, bitmap, {}, 26);
  b->setToolTip(tip);
  return b;
}

QPushButton* RegisterWindow::pushButton(const QString& caption, const QString& bitmap, const QString& tip, const char* name) {
  return ui::pictureButton(this, caption, bitmap, tip, name);
}

// Builds the enclosure grid and its two button rows. It reads no table, because the model holds
// its reads until the constructor releases them.
void RegisterWindow::buildEnclosurePanel() {
  Ui::CUADERNO& u = *ui_;
  const QString y = QString::number(year_);
  // Years after 2012 get the grouping button, the two general-data prints and the whole-register
  // PDF. Earlier years get a campaign cover titled year/year+1 and a disabled "Nuevo" in the
  // grouping's place.
  const bool recent = year_ > 2012;
  ui::setPicture(u.btn107, QStringLiteral("RECINTOS"), {}, 28);
  u.btn107->setToolTip(QStringLiteral(" Salir "));
  // The picture exit closes through accept, so done() still restores the scope and the selected
  // area.
  connect(u.btn107, &QToolButton::clicked, this, &QDialog::accept);
  QFont bold16 = font();
  bold16.setBold(true);
  bold16.setPointSize(font().pointSize() + 4);
  u.enclosureTitle->setFont(bold16);
  ui::paint(u.label113, kToTreat);
  ui::paint(u.label114, kSigpac);
  // The totals use a monospaced font so that their figures line up.
  for (QLabel* l : {u.label113, u.label114}) l->setFont(QFont(QStringLiteral("Liberation Mono"), font().pointSize()));

  enclosures_ = new CursorModel(store_.alias(std::string(kEnclosures.name)), this);
  enclosures_->holdReads();
  // Cells padded with a blank each side, as the window shows them.
  const auto pad = [](const std::string& expr) { return "' '+" + expr + "+' '"; };
  const auto trim = [](const std::string& f) { return "TRIM(" + f + ")"; };
  const auto str = [](const std::string& f, const char* format) { return "STR(" + f + format + ")"; };
  // The first column shows the LevelR mark for rows in the shared selection. It is looked up by
  // record number at each paint, which is why selectionChanged repaints the rows.
  std::vector<GridColumn> cols = {
      GridColumn::image(QStringLiteral("S"),
                        [](const RowView& r) { return selection().contains(r.recno()) ? ui::picture(QStringLiteral("LevelR"), 16) : QPixmap(); },
                        20),
      text(QStringLiteral("Código"), pad(trim(name(E::Identifi))), 55),
      text(QStringLiteral("Ag."), pad(trim(name(E::Identi2))), 30),
      text(QStringLiteral(" Provinc."), pad(name(E::Provincia)), 60),
      text(QStringLiteral("Munic."), pad(name(E::Municipio)), 50),
      text(QStringLiteral("Políg."), pad(name(E::Poligono)), 50),
      text(QStringLiteral("Parcela"), pad(name(E::Parcela)), 60),
      text(QStringLiteral("Recinto"), pad(name(E::Recinto)), 55),
      text(QStringLiteral("Especie/Variedad"), "' '+" + name(E::UsoSig), 130),
      text(QStringLiteral("Localidad"), pad(name(E::Localidad)), 160),
      GridColumn::field(QStringLiteral("Superf.tratar"), name(E::SuperTra), 90, QStringLiteral("999.9999")).right(),
      GridColumn::field(QStringLiteral("Superf.SIGPAC"), name(E::Superficie), 95, QStringLiteral("999.9999")).right(),
      text(QStringLiteral("Plantas"), pad(str(name(E::Plantas), ",8")), 75).right(),
      text(QStringLiteral("Fecha"), E::Fecha, 85),
  };
  enclosures_->setColumns(std::move(cols));
  // The row colour alternates on keyNo parity, so the stripes follow the grid's key order.
  enclosures_->setRowColors([](const RowView& r) { return RowColors{Qt::black, r.keyNo() % 2 == 0 ? kEven : kOdd}; });
  DataGrid* g = u.grid109;
  g->setCursorModel(enclosures_);
  g->applyEstilo();
  // Space is taken by eventFilter instead, so it toggles the window's own selection rather than
  // the grid's.
  g->setSpaceTogglesSelection(false);
  g->installEventFilter(this);
  g->setToolTip(QStringLiteral(" Recintos SIGPAC Año ") + y);
  g->horizontalHeader()->setStretchLastSection(true);
  // Each row change rescopes all six sections from the new current row's campaign and holding,
  // inside a guarded step.
  connect(g, &DataGrid::rowChanged, this, [this] { ui::guarded(store_.services(), [this] { rescopeSections(); }); });
  // A right click toggles the current row, like Space and the LEVELR button.
  connect(g, &DataGrid::rightClicked, this, [this] { toggleCurrent(); });
  // The edit button, the grid's edit request and a double click all open the same enclosure
  // dialog.
  auto change = [this] { editEnclosure(); };
  connect(g, &DataGrid::editRequested, this, change);
  connect(g, &QAbstractItemView::doubleClicked, this, change);

  QHBoxLayout* row = u.enclosureButtons;
  auto add = [row](QWidget* w) { row->addWidget(w); };
  QPushButton* edit = pushButton(QStringLiteral("    Ver/Mod."), QStringLiteral("MODIFICAR"),
                                 QStringLiteral(" Ver/Modificar recinto SIGPAC en el Año ") + y, "btn105");
  connect(edit, &QPushButton::clicked, this, change);
  add(edit);
  QPushButton* del = pushButton(QStringLiteral("    Borrar"), QStringLiteral("CANCELAR"),
                                QStringLiteral(" Eliminar recinto SIGPAC en el Año ") + y, "btn104");
  connect(del, &QPushButton::clicked, this, [this] { deleteEnclosure(); });
  add(del);
  if (recent) {
    groupButton_ = pushButton(QStringLiteral("    Agrupar"), QStringLiteral("NUEVO"),
                              QStringLiteral("Alta de agrupación de recintos bajo la denominación TODAS   Año ") + y, "btn126");
    connect(groupButton_, &QPushButton::clicked, this, [this] { groupRow(); });
    add(groupButton_);
    QPushButton* f1 = pushButton(QStringLiteral("    Imprimir"), QStringLiteral("PDF2"),
                                 QStringLiteral(" Imprimir Datos Generales I del Cuaderno de Explotación del Año ") + y, "btn103");
    QPushButton* f2 = pushButton(QStringLiteral("    Imprimir"), QStringLiteral("PDF2"),
                                 QStringLiteral(" Imprimir Datos Generales II del Cuaderno de Explotación del Año ") + y, "btn106");
    QPushButton* cover = pushButton(QStringLiteral("    Imprimir"), QStringLiteral("IMPRIMIR"),
                                    QStringLiteral(" Imprimir portada del Cuaderno de Explotación del año ") + y, "btn101");
    // The general-data prints pass "1" and "2" as the sheet, and the machinery button passes "5";
    // the window's mode goes along with each.
    connect(f1, &QPushButton::clicked, this, [this] { register_output::CUADERNOPDF(store_, QStringLiteral("1"), year_, mode_); });
    connect(f2, &QPushButton::clicked, this, [this] { register_output::CUADERNOPDF(store_, QStringLiteral("2"), year_, mode_); });
    connect(cover, &QPushButton::clicked, this, [this] { register_output::IMPRIMEPORTADA(store_, year_, true); });
    for (QPushButton* b : {f1, f2, cover}) add(b);
  } else {
    QPushButton* cover = pushButton(QStringLiteral("    Imprimir"), QStringLiteral("IMPRIMIR"),
                                    QStringLiteral(" Imprimir portada del Cuaderno de Campo de la Campaña ") + y + QLatin1Char('/') +
                                        QString::number(year_ + 1),
                                    "btn103");
    connect(cover, &QPushButton::clicked, this, [this] { register_output::IMPRIMEPORTADA(store_, year_, false); });
    add(cover);
    QPushButton* disabledNew = pushButton(QStringLiteral("    Nuevo"), QStringLiteral("NUEVO"), QString(), "btn106");
    disabledNew->setEnabled(false);
    add(disabledNew);
  }
  QPushButton* ident = pushButton(QStringLiteral("    Imprimir"), QStringLiteral("IMPRIMIR"),
                                  QStringLiteral(" Imprimir identificación de las parcelas Año ") + y, "btn102");
  connect(ident, &QPushButton::clicked, this, [this] { register_output::IMPRIMESIGPAC(store_, year_, mode_); });
  add(ident);
  row->addStretch();

  QToolButton* machinery = toolButton(QStringLiteral("LEVELA"), QStringLiteral(" Hoja adicional maquinaria "), "btn400");
  // The machinery sheet is offered only when the holding's DesEqui7 text is not blank.
  machinery->setEnabled(!store_.cursor(kHoldings).trimmed(X::DesEqui7).isEmpty());
  QToolButton* all = toolButton(QStringLiteral("LEVELT"), QStringLiteral(" Selecciona/Deselecciona todos los recintos SIGPAC "), "btn112");
  QToolButton* same = toolButton(
      QStringLiteral("LEVELV"),
      QStringLiteral(" Selecciona/Deselecciona todos los recintos SIGPAC del mismo polígono-parcela-cultivo que el recinto activo (permite selección de varios grupos.)"),
      "btn117");
  QToolButton* one = toolButton(QStringLiteral("LEVELR"),
                                QStringLiteral("Seleccione/Deseleccione recintos situando\nla barra azul sobre el recinto deseado y :\n"
                                               " . haciendo 'clic' con el botón derecho del ratón \n . o pulsando sobre el espaciador \n"
                                               " . o haciendo 'clic' sobre este botón "),
                                "btn111");
  viewSelection_ = toolButton(QStringLiteral("VERSELE1"), QStringLiteral(" Ver selección "), "btn110");
  QIcon view(ui::picture(QStringLiteral("VERSELE1"), 26));
  // The view button shows VERSELE2 while disabled, which selectionChanged sets when the selection
  // is empty.
  view.addPixmap(ui::picture(QStringLiteral("VERSELE2"), 26), QIcon::Disabled);
  viewSelection_->setIcon(view);
  QToolButton* printer = toolButton(QStringLiteral("IMPRE"), QStringLiteral(" Configurar impresión "), "btn115");
  QToolButton* whole = toolButton(QStringLiteral("IMPRET"),
                                  QStringLiteral(" Ver/Guardar/Imprimir el Cuaderno de Explotación completo en PDF  "), "btn118");
  // The whole-register PDF is offered only for years after 2012, like the general-data prints.
  whole->setEnabled(recent);
  // The TARNELO edition puts the income and expense codes window in the place of the products
  // catalogue, under the same object name btn116.
  const bool farmEdition = settings().edition == QLatin1String("TARNELO");
  QToolButton* catalogue =
      farmEdition ? toolButton(QStringLiteral("RECIBOS"), QStringLiteral(" Acceso a Códigos de Gastos/Ingresos "), "btn116")
                  : toolButton(QStringLiteral("FITOSA2"), QStringLiteral(" Productos fitosanitarios "), "btn116");
  connect(machinery, &QToolButton::clicked, this, [this] { register_output::CUADERNOPDF(store_, QStringLiteral("5"), year_, mode_); });
  connect(printer, &QToolButton::clicked, this, [this] { printerSetup(); });
  // The whole register takes the three amount boxes as amounts() reads them at the moment of the
  // click.
  connect(whole, &QToolButton::clicked, this, [this] { register_output::GENERATODOPDF(store_, year_, mode_, amounts(), this); });
  if (farmEdition) {
    // The codes window is given the program's start year, as the other catalogues are.
    connect(catalogue, &QToolButton::clicked, this, [this] { ui::open(store_, ui::openers().openCodes, startYear_, this); });
  } else {
    connect(catalogue, &QToolButton::clicked, this, [this] { FITOSANITARIOS(store_, startYear_, this); });
  }
  connect(all, &QToolButton::clicked, this, [this] { toggleAll(); });
  connect(same, &QToolButton::clicked, this, [this] { toggleSamePlotCrop(); });
  connect(one, &QToolButton::clicked, this, [this] { toggleCurrent(); });
  // The selection window gets the enclosure alias name and the labels of the selected rows.
  connect(viewSelection_, &QToolButton::clicked, this,
          [this] { holdings::VERSELEFI(QString::fromLatin1(kEnclosures.name.data(), kEnclosures.name.size()), selection().labels(), this); });
  // These come after the stretch, so all the tool buttons sit at the right end of the row.
  for (QToolButton* b : {machinery, all, same, one, viewSelection_, printer, whole, catalogue}) add(b);
}

void RegisterWindow::buildSections() {
  // Tabs are added in index order, so a tab's position equals the section index that every array
  // and switch here uses.
  for (int i = 0; i < 6; ++i) ui_->sections->addTab(buildSection(i), sectionText(i).caption.trimmed());
}

QWidget* RegisterWindow::buildSection(int i) {
  const SectionText& t = sectionText(i);
  const QString y = QString::number(year_);
  // Controls are named "btn" plus base plus n, with base (i+2)*100. Tab 3, for example, gets
  // btn501 to btn507, label508 and grid509.
  const int base = (i + 2) * 100;
  auto id = [base](int n) { return QByteArray("btn") + QByteArray::number(base + n); };
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  auto* head = new QHBoxLayout;
  QToolButton* exit = toolButton(t.exitBitmap, QStringLiteral(" Salir "), id(7).constData());
  connect(exit, &QToolButton::clicked, this, &QDialog::accept);
  auto* title = new QLabel(t.caption, page);
  title->setObjectName(QStringLiteral("label%1").arg(base + 8));
  QFont bold16 = font();
  bold16.setBold(true);
  bold16.setPointSize(font().pointSize() + 4);
  title->setFont(bold16);
  head->addWidget(exit);
  head->addWidget(title);
  head->addStretch();
  v->addLayout(head);

  // Each tab has its own model on its section alias. Reads are held until the constructor releases
  // them.
  auto* model = new CursorModel(store_.alias(std::string(kSectionTables[i])), this);
  model->holdReads();
  model->setColumns(sectionColumns(i));
  model->setRowColors([](const RowView&) { return RowColors{Qt::black, kSectionRow}; });
  auto* grid = new DataGrid(page);
  grid->setObjectName(QStringLiteral("grid%1").arg(base + 9));
  grid->setCursorModel(model);
  grid->applyEstilo();
  grid->setSpaceTogglesSelection(false);
  grid->setToolTip(t.gridTip + y);
  grid->horizontalHeader()->setStretchLastSection(true);  // no bare strip right of the columns
  grid->installEventFilter(this);
  v->addWidget(grid, 1);
  // Kept by section index: rescopeSections and the refreshes after each dialog look the grids up
  // here, and a null slot is skipped.
  sectionModels_[static_cast<size_t>(i)] = model;
  sectionGrids_[static_cast<size_t>(i)] = grid;

  auto* buttons = new QHBoxLayout;
  QPushButton* add = pushButton(QStringLiteral("    Nuevo"), QStringLiteral("NUEVO"), t.newTip, id(6).constData());
  QPushButton* edit = pushButton(i == 0 ? QStringLiteral("  Ver/Modif.") : QStringLiteral("    Ver/Modif."),
                                 QStringLiteral("MODIFICAR"), t.changeTip, id(5).constData());
  QPushButton* del = pushButton(QStringLiteral("    Borrar"), QStringLiteral("CANCELAR"), t.deleteTip, id(4).constData());
  // Every tab's New button is kept so that rescopeSections can disable all of them when there is
  // no enclosure row.
  newButtons_[static_cast<size_t>(i)] = add;
  if (i == 0) {
    // The treatments tab uses its own dialogs: newTreatment for a new entry, and changeTreatment
    // for the button, the edit request and a double click.
    newTreatmentButton_ = add;
    connect(add, &QPushButton::clicked, this, [this] { newTreatment(); });
    for (auto* b : {edit}) connect(b, &QPushButton::clicked, this, [this] { changeTreatment(); });
    connect(grid, &DataGrid::editRequested, this, [this] { changeTreatment(); });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { changeTreatment(); });
  } else if (i == 5) {
    // Irrigation is handled inline. A new entry needs a current enclosure and gets the whole
    // selection with its labels; a change needs a current irrigation row.
    const auto irrigation = [this](bool isNew) {
      ui::guarded(store_.services(), [this, isNew] {
        Cursor& rows = store_.cursor(kIrrigations);
        const SectionText& t = sectionText(5);
        if (isNew) {
          if (store_.cursor(kEnclosures).eof()) return;
          IrrigationDialog dlg(store_.services(), rows, store_.cursor(kEnclosures), store_.cursor(kHoldings), selection().records(),
                               selection().labels(), t.newTitle, year_, this);
          dlg.exec();
        } else if (!rows.eof()) {
          IrrigationDialog dlg(store_.services(), rows, store_.cursor(kHoldings), t.changeTitle, year_, this);
          dlg.exec();
        }
      });
      // A new entry may add rows anywhere in date order; a change repaints the grid where it is.
      ui::guarded(store_.services(), [this, isNew] {
        if (isNew) rescopeSections();
        else if (DataGrid* g = sectionGrids_[5]) g->refresh();
      });
    };
    connect(add, &QPushButton::clicked, this, [irrigation] { irrigation(true); });
    connect(edit, &QPushButton::clicked, this, [irrigation] { irrigation(false); });
    connect(grid, &DataGrid::editRequested, this, [irrigation] { irrigation(false); });
    connect(grid, &QAbstractItemView::doubleClicked, this, [irrigation] { irrigation(false); });
  } else {
    switch (i) {
      // These three share openSectionEntry, which picks the dialog by index.
      case 1:  // analyses, harvest sold, tillage and sowing
      case 2:
      case 4:
        connect(add, &QPushButton::clicked, this, [this, i] { openSectionEntry(i, true); });
        connect(edit, &QPushButton::clicked, this, [this, i] { openSectionEntry(i, false); });
        connect(grid, &DataGrid::editRequested, this, [this, i] { openSectionEntry(i, false); });
        connect(grid, &QAbstractItemView::doubleClicked, this, [this, i] { openSectionEntry(i, false); });
        break;
      case 3:  // fertilisation
        connect(add, &QPushButton::clicked, this, [this] { openFertilisation(true); });
        connect(edit, &QPushButton::clicked, this, [this] { openFertilisation(false); });
        connect(grid, &DataGrid::editRequested, this, [this] { openFertilisation(false); });
        connect(grid, &QAbstractItemView::doubleClicked, this, [this] { openFertilisation(false); });
        break;
    }
  }
  connect(del, &QPushButton::clicked, this, [this, i] { deleteSectionRow(i); });
  for (QPushButton* b : {add, edit, del}) buttons->addWidget(b);
  // Analyses have no whole-entry delete, so wholeId keeps an empty slot at index 1.
  if (i != 1) {
    // The treatments' whole-entry delete works by treatment, and the others work by day, as their
    // tips say.
    const char* wholeId[] = {"btn2204", "", "btn4404", "btn5504", "btn6604", "btn7704"};
    QPushButton* whole = pushButton(QString(), QStringLiteral("CANCELAR"),
                                    i == 0 ? QStringLiteral(" Eliminar todos los registros del mismo tratamiento en todos los recintos  ")
                                           : QStringLiteral(" Eliminar todos los registros del mismo día en todos los recintos  "),
                                    wholeId[i]);
    connect(whole, &QPushButton::clicked, this, [this, i] { deleteWholeEntry(i); });
    buttons->addWidget(whole);
  }
  if (i == 0) {
    QPushButton* efficacy = pushButton(
        QString(), QStringLiteral("MODIFICAR"),
        QStringLiteral(" Modificar eficacia del tratamiento en todos los registros del mismo tratamiento en todos los recintos  "), "btn2205");
    connect(efficacy, &QPushButton::clicked, this, [this] { changeEfficacy(); });
    buttons->addWidget(efficacy);
  }
  QPushButton* byDate = pushButton(QStringLiteral("    Imprimir"), QStringLiteral("IMPRIMIR"),
                                   t.byDateTip + (i == 5 ? y + QLatin1Char('/') + QString::number(year_ + 1) : y), id(3).constData());
  QPushButton* byGroup = pushButton(QStringLiteral("    Imprimir"), QStringLiteral("IMPRIMIR"), t.byGroupTip + y, id(2).constData());
  connect(byDate, &QPushButton::clicked, this, [this, i] { printSection(i, 1); });
  connect(byGroup, &QPushButton::clicked, this, [this, i] { printSection(i, 2); });
  for (QPushButton* b : {byDate, byGroup}) buttons->addWidget(b);
  // Sheet II prints exist only after 2012 and take the names btn201 and btn200. That is why the
  // bottom exit is left out below for that case.
  if (i == 0 && year_ > 2012) {
    QPushButton* sheet2Date = pushButton(
        QStringLiteral("    Imprimir"), QStringLiteral("IMPRIMIR"),
        QStringLiteral(" Imprimir, ordenada por fechas y recintos, la hoja II del cuaderno de explotación referente a tratamientos fitosanitarios en el Año ") + y,
        "btn201");
    QPushButton* sheet2Group = pushButton(
        QStringLiteral("    Imprimir"), QStringLiteral("IMPRIMIR"),
        QStringLiteral(" Imprimir, ordenada por grupos de recintos, la hoja II del cuaderno de explotación referente a tratamientos fitosanitarios en el Año ") + y,
        "btn200");
    connect(sheet2Date, &QPushButton::clicked, this, [this] { register_output::IMPRIMETRATAMI2(store_, year_, 1); });
    connect(sheet2Group, &QPushButton::clicked, this, [this] { register_output::IMPRIMETRATAMI2(store_, year_, 2); });
    for (QPushButton* b : {sheet2Date, sheet2Group}) buttons->addWidget(b);
  }
  // The amount boxes go to slots 0, 1 and 2 for tabs 0, 3 and 5, where printAmounts reads them.
  if (i == 0 || i == 3 || i == 5) {
    const char* boxId[] = {"check210", "", "", "check410", "", "check710"};
    auto* box = new QCheckBox(QStringLiteral("Imprimir importes"), page);
    box->setObjectName(QString::fromLatin1(boxId[i]));
    amounts_[static_cast<size_t>(i == 0 ? 0 : i == 3 ? 1 : 2)] = box;
    buttons->addWidget(box);
  }
  if (i == 0) {
    QToolButton* post = toolButton(QStringLiteral("MODIFICAR"), QStringLiteral(" Otros tratamientos postcosecha en el año ") + y, "btn216");
    connect(post, &QToolButton::clicked, this, [this] { openPostHarvest(); });
    buttons->addWidget(post);
    // The integrated pest management registers appear only for a holding whose NoExenta is set.
    if (store_.cursor(kHoldings).get(X::NoExenta)) {
      QToolButton* gip = toolButton(QStringLiteral("GIP"),
                                    QStringLiteral(" Gestión Integradada de Plagas - Registro de Actuaciones Fitosanitarias "), "btn217");
      QToolButton* gip2 = toolButton(
          QStringLiteral("GIP2"),
          QStringLiteral(" Gestión Integradada de Plagas - Registro de Actuaciones Fitosanitarias del tratamiento del día seleccionado"),
          "btn218");
      connect(gip, &QToolButton::clicked, this, [this] {
        register_output::REGISTROACTUACIONESFITO(store_, register_output::kFromRegister, year_, false, {}, {}, false);
      });
      // The day's register takes the current treatment row's date and time. With no treatment row
      // it gets an empty date and time.
      connect(gip2, &QToolButton::clicked, this, [this] {
        Cursor& row = store_.cursor(tables::alias::CUADER1);
        const bool on = !row.eof();
        register_output::REGISTROACTUACIONESFITO(store_, register_output::kFromRegister, year_, true,
                                                 on ? row.get(tables::CUADER1::Fecha) : platform::text::Date(),
                                                 on ? row.get(tables::CUADER1::Hora) : QString(), false);
      });
      for (QToolButton* b : {gip, gip2}) buttons->addWidget(b);
    }
  }
  // The harvest tab also carries the link to cover crops and pruning, plus a second picture exit.
  if (i == 2) {
    auto* link = new QPushButton(QStringLiteral("CUBIERTAS Y PODA"), page);
    link->setObjectName(QStringLiteral("link1408"));
    link->setFlat(true);
    link->setFont(bold16);
    link->setStyleSheet(QStringLiteral("color: rgb(0,0,255); border: none;"));
    link->setToolTip(QStringLiteral(" Acceso a Cubiertas Vegetales y Restos de Poda "));
    connect(link, &QPushButton::clicked, this, [this] { openCoverAndPruning(); });
    QToolButton* close = toolButton(QStringLiteral("LIBROCP"), QStringLiteral(" Salir "), "btn1407");
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    buttons->addWidget(link);
    buttons->addWidget(close);
  }
  // The fertiliser catalogue button is left out of the TARNELO edition.
  if (i == 3 && settings().edition != QLatin1String("TARNELO")) {
    QToolButton* fert = toolButton(QStringLiteral("FERTILI2"), QStringLiteral(" Productos fertilizantes "), "btn510");
    connect(fert, &QToolButton::clicked, this, [this] { FERTILIZANTES(store_, startYear_, this); });
    buttons->addWidget(fert);
  }
  buttons->addStretch();
  // In the year layout the treatments' place 201 holds sheet II by date: no second exit there.
  if (!(i == 0 && year_ > 2012)) {
    QPushButton* quit = pushButton(QStringLiteral("       Salir"), QStringLiteral("SALIR"), QStringLiteral(" Salir "), id(1).constData());
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(quit);
  }
  v->addLayout(buttons);
  return page;
}

// ---------------------------------------------------------------------------------------------

bool RegisterWindow::eventFilter(QObject* watched, QEvent* event) {
  // Space and Insert are consumed on every grid this window watches. Only on the enclosure grid
  // does Space do anything, toggling the current row. Any other event goes to QDialog.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (qobject_cast<DataGrid*>(watched)) {
      if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
        if (watched == ui_->grid109) toggleCurrent();
        return true;
      }
      if (key->key() == Qt::Key_Insert) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void RegisterWindow::rescopeSections() {
  Cursor& rows = store_.cursor(kEnclosures);
  const bool any = !rows.eof();
  // Every section is scoped by the current enclosure row's CAMPANA followed by its NExplota, both
  // as stored.
  const QString key = any ? rows.get(E::CAMPANA) + rows.get(E::NExplota) : QString();
  for (int i = 0; i < 6; ++i) {
    Cursor& c = store_.cursor(kSectionTables[i]);
    // The date order is set before the scope, so goTop lands on the first row in date order.
    c.setOrder(kDateTag);
    // With no enclosure rows no section row belongs to the window.
    c.setScope(any ? Value::ofChar(key.toStdString()) : Value::ofChar(std::string("\x01")));
    c.goTop();
    if (DataGrid* g = sectionGrids_[static_cast<size_t>(i)]) {
      g->refresh();
      g->scrollToTop();
    }
  }
  // Nothing is written for an empty scope: no row with a blank holding or enclosure.
  for (QPushButton* b : newButtons_)
    if (b) b->setEnabled(any);
  // Grouping also needs a current enclosure row.
  if (groupButton_) groupButton_->setEnabled(any);
}

void RegisterWindow::refreshTotals() {
  // Both totals come from the scoped enclosure rows as they stand now.
  const SurfaceTotals t = surfaceTotals(store_.cursor(kEnclosures));
  ui_->label113->setText(totalText(t.toTreat));
  ui_->label114->setText(totalText(t.sigpac));
}

void RegisterWindow::selectionChanged() {
  // The view button is enabled only while something is selected.
  viewSelection_->setEnabled(!selection().empty());
  ui_->grid109->repaintRows();  // the marks are the window's, not the model's: the grid is not told
}

void RegisterWindow::toggleCurrent() {
  ui::guarded(store_.services(), [this] {
    Cursor& rows = store_.cursor(kEnclosures);
    // With no current row nothing changes, but the marks are still repainted below.
    if (!rows.eof()) selection().toggle(enclosureRow(rows));
  });
  selectionChanged();
}

void RegisterWindow::toggleAll() {
  // Toggles over every enclosure row in the current scope.
  ui::guarded(store_.services(), [this] { selection().toggleAll(enclosureRows(store_.cursor(kEnclosures))); });
  selectionChanged();
}

void RegisterWindow::toggleSamePlotCrop() {
  ui::guarded(store_.services(), [this] {
    Cursor& rows = store_.cursor(kEnclosures);
    if (rows.eof()) return;
    // Uses the scoped rows and the current row to toggle its polygon, plot and crop group.
    selection().toggleSamePlotCrop(enclosureRows(rows), enclosureRow(rows));
  });
  selectionChanged();
}

void RegisterWindow::deleteEnclosure() {
  // The outcome stays Cancelled when there is no current row.
  auto outcome = data::DeleteOutcome::Cancelled;
  uint32_t recno = 0;
  // The grid position before the delete, used to settle the grid afterwards.
  const int row = ui_->grid109->currentRow();
  ui::guarded(store_.services(), [&] {
    Cursor& r = store_.cursor(kEnclosures);
    if (r.eof()) return;
    // The record number is taken before BORRAREGISTRO, because the row may be gone once it
    // returns.
    recno = r.recno();
    const QString sep = QStringLiteral(" - ");
    outcome = data::BORRAREGISTRO(store_, kEnclosures, QStringLiteral("Recinto SIGPAC: ") + r.get(E::Provincia) + sep +
                                                          r.get(E::Municipio) + sep + r.get(E::Poligono) + sep +
                                                          r.get(E::Parcela) + sep + r.get(E::Recinto));
  });
  // Deleted here or at another station, the row is gone from the grid and the selection.
  const bool gone = outcome == data::DeleteOutcome::Deleted || outcome == data::DeleteOutcome::Gone;
  // A row deleted here or at another station leaves the selection, so no dialog receives a record
  // that no longer exists.
  if (gone) selection().remove(recno);
  // The grid, the totals and the sections are refreshed whatever the outcome, a cancel included.
  ui::guarded(store_.services(), [this, row] {
    ui_->grid109->refreshAfterDelete(row);
    refreshTotals();
    rescopeSections();
  });
  if (gone) selectionChanged();
}

void RegisterWindow::deleteSectionRow(int i) {
  ui::guarded(store_.services(), [&] {
    Cursor& c = store_.cursor(kSectionTables[i]);
    if (c.eof()) return;
    // The outcome is not read: the sections are rescoped whatever happened.
    data::BORRAREGISTRO(store_, kSectionTables[i], rowDescription(i, c));
  });
  ui::guarded(store_.services(), [this] { rescopeSections(); });
}

void RegisterWindow::deleteWholeEntry(int i) {
  ui::guarded(store_.services(), [&] {
    Cursor& c = store_.cursor(kSectionTables[i]);
    if (c.eof()) return;
    // BORRAMISMODIA receives the cursor on the chosen row, together with the text for the whole
    // entry.
    BORRAMISMODIA(store_, c, entryDescription(i, c));
  });
  ui::guarded(store_.services(), [this] { rescopeSections(); });
}

void RegisterWindow::changeEfficacy() {
  ui::guarded(store_.services(), [this] {
    Cursor& c = store_.cursor(kTreatments);
    if (c.eof()) return;
    // The title names the current treatment's day, and both the choice and the change use it.
    const QString title = QStringLiteral("Modificar apuntes de tratamiento fitosanitario del día ") + c.get(S1::Fecha).toText();
    const std::optional<QString> efficacy = chooseEfficacy(title, this);
    // A cancelled choice writes nothing.
    if (efficacy) modifyEntryEfficacy(store_, c, title, *efficacy);
  });
  ui::guarded(store_.services(), [this] { rescopeSections(); });
}

void RegisterWindow::groupRow() {
  ui::guarded(store_.services(), [this] {
    Cursor& r = store_.cursor(kEnclosures);
    if (r.eof()) return;
    // The notice built from the row's Identi2 is shown before the grouping dialog opens.
    if (platform::Prompter* p = store_.services().prompter) p->info(groupNotice(r.get(E::Identi2)), QStringLiteral(" Información "));
    const uint32_t at = r.recno();
    EnclosureDialog dlg(store_.services(), r, QStringLiteral("Alta de agrupación de recintos bajo la denominación TODAS   Año ") +
                                                  QString::number(year_),
                        true, year_, this);
    // If the grouping is not accepted, the cursor is put back on the record it stood on.
    if (dlg.exec() != QDialog::Accepted) r.go(at);
  });
  ui::guarded(store_.services(), [this] {
    ui_->grid109->refresh();
    refreshTotals();
    rescopeSections();
  });
}

void RegisterWindow::editEnclosure() {
  ui::guarded(store_.services(), [this] {
    Cursor& r = store_.cursor(kEnclosures);
    if (r.eof()) return;
    // false opens the dialog for changing this enclosure, while groupRow passes true.
    EnclosureDialog dlg(store_.services(), r, QStringLiteral("Ver/Modificar recinto SIGPAC en el Año ") + QString::number(year_), false,
                        year_, this);
    dlg.exec();
  });
  // Totals are recomputed because the dialog can change the surfaces. The sections are not
  // rescoped here.
  ui::guarded(store_.services(), [this] {
    ui_->grid109->refresh();
    refreshTotals();
  });
}

void RegisterWindow::changeTreatment() {
  ui::guarded(store_.services(), [this] {
    Cursor& t = store_.cursor(kTreatments);
    if (t.eof()) return;
    // The catalogue pick-list is used unless the edition is TARNELO, and always in GIP mode.
    const bool catalogue = settings().edition != QLatin1String("TARNELO") || mode_ == QLatin1String("GIP");
    // The dialog also gets the surface of the treatment's own enclosure, from
    // ownEnclosureSuperficie.
    TreatmentChangeDialog dlg(store_.services(), t, store_.cursor(kHoldings), treatmentPickList(store_, catalogue),
                              ownEnclosureSuperficie(store_, t),
                              QStringLiteral("Ver/Modificar apunte de tratamiento fitosanitario"), year_, this);
    dlg.exec();
  });
  ui::guarded(store_.services(), [this] {
    if (DataGrid* g = sectionGrids_[0]) g->refresh();
  });
}

void RegisterWindow::newTreatment() {
  ui::guarded(store_.services(), [this] {
    if (store_.cursor(kEnclosures).eof()) return;
    // With nothing selected, the current enclosure becomes the selection, so the new treatment
    // always covers at least one enclosure.
    if (selection().empty()) selection().add(enclosureRow(store_.cursor(kEnclosures)));
    selectionChanged();
    TreatmentDialog dlg(store_, year_, mode_, QStringLiteral("Alta de apunte de nuevo tratamiento fitosanitario"), this);
    dlg.exec();
  });
  ui::guarded(store_.services(), [this] {
    ui_->grid109->refresh();
    rescopeSections();
  });
  // After the dialog, the view button and the marks are refreshed again from the shared selection.
  selectionChanged();
}

void RegisterWindow::openSectionEntry(int i, bool isNew) {
  ui::guarded(store_.services(), [&] {
    Cursor& enclosures = store_.cursor(kEnclosures);
    Cursor& section = store_.cursor(kSectionTables[i]);
    // A new entry needs a current enclosure, and a change needs a current row in that section.
    if (isNew ? enclosures.eof() : section.eof()) return;
    const SectionCursors cursors{section, enclosures, store_.cursor(kHoldings)};
    const SectionText& t = sectionText(i);
    const QString& title = isNew ? t.newTitle : t.changeTitle;
    // Only tabs 1, 2 and 4 come here, so the last branch is tillage and sowing. Analyses get no
    // selection, while harvest and tillage get the shared one.
    if (i == 1) {
      AnalysisDialog dlg(store_.services(), cursors, title, isNew, year_, this);
      dlg.exec();
    } else if (i == 2) {
      HarvestDialog dlg(store_.services(), cursors, selection(), title, isNew, year_, this);
      dlg.exec();
    } else {
      TillageDialog dlg(store_.services(), cursors, selection(), CARGAMODALIDAD(store_.workspace()), title, isNew, year_, this);
      dlg.exec();
    }
  });
  // The enclosure grid and this tab are repainted without rescoping the sections.
  ui::guarded(store_.services(), [this, i] {
    ui_->grid109->refresh();
    if (DataGrid* g = sectionGrids_[static_cast<size_t>(i)]) g->refresh();
  });
}

void RegisterWindow::openFertilisation(bool isNew) {
  constexpr int kFertilisation = 3;
  ui::guarded(store_.services(), [&] {
    Cursor& enclosures = store_.cursor(kEnclosures);
    Cursor& section = store_.cursor(tables::alias::CUADER4);
    if (isNew ? enclosures.eof() : section.eof()) return;
    const SectionCursors cursors{section, enclosures, store_.cursor(kHoldings)};
    const SectionText& t = sectionText(kFertilisation);
    const bool catalogue = settings().edition != QLatin1String("TARNELO");
    // The catalogue edition passes FERTILI's current order, and TARNELO passes 0.
    const QStringList pickList =
        FILTRANOMFERTILIZA(store_.workspace(), catalogue, catalogue ? store_.cursor(tables::alias::FERTILI).order() : 0);
    FertilisationDialog dlg(store_.services(), cursors, selection(), pickList, isNew ? t.newTitle : t.changeTitle, isNew, year_, this);
    dlg.exec();
  });
  ui::guarded(store_.services(), [this, isNew] {
    if (isNew) {
      // After a new entry the enclosure grid goes back to its top, the sections with it.
      store_.cursor(kEnclosures).goTop();
      ui_->grid109->refresh();
      rescopeSections();
    } else if (DataGrid* g = sectionGrids_[kFertilisation]) {
      g->refresh();
    }
  });
}

void RegisterWindow::openPostHarvest() {
  // The document is made again if it was removed while the window was open.
  if (!QFileInfo::exists(postHarvest_)) ui::guarded(store_.services(), [this] { createPostHarvest(); });
  // The document is opened on the desktop. Nothing in the database changes.
  ui::openOnDesktop(store_.services(), postHarvest_);
}

// Order 1 prints by date and enclosure, and order 2 by enclosure group. Sections 1, 4 and 6 passed
// to printAmounts stand for treatments, fertilisation and irrigation.
void RegisterWindow::printSection(int i, int order) {
  namespace out = register_output;
  switch (i) {
    case 0: out::IMPRIMETRATAMI(store_, year_, order, printAmounts(1)); break;
    case 1: out::IMPRIMEANALISIS(store_, year_, order); break;
    case 2: out::IMPRIMECOSECHA(store_, year_, order); break;
    case 3: out::IMPRIMEFERTILIZA(store_, year_, order, printAmounts(4)); break;
    case 4: out::IMPRIMELABOREO(store_, year_, order); break;
    case 5: out::IMPRIMERIEGO(store_, year_, order, printAmounts(6)); break;
    default: break;
  }
}

// The three boxes in section order, for the whole-register PDF.
register_output::Amounts RegisterWindow::amounts() const {
  return register_output::Amounts{printAmounts(1), printAmounts(4), printAmounts(6)};
}

// With no print service the user is told the option is not available.
void RegisterWindow::printerSetup() {
  // The printer the previews of this run print to.
  if (platform::report::PrintOutput* output = store_.services().print) output->setUp(QStringLiteral("Configurar impresión"));
  else later();
}

void RegisterWindow::openCoverAndPruning() {
  // BROWCUPO opens on the same year as this window.
  ui::guarded(store_.services(), [this] { BROWCUPO(store_, year_, this); });
  // The window leaves the register tables as it found them; the sections are scoped again.
  ui::guarded(store_.services(), [this] { rescopeSections(); });
}

// The notice for an option that is not available, shown through the window's services.
void RegisterWindow::later() { ui::notAvailable(store_.services()); }

}  // namespace farmregister
