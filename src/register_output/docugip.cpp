/*
 * Builds and shows the pest-management documents for one campaign year, using the holding and
 * operator rows the store's EXPLOTA and OPERADOR cursors stand on. contractDocument lays the
 * advice contract out on one page at fixed positions. CONTRATOGIP previews that contract and then
 * writes the chosen date back to the holding row. DocuGipWindow ties each button to one of these
 * outputs. It makes sure the three rich-text notebooks exist when it opens, opens them by index
 * into gipDocuments, and passes its year and the GIPA mode on to the printers. Apart from the
 * contract date it keeps no values of its own: everything else is read from the cursors when a
 * button is pressed.
 */
#include "register_output/docugip.h"

#include <QDir>
#include <QFile>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/core/strings.h"
#include "holdings/holdings.h"
#include "platform/report/page_printer.h"
#include "platform/report/painter.h"
#include "register_output/actions_register.h"
#include "register_output/gip_files.h"
#include "register_output/register_output.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/party_text.h"
#include "ui/tget.h"
#include "ui_DOCUGIP.h"

namespace register_output {

namespace {

using platform::db::Cursor;
using platform::report::Font;
using platform::report::PagePrinter;
using platform::text::Date;
using X = tables::EXPLOTA;
using Op = tables::OPERADOR;

// Used as the window mode in every CUADERNOPDF and IMPRIMESIGPAC call made from this window.
const QString kGipMode = QStringLiteral("GIPA");

using platform::core::rtrim;

// Gives the Spanish month name for 1 to 12, so 3 gives "Marzo". Any other number gives an empty
// string instead of reading outside the table.
QString monthName(int month) {
  static const char* const names[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                      "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
  return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

}  // namespace

// Neither cursor is moved, so the contract shows whatever rows are current. Operator fields go
// through op, which gives empty text when the operator cursor is past its end, so the operator's
// part prints blank. The first argument of say is the row, which grows by 0.6 per printed line,
// and the second is the column.
platform::report::Document contractDocument(data::Store& store, Date date) {
  Cursor& h = store.cursor(tables::alias::EXPLOTA);
  Cursor& o = store.cursor(tables::alias::OPERADOR);
  auto op = [&o](const platform::db::Field<QString>& f) { return o.eof() ? QString() : o.get(f); };
  const Font text = Font::arial(11);
  const Font value = Font::arial(11, true);
  PagePrinter p(QStringLiteral("Contrato de Asesoramiento en Gestión Integrada de Plagas"));
  p.startPage();
  platform::report::CAJA(p, 2, 1, 28.3, 20, 0, {}, platform::report::penWidth(3));
  p.say(2.5, 1.9, QStringLiteral("CONTRATO DE ASESORAMIENTO EN GESTIÓN INTEGRADA DE PLAGAS"), Font::arial(14, true));
  platform::report::LINEA(p, 3.5, 1, 3.5, 20, platform::report::penWidth(4));
  p.say(4.2, 2.0, QStringLiteral("D./Dña.  "), text);
  p.say(4.2, 3.5, rtrim(op(Op::Nombre)), value);
  p.say(4.8, 2.0, QStringLiteral("con N.I.F.                     "), text);
  p.say(4.8, 3.9, op(Op::Nif) + QLatin1Char(','), value);
  p.say(4.8, 6.3, QStringLiteral("y número de inscripción"), text);
  p.say(4.8, 11.1, rtrim(op(Op::RopoOper)), value);
  p.say(4.8, 15.0, QStringLiteral("en el Registro Oficial de"), text);
  p.say(5.4, 2.0, QStringLiteral("Productores y Operadores de Medios de Defensa Fitosanitaria (ROPO)  en  el apartado de asesores,"), text);
  // Singular or plural is decided by the second phone alone. If Telefono2 is blank, the line is
  // "teléfono  " plus the first number. Otherwise it is "teléfonos  " plus both numbers joined by
  // " - ".
  const QString phone2 = op(Op::Telefono2).trimmed();
  p.say(6.0, 2.0,
        phone2.isEmpty() ? QStringLiteral("teléfono  ") + rtrim(op(Op::Telefono1))
                         : QStringLiteral("teléfonos  ") + op(Op::Telefono1).trimmed() + QStringLiteral(" - ") + rtrim(op(Op::Telefono2)),
        text);
  p.say(6.6, 2.0, QStringLiteral("y correo electrónico  ") + op(Op::Mail).trimmed() + QStringLiteral(", como asesor/a de la empresa"), text);
  p.say(7.2, 2.0, rtrim(h.get(X::Nombre)), value);
  p.say(7.8, 2.0, QStringLiteral("con N.I.F. / C.I.F."), text);
  p.say(7.8, 5.0, rtrim(h.get(X::Nif)), value);
  p.say(7.8, 7.0, QStringLiteral(", y domicilio social en"), text);
  p.say(8.3, 2.0,
        ui::joinParts(h.get(X::Domicilio), QStringLiteral("  "),
                      ui::placeText(h.get(X::Cpostal), h.get(X::Localidad), h.get(X::Provincia))),
        value);
  const char* const declaration[] = {
      "Declara realizar el asesoramiento en la gestión integrada de plagas de acuerdo con lo indicado en el",
      "Artículo 11 del Real Decreto 1311/2012, de 14 de Septiembre, por  el que se establece  el  marco de",
      "actuación para conseguir un uso sostenible de los productos fitosanitarios, para las parcelas que  se",
      "enumeran en el documento de descripción de la explotación asesorada (adjunto), siendo responsable  ",
      "de la gestión o representante legal de la empresa citada"};
  // The five declaration lines land on rows 8.9, 9.5, 10.1, 10.7 and 11.3, just above the
  // representative's line at 11.9.
  double row = 8.9;
  for (const char* line : declaration) {
    p.say(row, 2.0, QString::fromUtf8(line), text);
    row += 0.6;
  }
  p.say(11.9, 2.0, QStringLiteral("D./Dña.  "), text);
  p.say(11.9, 3.5, rtrim(h.get(X::NombreRe)), value);
  p.say(12.5, 2.0, QStringLiteral("con N.I.F."), text);
  p.say(12.5, 3.9, rtrim(h.get(X::NifRe)), value);
  p.say(13.9, 2.0, QStringLiteral("Igualmente el responsable de la explotación o representante legal de la empresa que la gestiona,"), text);
  p.say(14.5, 2.0, QStringLiteral("declara estar conforme con la contratación de este servicio."), text);
  // An empty date prints day 0, no month and year 0, as it always has.
  const int day = date.isEmpty() ? 0 : date.day();
  const int year = date.isEmpty() ? 0 : date.year();
  // For example, 5 March 2024 reads "En <locality>, a  5 de Marzo de 2024", because
  // rightJustified(2) pads 5 to " 5". The operator's locality is trimmed on both sides.
  p.say(16.9, 7.5,
        QStringLiteral("En ") + op(Op::Localidad).trimmed() + QStringLiteral(", a ") + QString::number(day).rightJustified(2) +
            QStringLiteral(" de ") + (date.isEmpty() ? QString() : monthName(date.month())) + QStringLiteral(" de ") +
            QString::number(year),
        text);
  p.say(19.9, 4.0, QStringLiteral("El Técnico Asesor                                            El responsable de la explotación"), text);
  p.say(20.2, 4.0, QStringLiteral("                                                                       o responsable legal de la empresa"), text);
  p.say(20.5, 4.0, QStringLiteral("                                                                                     que la gestiona"), text);
  // The signature lines reuse the operator's Nombre and the holding's NombreRe printed in the
  // header, so names and signatures match.
  p.say(24.9, 3.0, QStringLiteral("Fdo.:  ") + rtrim(op(Op::Nombre)), text);
  p.say(24.9, 11.6, QStringLiteral("Fdo.: ") + rtrim(h.get(X::NombreRe)), text);
  p.endPage();
  return p.take();
}

// The preview comes first, so the contract prints from the row before FechaCon changes. The date
// is then written whether or not a print service exists, and an empty date is written too.
void CONTRATOGIP(data::Store& store, Date date) {
  const platform::Services& services = store.services();
  ui::guarded(services, [&] {
    if (services.print) services.print->preview(contractDocument(store, date));
    Cursor& h = store.cursor(tables::alias::EXPLOTA);
    // With no holding row there is nothing to store the date in, but the preview above has already
    // run.
    if (h.eof()) return;
    data::saveFields(services, h, platform::db::RowValues().set(X::FechaCon, date));
  });
}

// ---- the window --------------------------------------------------------------------------

DocuGipWindow::DocuGipWindow(data::Store& store, int year, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::DOCUGIP>()), year_(year) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Cursor& h = store_.cursor(tables::alias::EXPLOTA);
  // date_ starts from the holding's stored FechaCon; with no holding row it stays empty.
  if (!h.eof()) date_ = h.get(X::FechaCon);

  // The three notebooks exist from the first opening on.
  for (const GipDocument& d : gipDocuments()) ensureGipDocument(store_.folder(), d, holdingNif(), operatorNif());

  QFont big = ui_->label604->font();
  big.setPointSize(14);
  big.setBold(true);
  ui_->label604->setFont(big);
  // Reads "<NExplota> - <Nombre>" with both parts trimmed, for example "E12 - Finca Norte". It is
  // empty when there is no holding row.
  ui_->label604->setText(h.eof() ? QString() : h.get(X::NExplota).trimmed() + QStringLiteral(" - ") + h.get(X::Nombre).trimmed());
  ui::paint(ui_->label604, QColor(189, 211, 253), Qt::black);
  ui_->edit317->setAccessor(ui::bindTo(date_));
  // Appends a space and the campaign to the designed caption, so year 2024 adds " 2024".
  ui_->btnYearRegister->setText(ui_->btnYearRegister->text() + QLatin1Char(' ') + QString::number(year_));

  ui::setPicture(ui_->btn400, QStringLiteral("LEVELA"), {}, 26);
  // btn400 is enabled only when the holding has a non-blank DesEqui7. This is checked once, at
  // opening.
  ui_->btn400->setEnabled(!h.eof() && !h.get(X::DesEqui7).trimmed().isEmpty());
  const std::pair<QPushButton*, const char*> pictures[] = {
      {ui_->btnContract, "IMPRIMIR"},   {ui_->btnDescription1, "PDF2"}, {ui_->btnDescription2, "PDF2"},
      {ui_->btnPlots, "IMPRIMIR"},      {ui_->btnIncidents, "MODIFICAR"}, {ui_->btnRisk, "MODIFICAR"},
      {ui_->btnOther, "MODIFICAR"},     {ui_->btnYearRegister, "IMPRIMIR"}, {ui_->btnOrderRegister, "IMPRIMIR"},
      {ui_->btnExit, "SALIR"}};
  for (const auto& [b, name] : pictures) ui::setPicture(b, QString::fromLatin1(name));

  const platform::Services& services = store_.services();
  // Each lambda reads store_ and year_ at click time, so the cursors' rows at that moment decide
  // what is printed.
  connect(ui_->btn400, &QToolButton::clicked, this, [this] { CUADERNOPDF(store_, QStringLiteral("5"), year_, kGipMode); });
  connect(ui_->btnContract, &QPushButton::clicked, this, [this] {
    // The date typed reaches its variable only through the field's own checks.
    if (ui::checkFields(this)) CONTRATOGIP(store_, date_);
  });
  connect(ui_->btnDescription1, &QPushButton::clicked, this, [this] { CUADERNOPDF(store_, QStringLiteral("3"), year_, kGipMode); });
  connect(ui_->btnDescription2, &QPushButton::clicked, this, [this] { CUADERNOPDF(store_, QStringLiteral("4"), year_, kGipMode); });
  // Of all the buttons, only the plots print is wrapped in ui::guarded here.
  connect(ui_->btnPlots, &QPushButton::clicked, this, [this, &services] { ui::guarded(services, [this] { printPlots(); }); });
  // Indexes 0, 1 and 2 follow the order of gipDocuments: the Inciden, Evalua and Otras notebooks.
  connect(ui_->btnIncidents, &QPushButton::clicked, this, [this] { openDocument(0); });
  connect(ui_->btnRisk, &QPushButton::clicked, this, [this] { openDocument(1); });
  connect(ui_->btnOther, &QPushButton::clicked, this, [this] { openDocument(2); });
  // The year register passes false with an empty date and time. The order register below passes
  // true with an order's date and time.
  connect(ui_->btnYearRegister, &QPushButton::clicked, this,
          [this] { REGISTROACTUACIONESFITO(store_, kFromOrders, year_, false, {}, {}, false); });
  connect(ui_->btnOrderRegister, &QPushButton::clicked, this, [this] {
    // Uses whichever order row the ORDENES cursor stands on at click time; past its end, an empty
    // date and time are passed instead.
    Cursor& o = store_.cursor(tables::alias::ORDENES);
    const Date day = o.eof() ? Date() : o.get(tables::ORDENES::Fecha);
    const QString time = o.eof() ? QString() : o.get(tables::ORDENES::Hora);
    REGISTROACTUACIONESFITO(store_, kFromOrders, year_, true, day, time, false);
  });
  connect(ui_->btnExit, &QPushButton::clicked, this, &QDialog::accept);
  ui::useHandCursor(this);
  // The contract's date is kept only with the contract it prints; leaving keeps nothing to ask about.
  ui::nothingToSave(this);
}

DocuGipWindow::~DocuGipWindow() = default;

// Both NIF helpers read the current row on every call and trim it, so a row that changes while the
// window is open is used by the next notebook opened. Past the end of the cursor they return empty
// text.
QString DocuGipWindow::holdingNif() const {
  Cursor& h = store_.cursor(tables::alias::EXPLOTA);
  return h.eof() ? QString() : h.get(X::Nif).trimmed();
}

QString DocuGipWindow::operatorNif() const {
  Cursor& o = store_.cursor(tables::alias::OPERADOR);
  return o.eof() ? QString() : o.get(Op::Nif).trimmed();
}

// index must be 0, 1 or 2; at() throws std::out_of_range for anything else. The steps run in
// order: a usable name, then an existing or newly copied file, then opening it. Each failure stops
// with its own message when a prompter exists. The name is checked first so that bad tax numbers
// get their own message, since ensureGipDocument also fails for them.
void DocuGipWindow::openDocument(int index) {
  const GipDocument& doc = gipDocuments().at(static_cast<size_t>(index));
  const platform::Services& services = store_.services();
  const std::optional<std::string> path = gipDocumentPath(store_.folder(), doc, holdingNif(), operatorNif());
  if (!path) {
    if (services.prompter)
      services.prompter->stop(QStringLiteral("Los NIF de la explotación y del asesor no forman un nombre de archivo válido; "
                                             "corríjalos en sus fichas."),
                              data::kAttentionTitle);
    return;
  }
  // The path is turned back into a QString only for the messages and the shell.
  const QString file = QFile::decodeName(path->c_str());
  if (!ensureGipDocument(store_.folder(), doc, holdingNif(), operatorNif())) {
    if (services.prompter)
      services.prompter->stop(QStringLiteral("No se ha podido crear el documento %1: falta la plantilla %2 en la carpeta del programa.")
                                  .arg(QDir::toNativeSeparators(file), doc.templateName),
                              data::kAttentionTitle);
    return;
  }
  // Without a shell nothing opens and nothing is reported. A failed open is reported only when a
  // prompter exists.
  if (services.shell && !services.shell->open(file) && services.prompter)
    services.prompter->stop(QStringLiteral("No se puede abrir el fichero %1.").arg(QDir::toNativeSeparators(file)), data::kAttentionTitle);
}

// Does nothing when there is no holding row. Otherwise CUADERNO gets its CUADERNO order and is
// scoped to the zero-padded year followed by the untrimmed holding number, so 2024 and "E12" give
// "2024E12" and 25 gives "0025E12". The cursor is moved to the top before COMPRUEBARECINTOS and
// IMPRIMESIGPAC run.
void DocuGipWindow::printPlots() {
  Cursor& h = store_.cursor(tables::alias::EXPLOTA);
  if (h.eof()) return;
  Cursor& c = store_.cursor(tables::alias::CUADERNO);
  c.setOrder(tables::CUADERNO::Tag::CUADERNO);
  c.setScope(platform::expr::Value::ofChar(
      (QString::number(year_).rightJustified(4, QLatin1Char('0')) + h.get(X::NExplota)).toStdString()));
  c.goTop();
  holdings::COMPRUEBARECINTOS(store_, year_);
  IMPRIMESIGPAC(store_, year_, kGipMode);
}

// The window lives on the stack only for the modal exec and is built inside guarded, so its
// constructor runs there as well.
void DOCUGIP(data::Store& store, int year, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    DocuGipWindow window(store, year, parent);
    window.exec();
  });
}

}  // namespace register_output
