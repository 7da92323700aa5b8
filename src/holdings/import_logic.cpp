#include "holdings/import_logic.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <map>
#include <type_traits>
#include <vector>

#include "data/catalogue.h"
#include "data/locks.h"
#include "data/own_cursor.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "platform/files.h"
#include "platform/sheet/workbook.h"

namespace holdings {

namespace {

namespace fs = std::filesystem;
using platform::db::Cursor;
using platform::db::RowValues;
using platform::sheet::Cell;
using platform::sheet::Workbook;
using Value = platform::expr::Value;
using Pro = tables::PRODUCTOR;
using Par = tables::PARCE;
using Loc = tables::LOCALIDA;
using X = tables::EXPLOTA;
using P = tables::PARCELAS;
using R = tables::RECINTOS;

// Rows 1 to 3 of both sheets are headings.
constexpr int kFirstRow = 4;
// Sheet columns that are the sheet's own: the holding number (producers' column 17) and the
// computed fields after the parcels' column 76 are the import's.
bool producerColumn(int n) { return (n >= 1 && n <= 16) || (n >= 18 && n <= 78); }
bool parcelColumn(int n) { return n >= 1 && n <= 76; }
constexpr int kSurfaceColumn = 10;

std::string name(std::string_view s) { return std::string(s); }

template <class F>
QString fit(const QString& s, const F& field) {
  return s.left(field.width);
}

QString right(int n, int width) { return QString::number(n).rightJustified(width, QLatin1Char(' ')); }

// The row of a sheet as work-table values: column n into field n, where the column is the sheet's.
template <class Table, class Pick>
RowValues sheetRow(const Workbook& book, int row, Pick sheetBacked, bool surfaceColumn) {
  RowValues values;
  int n = 0;
  Table::forEachField([&](const auto& f) {
    ++n;
    using T = typename std::decay_t<decltype(f)>::value_type;
    if constexpr (std::is_same_v<T, QString>) {
      if (!sheetBacked(n)) return;
      const Cell c = book.cell(row, n);
      if (c.kind == Cell::Kind::Empty) return;
      values.set(f, fit(cellText(c, surfaceColumn && n == kSurfaceColumn), f));
    }
  });
  return values;
}

QString upperTrim(const QString& s) { return s.trimmed().toUpper(); }

// The municipality of a province and municipality code (province "4" and municipality "91"
// make "4 91"), only where LOCALIDA has exactly that key.
struct Place {
  bool found = false;
  QString town, province;
};
Place lookUpPlace(data::Store& store, const QString& provinceCode, const QString& municipality) {
  Place p;
  if (!store.workspace().isOpen(Loc::kName)) return p;
  QString province = provinceCode.trimmed();
  if (province.size() == 1) province += QLatin1Char(' ');
  const QString town = municipality.trimmed();
  if (province.isEmpty() || town.isEmpty()) return p;
  data::OwnCursor loc(store.workspace(), Loc::kName, Loc::Tag::LOCALIDA);
  if (!loc->seek(province + town)) return p;
  if (loc->get(Loc::CODIPROV) != province.leftJustified(Loc::CODIPROV.width) || loc->trimmed(Loc::CATAS) != town) return p;
  return {true, loc->trimmed(Loc::NOMBREMU), loc->trimmed(Loc::NOMBREPR)};
}

QString postcode(const QString& s) {
  const QString t = s.trimmed();
  bool digits = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
  return digits && t.size() < 5 ? t.rightJustified(5, QLatin1Char('0')) : t;
}

QString joined(const QStringList& parts) { return parts.join(QLatin1Char(' ')); }

void eraseFile(data::Store& store, const std::string& fileName) {
  std::error_code ec;
  const std::string path = platform::findFile(store.folder(), fileName);
  if (fs::exists(path, ec)) fs::remove(path, ec);
  if (ec) throw platform::db::DbError(platform::db::DbError::Kind::Io, "No se puede borrar " + path + ": " + ec.message());
}

}  // namespace

const QStringList& importLandUses() {
  static const QStringList uses = {
      QStringLiteral("VF-Asoc.frutal-viñedo"), QStringLiteral("OF-Asoc.olivar-frutal"),
      QStringLiteral("VO-Asoc.olivar-viñedo"), QStringLiteral("CI-Cítricos"),
      QStringLiteral("CO-Contorno de olivar"), QStringLiteral("AG-Corrientes y superficies de agua"),
      QStringLiteral("ED-Edificaciones"),      QStringLiteral("FO-Forestal"),
      QStringLiteral("FY-Frutal"),             QStringLiteral("TH-Huerta"),
      QStringLiteral("IM-Improductivos"),      QStringLiteral("IV-Invern. y cult. bajo plástico"),
      QStringLiteral("OV-Olivar"),             QStringLiteral("PS-Pastizal"),
      QStringLiteral("PR-Pasto arbustivo"),    QStringLiteral("PA-Pasto con arbolado"),
      QStringLiteral("TA-Tierra arable"),      QStringLiteral("CA-Viales"),
      QStringLiteral("VI-Viñedo"),             QStringLiteral("ZV-Zona censurada"),
      QStringLiteral("ZC-Zona concentr.no reflej.en ortofoto"), QStringLiteral("ZU-Zona urbana"),
      QStringLiteral("DH-Sistemas adehesados"), QStringLiteral("FM-Forestal-monte bajo"),
      QStringLiteral("MB-Monte bajo y matorral")};
  return uses;
}

void openImportTables(data::Store& store) {
  platform::db::Workspace& ws = store.workspace();
  closeImportTables(store);
  for (std::string_view t : {Pro::kName, Par::kName}) {
    eraseFile(store, name(t) + ".DBF");
    eraseFile(store, name(t) + ".CDX");
  }
  eraseFile(store, name(Loc::kName) + ".CDX");
  for (std::string_view t : {Pro::kName, Par::kName}) {
    const data::TableDef& def = *data::findTable(t);
    auto table = platform::db::Table::create((fs::path(store.folder()) / (def.name + ".DBF")).string(), def.fields,
                                             def.codePage);
    table->createIndex(data::Store::tagSpecs(def));
    table->close();
    ws.open(def.name, def.name, platform::db::OpenMode::Exclusive);  // this station's own: no lock per row
  }
  // The municipalities are shipped beside the program; without them the sheets' own names stay.
  const std::string places = platform::findFile(store.folder(), name(Loc::kName) + ".DBF");
  std::error_code ec;
  if (fs::exists(places, ec)) {
    const data::TableDef& def = *data::findTable(Loc::kName);
    {
      auto table = platform::db::Table::open(places, platform::db::OpenMode::Exclusive, false);
      table->createIndex(data::Store::tagSpecs(def));
      table->close();
    }
    ws.open(def.name, def.name);
  }
}

void closeImportTables(data::Store& store) {
  platform::db::Workspace& ws = store.workspace();
  for (std::string_view t : {Pro::kName, Par::kName, Loc::kName})
    if (ws.isOpen(t)) ws.close(t);
}

QString cellText(const Cell& cell, bool fourDecimals) {
  switch (cell.kind) {
    case Cell::Kind::Number:
      return QString::number(cell.number, 'f', fourDecimals ? 4 : 0).rightJustified(10, QLatin1Char(' '));
    case Cell::Kind::DateTime:
      return cell.dateTime.toString(QStringLiteral("yyyyMMddHHmmss")).left(10);
    case Cell::Kind::Text:
      return cell.text;
    case Cell::Kind::Empty:
      break;
  }
  return {};
}

int readProducers(data::Store& store, const Workbook& book, const Progress& progress) {
  // The holding numbers go on from the highest of the holdings table, whatever a window filters.
  int counter = 0;
  {
    data::OwnCursor h(store.workspace(), X::kName, X::Tag::NEXPLOTA);
    for (h->goBottom(); !h->bof() && !h->eof(); h->skip(-1)) {
      bool ok = false;
      const int n = h->trimmed(X::NExplota).toInt(&ok);
      if (ok) {
        counter = n;
        break;
      }
    }
  }
  Cursor& out = store.cursor(Pro::kName);
  std::vector<RowValues> rows;
  std::map<QString, QString> numberOf;  // the holding number of each tax number read
  for (int r = kFirstRow; r <= book.lastRow(); ++r) {
    RowValues row = sheetRow<Pro>(book, r, producerColumn, false);
    const QString dni = upperTrim(cellText(book.cell(r, Pro::DNI.index + 1), false));
    if (dni.isEmpty()) continue;  // no key: nothing to import it by
    row.set(Pro::DNI, fit(dni, Pro::DNI));
    row.set(Pro::DNIRE, fit(upperTrim(cellText(book.cell(r, Pro::DNIRE.index + 1), false)), Pro::DNIRE));
    const Place place = lookUpPlace(store, cellText(book.cell(r, Pro::NPROVIN.index + 1), false),
                                    cellText(book.cell(r, Pro::NLOCA.index + 1), false));
    if (place.found) {
      row.set(Pro::LOCALIDAD, fit(place.town, Pro::LOCALIDAD));
      row.set(Pro::PROVINCIA, fit(place.province, Pro::PROVINCIA));
    }
    // A producer listed again is the same holding: its parcels go with the first row's number
    // and the later row is only shown, marked, never merged.
    if (auto seen = numberOf.find(dni); seen != numberOf.end()) {
      row.set(Pro::NExplota, seen->second);
      row.set(Pro::NOTA, kImportDuplicate);
    } else {
      row.set(Pro::NExplota, right(++counter, 4));
      numberOf.emplace(dni, right(counter, 4));
    }
    if (progress)
      progress(QStringLiteral("Preparando ") + dni + QStringLiteral(" - ") +
               joined({cellText(book.cell(r, 3), false).trimmed(), cellText(book.cell(r, 4), false).trimmed(),
                       cellText(book.cell(r, 5), false).trimmed()}));
    rows.push_back(std::move(row));
  }
  if (!rows.empty()) out.appendAll(rows);
  out.goTop();
  return static_cast<int>(rows.size());
}

bool looksLikeTaxNumber(const QString& text) {
  // A person's number (up to 8 digits, for those written without their leading zeros), a
  // foreigner's or a special one (a letter, 7 digits), each with its check letter; a firm's (a
  // letter, 7 digits, a check digit or letter).
  static const QRegularExpression shape(
      QStringLiteral("^(?:[0-9]{1,8}|[KLMXYZ][0-9]{7})[A-Z]$|^[A-HJNP-SUVW][0-9]{7}[0-9A-J]$"));
  return shape.match(text.trimmed().toUpper()).hasMatch();
}

QString checkWorkbookShape(const Workbook& book, bool producersBook) {
  const int column = producersBook ? Pro::DNI.index + 1 : Par::NIFPRO.index + 1;
  const QString what = producersBook ? QStringLiteral("de productores") : QStringLiteral("de parcelas");
  const QString letter = QString(QLatin1Char(static_cast<char>('A' + column - 1)));
  int taxNumbers = 0;
  QStringList others;  // the first cells that hold something else, by their sheet name
  int otherCount = 0;
  for (int r = kFirstRow; r <= book.lastRow(); ++r) {
    const QString text = cellText(book.cell(r, column), false).trimmed();
    if (text.isEmpty()) continue;
    if (looksLikeTaxNumber(text)) {
      ++taxNumbers;
    } else {
      ++otherCount;
      if (others.size() < 3) others << QStringLiteral("%1%2 (\"%3\")").arg(letter).arg(r).arg(text.left(20));
    }
  }
  if (taxNumbers == 0)
    return QStringLiteral("El libro no parece el %1: su columna %2 no tiene ningún NIF desde la fila %3.")
        .arg(what, letter)
        .arg(kFirstRow);
  if (otherCount > taxNumbers)
    return QStringLiteral("El libro no parece el %1: la mayoría de las celdas de su columna %2 no son NIF (%3...).")
        .arg(what, letter, others.join(QStringLiteral(", ")));
  return {};
}

PlotNumbering ParcelNumbering::next(const QString& holding, const QString& parcelKey) {
  if (holding == holding_) {
    if (parcelKey == parcelKey_) ++at_.enclosure;
    else at_ = {at_.plot + 1, 1};
  } else {
    // A producer's later run goes on after the plots its earlier runs numbered.
    auto seen = lastPlot_.find(holding);
    at_ = {seen == lastPlot_.end() ? 1 : seen->second + 1, 1};
  }
  holding_ = holding;
  parcelKey_ = parcelKey;
  lastPlot_[holding] = std::max(lastPlot_[holding], at_.plot);
  return at_;
}

int readParcels(data::Store& store, const Workbook& book, const Progress& progress) {
  // The holding of each producer read, by tax number.
  std::map<QString, QString> holdingOf;
  {
    data::OwnCursor p(store.workspace(), Pro::kName, 0);
    for (p->goTop(); !p->eof(); p->skip()) holdingOf[p->trimmed(Pro::DNI)] = p->get(Pro::NExplota);
  }
  struct Row {
    RowValues values;
    QString holding;
    int plot = 0;
    double surface = 0;
    QString nif;
  };
  std::vector<Row> rows;
  ParcelNumbering numbering;
  auto code = [&](int r, const auto& field) { return cellText(book.cell(r, field.index + 1), false).trimmed(); };
  for (int r = kFirstRow; r <= book.lastRow(); ++r) {
    Row row;
    row.values = sheetRow<Par>(book, r, parcelColumn, true);
    row.nif = upperTrim(cellText(book.cell(r, Par::NIFPRO.index + 1), false));
    if (row.nif.isEmpty()) continue;
    row.values.set(Par::NIFPRO, fit(row.nif, Par::NIFPRO));
    row.surface = cellText(book.cell(r, kSurfaceColumn), true).trimmed().toDouble();
    row.values.set(Par::SUPERFICIE, row.surface).set(Par::SuperTra, row.surface);
    const QStringList sigpac = {code(r, Par::NPROVIN), code(r, Par::NLOCA), code(r, Par::POLIGONO), code(r, Par::PARCELA)};
    const Place place = lookUpPlace(store, sigpac[0], sigpac[1]);
    if (place.found) {
      row.values.set(Par::LOCALIDAD, fit(place.town, Par::LOCALIDAD));
      row.values.set(Par::PROVINCIA, fit(place.province, Par::PROVINCIA));
    }
    auto found = holdingOf.find(row.nif);
    if (found != holdingOf.end()) {
      row.holding = found->second;
      const PlotNumbering n = numbering.next(row.holding.trimmed(), row.holding.trimmed() + sigpac.join(QString()));
      row.plot = n.plot;
      row.values.set(Par::NExplota, row.holding)
          .set(Par::NParcela, right(n.plot, 3))
          .set(Par::NRecinto, right(n.enclosure, 3))
          .set(Par::Identifi, fit(row.holding.trimmed() + QString::number(n.plot) + QString::number(n.enclosure), Par::Identifi))
          .set(Par::Nombre, fit(QStringLiteral("PARCELA ") + QString::number(n.plot) + QStringLiteral("    ") +
                                    sigpac.join(QLatin1Char('-')),
                                Par::Nombre));
      if (progress)
        progress(QStringLiteral("Preparando ") + row.nif + QStringLiteral(" - PARCELA ") + QString::number(n.plot) +
                 QStringLiteral("    ") + sigpac.join(QLatin1Char('-')) + QStringLiteral(" - RECINTO ") + right(n.enclosure, 3));
    }
    rows.push_back(std::move(row));
  }

  // METESUPERPARCE: each plot's surface on its last row; each holding's on its producer.
  std::map<std::pair<QString, int>, double> plotSum;
  std::map<std::pair<QString, int>, size_t> plotLast;
  std::map<QString, double> holdingSum;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].holding.isEmpty()) continue;
    plotSum[{rows[i].holding, rows[i].plot}] += rows[i].surface;
    plotLast[{rows[i].holding, rows[i].plot}] = i;
    holdingSum[rows[i].holding] += rows[i].surface;
  }
  for (const auto& [plot, last] : plotLast) rows[last].values.set(Par::SuperParce, plotSum[plot]);
  std::vector<RowValues> values;
  values.reserve(rows.size());
  for (Row& r : rows) values.push_back(std::move(r.values));
  Cursor& out = store.cursor(Par::kName);
  if (!values.empty()) out.appendAll(values);
  {
    data::OwnCursor p(store.workspace(), Pro::kName, 0);
    for (p->goTop(); !p->eof(); p->skip()) {
      auto sum = holdingSum.find(p->get(Pro::NExplota));
      if (sum != holdingSum.end()) p->put(Pro::Superficie, sum->second);
    }
  }
  out.goTop();
  return static_cast<int>(values.size());
}

QString QUITAACENTO(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char('?'), QChar(0x00D1));
  return t;
}

namespace {

// A work-table text as the register wants it: the work tables hold numbers right-aligned in 10
// ("         4"), so every value is trimmed on both sides before it meets its field.
QString clean(Cursor& c, const platform::db::Field<QString>& f) { return c.get(f).trimmed(); }

// The reason a holding could not be written, kept for the closing messages.
struct NotWritten : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A code of the sheet as the enclosure field holds it (left-aligned, as typed in the enclosure
// window); one that does not fit leaves its holding out rather than being cut.
template <class F>
QString codeFor(Cursor& r, const platform::db::Field<QString>& from, const F& to) {
  const QString code = clean(r, from);
  if (code.size() > to.width)
    throw NotWritten(QStringLiteral("el código %1 \"%2\" de la parcela %3 no cabe en %4 caracteres")
                         .arg(QString::fromUtf8(to.name.data(), static_cast<qsizetype>(to.name.size())), code,
                              clean(r, Par::Identifi))
                         .arg(to.width)
                         .toStdString());
  return code;
}

}  // namespace

MergeCounts mergeImport(data::Store& store, const ImportValues& v) {
  const platform::Services& services = store.services();
  MergeCounts counts;
  data::OwnCursor producers(store.workspace(), Pro::kName, Pro::Tag::PRODUCTOR);
  data::OwnCursor byNif(store.workspace(), X::kName, X::Tag::NIF);
  data::OwnCursor byNumber(store.workspace(), X::kName, X::Tag::NEXPLOTA);
  data::OwnCursor parcels(store.workspace(), Par::kName, Par::Tag::NEXPLOTA);
  Cursor& holdingsOut = store.cursor(X::kName);
  Cursor& plotsOut = store.cursor(P::kName);
  Cursor& enclosuresOut = store.cursor(R::kName);
  // Each holding is seen by other stations as its locks are released; the three tables go to
  // disk together at the end, one sync for the import rather than three for each holding. A
  // failure half-way still syncs what was written before it is reported.
  auto sync = [&] {
    enclosuresOut.commit();
    plotsOut.commit();
    holdingsOut.commit();
  };
  // The parcels are walked in one read session, not a lock round trip per row (the producers
  // take their notes as they go, so theirs stays the cursor's own).
  const platform::db::ReadSession reading(parcels->tablePtr());
  auto leaveOut = [&](Cursor& p, const QString& why) {
    ++counts.failed;
    if (counts.failedWhy.isEmpty()) {
      counts.failedWhy = why.trimmed();
      while (counts.failedWhy.endsWith(QLatin1Char('.'))) counts.failedWhy.chop(1);
    }
    try {
      p.put(Pro::NOTA, kImportNotWritten);
    } catch (const std::exception&) {
      // the mark only shows it in the list; the count and the message say it anyway
    }
  };
  try {
    for (producers->goTop(); !producers->eof(); producers->skip()) {
      Cursor& p = *producers;
      const QString dni = clean(p, Pro::DNI);
      if (dni.isEmpty()) continue;
      if (p.trimmed(Pro::NOTA) == kImportDuplicate) {
        ++counts.duplicates;
        continue;
      }
      // The numbers were given when the workbooks were read; another station may have added
      // holdings since. Held until the holding is written, the append lock keeps the number and
      // the tax number checked here free.
      data::SaveLock numberLock(holdingsOut, data::SaveLock::Append, *services.clock);
      if (!numberLock) {
        data::saveFailed(services, data::SaveKind::NewRow);
        leaveOut(p, QStringLiteral("la lista de explotaciones está bloqueada por otro puesto"));
        continue;
      }
      if (byNif->seek(Value::ofChar(platform::text::encode(dni.leftJustified(X::Nif.width))))) {
        p.put(Pro::NOTA, kImportExists);
        ++counts.existing;
        continue;
      }
      const QString number = p.get(Pro::NExplota);
      if (byNumber->seek(Value::ofChar(platform::text::encode(number)))) {
        p.put(Pro::NOTA, kImportNumberTaken);
        ++counts.taken;
        continue;
      }
      const double surface = p.get(Pro::Superficie);
      const QString holdingName =
          joined({upperTrim(p.get(Pro::NOMBRE)), upperTrim(p.get(Pro::APE1)), upperTrim(p.get(Pro::APE2))});
      const QString rep = clean(p, Pro::DNIRE);
      const QString repName = rep.isEmpty() ? holdingName
                                            : joined({upperTrim(p.get(Pro::NOMBRERE)), upperTrim(p.get(Pro::APE1RE)),
                                                      upperTrim(p.get(Pro::APE2RE))});
      const QString repNif = rep.isEmpty() ? dni : rep;
      const QString town = clean(p, Pro::LOCALIDAD);
      QString texto = joined({upperTrim(p.get(Pro::NOMBRE)), upperTrim(p.get(Pro::APE1)), upperTrim(p.get(Pro::APE2)),
                              town, v.nomAse1.trimmed(), v.observa1.trimmed()}) +
                      upperTrim(p.get(Pro::APE1RE)) + upperTrim(p.get(Pro::APE2RE)) + upperTrim(p.get(Pro::NOMBRERE));
      const bool advice = surface > v.threshold;
      if (advice) texto = texto.trimmed() + QStringLiteral("GIP");
      const QString address = QUITAACENTO(clean(p, Pro::DOMICILIO));
      RowValues holding;
      holding.set(X::NExplota, number)
          .set(X::TipoEx, fit(v.tipoEx, X::TipoEx))
          .set(X::NomAse1, fit(v.nomAse1, X::NomAse1))
          .set(X::NifAse1, fit(v.nifAse1.trimmed(), X::NifAse1))
          .set(X::RopoAse1, fit(v.ropoAse1, X::RopoAse1))
          .set(X::NomOper1, fit(v.nomOper1, X::NomOper1))
          .set(X::NifOper1, fit(v.nifOper1.trimmed(), X::NifOper1))
          .set(X::IdeOper1, fit(v.ideOper1, X::IdeOper1))
          .set(X::Observa1, fit(v.observa1, X::Observa1))
          .set(X::Superficie, surface)
          .set(X::Nombre, fit(QUITAACENTO(holdingName), X::Nombre))
          .set(X::Nif, fit(dni, X::Nif))
          .set(X::DomiEx, fit(address, X::DomiEx))
          .set(X::LocaEx, fit(town, X::LocaEx))
          .set(X::ProvinEx, fit(clean(p, Pro::PROVINCIA), X::ProvinEx))
          .set(X::NombreRe, fit(QUITAACENTO(repName), X::NombreRe))
          .set(X::NomApli1, fit(QUITAACENTO(repName), X::NomApli1))
          .set(X::NifRe, fit(repNif, X::NifRe))
          .set(X::NifApli1, fit(repNif, X::NifApli1))
          .set(X::TipApli1, QStringLiteral("Básico"))
          .set(X::Domicilio, fit(address, X::Domicilio))
          .set(X::Cpostal, fit(postcode(clean(p, Pro::CPOSTAL)), X::Cpostal))
          .set(X::Localidad, fit(town, X::Localidad))
          .set(X::Provincia, fit(clean(p, Pro::PROVINCIA), X::Provincia))
          .set(X::Telefono1, fit(clean(p, Pro::TELEFONO), X::Telefono1))
          .set(X::Texto, fit(texto, X::Texto))
          .set(X::NoExenta, advice);

      // Its enclosures, and one plot for each plot number, whatever its surface.
      std::vector<RowValues> enclosures, plots;
      std::map<QString, double> plotSurface;
      std::vector<std::pair<QString, QString>> plotNames;  // number, name, in order
      try {
        parcels->setScope(Value::ofChar(platform::text::encode(number)));
        for (parcels->goTop(); !parcels->eof(); parcels->skip()) {
          Cursor& r = *parcels;
          const QString plot = r.get(Par::NParcela);
          const double hectares = r.get(Par::SUPERFICIE);
          enclosures.push_back(RowValues()
                                   .set(R::NExplota, number)
                                   .set(R::NParcela, plot)
                                   .set(R::NRecinto, r.get(Par::NRecinto))
                                   .set(R::Identifi, r.get(Par::Identifi))
                                   .set(R::Provincia, codeFor(r, Par::NPROVIN, R::Provincia))
                                   .set(R::Municipio, codeFor(r, Par::NLOCA, R::Municipio))
                                   .set(R::Poligono, codeFor(r, Par::POLIGONO, R::Poligono))
                                   .set(R::Parcela, codeFor(r, Par::PARCELA, R::Parcela))
                                   .set(R::Recinto, codeFor(r, Par::RECINTO, R::Recinto))
                                   .set(R::Localidad, fit(clean(r, Par::LOCALIDAD), R::Localidad))
                                   .set(R::Superficie, hectares)
                                   .set(R::SuperTra, hectares)
                                   .set(R::UsoSig1, fit(v.usoSig1, R::UsoSig1))
                                   .set(R::UsoSig, fit(v.usoSig, R::UsoSig))
                                   .set(R::SecaRi, fit(v.secaRi, R::SecaRi))
                                   .set(R::AirePro, fit(v.airePro, R::AirePro))
                                   .set(R::SisteCer, fit(v.sisteCer, R::SisteCer))
                                   .set(R::Cuaderno, true));
          if (!plotSurface.count(plot)) plotNames.emplace_back(plot, r.get(Par::Nombre));
          plotSurface[plot] += hectares;
        }
        parcels->clearScope();
      } catch (const NotWritten& e) {
        parcels->clearScope();
        leaveOut(p, QString::fromStdString(e.what()));
        continue;
      }
      for (const auto& [plot, plotName] : plotNames)
        plots.push_back(RowValues()
                            .set(P::NExplota, number)
                            .set(P::NParcela, plot)
                            .set(P::Nombre, plotName)
                            .set(P::Superficie, plotSurface[plot]));

      // All or nothing: the holding first, so that a failure never leaves plots or enclosures
      // waiting for whichever holding takes the number next; what was written goes again when
      // a later part cannot be, whatever the failure (a lock, a full disk, a size limit).
      std::vector<std::pair<Cursor*, std::pair<uint32_t, size_t>>> written;
      auto write = [&](Cursor& c, const std::vector<RowValues>& rows) {
        if (rows.empty()) return;
        data::SaveLock lock(c, data::SaveLock::Append, *services.clock);
        if (!lock) throw NotWritten("otro puesto tiene bloqueada la tabla");
        c.appendAll(rows);
        written.push_back({&c, {c.recno() - static_cast<uint32_t>(rows.size()) + 1, rows.size()}});
      };
      QString failure;
      try {
        write(holdingsOut, {holding});
        write(plotsOut, plots);
        write(enclosuresOut, enclosures);
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
      }
      if (!failure.isEmpty()) {
        QString undoFailure;
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
          Cursor* c = it->first;
          for (uint32_t rec = it->second.first; rec < it->second.first + it->second.second; ++rec) {
            try {
              c->go(rec);
              data::SaveLock lock(*c, data::SaveLock::Record, *services.clock);
              if (!lock) throw NotWritten("otro puesto tiene bloqueado un registro");
              c->markDeleted();
            } catch (const std::exception& e) {
              if (undoFailure.isEmpty()) undoFailure = QString::fromUtf8(e.what());
            }
          }
        }
        data::failureTones(services.sound);
        leaveOut(p, failure);
        if (!undoFailure.isEmpty())
          throw NotWritten(QStringLiteral("La explotación %1 no se ha podido grabar entera (%2) ni retirar lo grabado "
                                          "(%3); revísela antes de seguir.")
                               .arg(number.trimmed(), failure, undoFailure)
                               .toStdString());
        continue;
      }
      ++counts.holdings;
      counts.plots += static_cast<int>(plots.size());
      counts.enclosures += static_cast<int>(enclosures.size());
    }
  } catch (...) {
    try {
      sync();
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
  sync();
  return counts;
}

QStringList mergeMessages(const MergeCounts& c) {
  QStringList out;
  out << (c.holdings > 0 ? QStringLiteral("Se han añadido %1 registros de productores a la lista de explotaciones.").arg(c.holdings)
                         : QStringLiteral("No se han añadido registros de productores a la lista de explotaciones."));
  if (c.existing > 0)
    out << QStringLiteral("No se han añadido %1 registros de productores a la lista de explotaciones por que ya existen en ella.")
               .arg(c.existing);
  if (c.taken > 0)
    out << QStringLiteral("No se han añadido %1 registros de productores porque otro puesto ha dado de alta "
                          "explotaciones con su número; vuelva a leer los libros para importarlos.")
               .arg(c.taken);
  if (c.duplicates > 0)
    out << QStringLiteral("%1 productores figuran más de una vez en el libro de productores: se ha añadido una sola "
                          "explotación por cada uno, con todas sus parcelas.")
               .arg(c.duplicates);
  if (c.failed > 0)
    out << QStringLiteral("No se han añadido %1 registros de productores porque no se han podido grabar (%2); no queda "
                          "nada de ellos en las listas.")
               .arg(c.failed)
               .arg(c.failedWhy);
  if (c.plots > 0) out << QStringLiteral("Se han añadido %1 registros de parcelas a la lista de parcelas.").arg(c.plots);
  if (c.enclosures > 0) out << QStringLiteral("Se han añadido %1 registros de recintos a la lista de recintos.").arg(c.enclosures);
  return out;
}

}  // namespace holdings
