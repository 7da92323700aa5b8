/*
 * Builds the printed sections of a holding's register and the register's cover page.
 * sectionDocument picks one builder by the request's section. Each builder fills a ColumnReport
 * with headers, columns and optional enclosure groups, and every cell is a Cells lambda that reads
 * the cursor's current row at print time. runSection (or enclosures itself) positions the
 * section's cursor before laidOut turns the rows into a document, a preview or a page stream.
 * Guard objects put back the cursor's order or position and the workspace's selected table in
 * their destructors, which run after layout even when it throws.
 */
#include "register_output/section_reports.h"

#include <functional>
#include <optional>
#include <string>

#include "data/store.h"
#include "data/tables.h"
#include "platform/db/cursor.h"
#include "platform/report/page_printer.h"
#include "platform/report/painter.h"
#include "ui/party_text.h"

namespace register_output {

namespace {

using platform::db::Cursor;
using platform::db::Field;
using platform::report::Align;
using platform::report::CellFn;
using platform::report::CellValue;
using platform::report::Column;
using platform::report::ColumnReport;
using platform::report::Document;
using platform::report::Font;
using platform::report::Group;
using platform::report::ReportLine;
using platform::text::Date;
namespace al = tables::alias;

// First heading line of every register header built by registerHeaders.
const QString kRegisterHeading = QStringLiteral("CUADERNO DE EXPLOTACIÓN");
// Prefix of Identifi that marks a row the enclosure list leaves out in its year layout (see
// rowCondition below).
const QString kGroupRows = QStringLiteral("TODAS");

// Pictures of the register's figures.
const QString kSurface = QStringLiteral("@E 999.9999");
// Used for unit figures and, with total set, for the columns summed into group and page totals.
const QString kAmount = QStringLiteral("@E 99,999.99");
const QString kBigAmount = QStringLiteral("@E 999,999.99");

// Drops only trailing blanks and keeps leading ones, so fixed-width fields keep their left
// padding: "AB  " gives "AB", " AB " gives " AB". An empty or all-blank string gives an empty
// string.
QString rtrim(QString s) {
  while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
  return s;
}

// Zero-pads the year to four digits, e.g. 2023 gives "2023" and 5 gives "0005"; a year of five or
// more digits is left whole.
QString yearText(int year) { return QString::number(year).rightJustified(4, QLatin1Char('0')); }
// A campaign spans two years, e.g. 2023 gives "2023/2024". Only the first year is zero-padded.
QString campaignText(int year) { return yearText(year) + QLatin1Char('/') + QString::number(year + 1); }

// STR(n, 8, 4): the figure right-aligned in eight characters with four decimals.
// A surface in 8 characters with 4 decimals, with the decimal comma of every other figure.
QString str84(double v) { return QString::number(v, 'f', 4).replace(QLatin1Char('.'), QLatin1Char(',')).rightJustified(8); }

// Titles and data are parallel stacks: each title string is one header line, and each CellFn is
// one printed line of the cell, top to bottom. With total set, the column is summed into the
// report's totals.
Column col(QStringList titles, std::vector<CellFn> data, int width, Align align, QString picture = {},
           bool total = false) {
  return Column::lines(std::move(titles), std::move(data), width, align, std::move(picture), total);
}

// Fills the top line of a stacked cell so that the values below line up with the neighbouring
// columns' lines, as in the fertilisation and irrigation columns.
CellFn blank() {
  return []() -> CellValue { return QString(); };
}

// Cells of the printed cursor's current row.
template <class T>
struct Cells {
  // Not owned. Every lambda captures this pointer by value, so cells read whatever row the cursor
  // is on when the printer calls them, not when the column is built.
  Cursor* c;
  // Keeps leading blanks (see rtrim), so codes that are padded on the left print in place.
  CellFn text(const Field<QString>& f) const {
    return [c = c, f]() -> CellValue { return rtrim(c->get(f)); };
  }
  // Strips blanks at both ends, for fields whose left padding should not show.
  CellFn trimmed(const Field<QString>& f) const {
    return [c = c, f]() -> CellValue { return c->get(f).trimmed(); };
  }
  CellFn number(const Field<double>& f) const {
    return [c = c, f]() -> CellValue { return c->get(f); };
  }
  CellFn date(const Field<Date>& f) const {
    return [c = c, f]() -> CellValue { return c->get(f); };
  }
  // The enclosure code: trimmed `Identifi`, a blank, `Identi2`.
  CellFn code() const {
    // Only Identifi is trimmed, so a padded Identi2 keeps its width, e.g. "12  " and "3 " print as
    // "12 3 ".
    return [c = c]() -> CellValue { return c->get(T::Identifi).trimmed() + QLatin1Char(' ') + c->get(T::Identi2); };
  }
  // Same as code() but with both parts trimmed, e.g. "12  " and "3 " give "12 3".
  CellFn trimmedCode() const {
    return [c = c]() -> CellValue {
      return c->get(T::Identifi).trimmed() + QLatin1Char(' ') + c->get(T::Identi2).trimmed();
    };
  }
  // e.g. a SuperTra of 2.5 prints as "  2,5000 Ha.".
  CellFn surfaceHa() const {
    return [c = c]() -> CellValue { return str84(c->get(T::SuperTra)) + QStringLiteral(" Ha."); };
  }
  // The group of an enclosure: `Identifi` at its full width followed by `Identi2`.
  Group enclosureGroup(const QString& header, const QString& footer, bool trimmedKey = false) const {
    // Rows belong to one group for as long as key() returns the same string on consecutive rows,
    // so the cursor's order must keep each enclosure's rows together. The builders add groups only
    // under the ByEnclosure order.
    Group g;
    // The trimmed key joins the two trimmed parts with one blank. The untrimmed key joins them at
    // full width with no separator, e.g. "12  " and "3" give "12  3".
    if (trimmedKey)
      g.key = [c = c] { return c->get(T::Identifi).trimmed() + QLatin1Char(' ') + c->get(T::Identi2).trimmed(); };
    else
      g.key = [c = c] { return c->get(T::Identifi) + c->get(T::Identi2); };
    // The header trims only the ends of the key, so inner padding of an untrimmed key still shows:
    // "12  3" prints as "  Recinto 12  3".
    g.header = [header](const QString& key) { return header + key.trimmed(); };
    // Every group ends with the same fixed footer, whatever its key.
    g.footer = [footer](const QString&) { return footer; };
    return g;
  }
};

// Builds the separator rules that serve as group footers. The counts differ per section, and n of
// zero gives an empty string.
QString dashes(int n) { return QString(n, QLatin1Char('-')); }

// The common frame of the register's column reports: centred header lines, one title line
// in Arial 14 bold, "Página: " at the foot, every cell framed.
ColumnReport frame(const QString& title, const std::vector<ReportLine>& headers, const Font& data) {
  // Page totals are on by default, and harvest turns them off. The title also becomes the report's
  // name unless a builder overrides it afterwards.
  ColumnReport r;
  r.name = title;
  r.headerLines = headers;
  r.titleLines = {ReportLine{title, Font::arial(14, true), Align::Center}};
  r.footerLines = {platform::report::pageFooter(data, Align::Left)};
  r.dataFont = data;
  r.cellFrames = true;
  r.pageTotals = true;
  return r;
}

std::vector<ReportLine> registerHeaders(const QString& holding, const Font& second) {
  return {ReportLine{kRegisterHeading, Font::arial(14, true), Align::Center},
          ReportLine{QStringLiteral("( Explotación: ") + holding + QStringLiteral(" )"), second, Align::Center}};
}

// Single-line header used by the sections that do not repeat the register heading.
std::vector<ReportLine> holdingHeader(const QString& holding) {
  return {ReportLine{QStringLiteral("Explotación: ") + holding, Font::arial(14, true), Align::Center}};
}

// The section's rows of the campaign and holding through its second cursor, in the order
// asked; the cursor goes back to its first tag when the report has been laid out.
// The report laid out as a document, or into the request's page sink a page at a time.
Document laidOut(const ColumnReport& r, platform::report::RowSource rows, const SectionRequest& q) {
  // A preview takes precedence over a page sink. In both streaming cases the returned Document is
  // empty, so callers that pass preview or pages get their output only through those objects.
  if (q.preview) {
    r.preview(std::move(rows), *q.preview);
    return {};
  }
  // With neither preview nor page sink, the whole report is built in memory and returned.
  if (!q.pages) return r.build(std::move(rows));
  r.build(std::move(rows), *q.pages);
  return {};
}

// Shared driver for every section except the enclosure list. It orders the given cursor by date
// (CAMPANA) or by the second campaign tag (CAMPANA2), seeks the campaign and holding key, lets
// describe fill the report, then prints rows while they stay in that campaign and holding.
template <class T>
Document runSection(data::Store& store, platform::db::AliasRef<T> alias, const SectionRequest& q,
                    const std::function<void(ColumnReport&, Cells<T>)>& describe) {
  const ReportOrder order = q.order;
  const int year = q.year;
  Cursor& c = store.cursor(alias);
  // Holding number of the holding's current row. It is part of the seek key and the stop test,
  // unlike the display name that sectionDocument passes to the builders.
  const QString holding = store.cursor(al::EXPLOTA).get(tables::EXPLOTA::NExplota);
  const QString campaign = yearText(year);
  // Declared before the order changes, so the cursor goes back to its IDENTIFI order after layout
  // has finished, including when the layout throws. A failure during that restore is swallowed so
  // that it cannot escape a destructor.
  struct Restore {
    Cursor& c;
    ~Restore() {
      try {
        c.setOrder(T::Tag::IDENTIFI);
      } catch (...) {  // a table that cannot be read again has told its error already
      }
    }
  } restore{c};
  // Any order other than ByDate, ByEnclosure included, uses the CAMPANA2 tag.
  c.setOrder(order == ReportOrder::ByDate ? T::Tag::CAMPANA : T::Tag::CAMPANA2);
  c.goTop();
  // The seek key is the four-digit campaign followed by the holding number, e.g. year 2023 and
  // holding "H01" give "2023H01".
  c.seek(campaign + holding);
  ColumnReport r;
  // Cells gets the cursor's address, so the describe callback's lambdas read the rows that
  // cursorRows walks below.
  describe(r, Cells<T>{&c});
  // Rows are printed from the sought position for as long as both the campaign and the holding
  // match, so the first row of another campaign or holding ends the section. If nothing matches,
  // no rows are printed.
  return laidOut(r, platform::report::cursorRows(
      c, [&c, campaign, holding] { return c.get(T::CAMPANA) == campaign && c.get(T::NExplota) == holding; }), q);
}

// ---- the sections ---------------------------------------------------------------------------

Document enclosures(data::Store& store, const SectionRequest& q, const QString& holding) {
  using T = tables::CUADERNO;
  // Unlike the other sections, this one uses the primary enclosure cursor in its current order and
  // prints every row from the top, so its position is saved here and put back after layout.
  Cursor& c = store.cursor(al::CUADERNO);
  const uint32_t startRow = c.recno();
  const bool startEof = c.eof();
  Cells<T> x{&c};
  ColumnReport r;
  // yearLayout picks between the year-style register and the campaign-style SIGPAC listing. The
  // two branches build unrelated sets of columns.
  if (yearLayout(q.year)) {
    // In GIPA mode the title drops the year and the header shows the holding on its own, followed
    // by an empty bold line.
    const bool gipa = q.mode == QLatin1String("GIPA");
    const QString title = gipa ? QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS")
                               : QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS DE LA EXPLOTACIÓN AÑO ") + yearText(q.year);
    r = frame(title,
              gipa ? std::vector<ReportLine>{ReportLine{QStringLiteral("Explotación : ") + holding, Font::arial(14, true),
                                                        Align::Center},
                                             ReportLine{QString(), Font::arial(12, true), Align::Center}}
                   : registerHeaders(holding, Font::arial(12, true)),
              Font::arial(10));
    // Set after frame, which named the report after the title, so GIPA reports keep a longer name
    // than the title they print.
    if (gipa) r.name = QStringLiteral("IDENTIFICACIÓN DE LAS PARCELAS DE LA EXPLOTACIÓN ");
    auto centre = [&](const QString& t, const Field<QString>& f) {
      r.columns.push_back(col({QString(), t}, {x.text(f)}, 0, Align::Center));
    };
    r.columns.push_back(col({QString(), QStringLiteral("Núm.")}, {x.code()}, 0, Align::Center));
    centre(QStringLiteral("Prov."), T::Provincia);
    centre(QStringLiteral("Mun."), T::Municipio);
    centre(QStringLiteral("Pol."), T::Poligono);
    centre(QStringLiteral("Par."), T::Parcela);
    centre(QStringLiteral("Rec."), T::Recinto);
    r.columns.push_back(col({QString(), QStringLiteral("Localidad")}, {x.text(T::Localidad)}, 14, Align::Left));
    r.columns.push_back(col({QStringLiteral("Uso"), QStringLiteral("SIGPAC")},
                            {[c = &c]() -> CellValue { return rtrim(c->get(T::UsoSig1).left(15)); }}, 9, Align::Left));
    // Both surface columns carry totals, so group and page totals sum the declared and the
    // cultivated surface separately.
    r.columns.push_back(col({QStringLiteral("Superfic."), QStringLiteral("SIGPAC")}, {x.number(T::Superficie)}, 6,
                            Align::Right, kSurface, true));
    r.columns.push_back(col({QStringLiteral("Superfic."), QStringLiteral("Cultivada")}, {x.number(T::SuperTra)}, 6,
                            Align::Right, kSurface, true));
    r.columns.push_back(col({QStringLiteral("Cultivo"), QStringLiteral("Especie/ Varied.")}, {x.text(T::UsoSig)}, 11, Align::Left));
    r.columns.push_back(col({QStringLiteral("Secano /"), QStringLiteral("Riego")}, {x.text(T::SecaRi)}, 7, Align::Left));
    r.columns.push_back(col({QStringLiteral("Aire libre /"), QStringLiteral("Protegido")}, {x.text(T::AirePro)}, 7, Align::Left));
    r.columns.push_back(col({QStringLiteral("Sistema de"), QStringLiteral("certificación")}, {x.text(T::SisteCer)}, 8, Align::Left));
    // Each row's own distance: 0 or nothing leaves the cell blank.
    r.columns.push_back(col({QStringLiteral("Si agua cons."), QStringLiteral("mts.distancia")},
                            {[c = &c]() -> CellValue {
                              // The trimmed text is tested as a number but printed as it was
                              // stored: "12.5" prints as "12.5", while "0", "" or any text that
                              // does not parse as a number gives a single blank.
                              const QString v = c->get(T::SiAgua).trimmed();
                              return v.toDouble() > 0 ? v : QStringLiteral(" ");
                            }},
                            9, Align::Right));
    // Rows whose Identifi begins with the group prefix are skipped in the year layout only; the
    // campaign layout prints them.
    r.rowCondition = [c = &c] { return !c->get(T::Identifi).startsWith(kGroupRows); };
  } else {
    const QString title = QStringLiteral("DATOS REGISTRALES EN EL SIGPAC CAMPAÑA ") + campaignText(q.year);
    r = frame(title, {ReportLine{QString(), Font::arial(14, true), Align::Center}}, Font::arial(10));
    r.columns.push_back(col({QStringLiteral("Fecha")}, {x.date(T::Fecha)}, 0, Align::Center));
    r.columns.push_back(col({QStringLiteral("Código")}, {x.trimmed(T::Identifi)}, 0, Align::Center));
    r.columns.push_back(col({QStringLiteral("Provincia")}, {x.text(T::Provincia)}, 0, Align::Center));
    r.columns.push_back(col({QStringLiteral("Municipio")}, {x.text(T::Municipio)}, 0, Align::Center));
    r.columns.push_back(col({QStringLiteral("Localidad")}, {x.text(T::Localidad)}, 0, Align::Left));
    r.columns.push_back(col({QStringLiteral("Polígono")}, {x.text(T::Poligono)}, 0, Align::Center));
    r.columns.push_back(col({QStringLiteral("Parcela")}, {x.text(T::Parcela)}, 0, Align::Center));
    r.columns.push_back(col({QStringLiteral("Recinto")}, {x.text(T::Recinto)}, 0, Align::Center));
    r.columns.push_back(col({QStringLiteral("Superficie")}, {x.number(T::Superficie)}, 0, Align::Right, kSurface, true));
  }
  // Saves whether the cursor stood past the last row. Going to the bottom and skipping one row is
  // how that state is rebuilt, since the saved record number does not stand for it.
  struct Back {
    Cursor& c;
    uint32_t row;
    bool eof;
    ~Back() {
      try {
        // Runs after layout, including when layout throws, so the caller's cursor ends up where it
        // was before the report. Errors here are swallowed so that none escapes a destructor.
        if (eof) c.goBottom(), c.skip(1);
        else c.go(row);
      } catch (...) {  // the error of the read has reached the user already
      }
    }
  } back{c, startRow, startEof};
  c.goTop();
  // cursorRows is given no stop test here, so rows are printed from the top to the end of the
  // cursor, subject to rowCondition in the year layout.
  return laidOut(r, platform::report::cursorRows(c), q);
}

Document treatmentsI(data::Store& store, const SectionRequest& q, const QString& holding) {
  using T = tables::CUADER1;
  // Phytosanitary treatments, part I, read through the CUADER12 cursor of the CUADER1 table.
  return runSection<T>(store, al::CUADER12, q, [&](ColumnReport& r, Cells<T> x) {
    Cursor* c = x.c;
    if (yearLayout(q.year)) {
      r = frame(QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (I) AÑO ") + yearText(q.year),
                registerHeaders(holding, Font::arial(12, true)), Font::arial(10));
      r.columns.push_back(col({QStringLiteral("N.Ord."), QStringLiteral("Loc./Tran.")},
                              {[c]() -> CellValue {
                                // Objeto "Cu" or "Co" prints the enclosure code, "Lo" prints
                                // "Local", and any other value, an empty one included, prints
                                // "Transporte".
                                const QString o = c->get(T::Objeto);
                                if (o == QLatin1String("Cu") || o == QLatin1String("Co"))
                                  return c->get(T::Identifi).trimmed() + QLatin1Char(' ') + c->get(T::Identi2);
                                return o == QLatin1String("Lo") ? QStringLiteral("Local") : QStringLiteral("Transporte");
                              }},
                              7, Align::Left));
      r.columns.push_back(col({QString(), QStringLiteral("Fecha")}, {x.date(T::Fecha)}, 8, Align::Center));
      r.columns.push_back(col({QStringLiteral("Plaga /"), QStringLiteral("Enfermedad")}, {x.text(T::Plaga)}, 15, Align::Left));
      r.columns.push_back(col({QStringLiteral("Nombre"), QStringLiteral("comercial")}, {x.text(T::FitoNom)}, 14, Align::Left));
      r.columns.push_back(col({QStringLiteral("Sustancia"), QStringLiteral("activa")}, {x.text(T::FitoAct)}, 14, Align::Left));
      r.columns.push_back(col({QStringLiteral("Núm."), QStringLiteral("registro")}, {x.text(T::FitoNum)}, 7, Align::Center));
      r.columns.push_back(col({QStringLiteral("Cantidad"), QStringLiteral("(Kgr./L.)")}, {x.number(T::FitoCan)}, 7,
                              Align::Right, kAmount));
      r.columns.push_back(col({QStringLiteral("Vol. caldo"), QStringLiteral("(Litros)   ")}, {x.number(T::FitoVol)}, 8,
                              Align::Right, kAmount));
      r.columns.push_back(col({QStringLiteral("Dosis (Kgr./"), QStringLiteral("L. por Ha.)")}, {x.number(T::Dosis)}, 8,
                              Align::Right, QStringLiteral("@E 999.999")));
      r.columns.push_back(col({QString(), QStringLiteral("Cultivo")}, {x.text(T::Cultivo)}, 9, Align::Left));
      r.columns.push_back(col({QStringLiteral("Sup.tratada/"), QStringLiteral("Vol.tratado")}, {x.number(T::SuperTra)}, 8,
                              Align::Right, kSurface));
      // The amount column, with totals, exists only when amounts were asked for, so the column
      // count and the total line change with q.amounts.
      if (q.amounts)
        r.columns.push_back(col({QString(), QStringLiteral("Importe")}, {x.number(T::Importe)}, 7, Align::Right, kAmount, true));
      // The groups rely on rows arriving enclosure by enclosure, which the CAMPANA2 order that
      // runSection uses for this order is expected to give. Under ByDate no groups are set.
      if (q.order == ReportOrder::ByEnclosure) r.groups = {x.enclosureGroup(QStringLiteral("  Recinto "), dashes(235))};
    } else {
      r = frame(QStringLiteral("TRATAMIENTOS CON PRODUCTOS FITOSANITARIOS CAMPAÑA ") + campaignText(q.year),
                {ReportLine{QString(), Font::arial(14, true), Align::Center}}, Font::arial(10));
      r.columns.push_back(col({QString(), QStringLiteral("Fecha")}, {x.date(T::Fecha)}, 0, Align::Center));
      r.columns.push_back(col({QString(), QStringLiteral("Código")}, {x.code()}, 0, Align::Center));
      // Joins Objeto and the crop with a colon and no blanks, e.g. "Cu" and "Olivo  " give
      // "Cu:Olivo".
      r.columns.push_back(col({QStringLiteral("Objeto tratamiento"), QStringLiteral("y cultivo")},
                              {[c]() -> CellValue { return c->get(T::Objeto) + QLatin1Char(':') + rtrim(c->get(T::Cultivo)); }},
                              14, Align::Left));
      r.columns.push_back(col({QStringLiteral("Plaga o mala"), QStringLiteral("hierba tratada")}, {x.text(T::Plaga)}, 14, Align::Left));
      r.columns.push_back(col({QStringLiteral("Nombre"), QStringLiteral("comercial")}, {x.text(T::FitoNom)}, 14, Align::Left));
      r.columns.push_back(col({QStringLiteral("Materia"), QStringLiteral("activa")}, {x.text(T::FitoAct)}, 14, Align::Left));
      r.columns.push_back(col({QStringLiteral("Número"), QStringLiteral("registro")}, {x.text(T::FitoNum)}, 0, Align::Center));
      r.columns.push_back(col({QString(), QStringLiteral("Cantidad")}, {x.number(T::FitoCan)}, 0, Align::Right, kAmount));
      r.columns.push_back(col({QStringLiteral("Volumen"), QStringLiteral("de caldo")}, {x.number(T::FitoVol)}, 0, Align::Right,
                              QStringLiteral("@E 999,999")));
      r.columns.push_back(col({QString(), QStringLiteral("Observaciones")}, {x.text(T::Observa)}, 16, Align::Left));
      if (q.order == ReportOrder::ByEnclosure) r.groups = {x.enclosureGroup(QStringLiteral("  Recinto "), dashes(247))};
    }
  });
}

Document treatmentsII(data::Store& store, const SectionRequest& q, const QString& holding) {
  using T = tables::CUADER1;
  // Part II shows who applied and advised on each treatment, read through the same cursor and seek
  // as part I, but it has a single layout whatever the year.
  return runSection<T>(store, al::CUADER12, q, [&](ColumnReport& r, Cells<T> x) {
    Cursor* c = x.c;
    r = frame(QStringLiteral("TRATAMIENTOS FITOSANITARIOS EN LA EXPLOTACIÓN (II) AÑO ") + yearText(q.year),
              registerHeaders(holding, Font::arial(10)), Font::arial(10));
    // Same object-to-text rule as part I, centred here and one character wider.
    r.columns.push_back(col({QStringLiteral("N.Ord."), QStringLiteral("Loc./Tran.")},
                            {[c]() -> CellValue {
                              const QString o = c->get(T::Objeto);
                              if (o == QLatin1String("Cu") || o == QLatin1String("Co"))
                                return c->get(T::Identifi).trimmed() + QLatin1Char(' ') + c->get(T::Identi2);
                              return o == QLatin1String("Lo") ? QStringLiteral("Local") : QStringLiteral("Transporte");
                            }},
                            8, Align::Center));
    r.columns.push_back(col({QString(), QStringLiteral("Fecha")}, {x.date(T::Fecha)}, 8, Align::Center));
    // Adds a two-line title over one left-aligned text cell of width w.
    auto left = [&](const QString& a, const QString& b, const Field<QString>& f, int w) {
      r.columns.push_back(col({a, b}, {x.text(f)}, w, Align::Left));
    };
    left(QStringLiteral("Plaga /"), QStringLiteral("Enfermedad"), T::Plaga, 12);
    left(QStringLiteral("Aplicador"), QStringLiteral("NIF/Usuario"), T::NifApli, 8);
    left(QStringLiteral("Aplicador"), QStringLiteral("Nº.carnet"), T::CarApli, 9);
    left(QStringLiteral("Asesor"), QStringLiteral("NIF/Núm."), T::NifAse, 8);
    left(QStringLiteral("Asesor"), QStringLiteral("Nº.R.O.P.O."), T::RopoAse, 9);
    left(QStringLiteral("Maquinaria"), QStringLiteral("Tipo"), T::DesEqui, 10);
    left(QStringLiteral("Maquinaria"), QStringLiteral("Nº R.O.M.A."), T::CenEqui, 13);
    left(QStringLiteral("Eficacia"), QStringLiteral("Tratamiento"), T::Eficacia, 8);
    left(QString(), QStringLiteral("Observaciones"), T::Observa, 14);
    if (q.order == ReportOrder::ByEnclosure) r.groups = {x.enclosureGroup(QStringLiteral("  Recinto "), dashes(235))};
  });
}

Document analyses(data::Store& store, const SectionRequest& q, const QString& holding) {
  using T = tables::CUADER2;
  return runSection<T>(store, al::CUADER22, q, [&](ColumnReport& r, Cells<T> x) {
    Cursor* c = x.c;
    // Analyses use the one-line holding header instead of the register heading.
    r = frame(QStringLiteral("ANÁLISIS DE PRODUCTOS FITOSANITARIOS AÑO ") + yearText(q.year), holdingHeader(holding),
              Font::arial(10));
    r.name = QStringLiteral("ANÁLIS DE PRODUCTOS FITOSANITARIOS AÑO ") + yearText(q.year);
    r.columns.push_back(col({QString(), QStringLiteral("Fecha")}, {x.date(T::Fecha)}, 8, Align::Center));
    r.columns.push_back(col({QString(), QStringLiteral("Muestra")}, {x.text(T::Muestra)}, 6, Align::Center));
    r.columns.push_back(col({QString(), QStringLiteral("Código")}, {x.code()}, 5, Align::Center));
    // Joins Objeto and the crop with " : ", wider than the treatments' bare colon.
    r.columns.push_back(col({QStringLiteral("Objeto tratamiento y"), QStringLiteral("cultivo")},
                            {[c]() -> CellValue { return c->get(T::Objeto) + QStringLiteral(" : ") + rtrim(c->get(T::Cultivo)); }},
                            15, Align::Left));
    // A two-line cell: the laboratory's name above its address.
    r.columns.push_back(col({QStringLiteral("Nombre del Laboratorio /"), QStringLiteral("Dirección del Laboratorio")},
                            {x.text(T::NombreLa), x.text(T::DomiciLa)}, 30, Align::Left));
    r.columns.push_back(col({QStringLiteral("Número"), QStringLiteral("Boletín")}, {x.text(T::Boletin)}, 10, Align::Left));
    r.columns.push_back(col({QString(), QStringLiteral("Materia activa")}, {x.trimmed(T::Materia)}, 10, Align::Left));
    r.columns.push_back(col({QString(), QStringLiteral("Concentración")}, {x.trimmed(T::Concentra)}, 10, Align::Left));
    r.columns.push_back(col({QString(), QStringLiteral("Observaciones")}, {x.text(T::Observa)}, 18, Align::Left));
    if (q.order == ReportOrder::ByEnclosure) r.groups = {x.enclosureGroup(QStringLiteral(" Recinto "), dashes(240))};
  });
}

Document harvest(data::Store& store, const SectionRequest& q, const QString& holding) {
  using T = tables::CUADER3;
  return runSection<T>(store, al::CUADER32, q, [&](ColumnReport& r, Cells<T> x) {
    // Single-line column titles, and no page totals, so the kilograms are summed only in enclosure
    // group totals.
    r = frame(QStringLiteral("COSECHA COMERCIALIZADA AÑO ") + yearText(q.year), holdingHeader(holding), Font::arial(10));
    r.pageTotals = false;
    r.columns.push_back(col({QStringLiteral("Fecha")}, {x.date(T::Fecha)}, 8, Align::Center));
    r.columns.push_back(col({QStringLiteral("Código")}, {x.code()}, 5, Align::Center));
    r.columns.push_back(col({QStringLiteral("Cultivo")}, {x.text(T::Cultivo)}, 15, Align::Left));
    // Kilograms are the only column summed in this section.
    r.columns.push_back(col({QStringLiteral("Kg.")}, {x.number(T::Kilos)}, 0, Align::Right, QStringLiteral("@E 9,999,999"), true));
    r.columns.push_back(col({QStringLiteral("Nombre del receptor/Dirección del receptor")},
                            {x.text(T::RecepNom), x.text(T::RecepDom)}, 30, Align::Left));
    r.columns.push_back(col({QStringLiteral("Localidad receptor")}, {x.text(T::RecepLoc)}, 20, Align::Left));
    r.columns.push_back(col({QStringLiteral("Observaciones")}, {x.text(T::Observa)}, 18, Align::Left));
    if (q.order == ReportOrder::ByEnclosure)
      r.groups = {x.enclosureGroup(QStringLiteral(" Recinto "), QStringLiteral(" Totales ") + dashes(55))};
  });
}

Document fertilisation(data::Store& store, const SectionRequest& q, const QString& holding) {
  using T = tables::CUADER4;
  return runSection<T>(store, al::CUADER42, q, [&](ColumnReport& r, Cells<T> x) {
    Cursor* c = x.c;
    // Nine-point data with three-line titles. Most columns put blank() on the first line, so their
    // figures sit level with the date, or with the crop in the code column.
    r = frame(QStringLiteral("FERTILIZACIÓN  AÑO ") + yearText(q.year), holdingHeader(holding), Font::arial(9));
    r.columns.push_back(col({QString(), QStringLiteral("Fecha"), QStringLiteral("Periodo")},
                            {blank(), x.date(T::Fecha), x.text(T::Periodo)}, 9, Align::Center));
    r.columns.push_back(col({QStringLiteral("Código /"), QStringLiteral("Cultivo /"), QStringLiteral("Superficie")},
                            {x.trimmedCode(), x.text(T::Cultivo), x.surfaceHa()}, 8, Align::Left));
    r.columns.push_back(col({QString(), QStringLiteral("Tipo de"), QStringLiteral("fertilización")},
                            {blank(), [c]() -> CellValue {
                               // The stored figure is cut to an integer: 1 prints "En fondo", 2
                               // prints "En cobertera", and any other value, zero included, prints
                               // "Fertirriego".
                               const int t = static_cast<int>(c->get(T::TipoFer));
                               return t == 1 ? QStringLiteral("En fondo")
                                             : t == 2 ? QStringLiteral("En cobertera") : QStringLiteral("Fertirriego");
                             }},
                            6, Align::Left));
    r.columns.push_back(col({QString(), QStringLiteral("Nombre "), QStringLiteral("fertilizante")},
                            {blank(), x.text(T::TipoAbo)}, 10, Align::Left));
    // One stacked cell holds the three nutrient percentages, N above P above K.
    r.columns.push_back(col({QStringLiteral(" % N "), QStringLiteral(" %  P "), QStringLiteral(" %  K ")},
                            {x.number(T::TanNi), x.number(T::TanFo), x.number(T::TanPo)}, 5, Align::Right,
                            QStringLiteral("@E 99.99")));
    r.columns.push_back(col({QStringLiteral("Kgr./L."), QStringLiteral("por Ha. y"), QStringLiteral("(día riego)")},
                            {blank(), x.number(T::KilosH)}, 7, Align::Right, kAmount));
    // The days column is summed only under the date order; under the enclosure order it has no
    // total.
    r.columns.push_back(col({QStringLiteral("Días"), QStringLiteral(" de "), QStringLiteral("Riego")},
                            {blank(), [c]() -> CellValue {
                               // Blank, as the entry shows it, without fertigation days (a blank
                               // field, or a zero an older entry stored).
                               const double days = c->get(T::DiasRI).trimmed().toDouble();
                               // A days figure of 0 prints as an empty cell. Other values are
                               // returned as numbers, so "3" prints as 3 and can be summed.
                               if (days == 0) return QString();
                               return days;
                             }}, 3,
                            Align::Center, {}, q.order == ReportOrder::ByDate));
    // Adds a summed two-decimal figure on the second cell line under a blank first line.
    auto figure = [&](const QString& a, const QString& b, const Field<double>& f) {
      r.columns.push_back(col({QString(), a, b}, {blank(), x.number(f)}, 8, Align::Right, kAmount, true));
    };
    figure(QStringLiteral("Nitrógeno"), QStringLiteral("Kg/L.Ha"), T::TotalNi);
    figure(QStringLiteral("Fósforo"), QStringLiteral("Kg/L.Ha"), T::TotalFo);
    figure(QStringLiteral("Potasio"), QStringLiteral("Kg/L.Ha"), T::TotalPo);
    figure(QStringLiteral("Nitrógeno"), QStringLiteral("grs/planta"), T::GrPNi);
    figure(QStringLiteral("Fósforo"), QStringLiteral("grs/planta"), T::GrPFo);
    figure(QStringLiteral("Potasio"), QStringLiteral("grs/planta"), T::GrPPo);
    r.columns.push_back(col({QStringLiteral(" Total   "), QStringLiteral("Kgr./L. de "), QStringLiteral("fertilizante")},
                            {blank(), x.number(T::TotalKi)}, 8, Align::Right, kBigAmount, true));
    // With amounts, price and total amount take the place of the observations column.
    if (q.amounts) {
      r.columns.push_back(col({QStringLiteral("Precio  "), QStringLiteral("Kgr./L.")}, {blank(), x.number(T::Precio)}, 6,
                              Align::Right, kAmount));
      r.columns.push_back(col({QStringLiteral("Total   "), QStringLiteral("Importe")}, {blank(), x.number(T::Importe)}, 8,
                              Align::Right, kBigAmount, true));
    } else {
      r.columns.push_back(col({QString(), QStringLiteral("Observaciones")}, {blank(), x.text(T::Observa)}, 16, Align::Left));
    }
    // This group uses the trimmed key, so the header shows "Recinto 12 3" and not the padded code.
    if (q.order == ReportOrder::ByEnclosure)
      r.groups = {x.enclosureGroup(QStringLiteral(" Recinto "), QStringLiteral(" Totales ") + dashes(90), true)};
  });
}

Document tillage(data::Store& store, const SectionRequest& q, const QString& holding) {
  using T = tables::CUADER5;
  return runSection<T>(store, al::CUADER52, q, [&](ColumnReport& r, Cells<T> x) {
    Cursor* c = x.c;
    // Tillage and sowing rows, one line per row, with the crop's surface printed in hectares.
    r = frame(QStringLiteral("LABOREO Y SIEMBRA AÑO ") + yearText(q.year), holdingHeader(holding), Font::arial(10));
    r.columns.push_back(col({QStringLiteral("Código")}, {x.trimmedCode()}, 8, Align::Left));
    r.columns.push_back(col({QStringLiteral("Fecha")}, {x.date(T::Fecha)}, 0, Align::Center));
    r.columns.push_back(col({QStringLiteral("Cultivo")}, {x.text(T::Cultivo)}, 12, Align::Left));
    r.columns.push_back(col({QStringLiteral("Superficie")}, {x.surfaceHa()}, 10, Align::Right));
    r.columns.push_back(col({QStringLiteral("Acción")},
                            {[c]() -> CellValue {
                              // Tipo 1 prints "Laboreo"; any other value prints "Siembra".
                              return static_cast<int>(c->get(T::Tipo)) == 1 ? QStringLiteral("Laboreo") : QStringLiteral("Siembra");
                            }},
                            8, Align::Left));
    r.columns.push_back(col({QStringLiteral("Modalidad - Tipo")}, {x.text(T::Modalidad)}, 17, Align::Left));
    // The dose is the section's only summed figure.
    r.columns.push_back(col({QStringLiteral("Cantidad (Kgr./Unidades)")}, {x.number(T::Dosis)}, 17, Align::Right, kBigAmount, true));
    r.columns.push_back(col({QStringLiteral("Observaciones")}, {x.text(T::Observa)}, 20, Align::Left));
    // Grouped by the trimmed key, closed by a short rule of 22 dashes.
    if (q.order == ReportOrder::ByEnclosure) r.groups = {x.enclosureGroup(QStringLiteral("  Recinto "), dashes(22), true)};
  });
}

Document irrigation(data::Store& store, const SectionRequest& q, const QString& holding) {
  using T = tables::CUADER6;
  return runSection<T>(store, al::CUADER62, q, [&](ColumnReport& r, Cells<T> x) {
    // Irrigation uses nine-point data to fit its wide set of consumption columns.
    r = frame(QStringLiteral("RIEGO  AÑO ") + yearText(q.year), holdingHeader(holding), Font::arial(9));
    r.columns.push_back(col({QStringLiteral("Código")}, {x.code()}, 7, Align::Center));
    r.columns.push_back(col({QStringLiteral("Fecha"), QStringLiteral("Periodo")}, {x.date(T::Fecha), x.text(T::Periodo)}, 8,
                            Align::Center));
    r.columns.push_back(col({QStringLiteral("Cultivo /"), QStringLiteral("Superficie")}, {x.text(T::Cultivo), x.surfaceHa()}, 9,
                            Align::Left));
    // Riegos is printed as stored text, not as a number.
    r.columns.push_back(col({QStringLiteral("Num. días/"), QStringLiteral("riegos")}, {x.text(T::Riegos)}, 7, Align::Center));
    r.columns.push_back(col({QStringLiteral("Plantas "), QStringLiteral("por Ha.")}, {x.number(T::PlantasH)}, 6, Align::Center));
    r.columns.push_back(col({QStringLiteral("Horas riego"), QStringLiteral("y día")}, {x.number(T::Horas)}, 7, Align::Center));
    r.columns.push_back(col({QStringLiteral("Número"), QStringLiteral("emisores")}, {x.number(T::Emisor)}, 6, Align::Center));
    r.columns.push_back(col({QStringLiteral("Caudal"), QStringLiteral("emisor l/h")}, {x.number(T::Caudal)}, 7, Align::Center));
    r.columns.push_back(col({QStringLiteral("Lts/dia"), QStringLiteral("planta")}, {x.number(T::ConDP)}, 6, Align::Right, kAmount));
    r.columns.push_back(col({QStringLiteral("Consumo m3"), QStringLiteral("Ha. y día")}, {x.number(T::ConDH)}, 9, Align::Right, kAmount));
    r.columns.push_back(col({QStringLiteral("Consumo m3"), QStringLiteral("Total día")}, {x.number(T::ConDS)}, 9, Align::Right, kAmount));
    // Only the per-period consumption columns are summed; the daily figures are not.
    r.columns.push_back(col({QStringLiteral("Consumo m3"), QStringLiteral("Ha. y periodo")}, {x.number(T::ConPH)}, 9, Align::Right,
                            kAmount, true));
    r.columns.push_back(col({QStringLiteral("Consumo m3"), QStringLiteral("Total periodo")}, {x.number(T::TotalM3)}, 10,
                            Align::Right, QStringLiteral("@E 99,999,999"), true));
    if (q.amounts) {
      r.columns.push_back(col({QStringLiteral("Precio "), QStringLiteral("m3")}, {x.number(T::Precio)}, 6, Align::Right, kAmount));
      r.columns.push_back(col({QStringLiteral("Total "), QStringLiteral("Importe")}, {x.number(T::Importe)}, 10, Align::Right,
                              kBigAmount, true));
    } else {
      // Unlike the treatments' observations, this one is stacked under a blank first line.
      r.columns.push_back(col({QString(), QStringLiteral("Observaciones")}, {blank(), x.text(T::Observa)}, 16, Align::Left));
    }
    if (q.order == ReportOrder::ByEnclosure)
      r.groups = {x.enclosureGroup(QStringLiteral(" Recinto "), QStringLiteral(" Totales ") + dashes(161))};
  });
}

// Selects again, when it goes, the table selected when it was made.
struct Reselect {
  // The workspace must outlive the guard, since only a reference is kept.
  platform::db::Workspace& ws;
  std::string alias;
  // Records the alias selected at construction; the destructor selects it again, even when the
  // section builder throws.
  explicit Reselect(platform::db::Workspace& w) : ws(w), alias(w.selected()) {}
  ~Reselect() { ws.select(alias); }
};

}  // namespace

// Entry point for one register section. The selected table is restored on return, and the
// holding's trimmed display name is passed to the builder for its headers.
Document sectionDocument(data::Store& store, const SectionRequest& q) {
  const Reselect reselect(store.workspace());
  // Read from the holding's current row, so the caller must have positioned the holding cursor
  // first.
  const QString holding = store.cursor(al::EXPLOTA).get(tables::EXPLOTA::Nombre).trimmed();
  switch (q.section) {
    case Section::Enclosures: return enclosures(store, q, holding);
    case Section::TreatmentsI: return treatmentsI(store, q, holding);
    case Section::TreatmentsII: return treatmentsII(store, q, holding);
    case Section::Analyses: return analyses(store, q, holding);
    case Section::Harvest: return harvest(store, q, holding);
    case Section::Fertilisation: return fertilisation(store, q, holding);
    case Section::Tillage: return tillage(store, q, holding);
    case Section::Irrigation: return irrigation(store, q, holding);
  }
  // Reached only for a section value outside the listed cases, which yields an empty Document.
  return {};
}

// Lets a caller lay out its own treatment columns over the same campaign-and-holding rows. The
// order is fixed to date and the other request fields keep their defaults, and describe gets the
// cursor itself, not Cells.
Document treatmentsDocument(data::Store& store, int year,
                            const std::function<void(ColumnReport&, Cursor&)>& describe) {
  const Reselect reselect(store.workspace());
  SectionRequest q;
  q.order = ReportOrder::ByDate;
  q.year = year;
  // The callback receives the cursor that runSection has already ordered and sought, so any cell
  // lambdas it builds must read from it at print time.
  return runSection<tables::CUADER1>(store, al::CUADER12, q,
                                     [&](ColumnReport& r, Cells<tables::CUADER1> x) { describe(r, *x.c); });
}

// The request is taken by value, so setting its page sink does not touch the caller's copy. The
// Document that sectionDocument returns is discarded, since with a page sink the pages go to the
// file. If the request also asks for a preview, laidOut previews and the file gets no pages.
void sectionPdf(data::Store& store, SectionRequest request, const QString& path) {
  platform::report::PdfFile file(path, QString(), true);
  request.pages = &file;
  sectionDocument(store, request);
  // Called after the section so that every streamed page is in the file before it is closed.
  file.finish();
}

// Year style gives e.g. "… AÑO 2023"; campaign style gives "… CAMPAÑA 2023/2024".
QString coverTitle(int year, bool yearStyle) {
  return yearStyle ? QStringLiteral("Portada del Cuaderno de Explotación AÑO ") + yearText(year)
                   : QStringLiteral("Portada del Cuaderno de Campo de la Explotación CAMPAÑA ") + campaignText(year);
}

// Draws a single landscape cover page straight onto a page printer, not through a ColumnReport.
// The names and NIFs come from the holding cursor's current row.
Document coverDocument(data::Store& store, int year, bool yearStyle) {
  using T = tables::EXPLOTA;
  using platform::report::CAJA;
  using platform::report::penWidth;
  Cursor& e = store.cursor(al::EXPLOTA);
  platform::report::PagePrinter p(coverTitle(year, yearStyle), platform::report::Orientation::Landscape);
  const Font label = Font::arial(8);
  const Font strong = Font::arial(12, true);
  const Font value = Font::arial(12);
  const QColor grey(223, 223, 223);  // 14671839
  const auto thick = penWidth(6);
  const auto thin = penWidth(3);
  p.startPage();
  // The outer frame uses the thick pen and the inner boxes the thin one.
  CAJA(p, 2, 2, 19, 27.5, 0, {}, thick);
  CAJA(p, 5, 4, 7, 25.5, 0, {}, thin);
  CAJA(p, 5.5, 11.2, 6.5, 18.1, 0, {}, thin);
  // The fill sits 0.01 inside the thin box drawn above it, so the grey does not cover that box's
  // outline.
  CAJA(p, 5.51, 11.21, 6.49, 18.09, 1, grey, std::nullopt);
  // The leading blanks in the year-style title shift the shorter text toward the middle of the
  // same starting column.
  p.say(3.2, 6.3,
        yearStyle ? QStringLiteral("               CUADERNO  DE  EXPLOTACIÓN")
                  : QStringLiteral("CUADERNO  DE  CAMPO  DE  LA  EXPLOTACIÓN"),
        Font::arial(20, true));
  p.say(5.7, 11.9,
        yearStyle ? QStringLiteral("          AÑO ") + yearText(year) : QStringLiteral("CAMPAÑA ") + campaignText(year),
        Font::arial(16, true));
  // One labelled field: a small caption just above a thin box, then the value inside the box at
  // its own position and font.
  auto field = [&](double labelRow, double labelCol, const QString& caption, double top, double left, double bottom,
                   double right, double row, double col, const QString& text, const Font& f) {
    p.say(labelRow, labelCol, caption, label);
    CAJA(p, top, left, bottom, right, 0, {}, thin);
    p.say(row, col, text, f);
  };
  // The holder's name and NIF are printed bold; the representative and address lines use the plain
  // twelve-point font.
  field(8.7, 4.1, QStringLiteral("Nombre Agricultor o Empresa"), 9, 4, 11, 19, 9.8, 5, rtrim(e.get(T::Nombre)), strong);
  field(8.7, 20.1, QStringLiteral("NIF o CIF"), 9, 20, 11, 25.5, 9.8, 21.7, rtrim(e.get(T::Nif)), strong);
  field(11.7, 4.1, QStringLiteral("Nombre Representante o Responsable"), 12, 4, 14, 19, 12.8, 5, rtrim(e.get(T::NombreRe)),
        value);
  field(11.7, 20.1, QStringLiteral("NIF"), 12, 20, 14, 25.5, 12.8, 21.7, rtrim(e.get(T::NifRe)), value);
  field(14.7, 4.1, QStringLiteral("Domicilio"), 15, 4, 17, 25.5, 15.5, 5, rtrim(e.get(T::Domicilio)), value);
  // The postal code, town and province line goes on a second line inside the address box, which
  // runs from 15 to 17.
  p.say(16.1, 5, ui::placeText(e.get(T::Cpostal), e.get(T::Localidad), e.get(T::Provincia)), value);
  p.endPage();
  // take() hands over the finished document after the page has been closed.
  return p.take();
}

}  // namespace register_output
