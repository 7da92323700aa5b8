// The table the power-cut tests work on (a number, a name and a note, indexed on both), and the
// start with the folder to itself as the program makes it, for one table at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/table.h"
#include "platform/db/use_mark.h"
#include "power_cut.h"

namespace powercut {

inline const std::vector<platform::db::TagSpec> kTags = {{"NOMBRE", "UPPER(NOMBRE)"}, {"NUM", "NUM"}};

inline std::string record(const platform::db::Dbf& dbf, uint32_t num, const std::string& name, const std::string& note) {
  std::string rec = dbf.blankRecord();
  dbf.putField(rec, 0, platform::expr::Value::ofNum(num));
  dbf.putField(rec, 1, platform::expr::Value::ofChar(name));
  dbf.putField(rec, 2, platform::expr::Value::ofChar(note));
  return rec;
}

inline std::string record(platform::db::Table& t, uint32_t num, const std::string& name, const std::string& note) {
  return record(t.dbf(), num, name, note);
}

// Rows "FILA 1" ... "FILA n", each with the note "ANTES".
inline void makeTable(const std::string& path, uint32_t rows) {
  auto t = platform::db::Table::create(path, {{"NUM", 'N', 6, 0}, {"NOMBRE", 'C', 20, 0}, {"NOTA", 'C', 20, 0}});
  for (uint32_t i = 1; i <= rows; ++i) t->append(record(t->dbf(), i, "FILA " + std::to_string(i), "ANTES"));
  t->createIndex(kTags);
  t->close();
}

// The start with the table to itself, as the program's start does it: the open undoes a save
// left unfinished and takes back counts never written; what lies past the count is counted
// unless the index says a save was being written or a copy never closed the table; the index is
// trusted after a clean end and checked through otherwise, rebuilt when wrong, and the mark then
// says the end was clean.
struct Start {
  std::string refusal;
  bool trusted = false;
  std::string trustedWrong;  // what a trusted index got wrong
};

inline Start loneStart(const std::string& path) {
  using namespace platform::db;
  Start s;
  bool rebuild = false;
  const std::filesystem::path p(path);
  const std::string cdx = (p.parent_path() / (p.stem().string() + ".CDX")).string();
  {
    auto dbf = Dbf::open(path, OpenMode::Exclusive);
    s.refusal = dbf->refusal();
    rebuild = dbf->rolledBack().restored > 0 || dbf->rolledBack().dropped > 0 || dbf->unwrittenDropped() > 0;
    const Dbf::Extent e = dbf->extent();
    if (e.whole > e.counted) {
      const std::string index = readBytes(cdx);
      if ((index.size() > 490 && static_cast<uint8_t>(index[490]) == 0xA5) || UseMark::endInDoubt(path))
        dbf->cutUncounted();
      else
        dbf->countWholeRecords();
      rebuild = true;
    }
    dbf->close();
  }
  if (!s.refusal.empty()) return s;
  std::string problem;
  auto t = Table::openChecked(path, OpenMode::Exclusive, problem);
  bool usable = !rebuild && problem.empty() && t->index();
  const bool clean = usable && UseMark::cleanEnd(path, UseMark::standOf(path, cdx));
  if (clean) {
    s.trusted = true;
    s.trustedWrong = t->checkIndexDeeply();
  } else if (usable) {
    usable = t->checkIndexDeeply().empty();
  }
  t->close();
  if (usable) {
    if (!clean) UseMark::markClean(path, UseMark::standOf(path, cdx));
    return s;
  }
  auto fresh = Table::open(path, OpenMode::Exclusive, false);
  fresh->createIndex(kTags);
  fresh->close();
  UseMark::markClean(path, UseMark::standOf(path, cdx));
  return s;
}

}  // namespace powercut
