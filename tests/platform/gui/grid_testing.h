/*
 * Builds a PARCELAS table file for the grid's tests and reads back the order a cursor visits.
 * makePlots creates the file from plotLayout, appends each Plot through a Cursor using valuesOf,
 * then builds the plotTags index over the rows already there and closes the table. smallSet gives
 * six rows whose codes are out of record order. walk lists the record numbers a cursor reaches
 * from goTop under its current order, scope and filter, then puts the cursor back where it was.
 */
#pragma once
// A small PARCELAS table for the grid's tests: its layout, tags and rows.
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "platform/core/value.h"
#include "platform/db/cursor.h"
#include "platform/db/table.h"
#include "platform/text/codepage.h"
#include "support/tempdir.h"

namespace gridtesting {

using platform::core::Date;
using platform::core::Value;
using platform::db::Cursor;
using platform::db::FieldSpec;
using platform::db::Table;
using platform::db::TagSpec;

// One row as plain C++ values; name is UTF-8 text, and the other strings are stored as given.
struct Plot {
  std::string code, name, group;
  double amount;
  Date date;
  bool active;
};

inline std::vector<FieldSpec> plotLayout() {
  // Each entry reads as name, type letter, width and decimals: IMPORTE is numeric, 10 wide with 2
  // decimals, FECHA a date, and ACTIVO a one-character logical.
  return {{"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 30, 0}, {"GRUPO", 'C', 3, 0},
          {"IMPORTE", 'N', 10, 2}, {"FECHA", 'D', 8, 0}, {"ACTIVO", 'L', 1, 0}};
}

// GRUPO orders by group, then by code within a group; NOMBRE orders on the upper-cased name.
// DESCOD keys the code again with the condition !DELETED() and a true flag, and the row-cache
// tests use it as the descending order.
inline std::vector<TagSpec> plotTags() {
  return {{"CODIGO", "CODIGO"},
          {"GRUPO", "GRUPO+CODIGO"},
          {"NOMBRE", "UPPER(NOMBRE)"},
          {"DESCOD", "CODIGO", "!DELETED()", true}};
}

// Only NOMBRE goes through the codepage encoder, since only names carry non-ASCII letters such as
// ñ; codes and groups are ASCII digits.
inline std::vector<std::pair<std::string, Value>> valuesOf(const Plot& p) {
  return {{"CODIGO", Value::ofChar(p.code)},
          {"NOMBRE", Value::ofChar(platform::text::encode(QString::fromUtf8(p.name.c_str())))},
          {"GRUPO", Value::ofChar(p.group)},
          {"IMPORTE", Value::ofNum(p.amount)},
          {"FECHA", Value::ofDate(p.date)},
          {"ACTIVO", Value::ofLogical(p.active)}};
}

// PARCELAS.DBF with its index in `dir`, closed again.
inline void makePlots(const testsupport::TempDir& dir, const std::vector<Plot>& rows) {
  auto t = Table::create(dir.file("PARCELAS.DBF"), plotLayout());
  {
    // The block ends the cursor before the index is built and the table closed.
    Cursor c(t, "PARCELAS");
    for (const Plot& p : rows) c.append(valuesOf(p));
  }
  t->createIndex(plotTags());  // after the rows: the bulk build
  t->close();
}

inline std::vector<Plot> smallSet() {
  // Record order is codes 5,1,4,3,2,6, so the CODIGO tag visits records 2,5,4,3,1,6. Records 2 and
  // 5 are inactive, and record 5 has an empty date and a zero amount.
  const Date d = Date::fromYmd(2024, 3, 15);
  return {{"000005", "Olivar Núñez", "002", 10.10, d, true},  {"000001", "Viña Alta", "001", 0.10, d, false},
          {"000004", "Huerta", "002", 20.20, d, true},         {"000003", "Cereal Peña", "001", 0.20, d, true},
          {"000002", "Almendros", "001", 0.00, Date{}, false}, {"000006", "Secano", "003", 1.00, d, true}};
}

// Record numbers the cursor itself visits from its top: what the grid must show.
inline std::vector<uint32_t> walk(Cursor& c) {
  // A cursor at eof is remembered as record 0 and sent to go(0) afterwards.
  const uint32_t here = c.eof() ? 0 : c.recno();
  std::vector<uint32_t> out;
  for (c.goTop(); !c.eof(); c.skip()) out.push_back(c.recno());
  c.go(here);
  return out;
}

}  // namespace gridtesting
