#pragma once
// The farm register section CUADER1 filled with made-up rows straight through the table file,
// for the benchmarks that need a big data folder. One seed, so every run and every benchmark
// sees the same rows.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "data/catalogue.h"
#include "data/store.h"
#include "platform/db/table.h"
#include "platform/files.h"
#include "platform/text/codepage.h"

namespace bench {

// `complete`: also enclosure ids, hours, surfaces and one row in ten deleted, as a register that
// has lived; otherwise only the fields the register's tags and windows look at.
inline void fillRegister(const std::filesystem::path& folder, int rows, bool complete) {
  using platform::db::Dbf;
  using platform::expr::Value;
  using platform::text::Date;
  const data::TableDef& def = *data::findTable("CUADER1");
  auto t = platform::db::Table::open(platform::findFile(folder.string(), "CUADER1.DBF"),
                                     platform::db::OpenMode::Exclusive);
  Dbf& dbf = t->dbf();
  std::mt19937 rng(42);
  auto put = [&](std::string& rec, const char* field, const Value& v) { dbf.putField(rec, dbf.fieldIndex(field), v); };
  for (int i = 0; i < rows; ++i) {
    std::string rec = dbf.blankRecord();
    const int holding = 1 + static_cast<int>(rng() % 20);
    const int year = 2015 + static_cast<int>(rng() % 8);
    char buf[16];
    put(rec, "CAMPANA", Value::ofChar(std::to_string(year)));
    std::snprintf(buf, sizeof buf, "%4d", holding);
    put(rec, "NExplota", Value::ofChar(buf));
    std::snprintf(buf, sizeof buf, "%3d", 1 + static_cast<int>(rng() % 30));
    put(rec, "NParcela", Value::ofChar(buf));
    put(rec, "NRecinto", Value::ofChar("  1"));
    if (complete) put(rec, "Identifi", Value::ofChar(std::to_string(holding) + "-" + std::to_string(rng() % 30)));
    put(rec, "Fecha", Value::ofDate(Date::fromYmd(year, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28))));
    if (complete) {
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(rng() % 24), static_cast<int>(rng() % 60),
                    static_cast<int>(rng() % 60));
      put(rec, "Hora", Value::ofChar(buf));
    }
    put(rec, "FitoNom", Value::ofChar(platform::text::encode(QStringLiteral("PRODUCTO ÑÚ"))));
    put(rec, "FitoCan", Value::ofNum(static_cast<double>(rng() % 100000) / 100.0));
    if (complete) {
      put(rec, "Superficie", Value::ofNum(static_cast<double>(rng() % 1000000) / 10000.0));
      if (i % 10 == 3) Dbf::setDeleted(rec, true);
    }
    dbf.appendRecord(rec);
  }
  t->createIndex(data::Store::tagSpecs(def));
  t->close();
}

}  // namespace bench
