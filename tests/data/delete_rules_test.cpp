// BORRAREGISTRO: every table's rule, the cascades (all or nothing) and the restock of a lot.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "data/delete_rules.h"
#include "data/tables.h"
#include "store_testing.h"

// Another station deletes a row through the program's own deletion, its cursors positioned as
// the test names them. args: folder, alias to delete from, answers ("yy"), then "ALIAS:recno"
// positions.
AGRO_CHILD(station_delete) {
  try {
    storetest::RealClock clock;
    testsupport::ScriptedPrompter prompter;
    testsupport::RecordingSound sound;
    data::Store store(args.at(0), {&prompter, &sound, &clock, nullptr}, storetest::installation());
    store.ABREFI();
    for (char a : args.at(2)) prompter.answers.push_back(a == 'y');
    for (size_t i = 3; i < args.size(); ++i) {
      const size_t colon = args[i].find(':');
      store.cursor(args[i].substr(0, colon)).go(static_cast<uint32_t>(std::stoul(args[i].substr(colon + 1))));
    }
    const data::DeleteOutcome out = data::BORRAREGISTRO(store, args.at(1), QStringLiteral("Otro puesto"));
    store.closeAll();
    return out == data::DeleteOutcome::Deleted ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

namespace {

using namespace storetest;
using data::DeleteOutcome;
using data::Row;
using platform::text::Date;
using Kind = testsupport::Shown::Kind;
using Tones = std::vector<std::pair<int, int>>;
const Tones kFailTones = {{400, 2}, {200, 2}};

// Positions `alias` on record `recno`.
void at(Folder& f, const char* alias, uint32_t recno) { f.c(alias).go(recno); }

uint32_t live(Folder& f, const char* table) { return static_cast<uint32_t>(liveRecords(f.path(), table).size()); }

// An order or application header and its enclosure rows.
uint32_t addOrder(Folder& f, const char* alias, const char* nif, const char* number, const char* hora, bool finished = false,
                  bool posted = false) {
  const bool application = std::string(alias) == "APLICA";
  return f.add(alias, Row()
                          .set(application ? "NifApli" : "NifAse", nif)
                          .set("NExplota", "   1")
                          .set("NOrden", number)
                          .set("Hora", hora)
                          .set("FOrden", Date::fromYmd(2026, 4, 2))
                          .set("Terminar", finished)
                          .set("Anotar", posted)
                          .set("NumePro", "2")
                          .set("NumeRec", " 3"));
}
void addEnclosures(Folder& f, const char* alias, const char* nif, const char* number, const char* hora, int n) {
  for (int i = 1; i <= n; ++i)
    f.add(alias, Row().set("NifAse", nif).set("NOrden", number).set("Hora", hora).set("NRecinto", std::to_string(i).c_str()));
}
void addBreakdown(Folder& f, const char* nif, const char* number, const char* hora, int n) {
  for (int i = 0; i < n; ++i)
    f.add("APLICADE", Row().set("NifOper", nif).set("FOrden", Date::fromYmd(2026, 4, 2)).set("NOrden", number).set("Hora", hora));
}
uint32_t addLot(Folder& f, const char* nif, const char* registration, const char* lot, double bought, double used) {
  return f.add("ADQUISI", Row()
                              .set("NifOper", nif)
                              .set("NRegistro", registration)
                              .set("Lote", lot)
                              .set("Concepto", "FOLPET")
                              .set("Cantidad", bought)
                              .set("Utiliza", used)
                              .set("Queda", bought - used));
}

const QString kPlotsInUse = QStringLiteral("      Esta parcela no se puede borrar\nmientras tenga apuntes anotados.");

struct Case {
  const char* name;
  std::function<void(Folder&)> setup;  // adds rows and positions the cursor `alias`
  const char* alias;
  std::deque<bool> answers;
  DeleteOutcome outcome;
  Kind lastKind;  // the last box shown (the question when nothing else follows)
  QString lastText;
  bool tones;
  std::function<void(Folder&)> check = {};
};

const QString kQuestion = QStringLiteral("Atención:\n¿ Seguro que quiere borrar este registro ?\n\nRegistro de prueba");

std::vector<Case> cases() {
  std::vector<Case> c;
  const auto deleted = [](const char* table, uint32_t n) {
    return [table, n](Folder& f) { EXPECT_EQ(live(f, table), n) << table; };
  };

  c.push_back({"the seeded holding, even without plots", [](Folder& f) { at(f, "EXPLOTA", 1); }, "EXPLOTA", {true},
               DeleteOutcome::Refused, Kind::Stop,
               "La explotación numero 1 no se puede eliminar.\nSólo pueden modificarse sus datos.", true});
  c.push_back({"a holding with plots",
               [](Folder& f) {
                 f.add("EXPLOTA", Row().set("NExplota", "   2"));
                 f.add("PARCELAS", Row().set("NExplota", "   1").set("NParcela", "  1"));
                 f.add("PARCELAS", Row().set("NExplota", "   2").set("NParcela", "  1"));
                 // the window's plot list stands scoped on holding 1
                 f.c("PARCELAS").setScope(Value::ofChar("   1"));
                 f.c("PARCELAS").goTop();
                 f.c("EXPLOTA").seek(QStringLiteral("   2"));
               },
               "EXPLOTA", {true}, DeleteOutcome::Refused, Kind::Stop,
               "      Esta explotación no se puede borrar\nmientras tenga fincas o parcelas en alta.", true,
               [](Folder& f) {
                 Cursor& p = f.c("PARCELAS");
                 EXPECT_TRUE(p.hasScope());
                 EXPECT_EQ(p.recno(), 1u);
                 EXPECT_EQ(p.keyCount(), 1u);
               }});
  c.push_back({"a holding without plots",
               [](Folder& f) { at(f, "EXPLOTA", f.add("EXPLOTA", Row().set("NExplota", "   3"))); }, "EXPLOTA", {true},
               DeleteOutcome::Deleted, Kind::Question, kQuestion, false, deleted("EXPLOTA", 1)});
  c.push_back({"a plot with expenses in another campaign",
               [](Folder& f) {
                 f.add("GASTOS", Row().set("NExplota", "   1").set("NParcela", "  1").set("CAMPANA", "2019"));
                 at(f, "PARCELAS", f.add("PARCELAS", Row().set("NExplota", "   1").set("NParcela", "  1")));
               },
               "PARCELAS", {true}, DeleteOutcome::Refused, Kind::Stop, kPlotsInUse, true});
  c.push_back({"a plot with production only",
               [](Folder& f) {
                 f.add("PRODU", Row().set("NExplota", "   1").set("NParcela", "  1").set("CAMPANA", "2022"));
                 at(f, "PARCELAS", f.add("PARCELAS", Row().set("NExplota", "   1").set("NParcela", "  1")));
               },
               "PARCELAS", {true}, DeleteOutcome::Refused, Kind::Stop, kPlotsInUse, true});
  c.push_back({"a plot with enclosures",
               [](Folder& f) {
                 f.add("RECINTOS", Row().set("NExplota", "   1").set("NParcela", "  1").set("NRecinto", "  1"));
                 f.add("GASTOS", Row().set("NExplota", "   1").set("NParcela", "  2"));  // another plot's
                 at(f, "PARCELAS", f.add("PARCELAS", Row().set("NExplota", "   1").set("NParcela", "  1")));
               },
               "PARCELAS", {true}, DeleteOutcome::Refused, Kind::Stop,
               "      Esta parcela no se puede borrar\nmientras tenga recintos anotados.", true});
  c.push_back({"a plot without anything",
               [](Folder& f) {
                 f.add("RECINTOS", Row().set("NExplota", "   1").set("NParcela", "  2"));
                 at(f, "PARCELAS", f.add("PARCELAS", Row().set("NExplota", "   1").set("NParcela", "  1")));
               },
               "PARCELAS", {true}, DeleteOutcome::Deleted, Kind::Question, kQuestion, false, deleted("PARCELAS", 0)});
  c.push_back({"supplier 000", [](Folder& f) { at(f, "PROVEEDO", 1); }, "PROVEEDO", {true}, DeleteOutcome::Refused,
               Kind::Stop, " El proveedor 000 no se puede eliminar ", true});
  c.push_back({"another supplier",
               [](Folder& f) { at(f, "PROVEEDO", f.add("PROVEEDO", Row().set("Codigo", "001"))); }, "PROVEEDO", {true},
               DeleteOutcome::Deleted, Kind::Question, kQuestion, false, deleted("PROVEEDO", 1)});
  c.push_back({"fixed group 003",
               [](Folder& f) {
                 Cursor& g = f.c("CODIGOS");
                 g.seek(QStringLiteral("003"));
               },
               "CODIGOS", {true}, DeleteOutcome::Refused, Kind::Stop,
               " Los grupos de Gastos/Ingresos 001, 002, 003 y 004 no se pueden eliminar ", true});
  c.push_back({"group 005", [](Folder& f) { at(f, "CODIGOS", f.add("CODIGOS", Row().set("Codigo", "005"))); },
               "CODIGOS", {true}, DeleteOutcome::Deleted, Kind::Question, kQuestion, false, deleted("CODIGOS", 4)});
  c.push_back({"the first concept", [](Folder& f) { at(f, "CONCEPTO", 1); }, "CONCEPTO", {true}, DeleteOutcome::Refused,
               Kind::Stop, " El primer registro no se puede eliminar; solamente puede modificarse. ", true});
  c.push_back({"another concept",
               [](Folder& f) {
                 at(f, "CONCEPTO", f.add("CONCEPTO", Row().set("NCodigo", "001").set("NConcepto", "  2")));
               },
               "CONCEPTO", {true}, DeleteOutcome::Deleted, Kind::Question, kQuestion, false, deleted("CONCEPTO", 1)});
  c.push_back({"a finished order",
               [](Folder& f) { at(f, "ORDENES", addOrder(f, "ORDENES", "B1", "20260001", "10:00:00", true)); },
               "ORDENES", {true}, DeleteOutcome::Refused, Kind::Stop,
               " Esta orden no se puede eliminar por estar terminada. Para eliminarla debe dejarse en blanco la fecha "
               "de tratamiento.",
               true});
  c.push_back({"one of two posted orders with one number",
               [](Folder& f) {
                 addOrder(f, "ORDENES", "B1", "20260001", "09:00:00");
                 addEnclosures(f, "ORDENESR", "B1", "20260001", "09:00:00", 3);
                 const uint32_t r = addOrder(f, "ORDENES", "B1", "20260001", "11:30:00", false, true);
                 addEnclosures(f, "ORDENESR", "B1", "20260001", "11:30:00", 2);
                 addEnclosures(f, "ORDENESR", "B2", "20260001", "11:30:00", 1);  // another adviser's
                 at(f, "ORDENES", r);
               },
               "ORDENES", {true}, DeleteOutcome::Deleted, Kind::Info,
               "En el CUADERNO DE EXPLOTACIÓN se anotaron   6 registros correspondientes a éste tratamiento que deben "
               "de eliminarse tambien desde la ventana del CUADERNO DE EXPLOTACIÓN si no se han eliminado ya.",
               false, [](Folder& f) {
                 EXPECT_EQ(live(f, "ORDENES"), 1u);
                 EXPECT_EQ(live(f, "ORDENESR"), 4u);
                 for (const auto& rec : liveRecords(f.path(), "ORDENESR"))
                   EXPECT_FALSE(rec.find("B1        ") != std::string::npos && rec.find("11:30:00") != std::string::npos);
                 EXPECT_EQ(f.fakes.prompter.shown.back().title, "¡¡¡ Atención !!!");
               }});
  c.push_back({"a finished application is refused before the second question",
               [](Folder& f) { at(f, "APLICA", addOrder(f, "APLICA", "A1", "20260001", "10:00:00", true)); }, "APLICA",
               {true}, DeleteOutcome::Refused, Kind::Stop,
               " Este tratamiento no se puede eliminar por estar terminado. Para eliminarlo debe dejarse en blanco la "
               "fecha de tratamiento.",
               true});
  c.push_back({"an application, No to the second question",
               [](Folder& f) {
                 at(f, "APLICA", addOrder(f, "APLICA", "A1", "20260001", "10:00:00"));
                 addEnclosures(f, "APLICAR", "A1", "20260001", "10:00:00", 2);
               },
               "APLICA", {true, false}, DeleteOutcome::Cancelled, Kind::Question, QString(), false,
               [](Folder& f) {
                 EXPECT_EQ(live(f, "APLICA"), 1u);
                 EXPECT_EQ(live(f, "APLICAR"), 2u);
               }});
  c.push_back({"a posted application with its rows",
               [](Folder& f) {
                 f.add("OPERADOR", Row().set("Codigo", "201").set("Tipo", "2").set("Nif", "A1"));
                 addOrder(f, "APLICA", "A1", "20260001", "08:00:00");
                 addEnclosures(f, "APLICAR", "A1", "20260001", "08:00:00", 2);
                 addBreakdown(f, "A1", "20260001", "08:00:00", 3);
                 const uint32_t r = addOrder(f, "APLICA", "A1", "20260001", "10:00:00", false, true);
                 Cursor& a = f.c("APLICA");
                 a.go(r);
                 a.replace({{"FitoCan1", Value::ofNum(12.5)},
                            {"FechaAd1", Value::ofDate(Date::fromYmd(2026, 3, 9))},
                            {"FitoNum1", Value::ofChar("ES-12345")},
                            {"Lote1", Value::ofChar("L-1")},
                            {"FitoNom1", Value::ofChar("FOLPET")}});
                 addEnclosures(f, "APLICAR", "A1", "20260001", "10:00:00", 3);
                 addBreakdown(f, "A1", "20260001", "10:00:00", 4);
                 f.c("OPERADOR").goTop();
               },
               "APLICA", {true, true}, DeleteOutcome::Deleted, Kind::Info,
               "En el CUADERNO DE EXPLOTACIÓN se anotaron   6 registros correspondientes a ésta orden que deben de "
               "eliminarse tambien desde la ventana del CUADERNO DE EXPLOTACIÓN si no se han eliminado ya.",
               false, [](Folder& f) {
                 EXPECT_EQ(live(f, "APLICA"), 1u);
                 EXPECT_EQ(live(f, "APLICAR"), 2u);
                 EXPECT_EQ(live(f, "APLICADE"), 3u);
                 const auto& shown = f.fakes.prompter.shown;
                 ASSERT_EQ(shown.size(), 3u);
                 EXPECT_EQ(shown[1].title, "Eliminar registro");
                 const auto sp = [](int n) { return QString(n, QLatin1Char(' ')); };
                 const QString first = QStringLiteral("     12.50 Kgr./Ltr. 09-03-2026 ES-12345 Lote L-1") + sp(12) +
                                       QStringLiteral("  FOLPET") + sp(9);
                 const QString blank = QStringLiteral("      0.00 Kgr./Ltr.   -  -     ") + sp(8) + QStringLiteral(" Lote ") +
                                       sp(15) + sp(2) + sp(15);
                 EXPECT_EQ(shown[1].text,
                           QStringLiteral(" ¡¡¡ Atención !!! :\n\nSeguro que quiere eliminar este registro ?\n\n"
                                          "Registro de prueba\n\nSi se elimina este registro deberán restituirse "
                                          "manualmente las cantidades de producto consumidas en la ficha del producto:\n\n") +
                               first + QStringLiteral("\n") + QStringList(5, blank).join(QLatin1Char('\n')));
               }});
  c.push_back({"a lot partly used",
               [](Folder& f) { at(f, "ADQUISI", addLot(f, "A1", "ES-1", "L-1", 20, 0.5)); }, "ADQUISI", {true},
               DeleteOutcome::Refused, Kind::Stop,
               " No se puede elimininar el producto. Los datos de cantidad y queda deben de ser iguales", true});
  c.push_back({"an unused lot, although supplies refer to it",
               [](Folder& f) {
                 f.add("SUMINIS", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1"));
                 at(f, "ADQUISI", addLot(f, "A1", "ES-1", "L-1", 20, 0));
               },
               "ADQUISI", {true}, DeleteOutcome::Deleted, Kind::Question, kQuestion, false, deleted("ADQUISI", 0)});
  c.push_back({"an adviser with orders in another holding",
               [](Folder& f) {
                 f.add("ORDENES", Row().set("NifAse", "B1").set("NExplota", "   7").set("NOrden", "20260001"));
                 f.add("ORDENES", Row().set("NifAse", "B9").set("NExplota", "   1").set("NOrden", "20260001"));
                 // the window's order list stands scoped on another operator and holding
                 f.c("ORDENES").setScope(Value::ofChar("B9        " "   1"));
                 f.c("ORDENES").goTop();
                 at(f, "OPERADOR", f.add("OPERADOR", Row().set("Codigo", "101").set("Tipo", "1").set("Nif", "B1")));
               },
               "OPERADOR", {true}, DeleteOutcome::Refused, Kind::Stop,
               " No se puede elimininar el operador por tener órdenes de tratamiento en alta ", true,
               [](Folder& f) {
                 EXPECT_TRUE(f.c("ORDENES").hasScope());
                 EXPECT_EQ(f.c("ORDENES").recno(), 2u);
               }});
  c.push_back({"an applicator with lots",
               [](Folder& f) {
                 addLot(f, "A1", "ES-1", "L-1", 5, 0);
                 at(f, "OPERADOR", f.add("OPERADOR", Row().set("Codigo", "201").set("Tipo", "2").set("Nif", "A1")));
               },
               "OPERADOR", {true}, DeleteOutcome::Refused, Kind::Stop,
               " No se puede elimininar el operador por tener productos en alta ", true});
  c.push_back({"a distributor without lots",
               [](Folder& f) {
                 addLot(f, "A2", "ES-1", "L-1", 5, 0);
                 f.add("ORDENES", Row().set("NifAse", "A1"));  // orders do not matter for type 3
                 at(f, "OPERADOR", f.add("OPERADOR", Row().set("Codigo", "301").set("Tipo", "3").set("Nif", "A1")));
               },
               "OPERADOR", {true}, DeleteOutcome::Deleted, Kind::Question, kQuestion, false, deleted("OPERADOR", 0)});
  c.push_back({"the generic template", [](Folder& f) { at(f, "PATRON", 1); }, "PATRON", {true}, DeleteOutcome::Refused,
               Kind::Stop, "La PLANTILLA GENÉRICA no se puede eliminar.\n", true});
  c.push_back({"a supply whose lot row has another registration number",
               [](Folder& f) {
                 at(f, "ADQUISI", addLot(f, "A1", "ES-2", "L-1", 20, 10));
                 at(f, "SUMINIS", f.add("SUMINIS", Row().set("NRegistro", "ES-1").set("Lote", "L-1").set("Cantidad", 4.0)));
               },
               "SUMINIS", {true}, DeleteOutcome::Refused, Kind::Stop,
               "Para poder eliminiar este registro debe situarse en el mismo producto y lote en la lista de ADQUISICIÓN.",
               false});
  c.push_back({"a supply gives its quantity back to its lot",
               [](Folder& f) {
                 at(f, "ADQUISI", addLot(f, "A1", "ES-1", "L-1", 20, 10));
                 at(f, "SUMINIS", f.add("SUMINIS", Row()
                                                       .set("NifOper", "A1")
                                                       .set("NRegistro", "ES-1")
                                                       .set("Lote", "L-1")
                                                       .set("Concepto", "FOLPET 80")
                                                       .set("Cantidad", 4.0)));
               },
               "SUMINIS", {true}, DeleteOutcome::Deleted, Kind::Info,
               QStringLiteral("Se ha repuesto en ADQUISICIÓN la cantidad de 4,00 K./L.  del producto FOLPET 80 del lote L-1") +
                   QString(12, QLatin1Char(' ')),
               false, [](Folder& f) {
                 EXPECT_EQ(f.fakes.prompter.shown.back().title, " Información ");
                 Cursor& lot = f.c("ADQUISI");
                 EXPECT_EQ(lot.num("Utiliza"), 6.0);
                 EXPECT_EQ(lot.num("Queda"), 14.0);
                 EXPECT_EQ(lot.num("Cantidad"), 20.0);
                 EXPECT_EQ(live(f, "SUMINIS"), 0u);
               }});
  c.push_back({"a user: one question only",
               [](Folder& f) { at(f, "USUARIOS", f.add("USUARIOS", Row().set("Clave", "PEPE"))); }, "USUARIOS", {true},
               DeleteOutcome::Deleted, Kind::Question, kQuestion, false, deleted("USUARIOS", 1)});
  c.push_back({"No to the question", [](Folder& f) { at(f, "AGENDA", 2); }, "AGENDA", {false}, DeleteOutcome::Cancelled,
               Kind::Question, kQuestion, false, deleted("AGENDA", 3)});
  return c;
}

TEST(DeleteRules, EveryTable) {
  for (const Case& k : cases()) {
    SCOPED_TRACE(k.name);
    Folder f;
    f.start();
    k.setup(f);
    f.fakes.prompter.answers = k.answers;
    const uint32_t recno = f.c(k.alias).recno();

    EXPECT_EQ(data::BORRAREGISTRO(f.s(), k.alias, QStringLiteral("Registro de prueba")), k.outcome);
    EXPECT_TRUE(f.fakes.prompter.answers.empty()) << "questions asked";
    const auto& shown = f.fakes.prompter.shown;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].kind, Kind::Question);
    EXPECT_EQ(shown[0].title, "Eliminar registro");
    EXPECT_EQ(shown[0].text, kQuestion);
    EXPECT_EQ(shown.back().kind, k.lastKind);
    if (!k.lastText.isNull()) {
      EXPECT_EQ(shown.back().text, k.lastText);
    }
    if (k.lastKind == Kind::Stop) {
      EXPECT_EQ(shown.back().title, "¡¡¡ Atención !!!");
    }
    EXPECT_EQ(f.fakes.sound.tones, k.tones ? kFailTones : Tones{});

    // the row itself, and no lock left behind
    Cursor& c = f.c(k.alias);
    EXPECT_FALSE(c.table().isLocked(recno));
    c.go(recno);
    EXPECT_EQ(c.deleted(), k.outcome == DeleteOutcome::Deleted);
    if (k.check) k.check(f);
  }
}

struct HeldCase {
  const char* name;
  std::function<void(Folder&)> setup;
  const char* alias;
  const char* heldTable;
  const char* held;
  Kind kind;
  QString text;
  std::vector<std::pair<const char*, uint32_t>> liveAfter;
};

TEST(DeleteRules, HeldRowsStopTheDeletionWhole) {
  const std::vector<HeldCase> held = {
      {"one enclosure row of the order",
       [](Folder& f) {
         at(f, "ORDENES", addOrder(f, "ORDENES", "B1", "20260001", "09:00:00"));
         addEnclosures(f, "ORDENESR", "B1", "20260001", "09:00:00", 3);
       },
       "ORDENES", "ORDENESR", "record 3", Kind::Stop, data::kCannotDelete, {{"ORDENES", 1}, {"ORDENESR", 3}}},
      {"one breakdown row of the application",
       [](Folder& f) {
         at(f, "APLICA", addOrder(f, "APLICA", "A1", "20260001", "09:00:00"));
         addEnclosures(f, "APLICAR", "A1", "20260001", "09:00:00", 2);
         addBreakdown(f, "A1", "20260001", "09:00:00", 2);
       },
       "APLICA", "APLICADE", "record 2", Kind::Stop, data::kCannotDelete,
       {{"APLICA", 1}, {"APLICAR", 2}, {"APLICADE", 2}}},
      {"the row itself", [](Folder& f) { at(f, "AGENDA", 1); }, "AGENDA", "AGENDA", "record 1", Kind::Stop,
       data::kCannotDelete, {{"AGENDA", 3}}},
      {"the lot of a supply",
       [](Folder& f) {
         at(f, "ADQUISI", addLot(f, "A1", "ES-1", "L-1", 20, 10));
         at(f, "SUMINIS", f.add("SUMINIS", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1").set("Cantidad", 4.0)));
       },
       "SUMINIS", "ADQUISI", "record 1", Kind::Info, data::kCannotChange, {{"SUMINIS", 1}}},
  };
  for (const HeldCase& k : held) {
    SCOPED_TRACE(k.name);
    Folder f;
    f.start();
    k.setup(f);
    Holder other(f.path(), k.heldTable, k.held);
    ASSERT_TRUE(other.holding());
    f.fakes.prompter.answers = {true, true};
    const uint32_t recno = f.c(k.alias).recno();

    EXPECT_EQ(data::BORRAREGISTRO(f.s(), k.alias, QStringLiteral("Registro de prueba")), DeleteOutcome::LockFailed);
    EXPECT_EQ(f.fakes.prompter.shown.back().kind, k.kind);
    EXPECT_EQ(f.fakes.prompter.shown.back().text, k.text);
    if (k.kind == Kind::Stop) {
      EXPECT_EQ(f.fakes.prompter.shown.back().title, "Stop");
    }
    EXPECT_EQ(f.fakes.sound.tones, kFailTones);
    for (const auto& [table, n] : k.liveAfter) EXPECT_EQ(live(f, table), n) << table;
    EXPECT_FALSE(f.c(k.alias).table().isLocked(recno));
    EXPECT_EQ(other.release(), 0);
    if (std::string(k.alias) == "SUMINIS") {
      EXPECT_EQ(f.c("ADQUISI").num("Utiliza"), 10.0);
    }
  }
}

// Two lots share registration number and lot: the supply gives its quantity back only to the
// one it came from (the supplier's, bought on the date the supply copied, with that much used).
TEST(DeleteRules, ASupplyGoesBackOnlyToItsOwnLot) {
  const Date bought = Date::fromYmd(2026, 2, 10);
  struct Lot {
    const char* nif;
    Date fecha;
    double used;
  };
  const struct {
    const char* name;
    Lot positioned;
    DeleteOutcome outcome;
    bool deletedElsewhere = false;
  } cases[] = {
      {"another operator's lot", {"B9", bought, 10}, DeleteOutcome::Refused},
      {"a lot bought another day", {"A1", Date::fromYmd(2026, 3, 1), 10}, DeleteOutcome::Refused},
      {"a lot with less used than the supply", {"A1", bought, 3}, DeleteOutcome::Refused},
      {"a matching lot deleted at another station", {"A1", bought, 10}, DeleteOutcome::Refused, true},
      {"the supply's own lot", {"A1", bought, 10}, DeleteOutcome::Deleted},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Folder f;
    f.start();
    const uint32_t own = f.add("ADQUISI", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1")
                                             .set("Fecha", bought).set("Cantidad", 20.0).set("Utiliza", 10.0).set("Queda", 10.0));
    const uint32_t other = f.add("ADQUISI", Row().set("NifOper", k.positioned.nif).set("NRegistro", "ES-1").set("Lote", "L-1")
                                               .set("Fecha", k.positioned.fecha).set("Cantidad", 20.0)
                                               .set("Utiliza", k.positioned.used).set("Queda", 20.0 - k.positioned.used));
    if (k.deletedElsewhere) f.erase("ADQUISI", other);
    at(f, "ADQUISI", other);
    at(f, "SUMINIS", f.add("SUMINIS", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1")
                                          .set("Fecha1", bought).set("Cantidad", 4.0)));
    f.fakes.prompter.answers = {true};
    EXPECT_EQ(data::BORRAREGISTRO(f.s(), "SUMINIS", QStringLiteral("Registro de prueba")), k.outcome);
    const bool given = k.outcome == DeleteOutcome::Deleted;
    EXPECT_EQ(live(f, "SUMINIS"), given ? 0u : 1u);
    EXPECT_EQ(f.c("ADQUISI").recno(), other);
    EXPECT_EQ(f.c("ADQUISI").num("Utiliza"), k.positioned.used - (given ? 4.0 : 0.0));
    f.c("ADQUISI").go(own);
    if (given) continue;
    EXPECT_EQ(f.c("ADQUISI").num("Utiliza"), 10.0);
    EXPECT_EQ(f.fakes.prompter.lastText(),
              "Para poder eliminiar este registro debe situarse en el mismo producto y lote en la lista de ADQUISICIÓN.");
  }
}

// A row lock the caller took before (a window that locked the row it shows) is the caller's to
// release; the deletion releases only what it locked itself.
TEST(DeleteRules, ALockTheCallerHeldStaysHeld) {
  Folder f;
  f.start();
  Cursor& agenda = f.s().cursor(tables::alias::AGENDA);
  agenda.go(2);
  ASSERT_TRUE(agenda.lock());
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(data::BORRAREGISTRO(f.s(), tables::alias::AGENDA, QStringLiteral("Registro de prueba")), DeleteOutcome::Deleted);
  EXPECT_TRUE(agenda.table().isLocked(2));
  agenda.go(2);
  EXPECT_TRUE(agenda.deleted());
  agenda.table().unlock(2);
  EXPECT_EQ(live(f, "AGENDA"), 2u);
}

}  // namespace

namespace {

// The rows the cases added, on disk with their indexes, for the other station to read.
void commitAll(Folder& f) {
  for (const char* t : {"EXPLOTA", "PARCELAS", "PROVEEDO", "CODIGOS", "CONCEPTO", "ORDENES", "ORDENESR", "APLICA", "APLICAR",
                        "APLICADE", "ADQUISI", "SUMINIS", "OPERADOR", "PATRON", "USUARIOS", "AGENDA"})
    f.c(t).commit();
}

// What a child needs to stand where this station stands: the row to delete and the rows the
// rules read beside it.
std::vector<std::string> stationArgs(Folder& f, const char* alias, const std::deque<bool>& answers) {
  std::string yes;
  for (bool a : answers) yes += a ? 'y' : 'n';
  std::vector<std::string> args{f.path(), alias, yes};
  for (const char* a : {alias, "ADQUISI", "OPERADOR"})
    if (!f.c(a).eof()) args.push_back(std::string(a) + ":" + std::to_string(f.c(a).recno()));
  return args;
}

// Every rule: a row another station deleted while this one still shows it is not deleted again,
// nothing goes with it a second time, and the user is told.
TEST(DeleteRules, ARowDeletedAtAnotherStationIsOnlySaidToBeGone) {
  for (const Case& k : cases()) {
    if (k.outcome != DeleteOutcome::Deleted) continue;
    SCOPED_TRACE(k.name);
    Folder f;
    f.start();
    k.setup(f);
    commitAll(f);
    const uint32_t recno = f.c(k.alias).recno();
    ASSERT_EQ(testsupport::runChildren("station_delete", {stationArgs(f, k.alias, k.answers)}), std::vector<int>{0});
    std::map<std::string, std::vector<std::string>> before;
    for (const char* t : {"ADQUISI", "SUMINIS", "ORDENESR", "APLICAR", "APLICADE"}) before[t] = liveRecords(f.path(), t);

    f.fakes.prompter.answers = k.answers;
    EXPECT_EQ(data::BORRAREGISTRO(f.s(), k.alias, QStringLiteral("Registro de prueba")), DeleteOutcome::Gone);
    EXPECT_EQ(f.fakes.prompter.shown.back().kind, Kind::Stop);
    EXPECT_EQ(f.fakes.prompter.shown.back().text, QStringLiteral("Otro puesto ya ha eliminado este registro."));
    EXPECT_FALSE(f.c(k.alias).table().isLocked(recno));
    for (const auto& [t, rows] : before) EXPECT_EQ(liveRecords(f.path(), t), rows) << t;
  }
}

// Two supplies of 5 from a lot of 20: the station that still shows the first one after another
// station deleted it does not give its 5 back a second time.
TEST(DeleteRules, ASupplyDeletedAtTwoStationsGoesBackToItsLotOnce) {
  Folder f;
  f.start();
  const Date bought = Date::fromYmd(2026, 2, 10);
  const uint32_t lot = f.add("ADQUISI", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1").set("Fecha", bought)
                                            .set("Cantidad", 20.0).set("Utiliza", 10.0).set("Queda", 10.0));
  uint32_t supplies[2];
  for (uint32_t& s : supplies)
    s = f.add("SUMINIS", Row().set("NifOper", "A1").set("NRegistro", "ES-1").set("Lote", "L-1").set("Fecha1", bought)
                            .set("Concepto", "FOLPET").set("Cantidad", 5.0));
  commitAll(f);
  at(f, "ADQUISI", lot);
  at(f, "SUMINIS", supplies[0]);
  ASSERT_EQ(f.c("ADQUISI").num("Queda"), 10.0);  // as this station shows it

  ASSERT_EQ(testsupport::runChildren("station_delete", {stationArgs(f, "SUMINIS", {true})}), std::vector<int>{0});
  f.fakes.prompter.answers = {true};
  EXPECT_EQ(data::BORRAREGISTRO(f.s(), "SUMINIS", QStringLiteral("Registro de prueba")), DeleteOutcome::Gone);
  EXPECT_EQ(f.fakes.prompter.lastText(), QStringLiteral("Otro puesto ya ha eliminado este registro."));

  f.s().closeAll();
  auto t = platform::db::Table::open(f.file("ADQUISI.DBF"), OpenMode::Exclusive);
  Cursor check(t, "ADQUISI");
  check.go(lot);
  EXPECT_EQ(check.num("Utiliza"), 5.0);
  EXPECT_EQ(check.num("Queda"), 15.0);
  EXPECT_EQ(live(f, "SUMINIS"), 1u);
}

}  // namespace
