// Writes src/data/tables.h, the typed handles of every table, from the table catalogue.
//   tablegen <header>          writes the header when its text changed
//   tablegen --check <header>  exits 1 when the header differs from what would be written
// The header is committed so that readers and tools see it; the check (a ctest test) keeps it
// from going stale when the catalogue changes.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/catalogue.h"

namespace {

using data::TableDef;

// The work and shipped tables beside the main ones (TEMP takes the layout of the table being
// rebuilt, so it has no struct of its own).
const std::vector<std::string> kWorkTables = {"HACIDIS", "PRODUCTOR", "PARCE", "LOCALIDA"};

// Names a table struct holds besides its fields.
const std::set<std::string> kReserved = {"Tag", "kName", "kLayout", "forEachField", "forEachTag"};

const std::set<std::string> kKeywords = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "continue", "default", "delete", "do", "double", "else", "enum", "explicit", "export", "extern", "false",
    "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "not",
    "operator", "or", "private", "protected", "public", "register", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "while", "xor"};

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "tablegen: " << why << "\n";
  std::exit(2);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void requireIdentifier(const std::string& name, const std::string& where) {
  bool ok = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
  for (char c : name) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!ok || kKeywords.count(name)) fail(where + ": \"" + name + "\" is not usable as a C++ name");
}

const char* cppType(char type) {
  switch (type) {
    case 'N': return "double";
    case 'C': return "QString";
    case 'D': return "platform::text::Date";
    case 'L': return "bool";
  }
  fail(std::string("unknown field type ") + type);
}

// C++ names of a layout's fields: the file name, and for the k-th repeat of a name (k >= 2,
// compared without case) that name followed by "_k".
std::vector<std::string> handleNames(const TableDef& t) {
  std::map<std::string, int> seen;
  std::set<std::string> taken;
  std::vector<std::string> out;
  for (const auto& f : t.fields) {
    const int k = ++seen[upper(f.name)];
    std::string name = k == 1 ? f.name : f.name + "_" + std::to_string(k);
    requireIdentifier(name, t.name);
    if (kReserved.count(name) || name == t.name)
      fail(t.name + ": field \"" + name + "\" clashes with a name of the table struct");
    if (!taken.insert(upper(name)).second) fail(t.name + ": two fields would be called " + name);
    out.push_back(std::move(name));
  }
  return out;
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void writeTable(std::ostream& os, const TableDef& t) {
  const std::vector<std::string> names = handleNames(t);
  os << "\n// " << t.name << ": " << t.fields.size() << " fields, " << t.tags.size() << " tags\n";
  os << "namespace layouts {\n";
  os << "inline constexpr platform::db::FieldDef " << t.name << "_fields[] = {\n";
  for (const auto& f : t.fields)
    os << "    {" << quoted(f.name) << ", '" << f.type << "', " << f.length << ", " << f.decimals << "},\n";
  os << "};\n";
  os << "inline constexpr platform::db::Layout " << t.name << "{" << quoted(t.name) << ", " << t.name << "_fields, "
     << t.fields.size() << "};\n";
  os << "}  // namespace layouts\n";
  os << "struct " << t.name << " {\n";
  os << "  static constexpr std::string_view kName = " << quoted(t.name) << ";\n";
  os << "  static constexpr const platform::db::Layout& kLayout = layouts::" << t.name << ";\n";
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const auto& f = t.fields[i];
    os << "  static constexpr platform::db::Field<" << cppType(f.type) << "> " << names[i] << "{&layouts::" << t.name
       << ", " << i << ", " << quoted(f.name) << ", " << f.length << ", " << f.decimals << "};\n";
  }
  os << "  struct Tag {\n";
  std::set<std::string> tagsSeen;
  std::vector<std::string> tagNames;
  for (size_t i = 0; i < t.tags.size(); ++i) {
    const std::string name = t.tags[i].name.empty() ? t.name : t.tags[i].name;
    requireIdentifier(name, t.name + " tag");
    if (name == "Tag" || !tagsSeen.insert(upper(name)).second) fail(t.name + ": tag name " + name + " unusable");
    tagNames.push_back(name);
    os << "    static constexpr platform::db::TagRef " << name << "{" << i + 1 << ", " << quoted(name) << "};\n";
  }
  os << "  };\n";
  os << "  template <class F>\n  static constexpr void forEachField(F&& f) {\n";
  for (const std::string& n : names) os << "    f(" << n << ");\n";
  os << "  }\n";
  os << "  template <class F>\n  static constexpr void forEachTag([[maybe_unused]] F&& f) {\n";
  for (const std::string& n : tagNames) os << "    f(Tag::" << n << ");\n";
  os << "  }\n";
  os << "};\n";
}

std::string generate() {
  std::vector<const TableDef*> tables;
  for (const TableDef& t : data::mainTables()) tables.push_back(&t);
  for (const std::string& n : kWorkTables) {
    const TableDef* t = data::findTable(n);
    if (!t) fail("work table " + n + " is missing from the catalogue");
    tables.push_back(t);
  }
  std::set<std::string> tableNames;
  for (const TableDef* t : tables) {
    requireIdentifier(t->name, "table");
    if (t->name == "alias" || t->name == "layouts" || !tableNames.insert(t->name).second)
      fail("table name " + t->name + " unusable");
  }

  std::ostringstream os;
  os << R"(#pragma once
// GENERATED by tools/tablegen.cpp from src/data/catalogue.cpp; do not edit. After changing
// the catalogue run `cmake --build build --target tables_header` and commit the result (the
// test tables_header_current fails while this file is stale).
//
// Typed handles of every table (the 37 main tables, then HACIDIS, PRODUCTOR, PARCE, LOCALIDA):
//   tables::PARCELAS                 one struct per table, named as the table
//   tables::PARCELAS::Superficie     platform::db::Field<double>: index, name, type, width,
//                                    decimals (N double, C QString, D platform::text::Date,
//                                    L bool)
//   tables::PRODUFI::Cantidad_2      the k-th field of a name that repeats in a layout takes
//                                    "_k" (k >= 2); the first keeps the plain name
//   tables::RECINTOS::Tag::RECINTOS  platform::db::TagRef: the tag number as the program
//                                    numbers tags (1 = first created) and its name; a tag
//                                    without a name of its own carries its table's name
//   tables::PARCELAS::kName, ::kLayout, ::forEachField(f), ::forEachTag(f)
//   tables::alias::GASTOS2           platform::db::AliasRef<tables::GASTOS>: the 46 cursors of
//                                    a run and the work tables, each with its table's struct
//   tables::alias::TEMP<tables::X>   TEMP, the work copy of the table being rebuilt, takes that
//                                    table's layout
//   tables::forEachTable(f), tables::alias::forEach(f)   every struct / every alias
// Use: cursor.get(tables::PARCELAS::Superficie) -> double; cursor.put(field, value);
// cursor.setOrder(tables::RECINTOS::Tag::RECINTOS); platform::db::RowValues().set(field, value);
// store.cursor(tables::alias::GASTOS2) -> platform::db::Cursor&.
#include <QString>
#include <string_view>
#include <type_traits>

#include "platform/core/date.h"
#include "platform/db/field.h"

namespace tables {
)";
  for (const TableDef* t : tables) writeTable(os, *t);

  os << "\n// Every table struct, as std::type_identity<Struct>{}, in catalogue order.\n";
  os << "template <class F>\nconstexpr void forEachTable(F&& f) {\n";
  for (const TableDef* t : tables) os << "  f(std::type_identity<" << t->name << ">{});\n";
  os << "}\n";

  os << "\nnamespace alias {\n";
  std::vector<std::pair<std::string, std::string>> aliases;
  for (const auto& c : data::cursorOrder()) aliases.emplace_back(c.alias, c.table);
  for (const std::string& n : kWorkTables) aliases.emplace_back(n, n);
  std::set<std::string> aliasNames;
  for (const auto& [alias, table] : aliases) {
    requireIdentifier(alias, "alias");
    if (!tableNames.count(table)) fail("alias " + alias + " opens unknown table " + table);
    if (alias == "TEMP" || alias == "forEach" || !aliasNames.insert(alias).second) fail("alias " + alias + " unusable");
    os << "inline constexpr platform::db::AliasRef<::tables::" << table << "> " << alias << "{" << quoted(alias)
       << "};\n";
  }
  os << "template <class Table>\ninline constexpr platform::db::AliasRef<Table> TEMP{\"TEMP\"};\n";
  os << "// Every alias above but TEMP, the cursors in opening order, then the work tables.\n";
  os << "template <class F>\nconstexpr void forEach(F&& f) {\n";
  for (const auto& a : aliases) os << "  f(" << a.first << ");\n";
  os << "}\n";
  os << "}  // namespace alias\n\n}  // namespace tables\n";
  return os.str();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (!(argc == 2 || check)) {
    std::cerr << "usage: tablegen [--check] <header>\n";
    return 2;
  }
  const std::string path = argv[argc - 1];
  const std::string text = generate();
  const std::string old = readFile(path);
  if (check) {
    if (old == text) return 0;
    std::cerr << path << " is stale: the table catalogue changed. Run `cmake --build build --target tables_header`"
              << " and commit the header.\n";
    return 1;
  }
  if (old != text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) fail("cannot write " + path);
  }
  return 0;
}
