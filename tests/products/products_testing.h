/*
 * Gives each products test a started storetest::Folder whose UI services are swapped for fakes and
 * whose products settings are reset, and clears the services again on destruction. The helpers op,
 * product and lot append rows to OPERADOR, PRODUFI and ADQUISI through add and return their record
 * numbers, which tests pass to position, num or a cursor's go. column and num read back through a
 * data::OwnCursor opened on the workspace. position moves the shared cursor c(table), which is the
 * cursor the code under test reads.
 */
#pragma once
// A started program folder for the products tests, with helpers that put operators, products
// and lots in as the tables hold them.
#include <QString>

#include "data/own_cursor.h"
#include "data/record.h"
#include "data/store_testing.h"
#include "products/products.h"
#include "ui/services.h"

namespace productstest {

using storetest::Cursor;
using storetest::Value;
using data::Row;
using platform::text::Date;

struct Shop : storetest::Folder {
  // start runs first so the folder exists before services and settings are touched. Settings are
  // reset so a value left by an earlier test cannot carry over into this one.
  Shop() {
    start();
    ui::setServices(fakes.services());
    products::settings() = products::Settings{};
  }
  // Clears the services so nothing after this shop still runs against its fakes.
  ~Shop() { ui::setServices({}); }

  uint32_t op(const char* code, const char* name, const char* nif, const char* type) {
    return add("OPERADOR", Row().set("Codigo", code).set("Nombre", name).set("Nif", nif).set("Tipo", type).set("NOrden", "20240000"));
  }
  uint32_t product(const char* code, const char* name, const char* nregistro, const char* toxi = "   ",
                   Date expiry = Date::fromYmd(2030, 1, 1)) {
    // Texto is the code, then the register, a space and the name: code "A1", register "25123" and
    // name "FUNGICIDA" give "A125123 FUNGICIDA".
    return add("PRODUFI", Row()
                              .set("NCodigo", "001")
                              .set("Codigo", code)
                              .set("Concepto", name)
                              .set("NRegistro", nregistro)
                              .set("FitoToxi", toxi)
                              .set("FCadu", expiry)
                              .set("SL", "L")
                              .set("Texto", QString::fromUtf8(code) + nregistro + " " + name));
  }
  uint32_t lot(const char* nifOper, const char* name, const char* lote, double cantidad, double utiliza,
               Date when = Date::fromYmd(2024, 3, 1)) {
    // Queda is written as cantidad minus utiliza, so a lot of 10 with 4 used is stored with 6 left
    // and the three fields agree from the start.
    return add("ADQUISI", Row()
                              .set("NifOper", nifOper)
                              .set("Concepto", name)
                              .set("NRegistro", "25123")
                              .set("Lote", lote)
                              .set("Fecha", when)
                              .set("Cantidad", cantidad)
                              .set("Utiliza", utiliza)
                              .set("Queda", cantidad - utiliza)
                              .set("Texto", QString::fromUtf8(name)));
  }
  QStringList column(const char* table, const char* field) {
    data::OwnCursor cur(s().workspace(), table);
    QStringList out;
    // Walks the table from goTop, so the values come in the table's current order, each one
    // trimmed.
    for (cur->goTop(); !cur->eof(); cur->skip()) out << cur->text(field).trimmed();
    return out;
  }
  double num(const char* table, uint32_t recno, const char* field) {
    data::OwnCursor cur(s().workspace(), table);
    cur->go(recno);
    return cur->num(field);
  }
  void position(const char* table, uint32_t recno) { c(table).go(recno); }
};

}  // namespace productstest
