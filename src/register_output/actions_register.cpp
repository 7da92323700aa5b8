/*
 * Builds and issues the holding's register of plant-protection actions. actionsRegisterRefusal
 * checks the source row's date first, and actionsRegisterDocument sets up the columns, the
 * optional one-day filter and a closing block with the adviser's signature and the validation
 * texts. REGISTROACTUACIONESFITO runs the check, then previews the register or writes it as a PDF,
 * and turns failures into a stop box. closingHeight and drawClosing must advance by the same
 * amounts, so that the room reserved for the block is the room it uses.
 */
#include "register_output/actions_register.h"

#include <QFile>
#include <QImage>
#include <algorithm>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/core/strings.h"
#include "platform/db/cursor.h"
#include "platform/db/error.h"
#include "platform/files.h"
#include "platform/report/column_report.h"
#include "platform/report/painter.h"
#include "register_output/gip_files.h"
#include "register_output/section_reports.h"

namespace register_output {

namespace {

using platform::db::Cursor;
using platform::report::Align;
using platform::report::CellFn;
using platform::report::CellValue;
using platform::report::ClosingBlock;
using platform::report::ClosingLayout;
using platform::report::Column;
using platform::report::ColumnReport;
using platform::report::Document;
using platform::report::Font;
using platform::report::Page;
using platform::report::ReportLine;
using platform::report::TextItem;
using platform::text::Date;
using T = tables::CUADER1;
using X = tables::EXPLOTA;

// Returned when the source row has no date, or when one day is asked for without a day.
const QString kNotEntered =
    QStringLiteral("Para emitir este imforme, previamente ha de anotarse el tratamiento en el cuaderno de explotación.");

// The year named is the source row's own year, not the year the register was asked for.
QString wrongYear(int year) {
  const QString y = QString::number(year);
  return QStringLiteral(" ¡ Esa orden de tratamiento es del año ") + y +
         QStringLiteral("!. Para emitir este imforme, previamente debe de elegir el año del cuaderno ") + y +
         QStringLiteral(" en la ventana de explotaciones.");
}

using platform::core::rtrim;

// Pads to four digits, so 25 prints as "0025".
QString yearText(int year) { return QString::number(year).rightJustified(4, QLatin1Char('0')); }

// The adviser's signature and the validation block (DATOSFIN), in lines of the report's data
// font from where the rows end.
struct ClosingTexts {
  // Printed after the "Asesor: " and "Núm.ROPO: " labels under both validations, already
  // right-trimmed.
  QString adviser, ropo;
  // Stays null when the adviser's file name is not usable or the picture fails to load. No room is
  // then kept for pictures.
  QImage signature;  // null: no pictures
};

// Width and height of each signature picture; kSignatureCols holds the left edges of its two
// copies.
constexpr double kSignatureWidth = 3.0, kSignatureHeight = 4.0;
constexpr double kSignatureCols[] = {5.0, 22.5};
// Minimum height of the block in data lines, used when the text needs less.
constexpr int kClosingLines = 13;  // CKNEWPAGE: the block's standard lines

// The signatures stand above the validation headings, in room of their own: a picture never
// covers the texts of the block.
double signatureRoom(const ClosingTexts& t) { return t.signature.isNull() ? 0 : kSignatureHeight; }

// Adds up the same steps drawClosing takes: 12 data lines plus the taller of a data line and a
// 12-point heading line, plus the signature room. For example, L = 0.4 and l12 = 0.5 give 5.3,
// above 13 × 0.4 = 5.2, and 9.3 with a signature.
double closingHeight(const ClosingTexts& t, const ClosingLayout& at) {
  const double l12 = platform::report::TextMetrics::lineHeight(Font::arial(12, true));
  const double text = 12 * at.lineHeight + std::max(at.lineHeight, l12);
  return signatureRoom(t) + std::max(text, kClosingLines * at.lineHeight);
}

void drawClosing(const ClosingTexts& t, const ClosingLayout& at, Page& page) {
  const double L = at.lineHeight;
  const Font data = Font::arial(9);
  const Font heading = Font::arial(12, true);
  // An index past the layout's columns falls back to the last column, so a narrow layout still
  // places every text.
  auto col = [&at](size_t n) { return at.columnLeft.at(std::min(n, at.columnLeft.size() - 1)); };
  auto say = [&page](double y, double x, const QString& s, const Font& f) {
    page.items.emplace_back(TextItem{QPointF(x, y), 0, s, f});
  };
  // Starts one line below the last row, where the pictures go.
  double y = at.top + L;  // the closing line of the last row
  // The same picture is drawn twice, one above each validation.
  if (!t.signature.isNull())
    for (double x : kSignatureCols)
      page.items.emplace_back(platform::report::PictureItem{QRectF(x, y, kSignatureWidth, kSignatureHeight), t.signature});
  y += signatureRoom(t) + L;
  say(y, col(2), QStringLiteral("VALIDACIÓN INTERMEDIA"), heading);
  // The underline is drawn at the same position as its heading, so it falls over the heading's
  // text.
  say(y, col(2), QString(23, QLatin1Char('_')), heading);
  say(y, col(11), QStringLiteral("    VALIDACIÓN FINAL"), heading);
  say(y, col(11), QString(21, QLatin1Char('_')), heading);
  // Past the heading's line, one blank line and two more lines of room for the signature.
  y += std::max(L, platform::report::TextMetrics::lineHeight(heading)) + L + 2 * L;
  say(y, col(1), QStringLiteral("Firma :"), data);
  say(y, col(10), QStringLiteral("Firma :"), data);
  y += 5 * L;
  for (size_t c : {size_t(1), size_t(10)}) say(y, col(c), QStringLiteral("Asesor: ") + t.adviser, data);
  y += L;
  for (size_t c : {size_t(1), size_t(10)}) say(y, col(c), QStringLiteral("Núm.ROPO: ") + t.ropo, data);
  y += L;
  say(y, col(1), QStringLiteral("Fecha : "), data);
  say(y, col(10), QStringLiteral("Fecha fín de campaña : "), data);
}

}  // namespace

// Reads the current row of ORDENES or CUADER1 without moving it, and an empty table leaves the
// date empty. The checks run in this order: an empty date, then a different year, then one day
// asked for without a day. An empty result lets printing go ahead.
QString actionsRegisterRefusal(data::Store& store, ActionsSource source, int year, bool oneDay, Date day) {
  Date issued;
  if (source == kFromOrders) {
    Cursor& o = store.cursor(tables::alias::ORDENES);
    if (!o.eof()) issued = o.get(tables::ORDENES::FOrden);
  } else {
    Cursor& c = store.cursor(tables::alias::CUADER1);
    if (!c.eof()) issued = c.get(T::Fecha);
  }
  if (issued.isEmpty()) return kNotEntered;
  if (issued.year() != year) return wrongYear(issued.year());
  if (oneDay && day.isEmpty()) return kNotEntered;
  return {};
}

// Reads the adviser and holding texts once from the positioned EXPLOTA row. The signature file is
// named after the trimmed adviser NIF with ".BMP" and is looked for in the store's folder.
Document actionsRegisterDocument(data::Store& store, int year, bool oneDay, Date day, const QString& time) {
  Cursor& holding = store.cursor(tables::alias::EXPLOTA);
  ClosingTexts closing;
  closing.adviser = rtrim(holding.get(X::NomAse1));
  closing.ropo = rtrim(holding.get(X::RopoAse1));
  if (const std::optional<QString> bmp = plainFileName(holding.get(X::NifAse1).trimmed(), QStringLiteral(".BMP")))
    closing.signature.load(QFile::decodeName(platform::findFile(store.folder(), bmp->toStdString()).c_str()));
  const QString holdingName = holding.get(X::Nombre).trimmed();

  // The cell functions capture cursor c by reference and read the current row only when each cell
  // is produced.
  return treatmentsDocument(store, year, [&](ColumnReport& r, Cursor& c) {
    const Font data = Font::arial(9);
    r.name = oneDay ? QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS DÍA ") + day.toText()
                    : QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS AÑO ") + yearText(year);
    r.headerLines = {
        ReportLine{oneDay ? QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS ( Día ") + day.toText() + QStringLiteral(" )")
                          : QStringLiteral("REGISTRO DE ACTUACIONES FITOSANITARIAS ( Año ") + yearText(year) + QStringLiteral(" )"),
                   Font::arial(14, true), Align::Center},
        ReportLine{QStringLiteral("( Explotación: ") + holdingName + QStringLiteral(" )"), Font::arial(12, true), Align::Center},
        ReportLine{QString(), Font::arial(12, true), Align::Center}};
    // Spaces push the two alternative headings over their groups of columns.
    r.titleLines = {ReportLine{QString(88, QLatin1Char(' ')) + QStringLiteral("ALTERNATIVAS NO QUÍMICAS") +
                                   QString(18, QLatin1Char(' ')) + QStringLiteral("ALTERNATIVAS QUÍMICAS DE INTERVENCIÓN"),
                               data, Align::Left}};
    r.footerLines = {platform::report::pageFooter(data, Align::Left)};
    r.dataFont = data;
    r.cellFrames = true;
    auto text = [&c](const platform::db::Field<QString>& f) -> CellFn {
      return [&c, f]() -> CellValue { return rtrim(c.get(f)); };
    };
    auto number = [&c](const platform::db::Field<double>& f) -> CellFn { return [&c, f]() -> CellValue { return c.get(f); }; };
    auto date = [&c](const platform::db::Field<Date>& f) -> CellFn { return [&c, f]() -> CellValue { return c.get(f); }; };
    // Each column gets a two-line heading, one cell function, a width and an optional picture.
    auto add = [&r](const QString& a, const QString& b, CellFn fn, int width, Align align, const QString& picture = {}) {
      r.columns.push_back(Column::lines({a, b}, {std::move(fn)}, width, align, picture));
    };
    const QString surface = QStringLiteral("@E 999.9999");
    add(QStringLiteral("Núm."), QStringLiteral("Ord."),
        [&c]() -> CellValue { return c.get(T::Identifi).trimmed() + QLatin1Char(' ') + c.get(T::Identi2); }, 7, Align::Left);
    add(QStringLiteral("Superf."), QStringLiteral("Cultiv."), number(T::SuperCul), 6, Align::Right, surface);
    add(QStringLiteral("Superf."), QStringLiteral("Tratada"), number(T::SuperTra), 6, Align::Right, surface);
    add(QStringLiteral("Cultivo"), QStringLiteral("Especie/Var."), text(T::Cultivo), 9, Align::Left);
    add(QStringLiteral("Plaga /"), QStringLiteral("Enfermedad"), text(T::Plaga), 11, Align::Left);
    add(QStringLiteral("Justificación "), QStringLiteral("de la actuación"), text(T::JustiAl), 10, Align::Left);
    add(QStringLiteral("Tipo de "), QStringLiteral("medida"), text(T::TiMedida), 10, Align::Left);
    add(QStringLiteral("Intensidad "), QStringLiteral("de la medida"), text(T::InMedida), 10, Align::Left);
    add(QStringLiteral("Fecha de "), QStringLiteral("actuación"), date(T::FeMedida), 8, Align::Center);
    add(QStringLiteral("Nombre"), QStringLiteral("comercial"), text(T::FitoNom), 12, Align::Left);
    add(QStringLiteral("Núm."), QStringLiteral("regist."), text(T::FitoNum), 4, Align::Center);
    add(QStringLiteral("Dosis"), QStringLiteral("K/L Ha."), number(T::Dosis), 5, Align::Right, QStringLiteral("@E 9,999.99"));
    add(QStringLiteral("Fecha de"), QStringLiteral("actuación"), date(T::Fecha), 8, Align::Center);
    add(QStringLiteral("Eficacia"), QStringLiteral("Intervenc."), text(T::Eficacia), 5, Align::Left);
    add(QString(), QStringLiteral("Observaciones"), text(T::Observa), 8, Align::Left);
    if (oneDay) {
      const QString hour = time.trimmed();
      // Keeps only rows of that date whose trimmed time matches. The day and time are captured by
      // value.
      r.rowCondition = [&c, day, hour] { return c.get(T::Fecha) == day && c.get(T::Hora).trimmed() == hour; };
    }
    // Both functions hold their own copy of the closing texts, so they stay valid after this
    // function returns.
    r.closingBlock = ClosingBlock{[closing](const ClosingLayout& at) { return closingHeight(closing, at); },
                                  [closing](const ClosingLayout& at, Page& page) { drawClosing(closing, at, page); }};
  });
}

// The refusal check sits inside the try block because it reads cursors. A refusal shows a stop box
// and returns false without a document. A PDF is written only for the whole year. Otherwise the
// document is previewed, and true is returned even when no print service exists.
bool REGISTROACTUACIONESFITO(data::Store& store, ActionsSource source, int year, bool oneDay, Date day,
                             const QString& time, bool pdf) {
  const platform::Services& services = store.services();
  try {
    const QString refusal = actionsRegisterRefusal(store, source, year, oneDay, day);
    if (!refusal.isEmpty()) {
      if (services.prompter) services.prompter->stop(refusal, data::kAttentionTitle);
      return false;
    }
    const Document doc = actionsRegisterDocument(store, year, oneDay, day, time);
    if (pdf && !oneDay) {
      platform::report::writePdf(doc, QFile::decodeName(platform::findFile(store.folder(), "HOJA5.PDF").c_str()));
    } else if (services.print) {
      services.print->preview(doc);
    }
    return true;
  } catch (const platform::report::ReportError& e) {
    if (services.prompter) services.prompter->stop(e.text(), data::kAttentionTitle);
  } catch (const std::exception& e) {
    // Other errors show their what() text, decoded from the local 8-bit encoding.
    if (services.prompter) services.prompter->stop(QString::fromLocal8Bit(e.what()), data::kAttentionTitle);
  }
  return false;
}

// The whole year, with no refusal check and no catch, so errors reach the caller.
void writeActionsRegister(data::Store& store, int year, const std::string& path) {
  platform::report::writePdf(actionsRegisterDocument(store, year, false, {}, {}), QFile::decodeName(path.c_str()));
}

}  // namespace register_output
