/*
 * Checks the table catalogue of the data layer: the creation order of the main tables, which of
 * them get an index file, the order and aliases of the opened cursors, the DBF field layouts, the
 * index tag keys, the seed rows and the case-insensitive table lookup. Two helpers feed most
 * checks: allTables() joins the main tables with four work tables that findTable() also resolves,
 * and field() finds a field by name, ignoring case. Totals such as 35 index files, 109 tags and 46
 * cursors are pinned exactly, so any change to the catalogue must update them here.
 */
#include "data/catalogue.h"

#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using data::TableDef;

// Upper-cases byte by byte through unsigned char, because std::toupper on a negative char is
// undefined; every case-insensitive name comparison in these tests goes through it.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Main tables and the work tables findTable() knows.
std::vector<const TableDef*> allTables() {
  std::vector<const TableDef*> out;
  for (const TableDef& t : data::mainTables()) out.push_back(&t);
  // The work tables are not part of mainTables(), so they are fetched by name; a missing one is
  // reported and skipped, so the remaining tables are still checked.
  for (const char* name : {"HACIDIS", "PRODUCTOR", "PARCE", "LOCALIDA"}) {
    const TableDef* t = data::findTable(name);
    EXPECT_NE(t, nullptr) << name;
    if (t) out.push_back(t);
  }
  return out;
}

// Linear search on upper-cased names, so "Pie18A" matches however the stored name is cased; it
// returns the first match, which matters for layouts that carry a name twice, and nullptr when
// nothing matches.
const platform::db::FieldSpec* field(const TableDef& t, const std::string& name) {
  for (const auto& f : t.fields)
    if (upper(f.name) == upper(name)) return &f;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Orders of creation, indexing and opening

TEST(CatalogueOrder, MainTablesInCreationOrder) {
  // The list pins the exact creation order of all 37 main tables, so a reordering of mainTables()
  // fails even when the set of names is unchanged.
  const std::vector<std::string> expected = {
      "FRECU2",  "EXPLOTA",  "PROVEEDO", "PARCELAS", "RECINTOS", "CUADERNO", "CUADER1",  "CUADER2",
      "CUADER3", "CUADER4",  "CUADER5",  "CUADER6",  "CUADER7",  "CUADER8",  "ALERTAS",  "AGENDA",
      "CONTROL", "ACCESOS",  "CODIGOS",  "GASTOS",   "ALMACEN",  "PRODU",    "CONCEPTO", "USUARIOS",
      "FITOSA",  "SALDO",    "OPERADOR", "ADQUISI",  "APLICA",   "APLICAR",  "APLICADE", "ORDENES",
      "ORDENESR", "SUMINIS", "PRODUFI",  "FERTILI",  "PATRON"};
  std::vector<std::string> names;
  for (const TableDef& t : data::mainTables()) {
    names.push_back(t.name);
    // Only FRECU2 and CONTROL go without an index, and only FITOSA uses code page 850; every other
    // main table uses Windows-1252.
    EXPECT_EQ(t.hasIndex, t.name != "FRECU2" && t.name != "CONTROL") << t.name;
    EXPECT_EQ(t.codePage, t.name == "FITOSA" ? platform::text::CodePage::Dos850 : platform::text::CodePage::Win1252)
        << t.name;
    // Every main table must carry the not-deleted condition; only the work tables tested further
    // down may lack it.
    EXPECT_TRUE(t.notDeletedCondition) << t.name;
  }
  EXPECT_EQ(names, expected);
}

TEST(CatalogueOrder, IndexFilesCoverEveryIndexedTableOnce) {
  const auto& order = data::indexBuildOrder();
  // The 37 main tables less the two without an index give the 35 index files.
  ASSERT_EQ(order.size(), 35u);
  // The set drops duplicates, so a set smaller than the list means some file appears twice in the
  // build order.
  std::set<std::string> built(order.begin(), order.end());
  EXPECT_EQ(built.size(), order.size()) << "a file is built twice";

  std::set<std::string> indexed;
  size_t tags = 0;
  for (const TableDef& t : data::mainTables()) {
    // hasIndex and a non-empty tag list must agree: no table may be flagged as indexed without
    // tags, or carry tags that are never built.
    EXPECT_EQ(t.hasIndex, !t.tags.empty()) << t.name;
    if (t.hasIndex) indexed.insert(t.name);
  }
  // The build order must name exactly the indexed main tables: none missing and no work table.
  EXPECT_EQ(built, indexed);
  // The 109 tags are summed over the 35 files in build order.
  for (const std::string& name : order) tags += data::findTable(name)->tags.size();
  EXPECT_EQ(tags, 109u);
}

TEST(CatalogueOrder, CursorsOpenEveryKeptTable) {
  const auto& cursors = data::cursorOrder();
  ASSERT_EQ(cursors.size(), 46u);
  EXPECT_EQ(cursors.front().alias, "FRECU2");
  EXPECT_EQ(cursors.back().alias, "EXPLOTA");  // the selected table when opening ends

  std::set<std::string> aliases;
  // Keeps each first cursor's position so the check below can require the second cursor directly
  // after it.
  std::map<std::string, int> firstCursor;  // table -> position of the cursor named after it
  for (size_t i = 0; i < cursors.size(); ++i) {
    const auto& c = cursors[i];
    // insert().second is false when the alias was already present, which marks a duplicate alias.
    EXPECT_TRUE(aliases.insert(c.alias).second) << "alias twice: " << c.alias;
    const TableDef* t = data::findTable(c.table);
    ASSERT_NE(t, nullptr) << c.table;
    EXPECT_EQ(t->name, c.table);
    // A cursor whose alias equals its table is the table's first cursor; any other alias must be a
    // second cursor, e.g. GASTOS2 for GASTOS, opened at position i-1.
    if (c.alias == c.table) {
      firstCursor[c.table] = static_cast<int>(i);
    } else {
      // a second cursor is the table's name plus "2", opened right after the first
      EXPECT_EQ(c.alias, c.table + "2");
      // Asserted first because firstCursor[] on the next line would otherwise insert a 0 and
      // report a misleading position.
      ASSERT_TRUE(firstCursor.count(c.table)) << c.alias;
      EXPECT_EQ(firstCursor[c.table], static_cast<int>(i) - 1) << c.alias;
    }
  }
  // Each main table except CONTROL has exactly one cursor under its own name, and CONTROL has
  // none.
  for (const TableDef& t : data::mainTables())
    EXPECT_EQ(firstCursor.count(t.name), t.name == "CONTROL" ? 0u : 1u) << t.name;
  for (const char* second : {"GASTOS2", "PRODU2", "CUADER12", "CUADER52", "CUADER82"})
    EXPECT_TRUE(aliases.count(second)) << second;
}

// ---------------------------------------------------------------------------------------------
// Layouts

TEST(CatalogueLayout, FieldsAreValidDbfFields) {
  for (const TableDef* t : allTables()) {
    SCOPED_TRACE(t->name);
    ASSERT_FALSE(t->fields.empty());
    // DBF limits: at most 255 fields, names up to 10 characters starting with a letter, and only
    // letters, digits or underscores.
    EXPECT_LE(t->fields.size(), 255u);
    for (const auto& f : t->fields) {
      SCOPED_TRACE(f.name);
      ASSERT_FALSE(f.name.empty());
      EXPECT_LE(f.name.size(), 10u);
      EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(f.name[0])));
      EXPECT_TRUE(std::all_of(f.name.begin(), f.name.end(),
                              [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }));
      // Each field type has its own rules: D is always 8 wide, L always 1, C is 1 to 254 wide, N
      // is 1 to 20 wide with fewer decimals than its width.
      switch (f.type) {
        case 'D': EXPECT_EQ(f.length, 8); EXPECT_EQ(f.decimals, 0); break;
        case 'L': EXPECT_EQ(f.length, 1); EXPECT_EQ(f.decimals, 0); break;
        case 'C':
          EXPECT_GE(f.length, 1);
          EXPECT_LE(f.length, 254);
          EXPECT_EQ(f.decimals, 0);
          break;
        case 'N':
          EXPECT_GE(f.length, 1);
          EXPECT_LE(f.length, 20);
          EXPECT_GE(f.decimals, 0);
          EXPECT_LT(f.decimals, f.length);
          // room for the decimal point and at least one integer digit
          if (f.decimals > 0) {
            // For example, two decimals need a width of at least 4, enough for "9.99".
            EXPECT_GE(f.length, f.decimals + 2);
          }
          break;
        // Any other type letter fails, so a new field type must be added to this switch.
        default: ADD_FAILURE() << "type " << f.type;
      }
    }
  }
}

TEST(CatalogueLayout, OnlyTheKnownNamesRepeat) {
  // table -> names that the layouts deliberately carry twice (stored names are upper case)
  const std::map<std::string, std::set<std::string>> known = {
      {"FRECU2", {"DIASDIFA"}},
      {"ADQUISI", {"CANTIDAD", "OBSERVA1", "OBSERVA2", "OBSERVA3"}},
      {"SUMINIS", {"CANTIDAD", "OBSERVA1", "OBSERVA2", "OBSERVA3"}},
      {"PRODUFI", {"OBSERVA1", "OBSERVA2", "OBSERVA3"}},
  };
  for (const TableDef* t : allTables()) {
    std::map<std::string, int> seen;
    // Names are counted upper-cased, so two names that differ only in case count as a repeat.
    for (const auto& f : t->fields) ++seen[upper(f.name)];
    std::set<std::string> repeated;
    for (const auto& [name, count] : seen) {
      EXPECT_LE(count, 2) << t->name << "." << name;
      if (count > 1) repeated.insert(name);
    }
    auto it = known.find(t->name);
    // The repeated names must match the list exactly: a new repeat fails, and so does a listed
    // repeat that is no longer there.
    EXPECT_EQ(repeated, it == known.end() ? std::set<std::string>{} : it->second) << t->name;
  }
}

TEST(CatalogueLayout, NumberedRunsExpandToFullLayouts) {
  const std::map<std::string, size_t> counts = {
      {"EXPLOTA", 125}, {"OPERADOR", 81}, {"PRODU", 61},    {"SALDO", 53},    {"ADQUISI", 47},
      {"SUMINIS", 58},  {"APLICA", 179},  {"ORDENES", 179}, {"APLICADE", 61}, {"PATRON", 106},
      {"FRECU2", 93},   {"PRODUCTOR", 79}, {"PARCE", 84},
  };
  // These totals pin the full field count of each layout that contains numbered runs of fields.
  for (const auto& [name, count] : counts) EXPECT_EQ(data::findTable(name)->fields.size(), count) << name;
  // the numbered run keeps its suffix after the number
  const TableDef& frecu2 = *data::findTable("FRECU2");
  // A run entry such as Pie18A keeps the letter after its number, and this one is 150 wide.
  EXPECT_NE(field(frecu2, "Pie18A"), nullptr);
  EXPECT_EQ(field(frecu2, "Pie18A")->length, 150);
}

TEST(CatalogueLayout, SettingsRecordIsTheLongestLayout) {
  const TableDef* longest = nullptr;
  for (const TableDef* t : allTables())
    if (!longest || data::recordLength(*t) > data::recordLength(*longest)) longest = t;
  ASSERT_NE(longest, nullptr);
  EXPECT_EQ(longest->name, "FRECU2");
  EXPECT_EQ(data::recordLength(*longest), 7546);
}

// ---------------------------------------------------------------------------------------------
// Tags

TEST(CatalogueTags, NamesAreShortAndKeysNameRealFields) {
  // Only these functions may appear in a tag key.
  const std::set<std::string> functions = {"DTOS", "UPPER", "DESCEND", "STR", "YEAR", "LEFT"};
  int unique = 0;
  for (const TableDef* t : allTables()) {
    std::set<std::string> names;
    for (const auto& tag : t->tags) {
      SCOPED_TRACE(t->name + " tag " + tag.name);
      ASSERT_FALSE(tag.name.empty());
      EXPECT_LE(tag.name.size(), 10u);
      // Tag names must be unique within a table, ignoring case.
      EXPECT_TRUE(names.insert(upper(tag.name)).second) << "tag name twice";
      EXPECT_EQ(tag.key.find("DELETED"), std::string::npos) << "the builder adds the condition";
      if (tag.unique) ++unique;
      // every word of the key is a function (followed by '(') or a field of this table
      const std::string& k = tag.key;
      ASSERT_FALSE(k.empty());
      // Scans the key: a word starts with a letter and runs on through letters, digits and
      // underscores; a word directly followed by '(' must be a listed function, and any other word
      // must be a field of this table. Every other character must be one of "+(),0123456789", so
      // in "DTOS(F)+STR(N,5)" both F and N must be fields, while spaces or quotes fail.
      for (size_t i = 0; i < k.size();) {
        if (std::isalpha(static_cast<unsigned char>(k[i]))) {
          size_t j = i;
          while (j < k.size() && (std::isalnum(static_cast<unsigned char>(k[j])) || k[j] == '_')) ++j;
          const std::string word = k.substr(i, j - i);
          if (j < k.size() && k[j] == '(')
            EXPECT_TRUE(functions.count(upper(word))) << "function " << word;
          else
            EXPECT_NE(field(*t, word), nullptr) << "field " << word;
          i = j;
        } else {
          EXPECT_NE(std::string("+(),0123456789").find(k[i]), std::string::npos) << "character " << k[i];
          ++i;
        }
      }
    }
  }
  // Exactly one tag across all tables may be unique.
  EXPECT_EQ(unique, 1);  // CUADER5's MODALIDAD
}

TEST(CatalogueTags, OnlyTheImportsWorkTablesGoWithoutTheDeletedCondition) {
  // These three work tables are indexed but carry no not-deleted condition; HACIDIS has no index
  // at all.
  for (const char* name : {"PRODUCTOR", "PARCE", "LOCALIDA"}) {
    const TableDef* t = data::findTable(name);
    EXPECT_TRUE(t->hasIndex) << name;
    EXPECT_FALSE(t->notDeletedCondition) << name;
  }
  EXPECT_FALSE(data::findTable("HACIDIS")->hasIndex);
}

// ---------------------------------------------------------------------------------------------
// Seed rows

void expectSeedFits(const TableDef& t, const data::SeedRow& row) {
  std::set<std::string> named;
  for (const auto& s : row) {
    SCOPED_TRACE(t.name + "." + s.field);
    // A row may name each field only once, ignoring case.
    EXPECT_TRUE(named.insert(upper(s.field)).second) << "field named twice";
    const auto* f = field(t, s.field);
    ASSERT_NE(f, nullptr) << "no such field";
    const QMetaType type = s.value.metaType();
    switch (f->type) {
      case 'C':
        // An installation placeholder in a text field passes without a length check, because its
        // text exists only once resolveSeedRow() fills it in.
        if (type == QMetaType::fromType<data::InstallValue>()) break;
        ASSERT_EQ(type, QMetaType::fromType<QString>());
        // The length is counted in QString characters against the field width.
        EXPECT_LE(s.value.toString().size(), f->length) << "text longer than its field";
        break;
      case 'L': EXPECT_EQ(type, QMetaType::fromType<bool>()); break;
      case 'D': EXPECT_EQ(type, QMetaType::fromType<QDate>()); break;
      // Numeric fields accept either int or double values.
      case 'N': EXPECT_TRUE(type == QMetaType::fromType<int>() || type == QMetaType::fromType<double>()); break;
    }
  }
}

TEST(CatalogueSeeds, SeedsNameExistingFieldsWithFittingValues) {
  for (const TableDef* t : allTables())
    for (const auto& row : t->seeds) expectSeedFits(*t, row);
  const TableDef& concepto = *data::findTable("CONCEPTO");
  EXPECT_TRUE(concepto.seeds.empty()) << "CONCEPTO is seeded by the index build, not at creation";
  // CONCEPTO's row comes from conceptoSeedRow() and must meet the same field and type rules.
  expectSeedFits(concepto, data::conceptoSeedRow());
  EXPECT_FALSE(data::conceptoSeedRow().empty());
}

// The reorganisation deletes exactly this many rows from a freshly created file before it
// copies the old rows back; a different seed count would cost a real row or leave a seed.
TEST(CatalogueSeeds, SeedCountsMatchWhatTheReorganisationDrops) {
  const std::map<std::string, size_t> dropped = {
      {"EXPLOTA", 1}, {"CODIGOS", 4},  {"PROVEEDO", 1}, {"FRECU2", 1},
      {"CONTROL", 1}, {"USUARIOS", 1}, {"PATRON", 1},   {"AGENDA", 3},
  };
  for (const TableDef& t : data::mainTables()) {
    auto it = dropped.find(t.name);
    // A table missing from the list must have no seeds at all.
    EXPECT_EQ(t.seeds.size(), it == dropped.end() ? 0u : it->second) << t.name;
  }
}

TEST(CatalogueSeeds, InstallationValuesAreFilledInBeforeAppending) {
  std::vector<data::InstallValue> asked;
  // Records each request in order and answers with "valor N", where N is the enum's integer value,
  // so every resolved value is a QString.
  auto lookup = [&asked](data::InstallValue v) {
    asked.push_back(v);
    return QString("valor %1").arg(static_cast<int>(v));
  };

  const TableDef& agenda = *data::findTable("AGENDA");
  const TableDef& usuarios = *data::findTable("USUARIOS");
  // AGENDA's seeds plus the first USUARIOS seed are the rows under test, and together they hold
  // the four installation values.
  std::vector<data::SeedRow> rows = agenda.seeds;
  rows.push_back(usuarios.seeds.at(0));
  for (const auto& raw : rows) {
    const data::SeedRow row = data::resolveSeedRow(raw, lookup);
    ASSERT_EQ(row.size(), raw.size());
    for (size_t i = 0; i < row.size(); ++i) {
      EXPECT_EQ(row[i].field, raw[i].field);
      // After resolving, every value in these rows is a QString, whether it began as plain text or
      // as a placeholder.
      EXPECT_EQ(row[i].value.metaType(), QMetaType::fromType<QString>()) << row[i].field;
      // Plain text comes back unchanged; only placeholders are replaced.
      if (raw[i].value.metaType() == QMetaType::fromType<QString>()) {
        EXPECT_EQ(row[i].value, raw[i].value);
      }
    }
  }
  using IV = data::InstallValue;
  // Each installation value is requested exactly once, in the order the rows and their fields are
  // resolved.
  EXPECT_EQ(asked, (std::vector<IV>{IV::SupportLine, IV::WebAddress, IV::MailAddress, IV::Edition}));

  // a row without installation values comes back unchanged and asks nothing
  asked.clear();
  const data::SeedRow explota = data::findTable("EXPLOTA")->seeds.at(0);
  const data::SeedRow same = data::resolveSeedRow(explota, lookup);
  EXPECT_TRUE(asked.empty());
  ASSERT_EQ(same.size(), explota.size());
  for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].value, explota[i].value);
}

// ---------------------------------------------------------------------------------------------
// Lookup

TEST(CatalogueLookup, FindTableIgnoresCaseAndKnowsOnlyTables) {
  // findTable() returns a pointer into mainTables() itself; EXPLOTA is at index 1 because FRECU2
  // is created first.
  EXPECT_EQ(data::findTable("explota"), &data::mainTables()[1]);
  EXPECT_EQ(data::findTable("Cuader7")->name, "CUADER7");
  EXPECT_EQ(data::findTable("localida")->name, "LOCALIDA");
  EXPECT_EQ(data::findTable("hacidis")->fields.at(0).length, 250);
  // Cursor aliases, unknown names, the empty string and a file name with its extension all give
  // nullptr.
  for (const char* none : {"TEMP", "GASTOS2", "CUADER12", "", "EXPLOTA.DBF"})
    EXPECT_EQ(data::findTable(none), nullptr) << none;
}

}  // namespace
