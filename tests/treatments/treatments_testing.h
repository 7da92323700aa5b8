/*
 * Seeds a started store folder for the treatment tests and gives them short ways into the code
 * under test. The Farm constructor installs the fake services. It then appends the holding, two
 * 2026 enclosures of that holding, an applicator firm and an adviser in the operator table, and
 * two lots bought under the firm's NIF, keeping each new record number in a field. The helpers
 * reuse those numbers. newApplication positions the holding, template and operator cursors before
 * building the record, save pairs the record's tables with a callback that lowers lot stock, and
 * count and lotLeft read through cursors of their own.
 */
#pragma once
// A started program folder with one holding, its two register enclosures of 2026 (1 ha and
// 3 ha to treat), an applicator firm with two lots and an adviser, for the order and
// application tests; and a second process that holds a lock on a table.
#include <QString>

#include "data/own_cursor.h"
#include "data/record.h"
#include "data/store_testing.h"
#include "data/tables.h"
#include "products/products.h"
#include "treatments/order_store.h"
#include "ui/services.h"

namespace treatmentstest {

using platform::db::RowValues;
using platform::text::Date;
using storetest::Cursor;
namespace alias = tables::alias;

// Holds a lock of `table` ("record <n>" or "append") from another process until released.
class OtherCopy {
 public:
  OtherCopy(const std::string& folder, std::string_view table, const std::string& what);
  // Calls release() on destruction, so leaving the scope early, as a failed ASSERT does, still
  // goes through release().
  ~OtherCopy() { release(); }
  bool holding() const { return ok_; }
  void release();

 private:
  std::string ready_, release_;
  // pid_ starts at -1 and ok_ at false; holding() reports ok_ as the constructor leaves it.
  int pid_ = -1;
  bool ok_ = false;
};

struct Farm : storetest::Folder {
  // Record numbers of the seeded rows, filled in the constructor from each cursor's recno() right
  // after its append; tests and Rows pass these numbers on rather than cursor positions.
  uint32_t holding = 0, enc1 = 0, enc2 = 0, lot1 = 0, lot2 = 0, firm = 0, adviser = 0;

  Farm() {
    // The folder is started before any cursor is asked for, and the fake services are installed so
    // the prompts the code shows land in fakes.prompter; the destructor clears them again.
    start();
    ui::setServices(fakes.services());
    using H = tables::EXPLOTA;
    Cursor& h = s().cursor(alias::EXPLOTA);
    // The holding number is the padded "   1"; the enclosures and save() pass the same padded
    // text, so changing one means changing all.
    h.append(RowValues()
                 .set(H::NExplota, "   1")
                 .set(H::Nombre, "FINCA LOS OLIVOS")
                 .set(H::Nif, "12345678Z")
                 .set(H::Localidad, "JAÉN")
                 .set(H::NifAse1, "44444444A")
                 .set(H::RopoAse1, "R-ASE-1")
                 .set(H::NomAse1, "ASESOR UNO")
                 .set(H::NifApli1, "55555555B")
                 .set(H::CarApli1, "CARNE-1")
                 .set(H::NomApli1, "APLICADOR FINCA")
                 .set(H::DesEqui1, "PULVERIZADOR GRANDE")
                 .set(H::Cuba1, 1000));
    holding = h.recno();
    using E = tables::CUADERNO;
    Cursor& c = s().cursor(alias::CUADERNO);
    // Appends one enclosure of holding 1 and returns its record number; the SIGPAC surface is the
    // area to treat plus 0.5, so enc1 is 1.5 ha with 1 to treat and enc2 3.5 ha with 3, 4 ha to
    // treat in all.
    auto enc = [&](const char* id, const char* parcela, double tra) {
      c.append(RowValues()
                   .set(E::CAMPANA, "2026")
                   .set(E::NExplota, "   1")
                   .set(E::NParcela, "  1")
                   .set(E::NRecinto, parcela)
                   .set(E::Identifi, id)
                   .set(E::Identi2, "A")
                   .set(E::Provincia, "23")
                   .set(E::Municipio, "050")
                   .set(E::Parcela, "00012")
                   .set(E::Recinto, "1")
                   .set(E::Localidad, "MARTOS")
                   .set(E::UsoSig, "OLIVAR")
                   .set(E::Superficie, tra + 0.5)
                   .set(E::SuperTra, tra)
                   .set(E::SuperCul, tra));
      return c.recno();
    };
    enc1 = enc("1-1", "  1", 1);
    enc2 = enc("1-2", "  2", 3);
    using O = tables::OPERADOR;
    Cursor& o = s().cursor(alias::OPERADOR);
    // The firm: its NIF is the NifOper of both lots, and it carries an applicator and a machine of
    // its own, apart from the holding's applicator and sprayer set above.
    o.append(RowValues()
                 .set(O::Codigo, "201")
                 .set(O::Tipo, "2")
                 .set(O::Nombre, "TRATAMIENTOS DEL SUR SL")
                 .set(O::Nif, "B23000001")
                 .set(O::RopoOper, "ROPO-2001")
                 .set(O::NOrden, "20260007")
                 .set(O::NifApli1, "66666666C")
                 .set(O::CarApli1, "CARNE-66")
                 .set(O::NomApli1, "PEDRO APLICADOR")
                 .set(O::Aplica, 1)
                 .set(O::DesEqui1, "ATOMIZADOR 2000")
                 .set(O::CenEqui1, "ROMA-1")
                 .set(O::Cuba1, 2000)
                 .set(O::Maquina, 1));
    firm = o.recno();
    // The adviser row holds only identity and register data, with no applicator or machine.
    o.append(RowValues()
                 .set(O::Codigo, "101")
                 .set(O::Tipo, "1")
                 .set(O::Nombre, "INGENIERO ASESOR")
                 .set(O::Nif, "33333333P")
                 .set(O::RopoOper, "ROPO-1001")
                 .set(O::NOrden, "20260041"));
    adviser = o.recno();
    using L = tables::ADQUISI;
    Cursor& l = s().cursor(alias::ADQUISI);
    // Appends one lot of the firm with 50 bought and 50 left; the tests' quantities come from its
    // dose per hectare, e.g. lot1 at 2 over the 4 ha of both enclosures gives 8, lot2 at 0.5 gives
    // 2.
    auto lot = [&](const char* name, const char* reg, const char* lote, double cmxh) {
      l.append(RowValues()
                   .set(L::NifOper, "B23000001")
                   .set(L::Concepto, name)
                   .set(L::MACTIVA, "COBRE")
                   .set(L::NRegistro, reg)
                   .set(L::Objeto, "REPILO")
                   .set(L::Lote, lote)
                   .set(L::CMXH, cmxh)
                   .set(L::LitrosCal, 1000)
                   .set(L::PrecioV, 5)
                   .set(L::SL, "L")
                   .set(L::Fecha, Date::fromYmd(2026, 3, 1))
                   .set(L::Nombre, "DISTRIBUIDORA")
                   .set(L::Nif, "B99999999")
                   .set(L::Cantidad, 50)
                   .set(L::Queda, 50));
      return l.recno();
    };
    lot1 = lot("CUPROCOL", "25001", "L-A", 2);
    lot2 = lot("AZUFRE", "25002", "L-B", 0.5);
    // The appends moved the cursors, so the holding and template cursors are set back to the
    // holding and to template record 1, where newApplication also puts them.
    s().cursor(alias::EXPLOTA).go(holding);
    s().cursor(alias::PATRON).go(1);
  }
  ~Farm() { ui::setServices({}); }

  // An order uses ORDENES and ORDENESR, an application APLICA and APLICAR; the detail, posting,
  // operator and register cursors are the same for both.
  static treatments::OrderTables tables(data::Store& store, treatments::Kind k) {
    const bool order = k == treatments::Kind::Order;
    return {store.workspace(),
            order ? store.cursor(alias::ORDENES) : store.cursor(alias::APLICA),
            order ? store.cursor(alias::ORDENESR) : store.cursor(alias::APLICAR),
            store.cursor(alias::APLICADE),
            store.cursor(alias::CUADER1),
            store.cursor(alias::OPERADOR),
            store.cursor(alias::CUADERNO)};
  }
  treatments::OrderTables tables(treatments::Kind k) { return tables(s(), k); }

  // The rows a new application is made of, by record number (a second process gets them too).
  struct Rows {
    // Plain record numbers, so a second process opening the same folder can rebuild the same
    // application from them.
    uint32_t holding, firm, enc1, enc2, lot1, lot2;
  };
  Rows rows() const { return {holding, firm, enc1, enc2, lot1, lot2}; }

  // A new application of both lots on both enclosures by the firm, made as the wizard makes it.
  static treatments::OrderRecord newApplication(data::Store& store, const Rows& n, const QDateTime& now) {
    // newRecord reads the current rows of these cursors, so they are positioned first: the
    // holding, template 1, then the firm.
    store.cursor(alias::EXPLOTA).go(n.holding);
    store.cursor(alias::PATRON).go(1);
    store.cursor(alias::OPERADOR).go(n.firm);
    Cursor& l = store.cursor(alias::ADQUISI);
    QStringList lines;
    // One product line per lot, read while the lot cursor stands on it; lot1's line comes first.
    for (uint32_t lot : {n.lot1, n.lot2}) {
      l.go(lot);
      lines << treatments::lotRowLine(l);
    }
    return treatments::newRecord(treatments::Kind::Application, 2026,
                                 {store.cursor(alias::EXPLOTA), store.cursor(alias::OPERADOR), store.cursor(alias::PATRON),
                                  store.cursor(alias::CUADERNO)},
                                 lines, {n.enc1, n.enc2}, {n.lot1, n.lot2}, now);
  }
  treatments::OrderRecord newApplication() { return newApplication(s(), rows(), fakes.clock.now()); }

  // The callback lowers the given lots by the given quantities through products::lowerLots under
  // "APLICA" and hands back its tell field; it captures this, so it must not outlive the Farm.
  treatments::ConsumeFn consume() {
    return [this](const std::vector<uint32_t>& lots, const std::vector<double>& q) {
      return products::lowerLots(s(), lots, true, QStringLiteral("APLICA"), q).tell;
    };
  }

  // Saves with the tables of the record's own kind and the holding number "   1"; stockOk defaults
  // to true.
  treatments::SaveOutcome save(treatments::OrderRecord& r, bool stockOk = true) {
    auto t = tables(r.kind);
    return treatments::SALVARORDENTRATAMIENTO(fakes.services(), t, r, stockOk, QStringLiteral("   1"), consume());
  }

  // Live rows of a table (through a cursor of its own).
  int count(std::string_view table) {
    // A cursor of its own, so counting leaves the shared cursors where the tests put them.
    data::OwnCursor cur(s().workspace(), table);
    int n = 0;
    for (cur->goTop(); !cur->eof(); cur->skip()) ++n;
    return n;
  }
  double lotLeft(uint32_t n) {
    // Reads Queda, what is left of the lot, by record number.
    data::OwnCursor cur(s().workspace(), tables::ADQUISI::kName);
    cur->go(n);
    return cur->get(tables::ADQUISI::Queda);
  }
};

}  // namespace treatmentstest
