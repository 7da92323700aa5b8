#include "ui/imprimir.h"

#include <string>
#include <string_view>

#include "data/locks.h"
#include "data/store.h"
#include "platform/report/column_report.h"
#include "platform/report/painter.h"
#include "ui/services.h"

namespace ui {

namespace {

using platform::db::Cursor;
using platform::report::Align;
using platform::report::CellValue;
using platform::report::Column;
using platform::report::ColumnReport;

// Tables and fields the listings read.
namespace t {
constexpr std::string_view CODIGOS = "CODIGOS", CONCEPTO = "CONCEPTO", PROVEEDO = "PROVEEDO", FITOSA = "FITOSA",
                           ALERTAS = "ALERTAS", ALMACEN = "ALMACEN", OPERADOR = "OPERADOR", PRODUFI = "PRODUFI",
                           FERTILI = "FERTILI", PATRON = "PATRON";
}
namespace f {
constexpr std::string_view Codigo = "Codigo", NomCodigo = "NomCodigo", NConcepto = "NConcepto", Concepto = "Concepto",
                           Nombre = "Nombre", Registro = "Registro", Formulado = "Formulado", Titular = "Titular",
                           Fecha = "Fecha", Texto = "Texto", Contador = "Contador", Importe = "Importe", Nif = "Nif",
                           RopoOper = "RopoOper", Tipo = "Tipo", Telefono1 = "Telefono1", Telefono2 = "Telefono2",
                           Domicilio = "Domicilio", Cpostal = "Cpostal", Localidad = "Localidad",
                           Provincia = "Provincia", NRegistro = "NRegistro", MActiva = "MACTIVA",
                           FitoToxi = "FitoToxi", PlazoSe = "PlazoSe", CmxH = "CMXH", CmxHl = "CMXHL",
                           LitrosCal = "LitrosCal", Precio = "Precio", FRiego = "FRiego", TanNi = "TanNi",
                           TanFo = "TanFo", TanPo = "TanPo";
}

// The group codes whose concepts are the plant-protection products and the fertilisers.
const QString kGroupProducts = QStringLiteral("001");
const QString kGroupFertilisers = QStringLiteral("002");

QString rtrim(QString s) {
  while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
  return s;
}

// Cell builders over the printed cursor's current row.
struct Cells {
  Cursor& c;
  platform::report::CellFn text(std::string_view field, int first = 0) const {
    Cursor* cur = &c;
    return [cur, field, first]() -> CellValue {
      QString s = cur->text(field);
      if (first > 0) s = s.left(first);
      return rtrim(s);
    };
  }
  platform::report::CellFn number(std::string_view field) const {
    Cursor* cur = &c;
    return [cur, field]() -> CellValue { return cur->num(field); };
  }
  platform::report::CellFn dateText(std::string_view field) const {
    Cursor* cur = &c;
    return [cur, field]() -> CellValue { return cur->date(field).toText(); };
  }
};

Column col(QStringList titles, std::vector<platform::report::CellFn> data, int width = 0, Align align = Align::Left,
           QString picture = {}, bool total = false) {
  Column c;
  c.titles = std::move(titles);
  c.data = std::move(data);
  c.width = width;
  c.align = align;
  c.picture = std::move(picture);
  c.total = total;
  return c;
}

Column one(const QString& title, platform::report::CellFn data, int width = 0, Align align = Align::Left,
           QString picture = {}, bool total = false) {
  return col({title}, {std::move(data)}, width, align, std::move(picture), total);
}

// The quantity and price columns the product lists share.
void productAmounts(std::vector<Column>& cols, const Cells& x) {
  cols.push_back(one(QStringLiteral("Cant.Hª"), x.number(f::CmxH), 5, Align::Right, QStringLiteral("@E 9,999.99")));
  cols.push_back(one(QStringLiteral("Cant.Hl."), x.number(f::CmxHl), 5, Align::Right, QStringLiteral("@E 9,999.99")));
  cols.push_back(one(QStringLiteral("Lcaldo Hª."), x.number(f::LitrosCal), 5, Align::Right, QStringLiteral("@E 99,999")));
  cols.push_back(one(QStringLiteral("Precio"), x.number(f::Precio), 5, Align::Right, QStringLiteral("@E 99,999.99")));
}

// The fertiliser columns after the number or code.
void fertiliserColumns(std::vector<Column>& cols, const Cells& x) {
  Cursor* cur = &x.c;
  cols.push_back(one(QStringLiteral("Nombre "), x.text(f::Concepto, 30), 15));
  cols.push_back(col({QStringLiteral("Cantidad Hª"), QStringLiteral("(y día riego)")}, {x.number(f::CmxH)}, 8,
                     Align::Right, QStringLiteral("@E 9,999.99")));
  cols.push_back(one(QStringLiteral("Fertiriego"),
                     [cur]() -> CellValue { return cur->logical(f::FRiego) ? QStringLiteral("Sí") : QString(); }, 6,
                     Align::Center));
  cols.push_back(one(QStringLiteral("%, Nitróg."), x.number(f::TanNi), 8, Align::Right, QStringLiteral("@E 999.99")));
  cols.push_back(one(QStringLiteral("%, Fósforo"), x.number(f::TanFo), 8, Align::Right, QStringLiteral("@E 999.99")));
  cols.push_back(one(QStringLiteral("%, Potasio"), x.number(f::TanPo), 8, Align::Right, QStringLiteral("@E 999.99")));
  cols.push_back(col({QStringLiteral("Precio"), QStringLiteral("Kgr./L.")}, {x.number(f::Precio)}, 8, Align::Right,
                     QStringLiteral("@E 99,999.99")));
}

struct Listing {
  std::string_view table;
  QString title;
  std::vector<Column> columns;
  QString group;  // the concepts of one group: CONCEPTO scoped to it
};

std::optional<Listing> listingFor(data::Store& store, const QString& key) {
  auto cellsOf = [&](std::string_view table) { return Cells{store.cursor(table)}; };
  Listing l;
  std::vector<Column>& cols = l.columns;
  if (key == QLatin1String("CODIGOS")) {
    l.table = t::CODIGOS;
    l.title = QStringLiteral("Grupos de Gastos/Ingresos");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Código"), x.text(f::Codigo)));
    cols.push_back(one(QStringLiteral("  Denominación"), x.text(f::NomCodigo)));
  } else if (key == QLatin1String("CONCEPTO")) {
    l.table = t::CONCEPTO;
    l.title = QStringLiteral("Conceptos de Gastos/Ingresos - ") + rtrim(store.cursor(t::CODIGOS).text(f::NomCodigo));
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Núm."), x.text(f::NConcepto)));
    cols.push_back(one(QStringLiteral("Descripción del Concepto"), x.text(f::Concepto)));
  } else if (key == QLatin1String("PROVEEDO")) {
    l.table = t::PROVEEDO;
    l.title = QStringLiteral("Proveedores, Productores y Almacenistas");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Código"), x.text(f::Codigo)));
    cols.push_back(one(QStringLiteral("Nombre o denominación"), x.text(f::Nombre)));
  } else if (key == QLatin1String("FITOSA")) {
    // The engine reads the register's DOS code page as Windows-1252 text.
    l.table = t::FITOSA;
    l.title = QStringLiteral("Registro de Productos Fitosanitarios");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Registro"), x.text(f::Registro), 0, Align::Center));
    cols.push_back(one(QStringLiteral("Nombre comercial"), x.text(f::Nombre, 30)));
    cols.push_back(one(QStringLiteral("Formulado"), x.text(f::Formulado, 30)));
    cols.push_back(one(QStringLiteral("Empresa"), x.text(f::Titular, 30)));
    cols.push_back(one(QStringLiteral("Fecha"), x.dateText(f::Fecha), 0, Align::Center));
  } else if (key == QLatin1String("ALERTAS")) {
    l.table = t::ALERTAS;
    l.title = QStringLiteral("Alertas - Avisos ");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Fecha"), x.dateText(f::Fecha)));
    cols.push_back(one(QStringLiteral("Texto"), x.text(f::Texto, 80)));
  } else if (key == QLatin1String("ALMACEN")) {
    l.table = t::ALMACEN;
    l.title = QStringLiteral("Maquinaria - ") + rtrim(store.cursor(t::CONCEPTO).text(f::Concepto));
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Fecha"), x.dateText(f::Fecha)));
    cols.push_back(one(QStringLiteral("Concepto"), x.text(f::Concepto)));
    cols.push_back(one(QStringLiteral("KM./Horas"), x.text(f::Contador)));
    cols.push_back(one(QStringLiteral("Importe"), x.number(f::Importe), 0, Align::Right,
                       QStringLiteral("@E 99,999,999.99"), true));
  } else if (key == QLatin1String("OPERADOR")) {
    l.table = t::OPERADOR;
    l.title = QStringLiteral("OPERADORES DE PRODUCTOS FITOSANITARIOS");
    const Cells x = cellsOf(l.table);
    Cursor* cur = &x.c;
    auto two = [](const QString& title) { return QStringList{QString(), title}; };
    cols.push_back(col(two(QStringLiteral("Cód.")), {x.text(f::Codigo)}, 3, Align::Center));
    cols.push_back(col(two(QStringLiteral("Nombre")), {x.text(f::Nombre, 40)}, 32));
    cols.push_back(col(two(QStringLiteral("NIF o CIF")), {x.text(f::Nif)}, 8));
    cols.push_back(col(two(QStringLiteral("Núm.ROPO/Carnet ")), {x.text(f::RopoOper)}, 13, Align::Center));
    cols.push_back(col(two(QStringLiteral("T")), {x.text(f::Tipo)}, 1, Align::Center));
    cols.push_back(col(two(QStringLiteral("Teléfono 1")), {x.text(f::Telefono1)}, 8, Align::Center));
    cols.push_back(col(two(QStringLiteral("Teléfono 2")), {x.text(f::Telefono2)}, 8, Align::Center));
    cols.push_back(col({QStringLiteral("Domicilio"), QStringLiteral("Cód.Postal - Localidad - Provincia")},
                       {x.text(f::Domicilio),
                        [cur]() -> CellValue {
                          return cur->text(f::Cpostal) + QStringLiteral("-") + cur->text(f::Localidad).trimmed() +
                                 QStringLiteral(" (") + cur->text(f::Provincia).trimmed() + QStringLiteral(")");
                        }},
                       36));
  } else if (key == QLatin1String("PRODUFI")) {
    l.table = t::PRODUFI;
    l.title = QStringLiteral("PRODUCTOS FITOSANITARIOS");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Cód."), x.text(f::Codigo), 4, Align::Center));
    cols.push_back(one(QStringLiteral("Regist."), x.text(f::NRegistro), 7, Align::Center));
    cols.push_back(one(QStringLiteral("Nombre comercial"), x.text(f::Concepto, 30), 20));
    cols.push_back(one(QStringLiteral("Materia Activa"), x.text(f::MActiva, 30), 20));
    cols.push_back(one(QStringLiteral("Empresa titular"), x.text(f::Titular, 30), 20));
    cols.push_back(one(QStringLiteral("Tox."), x.text(f::FitoToxi), 3, Align::Center));
    cols.push_back(one(QStringLiteral("Seg."), x.text(f::PlazoSe), 3, Align::Center));
    productAmounts(cols, x);
  } else if (key == QLatin1String("FITOSAN")) {
    l.table = t::CONCEPTO;
    l.group = kGroupProducts;
    l.title = QStringLiteral("PRODUCTOS FITOSANITARIOS");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Num."), x.text(f::NConcepto), 4, Align::Center));
    cols.push_back(one(QStringLiteral("Regist."), x.text(f::NRegistro), 7, Align::Center));
    cols.push_back(one(QStringLiteral("Nombre comercial"), x.text(f::Concepto, 30), 20));
    cols.push_back(one(QStringLiteral("Materia Activa"), x.text(f::MActiva, 30), 20));
    cols.push_back(one(QStringLiteral("Seg."), x.text(f::PlazoSe), 3, Align::Center));
    productAmounts(cols, x);
  } else if (key == QLatin1String("FERTILI")) {
    l.table = t::FERTILI;
    l.title = QStringLiteral("PRODUCTOS FERTILIZANTES");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Código"), x.text(f::Codigo), 6, Align::Center));
    fertiliserColumns(cols, x);
  } else if (key == QLatin1String("FERTISAN")) {
    l.table = t::CONCEPTO;
    l.group = kGroupFertilisers;
    l.title = QStringLiteral("PRODUCTOS FERTILIZANTES");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Núm."), x.text(f::NConcepto), 6, Align::Center));
    fertiliserColumns(cols, x);
  } else if (key == QLatin1String("PATRON")) {
    l.table = t::PATRON;
    l.title = QStringLiteral("PLANTILLAS PARA ÓRDENES DE TRATAMIENTO");
    const Cells x = cellsOf(l.table);
    cols.push_back(one(QStringLiteral("Nombre "), x.text(f::Nombre, 35), 23));
    for (int i = 1; i <= 6; ++i) {
      // FitoNom1 .. FitoNom6
      static const std::string names[] = {"FitoNom1", "FitoNom2", "FitoNom3", "FitoNom4", "FitoNom5", "FitoNom6"};
      cols.push_back(one(QStringLiteral("Producto %1").arg(i), x.text(names[i - 1]), 13));
    }
  } else {
    return std::nullopt;
  }
  return l;
}

// Puts the selected table and the printed table's record back on every path.
class Restore {
 public:
  Restore(data::Store& store, Cursor& printed) : store_(store), printed_(printed) {
    selected_ = store.workspace().selected();
    recno_ = printed.eof() ? 0 : printed.recno();
  }
  ~Restore() {
    try {
      if (recno_) printed_.go(recno_);
      else printed_.goBottom(), printed_.skip(1);
    } catch (...) {
      // The listing already failed or succeeded; the position is only a courtesy.
    }
    store_.workspace().select(selected_);
  }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  data::Store& store_;
  Cursor& printed_;
  std::string selected_;
  uint32_t recno_ = 0;
};

}  // namespace

const QStringList& catalogueListKeys() {
  static const QStringList keys = {
      QStringLiteral("CODIGOS"), QStringLiteral("CONCEPTO"), QStringLiteral("PROVEEDO"), QStringLiteral("FITOSA"),
      QStringLiteral("ALERTAS"), QStringLiteral("ALMACEN"),  QStringLiteral("OPERADOR"), QStringLiteral("PRODUFI"),
      QStringLiteral("FERTILI"), QStringLiteral("PATRON"),   QStringLiteral("FITOSAN"),  QStringLiteral("FERTISAN")};
  return keys;
}

std::optional<platform::report::Document> catalogueList(data::Store& store, const QString& key) {
  std::optional<Listing> l = listingFor(store, key);
  if (!l) return std::nullopt;
  Cursor& cursor = store.cursor(l->table);
  Restore restore(store, cursor);
  store.workspace().select(l->table);
  if (!l->group.isEmpty()) {
    // The codes window's scope for that group: CONCEPTO's tags start with the group code.
    if (cursor.order() == 0) cursor.setOrder(1);
    cursor.setScope(platform::expr::Value::ofChar(l->group.toStdString()));
  }
  cursor.goTop();

  ColumnReport report;
  report.name = l->title;
  report.titleLines.push_back({l->title, platform::report::Font::arial(10, true), Align::Left});
  report.headerLines.push_back({QString(), platform::report::Font::arial(10), Align::Left});
  report.footerLines.push_back(platform::report::pageFooter());
  report.cellFrames = true;
  report.columns = std::move(l->columns);
  return report.build(platform::report::cursorRows(cursor));
}

void IMPRIMIR(data::Store& store, const QString& key) {
  const platform::Services& s = services();
  try {
    std::optional<platform::report::Document> doc = catalogueList(store, key);
    if (doc && s.print) s.print->preview(*doc);
  } catch (const std::exception& e) {
    if (s.prompter) s.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
  }
}

}  // namespace ui
