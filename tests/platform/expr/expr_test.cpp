/*
 * Tests the expression compiler and evaluator against a fake table and a fake environment.
 * FakeTable serves as the schema that compile() uses to resolve names and as the record that
 * eval() reads values from. FakeEnv supplies memory variables and the date DATE() returns. Each
 * table-driven case compiles a text, checks the type known at compile time, evaluates it and
 * compares the result with same(), using show() to describe a mismatch. Later tests check the
 * position and wording of ExprError, change the record and environment between evaluations, and
 * inspect how keyParts() splits an index key around DESCEND().
 */
#include "platform/expr/expr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::expr::Environment;
using platform::expr::ExprError;
using platform::expr::Expression;
using platform::expr::FieldInfo;
using platform::expr::Record;
using platform::expr::Schema;
using platform::expr::Type;
using platform::expr::Value;
using platform::text::Date;

Value C(std::string s) { return Value::ofChar(std::move(s)); }
Value N(double n) { return Value::ofNum(n); }
Value D(int y, int m, int d) { return Value::ofDate(Date::fromYmd(y, m, d)); }
Value L(bool b) { return Value::ofLogical(b); }
// A default-constructed Date is the empty date; the cases expect arithmetic on it to stay empty
// and YEAR or DOW of it to give 0.
Value noDate() { return Value::ofDate(Date()); }

std::string upper(std::string s) {
  // The cast to unsigned char keeps bytes above 127, such as 0xF1, out of the negative range that
  // std::toupper must not receive; only names go through here, so accented letters need not
  // change.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A table row: fields by name (aliases too), with their values.
struct FakeTable : Schema, Record {
  struct Field {
    FieldInfo info;
    Value value;
  };
  // FieldInfo::index is the field's position in this vector, which field() relies on.
  std::vector<Field> fields;
  std::map<std::string, int> names;
  bool isDeleted = false;
  // The RECNO() case expects 42, and a later test lowers it to 3 to make RECNO() > 10 false.
  uint32_t number = 42;

  void add(const std::string& name, Value v, int length, int decimals = 0) {
    // The index is taken before push_back, so it equals the new field's position; the field's type
    // is taken from its value.
    const int index = static_cast<int>(fields.size());
    fields.push_back({FieldInfo{index, v.type, length, decimals}, std::move(v)});
    names[upper(name)] = index;
    // Each field is registered bare and under both alias spellings, so PARC->NOMBRE and
    // PARC.NOMBRE resolve to the same index.
    names["PARC->" + upper(name)] = index;
    names["PARC." + upper(name)] = index;
  }

  std::optional<FieldInfo> find(std::string_view name) const override {
    // The query is upper-cased as add() upper-cased the keys, so parc.Codigo finds CODIGO; an
    // unknown name gives nullopt, which compile() reports as an unknown field.
    auto it = names.find(upper(std::string(name)));
    if (it == names.end()) return std::nullopt;
    return fields[static_cast<size_t>(it->second)].info;
  }
  // at() throws std::out_of_range for an index that is not in the vector.
  Value field(int index) const override { return fields.at(static_cast<size_t>(index)).value; }
  bool deleted() const override { return isDeleted; }
  uint32_t recno() const override { return number; }
};

// Later tests reach fields by position (0 NOMBRE, 4 FECHA, 6 IMPORTE), so the order of these calls
// matters.
FakeTable sampleTable() {
  FakeTable t;
  // The literal is split after \xF1 because a following 'a' would otherwise be read as another hex
  // digit; "Peña" plus six blanks fills the field's 10 bytes.
  t.add("NOMBRE", C("Pe\xF1" "a      "), 10);  // Windows-1252 "Peña"
  t.add("NEXPLOTA", C("012"), 3);
  t.add("NPARCELA", C("0007"), 4);
  t.add("CODIGO", C("AB   "), 5);
  t.add("FECHA", D(2024, 3, 5), 8);  // a Tuesday
  t.add("FVACIA", noDate(), 8);
  t.add("IMPORTE", N(1234.5), 10, 2);
  t.add("CERO", N(0), 5);
  t.add("NEG", N(-2.5), 6, 1);
  t.add("ACTIVO", L(true), 1);
  return t;
}

struct FakeEnv : Environment {
  std::map<std::string, Value> vars;
  // A fixed day keeps DATE() deterministic: 2024-12-31 minus FECHA (2024-03-05) is 301 days.
  Date day = Date::fromYmd(2024, 12, 31);
  std::optional<Value> variable(std::string_view name) const override {
    auto it = vars.find(upper(std::string(name)));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  Date today() const override { return day; }
};

std::string show(const Value& v) {
  switch (v.type) {
    // The byte count exposes trailing blanks, which decide key lengths in many cases.
    case Type::Char: return "C \"" + v.str + "\" (" + std::to_string(v.str.size()) + " bytes)";
    case Type::Num: return "N " + std::to_string(v.num);
    case Type::Date: return "D " + (v.date.isEmpty() ? std::string("empty") : v.date.dtos());
    case Type::Logical: return v.log ? "L .T." : "L .F.";
    case Type::Nil: break;
  }
  return "Nil";
}

bool same(const Value& a, const Value& b) {
  // Types must match before values are compared, so N(0) never equals L(false) or an empty date.
  if (a.type != b.type) return false;
  switch (a.type) {
    case Type::Char: return a.str == b.str;
    // The tolerance absorbs binary rounding, e.g. IMPORTE * 2 - NEG = 2469 + 2.5 = 2471.5 or
    // ROUND(2.675, 2) = 2.68.
    case Type::Num: return std::abs(a.num - b.num) < 1e-9;
    case Type::Date: return a.date == b.date;
    case Type::Logical: return a.log == b.log;
    case Type::Nil: return true;
  }
  return false;
}

// Worked cases: "-2 ^ 2" is (-2)^2 = 4; "2 ^ 3 ** 2" is (2^3)^2 = 64; "-7 % 3" is 2, taking the
// divisor's sign; "CODIGO - 'X'" moves the trailing blanks of "AB   " to the end, giving "ABX   ";
// "FECHA - 5" crosses into 2024-02-29; "DOW(FECHA)" gives 3 for a Tuesday.
TEST(Expression, EvaluatesWithXbaseSemantics) {
  const struct {
    const char* text;
    Value expected;
  } cases[] = {
      // Numbers and precedence: unary minus binds before ^, ^ chains left to right.
      {"1 + 2 * 3", N(7)},
      {"(1 + 2) * 3", N(9)},
      {".5 + 1.", N(1.5)},
      {"2 + 3 * 4 ^ 2", N(50)},
      {"2 ^ 3 ** 2", N(64)},
      {"-2 ^ 2", N(4)},
      {"- -3 + +1", N(4)},
      {"10 / 4", N(2.5)},
      {"10 / 0", N(0)},
      {"7 % 3", N(1)},
      {"-7 % 3", N(2)},
      {"MOD(-5, 3)", N(1)},
      {"MOD(5, 0)", N(0)},
      {"IMPORTE * 2 - NEG", N(2471.5)},
      // Text: fields keep their trailing blanks, so key lengths are the fields' lengths.
      {"NExplota+NParcela", C("0120007")},
      {"DTOS(FECHA) + CODIGO", C("20240305AB   ")},
      {"'A' + \"B\" + [C]", C("ABC")},
      {"CODIGO - 'X'", C("ABX   ")},
      {"CODIGO - CODIGO", C("ABAB      ")},
      {"upper(nombre)", C("PE\xD1" "A      ")},
      {"LOWER('\xC1\xC9Z')", C("\xE1\xE9z")},
      {"TRIM(CODIGO) + '|'", C("AB|")},
      {"RTRIM('  A  ') + '|'", C("  A|")},
      {"LTRIM('  A  ') + '|'", C("A  |")},
      {"ALLTRIM('  A  ') + '|'", C("A|")},
      {"LEFT('ABCDE', 2) + RIGHT('ABCDE', 2)", C("ABDE")},
      {"LEFT('AB', 5) + RIGHT('AB', 9) + LEFT('AB', -1)", C("ABAB")},
      {"SUBSTR('ABCDE', 2, 3)", C("BCD")},
      {"SUBSTR('ABCDE', 4)", C("DE")},
      {"SUBSTR('ABCDE', 9) + SUBSTR('ABCDE', 2, 0)", C("")},
      {"SUBSTR('ABCDE', -2)", C("DE")},
      {"SUBSTR('ABCDE', 0, 2)", C("AB")},
      {"SUBS(NOMBRE, 1, 2) + ALLT(' x ')", C("Pex")},  // four-letter abbreviations
      {"LEN(NOMBRE)", N(10)},
      {"LEN(TRIM(NOMBRE))", N(4)},
      {"PADL('7', 3, '0') + PADR('AB', 4) + PADL('ABCDE', 3)", C("007AB  ABC")},
      {"PADL(12.5, 6) + PADC('X', 3, '*')", C("  12.5*X*")},
      {"SPACE(3) + REPLICATE('AB', 3) + REPLICATE('AB', 0)", C("   ABABAB")},
      {"AT('CD', 'ABCDCD')", N(3)},
      {"AT('', 'ABC') + AT('Z', 'ABC')", N(0)},
      {"CHR(65) + CHR(321)", C("AA")},
      {"ASC('a') + ASC('')", N(97)},
      {"VAL('  -12.50xyz')", N(-12.5)},
      {"VAL('1,5') + VAL('abc') + VAL('')", N(1)},
      // STR: right-aligned, rounded half away from zero, asterisks when it does not fit.
      {"STR(3.14159, 6, 2)", C("  3.14")},
      {"STR(2.5)", C("         3")},
      {"STR(-2.5, 4)", C("  -3")},
      {"STR(1.005, 5, 2)", C(" 1.01")},
      {"STR(123456, 3)", C("***")},
      {"STR(-0.001, 5, 2)", C(" 0.00")},
      {"STRZERO(-5, 4) + STRZERO(42, 5)", C("-00500042")},
      // Dates.
      {"FECHA + 30", D(2024, 4, 4)},
      {"30 + FECHA", D(2024, 4, 4)},
      {"FECHA - 5", D(2024, 2, 29)},
      {"FECHA - CTOD('01-01-2024')", N(64)},
      {"FECHA - FVACIA", N(0)},
      {"FVACIA + 3", noDate()},
      {"DTOC(FECHA) + '|' + DTOC(FVACIA)", C("05-03-2024|  -  -    ")},
      {"DTOS(FVACIA)", C("        ")},
      {"YEAR(FECHA) * 10000 + MONTH(FECHA) * 100 + DAY(FECHA)", N(20240305)},
      {"DOW(FECHA)", N(3)},
      {"YEAR(FVACIA) + DOW(FVACIA)", N(0)},
      {"STOD('20240229')", D(2024, 2, 29)},
      {"CTOD('31-02-2024')", noDate()},
      {"CTOD(' 5-3-24 ')", D(2024, 3, 5)},
      {"{^2024-03-05} = FECHA .AND. {05-03-2024} == FECHA", L(true)},
      {"{}", noDate()},
      {"GOMONTH(CTOD('31-01-2024'), 1)", D(2024, 2, 29)},
      {"DATE()", D(2024, 12, 31)},
      // Comparisons: '=' is "starts with" (SET EXACT OFF), '==' exact; order is Spanish.
      {"'ABC' = 'AB'", L(true)},
      {"'AB' = 'ABAB'", L(false)},
      {"'X' = ''", L(true)},
      {"'ABC' == 'AB'", L(false)},
      {"'AB' == 'AB'", L(true)},
      {"'ABC' != 'AB'", L(false)},
      {"'ABC' <> 'ABD'", L(true)},
      {"'AB' # 'AB'", L(false)},
      {"CODIGO = 'AB' .AND. !(CODIGO == 'AB')", L(true)},
      {"'ABC' >= 'AB' .AND. 'AB' < 'ABC'", L(true)},
      {"'\xD1" "A' > 'NZ' .AND. '\xD1" "A' < 'OA'", L(true)},  // Ñ between N and O
      {"'\xC1' < 'B'", L(true)},                              // Á with A, not by its byte
      {"FECHA > FVACIA", L(true)},
      {"IMPORTE >= 1234.5 .AND. IMPORTE < 1235", L(true)},
      {".F. < .T. .AND. .Y. = .T. .AND. .n. = .F.", L(true)},
      {"'CD' $ 'ABCDE'", L(true)},
      {"'' $ 'ABC'", L(false)},
      // Logic: .NOT. below the comparisons, .AND. before .OR.
      {".T. .OR. .F. .AND. .F.", L(true)},
      {".NOT. .T. .OR. .T.", L(true)},
      {"!ACTIVO", L(false)},
      {"!DELETED() .and. ACTIVO", L(true)},
      {"ACTIVO.AND..T.", L(true)},
      {"!1 = 2", L(true)},
      {"ACTIVO = !.F.", L(true)},
      // Functions of any type.
      {"IIF(ACTIVO, 'SI', 'NO')", C("SI")},
      {"IIF(CERO > 0, 1, 2)", N(2)},
      {"ABS(NEG) + INT(-2.7)", N(0.5)},
      {"CEILING(1.2) + FLOOR(-1.2)", N(0)},
      {"ROUND(2.675, 2)", N(2.68)},
      {"ROUND(1250, -2)", N(1300)},
      {"ROUND(-2.5, 0)", N(-3)},
      {"MAX(1, 2) + MIN(1, 2)", N(3)},
      {"MIN(FECHA, {^2024-01-01})", D(2024, 1, 1)},
      {"MAX('A', 'B') + MIN('A', 'B')", C("BA")},
      {"SQRT(16) + SQRT(-1)", N(4)},
      {"EMPTY(CERO) .AND. EMPTY('  ') .AND. EMPTY(FVACIA) .AND. EMPTY(.F.)", L(true)},
      {"EMPTY(CODIGO)", L(false)},
      {"RECNO()", N(42)},
      {"DESCEND('AB' + CHR(0) + CHR(1))", C(std::string("\xBF\xBE\x00\xFF", 4))},
      {"DESCEND(IMPORTE)", N(-1234.5)},
      {"DESCEND(.T.)", L(false)},
      {"DESCEND(STOD('19000101')) < DESCEND(STOD('18991231'))", L(true)},
      {"BETWEEN(5, 1, 10) .AND. !BETWEEN('Z', 'A', 'M')", L(true)},
      {"INLIST(CODIGO, 'X', 'AB')", L(true)},
      // Aliases, variables.
      {"PARC->NOMBRE == NOMBRE .AND. parc.Codigo == CODIGO", L(true)},
      {"TOTAL * 2", N(200)},
      {"M->TOTAL + 1", N(101)},
  };

  FakeTable table = sampleTable();
  FakeEnv env;
  // TOTAL exists only in the environment, so "TOTAL * 2" gives 200 and "M->TOTAL + 1" gives 101.
  env.vars["TOTAL"] = N(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const Expression e = Expression::compile(c.text, &table, &env);
      // The compiled type must already match the result's type before eval runs, as with IIF(CERO
      // > 0, 1, 2) typed numeric at compile time.
      EXPECT_EQ(e.type(), c.expected.type);
      const Value v = e.eval(&table);
      EXPECT_TRUE(same(v, c.expected)) << "got " << show(v) << ", want " << show(c.expected);
    } catch (const ExprError& err) {
      ADD_FAILURE() << err.what();
    }
  }
}

// Positions are 1-based byte offsets into the text: in "NOMBRE + 1" the '+' is at 8, and "(1 + 2"
// reports 7, one past its last byte.
TEST(Expression, RejectsBadTextNamingThePosition) {
  const struct {
    const char* text;
    int position;
    const char* says;
  } cases[] = {
      {"NOMBRE + 1", 8, "tipos incompatibles"},
      {"FECHA + FECHA", 7, "tipos incompatibles"},
      {"1 = 'a'", 3, "tipos incompatibles"},
      {".NOT. 1", 1, "tipos incompatibles"},
      {"-CODIGO", 1, "tipos incompatibles"},
      {"CODIGO $ 1", 8, "tipos incompatibles"},
      {"ACTIVO .AND. 1", 8, "tipos incompatibles"},
      {"SUBSTR(NOMBRE, 'x')", 16, "tipos incompatibles"},
      {"DTOS(NOMBRE)", 6, "tipos incompatibles"},
      {"IIF(ACTIVO, 1, 'a')", 16, "tipos incompatibles"},
      {"(1 + 2", 7, "falta un paréntesis"},
      {"LEFT('A', 1", 12, "falta un paréntesis"},
      {"1 + 2)", 6, "sobra un paréntesis"},
      {"1 + * 2", 5, "operador inesperado"},
      {"NOMBRE NOMBRE", 8, "falta un operador"},
      {"1 +", 4, "expresión incompleta"},
      {"  ", 1, "expresión vacía"},
      {"XYZ(1)", 1, "función desconocida XYZ"},
      {"1 + FOO", 5, "campo desconocido FOO"},
      {"M->NOMBRE", 1, "variable desconocida NOMBRE"},
      {"SUBSTR(NOMBRE)", 1, "número de argumentos"},
      {"DATE(1)", 1, "número de argumentos"},
      {"'abc", 1, "falta cerrar una cadena"},
      {"{31-02-2024}", 1, "fecha no válida"},
      {"1 @ 2", 3, "carácter inesperado"},
      {"1 + .XOR. 2", 5, "operador desconocido"},
      {"SPACE(2000000)", 1, "demasiado largo"},  // found while folding constants
  };

  FakeTable table = sampleTable();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // No environment is given, so M->NOMBRE can only fail as an unknown variable.
      Expression::compile(c.text, &table);
      ADD_FAILURE() << "compiled";
    } catch (const ExprError& err) {
      const std::string msg = err.what();
      EXPECT_EQ(err.position(), c.position) << msg;
      // Every message must carry the expression and the position in a fixed prefix, checked apart
      // from the specific reason.
      EXPECT_NE(msg.find("Error en la expresión \"" + std::string(c.text) + "\" (posición " +
                         std::to_string(c.position) + "): "),
                std::string::npos)
          << msg;
      EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
    }
  }

  // Deep nesting is refused, not a stack overflow.
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_THROW(Expression::compile(deep), ExprError);
  std::string chain = "1";
  // The chain is 200,001 bytes of one operator repeated, nesting depth without any parentheses,
  // and must be refused as well.
  for (int i = 0; i < 100000; ++i) chain += "+1";
  EXPECT_THROW(Expression::compile(chain), ExprError);
}

// The byte 0xF1 appears as "ñ" in the message, but the position still counts source bytes: ', P,
// e, ñ, a, ', blank, then '+' at 8.
TEST(Expression, MessageShowsWindows1252TextAsUtf8) {
  try {
    Expression::compile("'Pe\xF1" "a' + 1");
    FAIL() << "compiled";
  } catch (const ExprError& err) {
    EXPECT_STREQ(err.what(), "Error en la expresión \"'Peña' + 1\" (posición 8): tipos incompatibles.");
  }
}

// A record whose field values the test changes between evaluations.
TEST(Expression, ReadsRecordAndEnvironmentAtEachEvaluation) {
  FakeTable table = sampleTable();
  FakeEnv env;
  env.vars["TOTAL"] = N(1);
  // Each expression is compiled once and then evaluated several times, so it must read fields,
  // variables and today's date at every eval.
  const Expression key = Expression::compile("DTOS(FECHA) + UPPER(NOMBRE) + STR(TOTAL, 3)", &table, &env);
  const Expression due = Expression::compile("DATE() - FECHA", &table, &env);
  const Expression alive = Expression::compile("!DELETED() .AND. RECNO() > 10", &table, &env);

  Value v;
  // This overload fills an existing Value, which the second call reuses.
  key.eval(&table, v);
  // DTOS gives "20240305", UPPER of the 10-byte name gives "PEÑA" plus six blanks, and STR(1, 3)
  // gives "  1".
  EXPECT_EQ(v.str, "20240305PE\xD1" "A        1");
  EXPECT_EQ(due.eval(&table).num, 301);
  EXPECT_TRUE(alive.eval(&table).log);

  table.fields[4].value = D(2024, 12, 30);
  table.fields[0].value = C("ruiz      ");
  env.vars["TOTAL"] = N(25);
  env.day = Date::fromYmd(2025, 1, 1);
  table.isDeleted = true;
  key.eval(&table, v);  // the same Value again: its old text must not leak into the new one
  EXPECT_EQ(v.str, "20241230RUIZ       25");
  // 2025-01-01 minus 2024-12-30 is 2 days.
  EXPECT_EQ(due.eval(&table).num, 2);
  EXPECT_FALSE(alive.eval(&table).log);
  table.isDeleted = false;
  table.number = 3;
  // With the record not deleted, only RECNO() = 3 failing > 10 makes the result false.
  EXPECT_FALSE(alive.eval(&table).log);

  // A variable that changes type or disappears is a run-time error, not a misread.
  env.vars["TOTAL"] = C("x");
  EXPECT_THROW(key.eval(&table), ExprError);
  env.vars.clear();
  EXPECT_THROW(key.eval(&table), ExprError);
}

TEST(Expression, RunTimeFaultsNameThePosition) {
  FakeTable table = sampleTable();
  const Expression e = Expression::compile("1 + IMPORTE", &table);
  try {
    // Without a record, the fault points at IMPORTE, which starts at byte 5 of "1 + IMPORTE".
    e.eval(nullptr);
    FAIL() << "evaluated without a record";
  } catch (const ExprError& err) {
    EXPECT_EQ(err.position(), 5);
    EXPECT_NE(std::string(err.what()).find("IMPORTE"), std::string::npos) << err.what();
  }
  table.fields[6].value = C("1234.50");  // the engine handing a text for a numeric field
  EXPECT_THROW(e.eval(&table), ExprError);

  const Expression pad = Expression::compile("SPACE(IMPORTE)", &table);
  // SPACE(2000000) was refused at compile time as a constant; with a field argument the same
  // length check can only run at evaluation.
  table.fields[6].value = N(1e12);
  EXPECT_THROW(pad.eval(&table), ExprError);

  // Expressions without fields need neither schema nor record (the calculator).
  EXPECT_DOUBLE_EQ(Expression::compile("ROUND(10 / 3, 2)").eval().num, 3.33);
  // A default-constructed Expression evaluates to Nil.
  EXPECT_EQ(Expression().eval().type, Type::Nil);
}

// What an index needs to store DESCEND() parts inverted after collating them: the key's parts in
// order, the descending ones marked and standing for what DESCEND wraps.
TEST(Expression, KeyPartsMarkWhatDescendWraps) {
  FakeTable table = sampleTable();
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, bool>> parts;
  };
  const std::vector<Case> cases = {
      {"NEXPLOTA+DESCEND(DTOS(FECHA))+CODIGO", {{"012", false}, {"20240305", true}, {"AB   ", false}}},
      {"DESCEND(NOMBRE)", {{"Pe\xF1" "a      ", true}}},
      {"NEXPLOTA+NPARCELA", {{"012", false}, {"0007", false}}},
      {"UPPER(DESCEND(CODIGO))", {{std::string("\xBF\xBE\xC0\xC0\xC0"), false}}},  // inverted bytes, upper-cased
      {"IMPORTE", {}},
  };
  for (const Case& k : cases) {
    // keyParts() splits the key at its top-level '+'; a numeric key such as IMPORTE gives no
    // parts, and DESCEND nested under UPPER leaves a single part that is not marked descending.
    const auto parts = Expression::compile(k.text, &table).keyParts();
    ASSERT_EQ(parts.size(), k.parts.size()) << k.text;
    for (size_t i = 0; i < parts.size(); ++i) {
      // A descending part evaluates to what DESCEND wraps, not to the inverted bytes, e.g.
      // "20240305" for DESCEND(DTOS(FECHA)).
      EXPECT_EQ(parts[i].text.eval(&table).str, k.parts[i].first) << k.text << " part " << i;
      EXPECT_EQ(parts[i].descending, k.parts[i].second) << k.text << " part " << i;
    }
  }
}

}  // namespace
