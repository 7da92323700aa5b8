/*
 * Reads the expense (GASTOS) and production (PRODU) tables through the store's cursors and turns
 * them into the summaries, listings, dated general list, balances over campaigns and the invoice,
 * then hands each to the print output. A summary reads its whole set into plain rows (readSet),
 * reduces them with report_logic's functions and has report_pages draw them. A listing instead
 * sets up a ColumnReport whose cells read straight from the cursor while the report walks a tagged
 * run. A Lay decides whether that listing is built whole or fed to a preview as its pages are laid
 * out; run wraps every routine in ui::guarded and delivers what comes back. Each path that changes
 * a cursor's order, scope or position puts it back to order 1 without scope, however it ends.
 */
#include "economics/reports.h"

#include <QFileInfo>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/money.h"
#include "holdings/holding_logic.h"
#include "platform/db/file_order.h"
#include "platform/files.h"
#include "platform/report/column_report.h"
#include "platform/report/painter.h"
#include "platform/text/codepage.h"
#include "ui/party_text.h"
#include "ui/dialog_support.h"

namespace economics {

namespace {

namespace rp = platform::report;
namespace al = tables::alias;
using Gas = tables::GASTOS;
using Pr = tables::PRODU;
using Exp = tables::EXPLOTA;
using Par = tables::PARCELAS;
using Pro = tables::PROVEEDO;
using Cod = tables::CODIGOS;
using platform::db::Cursor;
using Value = platform::expr::Value;

const QColor kBlue(0, 0, 255);

// Used for the listings' heading and title lines, and for their group and total lines.
rp::Font blueBold(double size) {
  rp::Font f = rp::Font::arial(size, true);
  f.color = kBlue;
  return f;
}

// The names of groups or suppliers by code, read once each.
class CodeBook {
 public:
  // With suppliers set, codes are sought in PROVEEDO by CODIGO; otherwise in CODIGOS by Codigo,
  // which has no NIF.
  CodeBook(platform::db::Workspace& ws, bool suppliers) : ws_(ws), suppliers_(suppliers) {}
  struct Entry {
    bool found = false;
    QString name, nif;
  };
  const Entry& operator()(const QString& code) {
    auto it = cache_.find(code);
    // Misses are cached too (found false), so a code that is not on file is sought only once.
    if (it != cache_.end()) return it->second;
    Entry e;
    if (suppliers_) {
      data::OwnCursor c(ws_, Pro::kName, Pro::Tag::CODIGO);
      // The code is encoded to the table's bytes before the seek, as the index keys hold them.
      if (c->seek(Value::ofChar(platform::text::encode(code)))) e = {true, c->get(Pro::Nombre), c->get(Pro::Nif)};
    } else {
      data::OwnCursor c(ws_, Cod::kName, Cod::Tag::Codigo);
      if (c->seek(Value::ofChar(platform::text::encode(code)))) e = {true, c->get(Cod::NomCodigo), {}};
    }
    // The reference returned stays valid while later codes are added, since std::map never moves
    // its nodes.
    return cache_.emplace(code, e).first->second;
  }

 private:
  platform::db::Workspace& ws_;
  bool suppliers_;
  std::map<QString, Entry> cache_;
};

// A set's texts repeat down its rows (a plot, a group, a supplier and its name): each field
// decodes a text once and the rows that hold the same bytes share it, instead of each row
// making and later freeing a copy of its own.
class SharedTexts {
 public:
  QString operator()(Cursor& c, const platform::db::Field<QString>& field) {
    // Entries are keyed by field index alone, so one SharedTexts serves the fields of one table.
    // readExpenses and readProduction each make their own.
    PerField& f = fields_[field.index];
    if (!f.checked) {
      // The first read goes through the handle, which checks that the file holds its layout.
      QString first = c.get(field);
      f.checked = true;
      // Only character fields are shared; a field of any other type is decoded on every call.
      f.character = c.table().dbf().fields().at(static_cast<size_t>(field.index)).type == 'C';
      if (f.character) f.seen.emplace(std::string(c.table().dbf().rawField(c.record(), field.index)), first);
      return first;
    }
    if (!f.character) return c.get(field);
    // The raw bytes are looked up as a string_view, without a copy, through the transparent Hash
    // and equal_to<>.
    const std::string_view raw = c.table().dbf().rawField(c.record(), field.index);
    if (const auto it = f.seen.find(raw); it != f.seen.end()) return it->second;
    QString text = c.get(field);
    // Past the cap, new texts are still returned but no longer stored; the ones already stored
    // keep being shared.
    if (f.seen.size() < kMaxPerField) f.seen.emplace(std::string(raw), text);
    return text;
  }

 private:
  static constexpr size_t kMaxPerField = 4096;  // notes and the like seldom repeat: past this, decoded each time
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct PerField {
    bool checked = false, character = false;
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> seen;
  };
  std::map<int, PerField> fields_;
};

// Puts a report's cursor back in its first order, unscoped, however the report ends (a preview
// closed before the last row was read included).
struct FirstOrder {
  Cursor& c;
  explicit FirstOrder(Cursor& cursor) : c(cursor) {}
  FirstOrder(const FirstOrder&) = delete;
  FirstOrder& operator=(const FirstOrder&) = delete;
  // Any exception is swallowed here, because an exception leaving a destructor while another is
  // unwinding would end the program.
  ~FirstOrder() {
    try {
      c.setOrder(1);
    } catch (...) {
      // A table closed meanwhile (a restore of a backup) has no order to put back.
    }
  }
};

// Walks the rows of `cursor` whose key in `tag` starts with `key`, in one read session, and leaves
// the cursor in its first order without a scope.
template <class Fn>
void walkSet(Cursor& cursor, int tag, const std::string& key, Fn fn) {
  // The order is reset even when fn throws part way through the set.
  struct Reset {
    Cursor& c;
    ~Reset() { c.setOrder(1); }
  } reset{cursor};
  const platform::db::ReadSession reading(cursor.tablePtr());
  cursor.setOrder(tag);
  // The scope limits the walk to the keys that start with key, so goTop and skip stay within the
  // set.
  cursor.setScope(Value::ofChar(key));
  for (cursor.goTop(); !cursor.eof(); cursor.skip()) fn(cursor);
}

// The rows of `cursor` whose key in `tag` starts with `key`, each made by fill(row, cursor), in
// the tag's order. The tag's order is random in the file: the record numbers come from the index
// and the records are read in file order (each block once), in one read session. A cursor with
// a filter walks the tag instead. The cursor is left in its first order without a scope.
template <class Row, class Fill>
std::vector<Row> readSet(Cursor& cursor, int tag, const std::string& key, Fill fill) {
  std::vector<Row> rows;
  // A filtered cursor takes walkSet, so its rows come through the cursor's own walk in tag order.
  if (cursor.hasFilter()) {
    walkSet(cursor, tag, key, [&](Cursor& c) { fill(rows.emplace_back(), c); });
    return rows;
  }
  struct Reset {
    Cursor& c;
    ~Reset() { c.setOrder(1); }
  } reset{cursor};
  const platform::db::ReadSession reading(cursor.tablePtr());
  platform::db::Table& table = cursor.table();
  // The index calls take the tag less one; seekKey positions on the first key of the set and
  // keyRecnos collects the record numbers from there, in tag order.
  const std::vector<uint32_t> recnos = platform::db::keyRecnos(table, tag - 1, table.seekKey(tag - 1, Value::ofChar(key)));
  // Each row keeps its tag-order place, and visitInFileOrder fills the places in whatever order
  // the records lie in the file.
  rows.resize(recnos.size());
  // A place that is never visited stays 0 and its empty row is dropped below.
  std::vector<char> read(recnos.size(), 0);
  platform::db::visitInFileOrder(cursor, recnos, [&](size_t place) {
    fill(rows[place], cursor);
    read[place] = 1;
  });
  // The read rows are packed down in place, keeping tag order. For example, with three places
  // where the middle one was not read, rows 0 and 2 become rows 0 and 1.
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (read[i]) rows[kept++] = std::move(rows[i]);
  rows.resize(kept);
  return rows;
}

// The first row of the set; when there is none the low tone and the message.
bool setHasRows(data::Store& store, Cursor& cursor, int tag, const std::string& key, const QString& message) {
  // The seek only tests for a first key; the cursor goes back to order 1 whether or not one is
  // found.
  cursor.setOrder(tag);
  const bool found = cursor.seek(Value::ofChar(key));
  cursor.setOrder(1);
  if (found) return true;
  const platform::Services& s = store.services();
  // Both the tone and the message are skipped when the services do not provide them.
  if (s.sound) s.sound->tone(kLowTone, 2);
  if (s.prompter) s.prompter->info(message, kAttentionTitle);
  return false;
}

void deliver(data::Store& store, const Document& doc, bool preview) {
  rp::PrintOutput* out = store.services().print;
  // Without a print output the document is dropped.
  if (!out) return;
  if (preview) out->preview(doc);
  else out->print(doc);
}

// What becomes of a listing once its columns are set: a document laid out whole (what the tests
// and the printer take), or, for a preview, nothing: the preview is fed the pages as they are
// laid out, its first page shown at once.
using Lay = std::function<std::optional<Document>(const rp::ColumnReport&, rp::RowSource)>;

// The whole layout is returned; the tests and the printer take it this way.
std::optional<Document> asDocument(const rp::ColumnReport& r, rp::RowSource rows) { return r.build(std::move(rows)); }

// The common settings of the listings: heading and title lines, fonts, totals, footer.
rp::ColumnReport listing(const QString& job, const QString& heading, const QString& title, bool cellLines) {
  rp::ColumnReport r;
  r.name = job;
  r.headerLines = {{heading, blueBold(12), rp::Align::Left}};
  r.titleLines = {{title, blueBold(12), rp::Align::Left}};
  r.footerLines = {rp::pageFooter()};
  r.dataFont = rp::Font::arial(10);
  r.groupFont = blueBold(10);
  r.totalFont = blueBold(10);
  r.cellFrames = cellLines;
  // Only the grand total prints, not a total at each page foot.
  r.pageTotals = false;
  r.grandTotalLabel = QStringLiteral("TOTALES...");
  return r;
}

QString tax(const ReportPlace& place, const char* igic, const char* iva) {
  return QString::fromUtf8(place.canarias ? igic : iva);
}

// The figures of a harvest the summary and the listing both print, from the row the cursor
// stands on.
double harvestYield(Cursor& p) { return p.get(Pr::Rendto) + p.get(Pr::RendtoX); }
// The three day counts are rounded to cents, as the production summary rows get them through
// readProduction.
double harvestDays(Cursor& p) { return cents(p.get(Pr::Jornales) + p.get(Pr::Jornales2) + p.get(Pr::Jornales3)); }
double harvestCosts(Cursor& p) {
  return cents(p.get(Pr::ImporJor) + p.get(Pr::ImporJor2) + p.get(Pr::ImporJor3) + p.get(Pr::Combusti) + p.get(Pr::OtrosGas));
}

}  // namespace

// The EXPLOTA and PARCELAS rows the store's cursors stand on name the place. The numbers are kept
// as encoded bytes for the index keys, and the labels as decoded text for the pages.
ReportPlace reportPlace(data::Store& store, int campaign) {
  Cursor& h = store.cursor(al::EXPLOTA);
  Cursor& p = store.cursor(al::PARCELAS);
  ReportPlace place;
  place.nexplota = platform::text::encode(h.get(Exp::NExplota));
  place.nparcela = platform::text::encode(p.get(Par::NParcela));
  place.campaign = campaign;
  place.holdingLabel = numberAndName(h.get(Exp::NExplota), h.get(Exp::Nombre), QStringLiteral("-"));
  place.plotLabel = numberAndName(p.get(Par::NParcela), p.get(Par::Nombre), QStringLiteral("-"));
  place.canarias = h.get(Exp::Canarias);
  return place;
}

// A fresh SharedTexts per call, so texts are shared only among the rows of this set.
std::vector<ExpenseRow> readExpenses(Cursor& c, int tag, const std::string& key) {
  SharedTexts text;
  return readSet<ExpenseRow>(c, tag, key, [&text](ExpenseRow& r, Cursor& g) {
    r.plot = text(g, Gas::NParcela);
    r.group = text(g, Gas::Codigo);
    r.supplier = text(g, Gas::Proveedo);
    r.conceptText = text(g, Gas::Concepto);
    r.notes = text(g, Gas::Observa1);
    r.supplierName = text(g, Gas::NombrePr);
    r.supplierNif = text(g, Gas::NifPr);
    r.date = g.get(Gas::Fecha);
    r.paid = g.get(Gas::FPago);
    r.tipo = g.get(Gas::Tipo);
    r.price = g.get(Gas::Precio);
    r.quantity = g.get(Gas::Cantidad);
    r.amount = g.get(Gas::Importe);
    r.vatPct = g.get(Gas::PorIVA);
    r.vat = g.get(Gas::IVA);
    r.total = g.get(Gas::Total);
  });
}

// Yield, days and costs come from the same helpers the production listing uses, so the summary and
// the listing add alike.
std::vector<ProductionRow> readProduction(Cursor& c, int tag, const std::string& key) {
  SharedTexts text;
  return readSet<ProductionRow>(c, tag, key, [&text](ProductionRow& r, Cursor& p) {
    r.plot = text(p, Pr::NParcela);
    r.buyer = text(p, Pr::Proveedo);
    r.product = text(p, Pr::Producto);
    r.variety = text(p, Pr::Calidad);
    r.quality = text(p, Pr::Calidad2);
    r.grade = text(p, Pr::Calidad3);
    r.invoice = text(p, Pr::NumFactu);
    r.date = p.get(Pr::Fecha);
    r.paid = p.get(Pr::FPago);
    r.gross = p.get(Pr::CantiBru);
    r.yield = harvestYield(p);
    r.net = p.get(Pr::Cantidad);
    r.price = p.get(Pr::Precio);
    r.amount = p.get(Pr::Importe);
    r.days = harvestDays(p);
    r.discount = p.get(Pr::ImporDC);
    r.vat = p.get(Pr::ImporIV);
    r.withholding = p.get(Pr::ImporIR);
    r.netAmount = p.get(Pr::ImporNE);
    r.costs = harvestCosts(p);
    r.totalCosts = p.get(Pr::TotalGas);
  });
}

// ---------------------------------------------------------------------------------------------
// Expenses

namespace {

std::optional<Document> expenseReportLaid(data::Store& store, const ReportOptions& o, const ReportPlace& place, const Lay& lay) {
  Cursor& c = store.cursor(al::GASTOS2);
  // everyCampaign means all campaigns only when dates are chosen, so without dates the tag stays
  // within one campaign.
  const int tag = reportTag(o.bySupplier, o.everyCampaign(), o.allPlots);
  const std::string key = place.setKey(o);
  // An empty set gives no document; setHasRows has already sounded the tone and shown the message.
  if (!setHasRows(store, c, tag, key, expenseEmptyMessage(o))) return std::nullopt;
  CodeBook book(store.workspace(), o.bySupplier);

  if (!o.listing) {
    const std::vector<ExpenseRow> rows = readExpenses(c, tag, key);
    const SheetHeading heading{expenseSummaryJob(o), expenseSummaryTitle(o, place), place.holdingLabel, place.plotLine(o)};
    // A label is the code followed by the first 25 characters of the name, trimmed; a code not on
    // file reads "Código inexistente".
    return expenseSummaryDocument(heading, expenseSummary(rows, o), [&book](const QString& code) {
      const CodeBook::Entry& e = book(code);
      return e.found ? code + u' ' + e.name.left(25).trimmed() : code + QStringLiteral(" Código inexistente");
    });
  }

  // The listing: the rows of the chosen kind within the dates, each read once, straight from the
  // table as the report reads them (a preview opens before the first is read).
  const FirstOrder reset{c};
  auto text = [&c](const platform::db::Field<QString>& field) { return rp::fieldText(c, field); };
  // Each cell reads its field only when called, so it shows the row the report stands on at that
  // moment.
  auto value = [&c](const auto& field) { return [&c, field] { return rp::CellValue(c.get(field)); }; };
  rp::ColumnReport r = listing(expenseListingJob(o), expenseListingHeading(o, place), place.plotLine(o), o.cellLines);
  using A = rp::Align;
  r.columns.push_back(rp::Column::lines({QStringLiteral("Fecha")}, {value(Gas::Fecha)}, 8, A::Center));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Cód.")}, {text(Gas::Codigo)}, 4, A::Center));
  // With double lines, the concept column gets a second, empty line, so every row takes two lines.
  if (o.doubleLine)
    r.columns.push_back(rp::Column::lines({QStringLiteral("   Concepto          "), QStringLiteral(" ")},
                               {text(Gas::Concepto), [] { return rp::CellValue(QString()); }}, 23, A::Left));
  else
    r.columns.push_back(rp::Column::lines({QStringLiteral("   Concepto         ")}, {text(Gas::Concepto)}, 23, A::Left));
  // The plot column appears only when the set spans all plots; otherwise the plot is already in
  // the title line.
  if (o.allPlots) r.columns.push_back(rp::Column::lines({QStringLiteral("Finca")}, {text(Gas::NParcela)}, 4, A::Center));
  const QString money = QStringLiteral("@E 99,999,999.99");
  r.columns.push_back(rp::Column::lines({QStringLiteral("Precio")}, {value(Gas::Precio)}, 8, A::Right, QStringLiteral("@E 99,999,999.9999")));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Cantidad")}, {value(Gas::Cantidad)}, 8, A::Right, money, true));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Importe")}, {value(Gas::Importe)}, 8, A::Right, money, true));
  r.columns.push_back(rp::Column::lines({tax(place, "% IGIC", "% IVA")}, {value(Gas::PorIVA)}, 5, A::Center, QStringLiteral("@E 999.99")));
  r.columns.push_back(rp::Column::lines({tax(place, "I.G.I.C.", "I.V.A.")}, {value(Gas::IVA)}, 7, A::Right, money, true));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Total")}, {value(Gas::Total)}, 9, A::Right, QStringLiteral("@E 999,999,999.99"), true));
  r.columns.push_back(rp::Column::lines({QStringLiteral("F. Pago")}, {value(Gas::FPago)}, 8, A::Center));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Observaciones")}, {text(Gas::Observa1)}, 22, A::Left));
  // A row is listed when its kind matches the choice and its date lies in range. With income
  // false, only Tipo 1 rows pass, since isExpense(1) != false; with income true, only the other
  // rows pass.
  r.rowCondition = [&c, &o] { return isExpense(c.get(Gas::Tipo)) != o.income && o.inRange(c.get(Gas::Fecha)); };

  rp::Group g;
  g.lineAfter = true;
  if (!o.bySupplier) {
    // The group breaks wherever Codigo changes from one row to the next, and the tag keeps each
    // code's rows together.
    g.key = [&c] { return c.get(Gas::Codigo); };
    g.header = [&book](const QString& code) {
      const CodeBook::Entry& e = book(code);
      return e.found ? QStringLiteral("Grupo ") + code + u'-' + e.name.trimmed() : QStringLiteral("Grupo inexistente");
    };
    // The 72 blanks push the footer text over toward the money columns.
    g.footer = [](const QString& code) { return QString(72, u' ') + QStringLiteral("Total Grupo ") + code + QStringLiteral("........................."); };
  } else {
    g.key = [&c] { return c.get(Gas::Proveedo); };
    g.header = [&book](const QString& code) {
      const CodeBook::Entry& e = book(code);
      return e.found ? QStringLiteral("Proveedor ") + code + u'-' + ui::joinParts(e.name, QStringLiteral(" - "), e.nif)
                     : QStringLiteral("Grupo inexistente");
    };
    // With every campaign the footer dots are longer.
    const QString dots = o.everyCampaign() ? QStringLiteral("............................") : QStringLiteral("...............");
    g.footer = [dots](const QString& code) { return QString(75, u' ') + QStringLiteral("Total Proveedor ") + code + dots; };
  }
  r.groups.push_back(std::move(g));
  // The listing walks the same tagged set setHasRows found a first row in.
  return lay(r, rp::taggedRows(c, tag, Value::ofChar(key)));
}

}  // namespace

// The whole document is returned, with no preview fed.
std::optional<Document> expenseReport(data::Store& store, const ReportOptions& o, const ReportPlace& place) {
  return expenseReportLaid(store, o, place, asDocument);
}

namespace {

std::optional<Document> generalListReportLaid(data::Store& store, const GeneralListOptions& o, const ReportPlace& place, const Lay& lay) {
  Cursor& c = store.cursor(al::GASTOS2);
  // DIEZ is keyed from the holding's number onward, and every entry of the holding is checked for
  // regardless of dates.
  const int tag = Gas::Tag::DIEZ.number;
  if (!setHasRows(store, c, tag, place.nexplota, kNoEntries)) return std::nullopt;
  // The holding's entries within the dates are one run of the tag, each read once as the report
  // reads it (a preview opens before the first is read). Every entry of the run takes its place
  // in the run as its number, listed or not, as the list numbers them (generalList).
  const FirstOrder reset{c};
  // The run is bounded by the holding followed by each date in dtos form, both ends included.
  rp::RowSource rows = rp::taggedRows(c, tag, Value::ofChar(place.nexplota + o.from.dtos()), Value::ofChar(place.nexplota + o.to.dtos()));
  int counted = 0;   // entries of the run read so far, when they are read in the run's order
  size_t at = 0;     // the place of the entry being read, when they are read in file order
  // When the rows come in file order, the wrapper notes each entry's place in the run before its
  // cells are read.
  if (rows.visit)
    rows.visit = [visit = std::move(rows.visit), &at](const std::function<void(size_t)>& fn, const std::function<bool()>& stop) {
      return visit([&](size_t place) { at = place; fn(place); }, stop);
    };
  const bool inFileOrder = static_cast<bool>(rows.visit);
  // In file order an entry's number is its place in the run plus one. Otherwise it is counted,
  // which rowCondition raises for every row read before its cells are read, so the first entry
  // shows 1. With five entries under choice 2 where the third is income, 1, 2, 4 and 5 print.
  auto number = [&] { return inFileOrder ? static_cast<int>(at) + 1 : counted; };
  auto sign = [&c, &o] { return generalSign(c.get(Gas::Tipo), o.choice); };
  auto text = [&c](const platform::db::Field<QString>& field) { return rp::fieldText(c, field); };
  auto value = [&c](const auto& field) { return [&c, field] { return rp::CellValue(c.get(field)); }; };
  // A fresh set of options carrying only preview, so expenseListingJob names the job as it would
  // for a plain listing.
  ReportOptions job;
  job.preview = o.preview;
  rp::ColumnReport r = listing(expenseListingJob(job), generalListHeading(o.choice, o.from, o.to, place.holdingLabel), kAllPlots, o.cellLines);
  using A = rp::Align;
  const QString money = QStringLiteral("@E 99,999,999.99");
  auto two = [&](QString first, QString second, int width, rp::CellFn a, rp::CellFn b) {
    return rp::Column::lines({std::move(first), std::move(second)}, {std::move(a), std::move(b)}, width, A::Left);
  };
  // Under choice 1 the amount, VAT and total of an expense print negative, so the columns' totals
  // come out as income less expenses. For example, an expense of 100 and income of 250 total 150.
  auto signed_ = [&c, sign](const platform::db::Field<double>& field) { return [&c, sign, field] { return rp::CellValue(sign() * c.get(field)); }; };
  r.columns.push_back(rp::Column::lines({QStringLiteral("Núm.")}, {[number] { return rp::CellValue(QString::number(number()).rightJustified(4, u' ')); }}, 0, A::Center));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Fecha")}, {value(Gas::Fecha)}, 8, A::Center));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Cód.")}, {text(Gas::Codigo)}, 4, A::Center));
  r.columns.push_back(two(o.doubleLine ? QStringLiteral("Concepto  /") : QStringLiteral("Concepto"),
                          o.doubleLine ? QStringLiteral("Observaciones ") : QStringLiteral("/Observaciones "), 22,
                          text(Gas::Concepto), text(Gas::Observa1)));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Finca")}, {text(Gas::NParcela)}, 4, A::Center));
  r.columns.push_back(rp::Column::lines({QStringLiteral("G/I")}, {[&c] { return rp::CellValue(isExpense(c.get(Gas::Tipo)) ? QStringLiteral("G") : QStringLiteral("I")); }}, 3, A::Center));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Precio")}, {value(Gas::Precio)}, 8, A::Right, QStringLiteral("@E 99,999,999.9999")));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Cantidad")}, {value(Gas::Cantidad)}, 8, A::Right, money));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Importe")}, {signed_(Gas::Importe)}, 8, A::Right, money, true));
  r.columns.push_back(rp::Column::lines({tax(place, "% IGIC", "% IVA")}, {value(Gas::PorIVA)}, 5, A::Center, QStringLiteral("@E 999.99")));
  r.columns.push_back(rp::Column::lines({tax(place, "I.G.I.C.", "I.V.A.")}, {signed_(Gas::IVA)}, 7, A::Right, money, true));
  r.columns.push_back(rp::Column::lines({QStringLiteral("Total")}, {signed_(Gas::Total)}, 9, A::Right, QStringLiteral("@E 999,999,999.99"), true));
  r.columns.push_back(two(QStringLiteral("Nombre proveedor /"), QStringLiteral("NIF proveedor"), 17, text(Gas::NombrePr), text(Gas::NifPr)));
  // Every row of the run is counted, including the rows this condition leaves out.
  r.rowCondition = [&c, &counted, &o] {
    ++counted;
    return generalListed(c.get(Gas::Tipo), o.choice);
  };
  return lay(r, std::move(rows));
}

}  // namespace

std::optional<Document> generalListReport(data::Store& store, const GeneralListOptions& o, const ReportPlace& place) {
  return generalListReportLaid(store, o, place, asDocument);
}

// ---------------------------------------------------------------------------------------------
// Production

namespace {

std::optional<Document> productionReportLaid(data::Store& store, const ReportOptions& o, const ReportPlace& place, const Lay& lay) {
  Cursor& c = store.cursor(al::PRODU2);
  const int tag = reportTag(o.bySupplier, o.everyCampaign(), o.allPlots);
  const std::string key = place.setKey(o);
  if (!setHasRows(store, c, tag, key, productionEmptyMessage(o))) return std::nullopt;
  // Buyers are sought among the suppliers, whichever way the report groups.
  CodeBook book(store.workspace(), true);

  if (!o.listing) {
    const std::vector<ProductionRow> rows = readProduction(c, tag, key);
    const SheetHeading heading{productionSummaryJob(o), productionSummaryTitle(o, place), place.holdingLabel, place.plotLine(o)};
    return productionSummaryDocument(heading, productionSummary(rows, o), o.bySupplier, [&book](const QString& code) {
      const CodeBook::Entry& e = book(code);
      // A label is the trimmed code followed by the first 35 characters of the name; a code not on
      // file reads "Almacenista inexistente".
      return e.found ? code.trimmed() + u' ' + e.name.left(35).trimmed() : code + QStringLiteral(" Almacenista inexistente");
    });
  }

  // The listing: the harvests within the dates, each read once, straight from the table as the
  // report reads them (a preview opens before the first is read).
  const FirstOrder reset{c};
  auto get = [&c](const auto& field) { return c.get(field); };
  auto value = [&c](const auto& field) { return [&c, field] { return rp::CellValue(c.get(field)); }; };
  auto text = [&c](const platform::db::Field<QString>& field) { return rp::fieldText(c, field); };
  // The raw parts are joined untrimmed, as ProductionRow::classificationKey joins them, so the
  // groups break on the same keys the summary uses.
  auto classificationKey = [get] { return get(Pr::Calidad) + get(Pr::Calidad2) + get(Pr::Calidad3); };
  auto days = [&c] { return harvestDays(c); };
  rp::ColumnReport r = listing(productionListingJob(o), productionListingHeading(o, place), place.plotLine(o), o.cellLines);
  using A = rp::Align;
  const QString big = QStringLiteral("@E 9,999,999.99");
  auto col = [&](QString t1, QString t2, rp::CellFn fn, int width, A align, QString picture = {}, bool total = false) {
    r.columns.push_back(rp::Column::lines({std::move(t1), std::move(t2)}, {std::move(fn)}, width, align, std::move(picture), total));
  };
  col({}, QStringLiteral("Fecha"), value(Pr::Fecha), 8, A::Center);
  // The wider column is used only with double lines and no plot column, since the plot column
  // needs its space.
  col({}, o.doubleLine ? QStringLiteral("Cantidad ") : QStringLiteral("Cantidad"), value(Pr::CantiBru), o.doubleLine && !o.allPlots ? 9 : 8,
      A::Right, big, true);
  if (o.allPlots) col(QStringLiteral("Núm."), QStringLiteral("Finc."), text(Pr::NParcela), 3, A::Center);
  col(QStringLiteral("%"), QStringLiteral("Rdto."), [&c] { return rp::CellValue(harvestYield(c)); }, 4, A::Center, QStringLiteral("@E 999.99"));
  col(QStringLiteral("Cantidad  "), QStringLiteral("según Rdto."), value(Pr::Cantidad), 8, A::Right, big, true);
  col({}, QStringLiteral("Precio"), value(Pr::Precio), 4, A::Right, QStringLiteral("@E 999.99"));
  col({}, QStringLiteral("Importe"), value(Pr::Importe), 8, A::Right, big, true);
  col(QStringLiteral("Núm. "), QStringLiteral("Jornal."), [days] { return rp::CellValue(days()); }, 4, A::Right, QStringLiteral("@E 99,999"), true);
  col(QStringLiteral("Cant./"), QStringLiteral("Jornal."), [get, days] { return rp::CellValue(div0(get(Pr::CantiBru), days())); }, 4, A::Right,
      QStringLiteral("@E 9,999"));
  col(QStringLiteral("Dcto."), QStringLiteral("Comerc."), value(Pr::ImporDC), 6, A::Right, QStringLiteral("@E 99,999.99"), true);
  col(QStringLiteral("Abono"), tax(place, "I.G.I.C.", "I.V.A."), value(Pr::ImporIV), 6, A::Right, QStringLiteral("@E 99,999.99"), true);
  col(QStringLiteral("Retenc."), QStringLiteral("I.R.P.F."), value(Pr::ImporIR), 6, A::Right, big, true);
  col(QStringLiteral("Importe"), QStringLiteral("Neto"), value(Pr::ImporNE), 8, A::Right, big, true);
  col(QStringLiteral("Importe"), QStringLiteral("Jorn./Otr."), [&c] { return rp::CellValue(harvestCosts(c)); }, 7, A::Right, big, true);
  // The net amount less the total costs, rounded to cents.
  col(QStringLiteral("Neto -    "), QStringLiteral("Jorn./Otr."), [get] { return rp::CellValue(cents(get(Pr::ImporNE) - get(Pr::TotalGas))); }, 8,
      A::Right, big, true);
  col(QStringLiteral("Número"), QStringLiteral("Fra./Albarán"), text(Pr::NumFactu), 10, A::Right);
  // "P" marks a harvest with a payment date; an unpaid one gets a single blank.
  col({}, {}, [get] { return rp::CellValue(get(Pr::FPago).isEmpty() ? QStringLiteral(" ") : QStringLiteral("P")); }, 1, A::Left);
  // Production has no kind to choose, so only the date range filters rows.
  r.rowCondition = [get, &o] { return o.inRange(get(Pr::Fecha)); };

  // The header is read from the group's first row, where the report stands.
  auto classificationHeader = [get](const QString&) {
    return (get(Pr::Producto).trimmed() + u' ' + classificationText(get(Pr::Calidad), get(Pr::Calidad2), get(Pr::Calidad3))).trimmed();
  };
  if (o.bySupplier) {
    rp::Group buyer;
    buyer.key = [get] { return get(Pr::Proveedo); };
    buyer.header = [&book](const QString& code) {
      const CodeBook::Entry& e = book(code);
      return e.found ? QStringLiteral("Almacenista ") + code + u'-' + e.name.trimmed() : QStringLiteral("Almacenista inexistente ");
    };
    buyer.footer = [](const QString& code) { return QStringLiteral("Total Alm.") + code; };
    r.groups.push_back(std::move(buyer));
    rp::Group kind;
    // The buyer is part of the classification key, so a classification group also breaks when the
    // buyer changes, even if the next buyer's first harvest has the same classification.
    kind.key = [get, classificationKey] { return get(Pr::Proveedo) + classificationKey(); };
    kind.header = classificationHeader;
    kind.footer = [](const QString&) { return QStringLiteral(" "); };
    r.groups.push_back(std::move(kind));
  } else {
    rp::Group kind;
    kind.key = classificationKey;
    kind.header = classificationHeader;
    // With every campaign the footer label carries one trailing blank.
    const QString label = o.everyCampaign() ? QStringLiteral("Total............. ") : QStringLiteral("Total.............");
    kind.footer = [label](const QString&) { return label; };
    r.groups.push_back(std::move(kind));
  }
  return lay(r, rp::taggedRows(c, tag, Value::ofChar(key)));
}

}  // namespace

std::optional<Document> productionReport(data::Store& store, const ReportOptions& o, const ReportPlace& place) {
  return productionReportLaid(store, o, place, asDocument);
}

// ---------------------------------------------------------------------------------------------
// Balances

namespace {

// The plots of the positioned holding, each with its sums of campaign Y-k in index k.
template <class Add>
std::vector<PlotBalance> balances(data::Store& store, Cursor& entries, int campaign, Add add) {
  // The holding is the one the EXPLOTA cursor stands on, encoded for the keys.
  const std::string holding = platform::text::encode(store.cursor(al::EXPLOTA).get(Exp::NExplota));
  std::vector<PlotBalance> out;
  data::OwnCursor plots(store.workspace(), Par::kName, Par::Tag::PARCELAS);
  // The two hundred scoped walks as one session: one lock of each index for the whole balance.
  const platform::db::ReadSession reading(std::vector<std::shared_ptr<platform::db::Table>>{plots->tablePtr(), entries.tablePtr()});
  plots->setScope(Value::ofChar(holding));
  for (plots->goTop(); !plots->eof(); plots->skip()) out.push_back({plots->get(Par::NParcela), plots->get(Par::Nombre), {}, {}, {}, {}, {}});
  std::vector<std::string> keys;
  // The keys are laid out plot by plot, ten campaigns each, so key i belongs to plot i / 10 and
  // index i % 10. For example, the third plot's campaign Y-2 is key 22.
  for (PlotBalance& b : out)
    for (int k = 0; k < kBalanceCampaigns; ++k)
      keys.push_back(holding + platform::text::encode(b.plot) + QString::number(campaign - k).rightJustified(4, u' ').toStdString());
  if (entries.hasFilter()) {
    // With a filter each set is walked through the cursor on tag 1, one scoped walk per key.
    for (size_t i = 0; i < keys.size(); ++i)
      walkSet(entries, 1, keys[i], [&](Cursor& c) { add(out[i / kBalanceCampaigns], i % kBalanceCampaigns, c); });
    return out;
  }
  // Every set's record numbers from the index, then all the records in one pass in file order:
  // the sums are rounded to cents at each step, so the order they are added in does not matter.
  struct Reset {
    Cursor& c;
    ~Reset() { c.setOrder(1); }
  } reset{entries};
  platform::db::Table& table = entries.table();
  std::vector<uint32_t> recnos;
  // owner runs parallel to recnos, so a visited place tells which key, and so which plot and
  // campaign, the record adds to.
  std::vector<uint32_t> owner;  // the set of each record, an index in keys
  for (size_t i = 0; i < keys.size(); ++i) {
    // Index 0 is tag 1, the tag walkSet uses above.
    const std::vector<uint32_t> set = platform::db::keyRecnos(table, 0, table.seekKey(0, Value::ofChar(keys[i])));
    recnos.insert(recnos.end(), set.begin(), set.end());
    owner.insert(owner.end(), set.size(), static_cast<uint32_t>(i));
  }
  // place indexes recnos and owner alike; the cursor stands on that record when add reads it.
  platform::db::visitInFileOrder(entries, recnos, [&](size_t place) {
    const size_t i = owner[place];
    add(out[i / kBalanceCampaigns], i % kBalanceCampaigns, entries);
  });
  return out;
}

// The same footer and grand total as the listings, with larger heading fonts and every cell
// framed.
rp::ColumnReport balanceReport(const QString& job, const QString& heading, const QString& title) {
  rp::ColumnReport r;
  r.name = job;
  r.headerLines = {{heading, rp::Font::arial(16, true), rp::Align::Left}};
  r.titleLines = {{title, rp::Font::arial(16, true), rp::Align::Left}};
  r.footerLines = {rp::pageFooter()};
  r.dataFont = rp::Font::arial(10);
  r.cellFrames = true;
  r.pageTotals = false;
  r.grandTotalLabel = QStringLiteral("TOTALES...");
  return r;
}

}  // namespace

std::vector<PlotBalance> expenseBalances(data::Store& store, int campaign) {
  return balances(store, store.cursor(al::GASTOS2), campaign, [](PlotBalance& b, size_t k, Cursor& c) {
    const double total = c.get(Gas::Total);
    // Expenses are taken off and income added. For example, an income total of 500 and an expense
    // total of 320 leave 180 for that campaign.
    b.t[k] = cents(b.t[k] + (isExpense(c.get(Gas::Tipo)) ? -total : total));
  });
}

std::vector<PlotBalance> productionBalances(data::Store& store, int campaign) {
  return balances(store, store.cursor(al::PRODU2), campaign, [](PlotBalance& b, size_t k, Cursor& c) {
    // The series hold, in order: gross quantity, net quantity, amount, days, and the net amount
    // less the total costs.
    b.t[k] = cents(b.t[k] + c.get(Pr::CantiBru));
    b.tt[k] = cents(b.tt[k] + c.get(Pr::Cantidad));
    b.ttt[k] = cents(b.ttt[k] + c.get(Pr::Importe));
    b.tttt[k] = cents(b.tttt[k] + c.get(Pr::Jornales) + c.get(Pr::Jornales2) + c.get(Pr::Jornales3));
    b.ttttt[k] = cents(b.ttttt[k] + c.get(Pr::ImporNE) - c.get(Pr::TotalGas));
  });
}

Document expenseBalanceDocument(const std::vector<PlotBalance>& plots, int campaign, const QString& number, const QString& name) {
  const QString holding = number.trimmed() + QStringLiteral(" - ") + name.trimmed();
  rp::ColumnReport r = balanceReport(QStringLiteral("Saldo final por fincas y campañas de ") + holding, holding,
                                     QStringLiteral("Saldo final por fincas y campañas "));
  // listRows advances i through the plots, and every cell reads plots[i], so the cells follow the
  // row being laid out.
  int i = 0;
  r.columns.push_back(rp::Column::lines({QStringLiteral("  Finca / Campaña")}, {[&] { return rp::CellValue(plots[static_cast<size_t>(i)].name); }}, 25, rp::Align::Left));
  // Ten campaigns are summed, but only the first eight columns are printed.
  for (int k = 0; k < kPrintedCampaigns; ++k)
    r.columns.push_back(rp::Column::lines({balanceHeader(campaign, k)}, {[&, k] { return rp::CellValue(plots[static_cast<size_t>(i)].t[static_cast<size_t>(k)]); }},
                               9, rp::Align::Right, QStringLiteral("@E 9,999,999.99"), true));
  return r.build(rp::listRows(static_cast<int>(plots.size()), i));
}

Document productionBalanceDocument(const std::vector<PlotBalance>& plots, int campaign, const QString& number, const QString& name) {
  const QString holding = number.trimmed() + QStringLiteral(" - ") + name.trimmed();
  rp::ColumnReport r = balanceReport(QStringLiteral("Producción final por fincas y campañas de ") + holding, holding,
                                     QStringLiteral("Producción total por fincas y campañas "));
  int i = 0;
  auto plot = [&]() -> const PlotBalance& { return plots[static_cast<size_t>(i)]; };
  rp::Column first = rp::Column::lines({QStringLiteral("  Finca / Campaña")}, {[&] { return rp::CellValue(plot().name); }}, 25, rp::Align::Left);
  // The first column gets seven more lines with the labels, so each plot takes eight lines: its
  // name, then one line per label.
  for (const QString& label : productionBalanceLabels()) first.data.push_back([label] { return rp::CellValue(label); });
  r.columns.push_back(std::move(first));
  for (int k = 0; k < kPrintedCampaigns; ++k) {
    rp::Column c = rp::Column::lines({balanceHeader(campaign, k)}, {}, 9, rp::Align::Right, QStringLiteral("@E 9,999,999.99"));
    // Each cell asks productionBalanceLines for the whole campaign and takes its own line from the
    // result.
    for (size_t line = 0; line < 8; ++line)
      c.data.push_back([&, k, line] { return rp::CellValue(productionBalanceLines(plot(), k)[line]); });
    r.columns.push_back(std::move(c));
  }
  return r.build(rp::listRows(static_cast<int>(plots.size()), i));
}

// ---------------------------------------------------------------------------------------------
// The invoice

QString invoiceLogo(const std::string& folder, const QString& nif) {
  const QString own = nif.trimmed();
  // A tax number that is no plain file name names no file.
  if (!own.isEmpty() && holdings::sanitizedName(own) == own) {
    // The holding's own logo is its tax number with ".BMP", looked up in the folder.
    const QString path = QString::fromStdString(platform::findFile(folder, (own + QStringLiteral(".BMP")).toStdString()));
    if (QFileInfo(path).isFile()) return own + QStringLiteral(".BMP");
  }
  const QString generic = QString::fromStdString(platform::findFile(folder, kGenericLogo.toStdString()));
  // Only a generic logo the installation placed: the resource library's sample is no firm's.
  if (QFileInfo(generic).isFile()) return kGenericLogo;
  // An empty name means the invoice prints no logo.
  return {};
}

InvoiceData invoiceData(data::Store& store) {
  InvoiceData d;
  Cursor& h = store.cursor(al::EXPLOTA);
  d.seller = {h.get(Exp::Nombre), h.get(Exp::Nif), h.get(Exp::Domicilio), h.get(Exp::Cpostal), h.get(Exp::Localidad),
              h.get(Exp::Provincia), h.get(Exp::Telefono1), h.get(Exp::Telefono2), h.get(Exp::Mail)};
  d.representative = h.get(Exp::NombreRe);
  // A blank currency field keeps the default €.
  if (const QString currency = h.get(Exp::Moneda).trimmed(); !currency.isEmpty()) d.currency = currency;
  d.canarias = h.get(Exp::Canarias);
  d.secondCopy = h.get(Exp::FactuCoL);
  d.logo = invoiceLogo(store.folder(), h.get(Exp::Nif));
  Cursor& p = store.cursor(al::PRODU);
  // With the PRODU cursor at its end there is no harvest to invoice: the seller's part is filled
  // and every value of the entry prints empty.
  d.entry = !p.eof();
  if (!d.entry) return d;
  d.number = p.get(Pr::NumFactu);
  d.conceptText = p.get(Pr::Concepto);
  d.product = p.get(Pr::Producto);
  d.variety = p.get(Pr::Calidad);
  d.quality = p.get(Pr::Calidad2);
  d.grade = p.get(Pr::Calidad3);
  d.date = p.get(Pr::Fecha);
  d.paid = p.get(Pr::FPago);
  d.gross = p.get(Pr::CantiBru);
  // The yield is rounded to cents here, while the listing prints the plain sum from harvestYield.
  d.yield = cents(p.get(Pr::Rendto) + p.get(Pr::RendtoX));
  d.net = p.get(Pr::Cantidad);
  d.price = p.get(Pr::Precio);
  d.amount = p.get(Pr::Importe);
  d.discountPct = p.get(Pr::PorDC);
  d.discount = p.get(Pr::ImporDC);
  d.vatBase = p.get(Pr::BaseIV);
  d.vatPct = p.get(Pr::PorIV);
  d.vat = p.get(Pr::ImporIV);
  d.withholdingBase = p.get(Pr::BaseIR);
  d.withholdingPct = p.get(Pr::PorIR);
  d.withholding = p.get(Pr::ImporIR);
  d.netAmount = p.get(Pr::ImporNE);
  data::OwnCursor buyer(store.workspace(), Pro::kName, Pro::Tag::CODIGO);
  // A buyer not on file leaves the buyer part empty. The buyer's phones and mail are never filled,
  // since the invoice does not print them.
  if (buyer->seek(Value::ofChar(platform::text::encode(p.get(Pr::Proveedo)))))
    d.buyer = {buyer->get(Pro::Nombre), buyer->get(Pro::Nif), buyer->get(Pro::Domicilio), buyer->get(Pro::Cpostal),
               buyer->get(Pro::Localidad), buyer->get(Pro::Provincia), {}, {}, {}};
  return d;
}

Document invoice(data::Store& store) {
  rp::PagePrinter p;
  // The pictures are sought in the store's folder first, then among the program's resources under
  // :/pictures/.
  p.setPictureFolder(QString::fromStdString(store.folder()));
  p.setPictureFallback([](const QString& name) { return QImage(QStringLiteral(":/pictures/") + name); });
  return invoiceDocument(invoiceData(store), p);
}

// ---------------------------------------------------------------------------------------------
// The routines

namespace {

// Builds the report and delivers it; a listing shown in the preview is fed to it as it is laid
// out.
void run(data::Store& store, bool preview, const std::function<std::optional<Document>(const Lay&)>& build) {
  // The whole build and delivery run inside ui::guarded.
  ui::guarded(store.services(), [&] {
    rp::PrintOutput* out = store.services().print;
    const Lay lay = [&](const rp::ColumnReport& r, rp::RowSource rows) -> std::optional<Document> {
      // Without a preview, or without an output, the listing is built whole and delivered below.
      if (!preview || !out) return r.build(std::move(rows));
      r.preview(std::move(rows), *out);
      // A previewed listing was already fed to the output as it was laid out, so nothing is left
      // to deliver.
      return std::nullopt;
    };
    if (std::optional<Document> doc = build(lay)) deliver(store, *doc, preview);
  });
}

void runReport(data::Store& store, const ReportOptions& o, const ReportPlace& place, bool bySupplier, bool production) {
  // A copy of the options, so the grouping each routine stands for overrides the one in the
  // dialog's options without changing the caller's.
  ReportOptions chosen = o;
  chosen.bySupplier = bySupplier;
  run(store, o.preview, [&](const Lay& lay) {
    return production ? productionReportLaid(store, chosen, place, lay) : expenseReportLaid(store, chosen, place, lay);
  });
}

}  // namespace

void REPORTEGAST(data::Store& store, const ReportOptions& o, const ReportPlace& place) { runReport(store, o, place, false, false); }
void REPORTEPROVEEDO(data::Store& store, const ReportOptions& o, const ReportPlace& place) { runReport(store, o, place, true, false); }
void REPORTEPRODU(data::Store& store, const ReportOptions& o, const ReportPlace& place) { runReport(store, o, place, false, true); }
void REPORTEPROVEPRO(data::Store& store, const ReportOptions& o, const ReportPlace& place) { runReport(store, o, place, true, true); }

void REPORTELISTADOGENERAL(data::Store& store, const GeneralListOptions& o, const ReportPlace& place) {
  run(store, o.preview, [&](const Lay& lay) { return generalListReportLaid(store, o, place, lay); });
}

void SALDOTOTAL(data::Store& store, int campaign) {
  // The balances and the invoice are always previewed, and their documents are built whole, so the
  // Lay goes unused.
  run(store, true, [&](const Lay&) -> std::optional<Document> {
    Cursor& h = store.cursor(al::EXPLOTA);
    return expenseBalanceDocument(expenseBalances(store, campaign), campaign, h.get(Exp::NExplota), h.get(Exp::Nombre));
  });
}

void PRODUTOTAL(data::Store& store, int campaign) {
  run(store, true, [&](const Lay&) -> std::optional<Document> {
    Cursor& h = store.cursor(al::EXPLOTA);
    return productionBalanceDocument(productionBalances(store, campaign), campaign, h.get(Exp::NExplota), h.get(Exp::Nombre));
  });
}

void FACTURA(data::Store& store) {
  run(store, true, [&](const Lay&) -> std::optional<Document> { return invoice(store); });
}

}  // namespace economics
