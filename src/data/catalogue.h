#pragma once
// The one definition of every table of the data store: layouts, index tags and seed rows.
// Creation, index building, reorganisation, the imports and field access all read it from
// here, so a table's shape is written down exactly once.
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dbf.h"
#include "platform/text/codepage.h"

namespace data {

struct TagDef {
  std::string name;  // a tag created without a name of its own carries the table's name
  std::string key;   // xBase expression; the "!DELETED()" condition is added by the builder
  bool descending = false;
  bool unique = false;
};

// Seed values that only the running installation knows. A SeedField holds one of these (in
// its QVariant) where the value must come from the installation; resolveSeedRow() swaps them
// for the real values before the row is appended.
enum class InstallValue {
  Edition,      // the running edition's name (the first user's login)
  SupportLine,  // the maker's name, support telephone and support hours, as one text
  WebAddress,   // the maker's web address
  MailAddress,  // the maker's e-mail address
};

struct SeedField {
  std::string field;
  QVariant value;  // QString, double/int, bool, QDate, or an InstallValue
};
using SeedRow = std::vector<SeedField>;

struct TableDef {
  std::string name;                             // "EXPLOTA"
  std::vector<platform::db::FieldSpec> fields;  // in file order; a repeated name stays repeated
  std::vector<TagDef> tags;                     // in creation order (code selects tags by number)
  std::vector<SeedRow> seeds;                   // appended at creation, in order
  bool hasIndex = true;                         // false for FRECU2, CONTROL and HACIDIS
  platform::text::CodePage codePage = platform::text::CodePage::Win1252;
  // The import's work tables (PRODUCTOR, PARCE, LOCALIDA) build their tags without the
  // "!DELETED()" condition that every tag of the main tables carries.
  bool notDeletedCondition = true;
};

// The 37 tables in creation order.
const std::vector<TableDef>& mainTables();
// A main table, or one of the work and shipped tables HACIDIS, PRODUCTOR, PARCE and LOCALIDA;
// case-insensitive; nullptr when unknown. TEMP has no layout of its own (it takes the layout of
// the table being rebuilt), so it is not here.
const TableDef* findTable(std::string_view name);
// The 35 tables with an index file, in the order their index files are built.
const std::vector<std::string>& indexBuildOrder();

struct CursorDef {
  std::string alias;
  std::string table;
};
// The 46 cursors of a run, in opening order; EXPLOTA comes last and stays selected.
const std::vector<CursorDef>& cursorOrder();

// CONCEPTO's first row: appended when its index file is built (or the reorganisation ends) and
// the table holds no row at all, deleted ones included.
const SeedRow& conceptoSeedRow();

// A copy of `row` with every InstallValue replaced by lookup(value).
SeedRow resolveSeedRow(const SeedRow& row, const std::function<QString(InstallValue)>& lookup);

// Record length of a layout, the delete flag included.
int recordLength(const TableDef& table);

}  // namespace data

Q_DECLARE_METATYPE(data::InstallValue)
