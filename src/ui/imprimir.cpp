/*
 * Builds the catalogue listings printed from the windows. listingFor maps a key to a store cursor,
 * a title and a column set. catalogueList turns that into a report document over the cursor's
 * rows, and IMPRIMIR previews it through the print service. Column cells are closures that read
 * the cursor's current row each time the report moves it, so the cursor must stay alive through
 * the build. ListPosition is held across the build, so the printed cursor's record and the
 * workspace's selected alias come back afterwards, even when building throws.
 */
#include "ui/imprimir.h"

#include <string>
#include <string_view>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "platform/core/strings.h"
#include "platform/report/column_report.h"
#include "platform/report/painter.h"
#include "ui/party_text.h"
#include "ui/services.h"

namespace ui {

namespace {

using platform::db::Cursor;
using platform::report::Align;
using platform::report::CellValue;
using platform::report::Column;
using platform::report::ColumnReport;

namespace al = tables::alias;
using platform::db::Field;
using platform::text::Date;

// The group codes whose concepts are the plant-protection products and the fertilisers.
const QString kGroupProducts = QStringLiteral("001");
const QString kGroupFertilisers = QStringLiteral("002");

using platform::core::rtrim;

// Cell builders over the printed cursor's current row.
struct Cells {
  // Each builder captures a pointer to this cursor rather than a value, so a cell reads whatever
  // row the cursor is on when the report calls it.
  Cursor& c;
  platform::report::CellFn text(const Field<QString>& field, int first = 0) const {
    Cursor* cur = &c;
    return [cur, field, first]() -> CellValue {
      QString s = cur->get(field);
      // first truncates the text before trailing spaces are trimmed: with 30, a name prints at
      // most 30 characters.
      if (first > 0) s = s.left(first);
      return rtrim(s);
    };
  }
  platform::report::CellFn number(const Field<double>& field) const {
    Cursor* cur = &c;
    return [cur, field]() -> CellValue { return cur->get(field); };
  }
  platform::report::CellFn dateText(const Field<Date>& field) const {
    Cursor* cur = &c;
    return [cur, field]() -> CellValue { return cur->get(field).toText(); };
  }
};

// Several title lines and cell functions stack in one column; width, alignment, picture and total
// are passed on to Column::lines unchanged.
Column col(QStringList titles, std::vector<platform::report::CellFn> data, int width = 0, Align align = Align::Left,
           QString picture = {}, bool total = false) {
  return Column::lines(std::move(titles), std::move(data), width, align, std::move(picture), total);
}

Column one(const QString& title, platform::report::CellFn data, int width = 0, Align align = Align::Left,
           QString picture = {}, bool total = false) {
  // The single-title, single-cell case of col.
  return col({title}, {std::move(data)}, width, align, std::move(picture), total);
}

// The quantity and price columns the product lists share (the products' table and the
// concepts of the products' group hold them under the same names).
template <class T>
void productAmounts(std::vector<Column>& cols, const Cells& x) {
  // PRODUFI and the products' group of CONCEPTO share these field names, so one template builds
  // the four columns for both.
  cols.push_back(one(QStringLiteral("Cant.Hª"), x.number(T::CMXH), 5, Align::Right, QStringLiteral("@E 9,999.99")));
  cols.push_back(one(QStringLiteral("Cant.Hl."), x.number(T::CMXHL), 5, Align::Right, QStringLiteral("@E 9,999.99")));
  cols.push_back(one(QStringLiteral("Lcaldo Hª."), x.number(T::LitrosCal), 5, Align::Right, QStringLiteral("@E 99,999")));
  cols.push_back(one(QStringLiteral("Precio"), x.number(T::Precio), 5, Align::Right, QStringLiteral("@E 99,999.99")));
}

// The fertiliser columns after the number or code.
template <class T>
void fertiliserColumns(std::vector<Column>& cols, const Cells& x) {
  // Fertiriego's cell needs the raw flag, so it reads the cursor directly and prints "Sí" for true
  // and a blank otherwise.
  Cursor* cur = &x.c;
  cols.push_back(one(QStringLiteral("Nombre "), x.text(T::Concepto, 30), 15));
  // Two title lines sit over one numeric cell.
  cols.push_back(col({QStringLiteral("Cantidad Hª"), QStringLiteral("(y día riego)")}, {x.number(T::CMXH)}, 8,
                     Align::Right, QStringLiteral("@E 9,999.99")));
  cols.push_back(one(QStringLiteral("Fertiriego"),
                     [cur]() -> CellValue { return cur->get(T::FRiego) ? QStringLiteral("Sí") : QString(); }, 6,
                     Align::Center));
  cols.push_back(one(QStringLiteral("%, Nitróg."), x.number(T::TanNi), 8, Align::Right, QStringLiteral("@E 999.99")));
  cols.push_back(one(QStringLiteral("%, Fósforo"), x.number(T::TanFo), 8, Align::Right, QStringLiteral("@E 999.99")));
  cols.push_back(one(QStringLiteral("%, Potasio"), x.number(T::TanPo), 8, Align::Right, QStringLiteral("@E 999.99")));
  cols.push_back(col({QStringLiteral("Precio"), QStringLiteral("Kgr./L.")}, {x.number(T::Precio)}, 8, Align::Right,
                     QStringLiteral("@E 99,999.99")));
}

struct Listing {
  // Points at a cursor owned by the store; alias is the name selected in the workspace while
  // printing, and an empty group lists the whole table.
  Cursor* cursor = nullptr;
  std::string_view alias;
  QString title;
  std::vector<Column> columns;
  QString group;  // the concepts of one group: CONCEPTO scoped to it
};

std::optional<Listing> listingFor(data::Store& store, const QString& key) {
  Listing l;
  // The listed cursor and the cell builders over it.
  auto list = [&l, &store](auto alias) {
    l.cursor = &store.cursor(alias);
    l.alias = alias.name;
    return Cells{*l.cursor};
  };
  std::vector<Column>& cols = l.columns;
  if (key == QLatin1String("CODIGOS")) {
    using T = tables::CODIGOS;
    const Cells x = list(al::CODIGOS);
    l.title = QStringLiteral("Grupos de Gastos/Ingresos");
    cols.push_back(one(QStringLiteral("Código"), x.text(T::Codigo)));
    cols.push_back(one(QStringLiteral("  Denominación"), x.text(T::NomCodigo)));
  } else if (key == QLatin1String("CONCEPTO")) {
    using T = tables::CONCEPTO;
    const Cells x = list(al::CONCEPTO);
    // The title takes the group name from CODIGOS' current row, so it names whichever group the
    // codes cursor is on when the listing is built.
    l.title = QStringLiteral("Conceptos de Gastos/Ingresos - ") +
              rtrim(store.cursor(al::CODIGOS).get(tables::CODIGOS::NomCodigo));
    cols.push_back(one(QStringLiteral("Núm."), x.text(T::NConcepto)));
    cols.push_back(one(QStringLiteral("Descripción del Concepto"), x.text(T::Concepto)));
  } else if (key == QLatin1String("PROVEEDO")) {
    using T = tables::PROVEEDO;
    const Cells x = list(al::PROVEEDO);
    l.title = QStringLiteral("Proveedores, Productores y Almacenistas");
    cols.push_back(one(QStringLiteral("Código"), x.text(T::Codigo)));
    cols.push_back(one(QStringLiteral("Nombre o denominación"), x.text(T::Nombre)));
  } else if (key == QLatin1String("FITOSA")) {
    // The engine reads the register's DOS code page as Windows-1252 text.
    using T = tables::FITOSA;
    const Cells x = list(al::FITOSA);
    l.title = QStringLiteral("Registro de Productos Fitosanitarios");
    cols.push_back(one(QStringLiteral("Registro"), x.text(T::Registro), 0, Align::Center));
    cols.push_back(one(QStringLiteral("Nombre comercial"), x.text(T::Nombre, 30)));
    cols.push_back(one(QStringLiteral("Formulado"), x.text(T::Formulado, 30)));
    cols.push_back(one(QStringLiteral("Empresa"), x.text(T::Titular, 30)));
    cols.push_back(one(QStringLiteral("Fecha"), x.dateText(T::Fecha), 0, Align::Center));
  } else if (key == QLatin1String("ALERTAS")) {
    using T = tables::ALERTAS;
    const Cells x = list(al::ALERTAS);
    l.title = QStringLiteral("Alertas - Avisos ");
    cols.push_back(one(QStringLiteral("Fecha"), x.dateText(T::Fecha)));
    cols.push_back(one(QStringLiteral("Texto"), x.text(T::Texto, 80)));
  } else if (key == QLatin1String("ALMACEN")) {
    using T = tables::ALMACEN;
    const Cells x = list(al::ALMACEN);
    // Likewise the title names the concept on CONCEPTO's current row.
    l.title = QStringLiteral("Maquinaria - ") + rtrim(store.cursor(al::CONCEPTO).get(tables::CONCEPTO::Concepto));
    cols.push_back(one(QStringLiteral("Fecha"), x.dateText(T::Fecha)));
    cols.push_back(one(QStringLiteral("Concepto"), x.text(T::Concepto)));
    cols.push_back(one(QStringLiteral("KM./Horas"), x.text(T::Contador)));
    cols.push_back(one(QStringLiteral("Importe"), x.number(T::Importe), 0, Align::Right,
                       QStringLiteral("@E 99,999,999.99"), true));
  } else if (key == QLatin1String("OPERADOR")) {
    using T = tables::OPERADOR;
    const Cells x = list(al::OPERADOR);
    l.title = QStringLiteral("OPERADORES DE PRODUCTOS FITOSANITARIOS");
    Cursor* cur = &x.c;
    // OPERADOR columns have two title lines with the first left blank, except Domicilio, whose
    // second title names the place line printed under the address.
    auto two = [](const QString& title) { return QStringList{QString(), title}; };
    cols.push_back(col(two(QStringLiteral("Cód.")), {x.text(T::Codigo)}, 3, Align::Center));
    cols.push_back(col(two(QStringLiteral("Nombre")), {x.text(T::Nombre, 40)}, 32));
    cols.push_back(col(two(QStringLiteral("NIF o CIF")), {x.text(T::Nif)}, 8));
    cols.push_back(col(two(QStringLiteral("Núm.ROPO/Carnet ")), {x.text(T::RopoOper)}, 13, Align::Center));
    cols.push_back(col(two(QStringLiteral("T")), {x.text(T::Tipo)}, 1, Align::Center));
    cols.push_back(col(two(QStringLiteral("Teléfono 1")), {x.text(T::Telefono1)}, 8, Align::Center));
    cols.push_back(col(two(QStringLiteral("Teléfono 2")), {x.text(T::Telefono2)}, 8, Align::Center));
    cols.push_back(col({QStringLiteral("Domicilio"), QStringLiteral("Cód.Postal - Localidad - Provincia")},
                       {x.text(T::Domicilio),
                        [cur]() -> CellValue {
                          // The place line is composed from postal code, town and province by
                          // placeText.
                          return ui::placeText(cur->get(T::Cpostal), cur->get(T::Localidad), cur->get(T::Provincia));
                        }},
                       36));
  } else if (key == QLatin1String("PRODUFI")) {
    using T = tables::PRODUFI;
    const Cells x = list(al::PRODUFI);
    l.title = QStringLiteral("PRODUCTOS FITOSANITARIOS");
    cols.push_back(one(QStringLiteral("Cód."), x.text(T::Codigo), 4, Align::Center));
    cols.push_back(one(QStringLiteral("Regist."), x.text(T::NRegistro), 7, Align::Center));
    cols.push_back(one(QStringLiteral("Nombre comercial"), x.text(T::Concepto, 30), 20));
    cols.push_back(one(QStringLiteral("Materia Activa"), x.text(T::MACTIVA, 30), 20));
    cols.push_back(one(QStringLiteral("Empresa titular"), x.text(T::Titular, 30), 20));
    cols.push_back(one(QStringLiteral("Tox."), x.text(T::FitoToxi), 3, Align::Center));
    cols.push_back(one(QStringLiteral("Seg."), x.text(T::PlazoSe), 3, Align::Center));
    productAmounts<T>(cols, x);
  } else if (key == QLatin1String("FITOSAN")) {
    using T = tables::CONCEPTO;
    const Cells x = list(al::CONCEPTO);
    l.group = kGroupProducts;
    l.title = QStringLiteral("PRODUCTOS FITOSANITARIOS");
    cols.push_back(one(QStringLiteral("Num."), x.text(T::NConcepto), 4, Align::Center));
    cols.push_back(one(QStringLiteral("Regist."), x.text(T::NRegistro), 7, Align::Center));
    cols.push_back(one(QStringLiteral("Nombre comercial"), x.text(T::Concepto, 30), 20));
    cols.push_back(one(QStringLiteral("Materia Activa"), x.text(T::MACTIVA, 30), 20));
    cols.push_back(one(QStringLiteral("Seg."), x.text(T::PlazoSe), 3, Align::Center));
    productAmounts<T>(cols, x);
  } else if (key == QLatin1String("FERTILI")) {
    using T = tables::FERTILI;
    const Cells x = list(al::FERTILI);
    l.title = QStringLiteral("PRODUCTOS FERTILIZANTES");
    cols.push_back(one(QStringLiteral("Código"), x.text(T::Codigo), 6, Align::Center));
    fertiliserColumns<T>(cols, x);
  } else if (key == QLatin1String("FERTISAN")) {
    using T = tables::CONCEPTO;
    const Cells x = list(al::CONCEPTO);
    l.group = kGroupFertilisers;
    l.title = QStringLiteral("PRODUCTOS FERTILIZANTES");
    cols.push_back(one(QStringLiteral("Núm."), x.text(T::NConcepto), 6, Align::Center));
    fertiliserColumns<T>(cols, x);
  } else if (key == QLatin1String("PATRON")) {
    using T = tables::PATRON;
    const Cells x = list(al::PATRON);
    l.title = QStringLiteral("PLANTILLAS PARA ÓRDENES DE TRATAMIENTO");
    cols.push_back(one(QStringLiteral("Nombre "), x.text(T::Nombre, 35), 23));
    // Six product-name fields become six columns titled "Producto 1" to "Producto 6".
    const Field<QString> products[] = {T::FitoNom1, T::FitoNom2, T::FitoNom3, T::FitoNom4, T::FitoNom5, T::FitoNom6};
    for (int i = 0; i < 6; ++i)
      cols.push_back(one(QStringLiteral("Producto %1").arg(i + 1), x.text(products[i]), 13));
  } else {
    // An unknown key yields no listing; catalogueList then returns nullopt and IMPRIMIR prints
    // nothing.
    return std::nullopt;
  }
  return l;
}

}  // namespace

ListPosition::ListPosition(data::Store& store, Cursor& printed) : store_(store), printed_(printed) {
  selected_ = store.workspace().selected();
  // A cursor at end of file is remembered as record 0.
  recno_ = printed.eof() ? 0 : printed.recno();
}

ListPosition::~ListPosition() {
  try {
    // Record 0 stands for end of file, which is restored by going to the last record and skipping
    // past it.
    if (recno_) printed_.go(recno_);
    else printed_.goBottom(), printed_.skip(1);
  } catch (...) {
    // The listing already failed or succeeded; the position is only a courtesy.
  }
  // The selected alias comes back after the cursor, whether or not moving the cursor threw.
  store_.workspace().select(selected_);
}

const QStringList& catalogueListKeys() {
  // Each key listingFor recognises, once each: twelve in all.
  static const QStringList keys = {
      QStringLiteral("CODIGOS"), QStringLiteral("CONCEPTO"), QStringLiteral("PROVEEDO"), QStringLiteral("FITOSA"),
      QStringLiteral("ALERTAS"), QStringLiteral("ALMACEN"),  QStringLiteral("OPERADOR"), QStringLiteral("PRODUFI"),
      QStringLiteral("FERTILI"), QStringLiteral("PATRON"),   QStringLiteral("FITOSAN"),  QStringLiteral("FERTISAN")};
  return keys;
}

std::optional<platform::report::Document> catalogueList(data::Store& store, const QString& key) {
  std::optional<Listing> l = listingFor(store, key);
  if (!l) return std::nullopt;
  Cursor& cursor = *l->cursor;
  // Declared before the selection, scope and position change, so its destructor puts back the
  // record and selection after the report is built or when anything below throws.
  ListPosition restore(store, cursor);
  store.workspace().select(l->alias);
  if (!l->group.isEmpty()) {
    // The codes window's scope for that group: CONCEPTO's tags start with the group code.
    if (cursor.order() == 0) cursor.setOrder(tables::CONCEPTO::Tag::NCODIGO);
    // The group code as a character value keeps only its concepts, for example "001" for the
    // plant-protection products.
    cursor.setScope(platform::expr::Value::ofChar(l->group.toStdString()));
  }
  // The report starts from the first row inside the filter and scope.
  cursor.goTop();

  ColumnReport report;
  report.name = l->title;
  // One bold Arial 10 title line, one blank header line and the standard page footer frame the
  // framed cells.
  report.titleLines.push_back({l->title, platform::report::Font::arial(10, true), Align::Left});
  report.headerLines.push_back({QString(), platform::report::Font::arial(10), Align::Left});
  report.footerLines.push_back(platform::report::pageFooter());
  report.cellFrames = true;
  report.columns = std::move(l->columns);
  // cursorRows walks the cursor, and at each row the column closures read the fields of that row.
  return report.build(platform::report::cursorRows(cursor));
}

void IMPRIMIR(data::Store& store, const QString& key) {
  const platform::Services& s = services();
  // An error from the store or from building the report is shown in a stop box instead of leaving
  // this function.
  try {
    std::optional<platform::report::Document> doc = catalogueList(store, key);
    // There is no preview for an unknown key or when no print service is wired.
    if (doc && s.print) s.print->preview(*doc);
  } catch (const std::exception& e) {
    if (s.prompter) s.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

}  // namespace ui
