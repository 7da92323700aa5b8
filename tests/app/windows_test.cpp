// The whole program, every layer linked as the executable links them, started in each edition
// on scripted services: every window of the ribbon and the dialogs those windows open, for a new
// and for an existing row, each checked by its title and closed with Escape. A layer's own
// tests link that layer alone; a dialog built from another layer's form of the same class name
// shows (or crashes) only where every layer is linked, as here.
#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>
#include <vector>

#include "app_testing.h"

namespace {

using apptest::Edition;
using apptest::Outcome;

// One dialog reached from the main window: the ribbon button, then the buttons clicked in turn
// (each but the last opens a window that stays open for the next), and the title the last
// dialog must show (its start: titles of existing rows go on with the row's own data).
// A step "grid>Down" presses that key on the named widget of the open window first.
// A title alone does not tell a dialog built from another layer's form of the same class name
// (the caller sets it after the form): `field`, when given, is a widget of the dialog's own form,
// shown where the steps end (a wizard's or a tab's page).
struct Case {
  unsigned editions;
  const char* ribbon;
  std::vector<const char*> steps;
  const char* title;
  const char* field = nullptr;
};

constexpr unsigned T = 1u << static_cast<int>(Edition::Tarnelo);
constexpr unsigned Q = 1u << static_cast<int>(Edition::Quindar);
constexpr unsigned P = 1u << static_cast<int>(Edition::Plexira);
constexpr unsigned All = T | Q | P;

// A window's own dialogs: the buttons clicked in it and the title each opens.
struct Dialog {
  std::vector<const char*> steps;
  const char* title;
  const char* field = nullptr;
};

// BROWFINCAS, the holdings window with expenses, production and the register.
const std::vector<Dialog> kHoldingsWindow = {
    {{"btnHoldingNew"}, "Alta de nueva explotación"},
    {{"btnHoldingEdit"}, "Ver/Modificar explotación    1-EXPLOTACION NUMERO UNO"},
    {{"btnHoldingNotes"}, "Notas de  1 - EXPLOTACION NUMERO UNO"},
    {{"btnPlotNew"}, "Alta de nueva finca o parcela"},
    {{"btnPlotEdit"}, "Ver/Modificar datos de finca o parcela"},
    {{"btnPlotNotes"}, "Notas de  1 - OLIVAR ALTO"},
    {{"btnPlotMap"}, " Mapa"},
    {{"btnEnclosureNew"}, "Alta de nuevo recinto SIGPAC"},
    {{"btnEnclosureEdit"}, "Ver/Modificar datos de recinto SIGPAC"},
    {{"btnExpenseNew"}, "Alta de nuevo apunte en la finca   1 - OLIVAR ALTO"},
    {{"btnExpenseEdit"}, "Modificar gasto/ingreso en la finca   1 - OLIVAR ALTO"},
    {{"btnExpensePrint"}, "Imprimir Listado de Gastos/Ingresos"},
    {{"btnExpensePrint", "btnGeneral"}, "Imprimir Listado General de Gastos-Ingresos"},
    {{"btnExpenseExport"}, "GASTOS"},
    {{"btnProductionNew"}, "Alta de nuevo apunte de producción"},
    {{"btnProductionEdit"}, "Modificar apunte de producción"},
    {{"btnProductionPrint"}, "Imprimir Listado de Producción"},
    {{"btnProductionExport"}, "PRODU"},
    {{"btnCodes"}, "Mantenimiento de datos de Grupos de gastos/ingresos"},
    // BROWCUADERNO: the register of the holding, section by section.
    {{"btnRegister"}, "Cuaderno de Explotación 1-EXPLOTACION NUMERO UNO del AÑO 2022"},
    {{"btnRegister", "btn105"}, "Ver/Modificar recinto SIGPAC en el Año 2022"},
    {{"btnRegister", "btn126"}, "Alta de agrupación de recintos"},
    {{"btnRegister", "btn118"}, "Cuaderno de Explotación completo en PDF"},
    {{"btnRegister", "btn206"}, "Alta de apunte de nuevo tratamiento fitosanitario"},
    {{"btnRegister", "btn205"}, "Ver/Modificar apunte de tratamiento fitosanitario en el recinto 111"},
    {{"btnRegister", "btn2205"}, "Modificar apuntes de tratamiento fitosanitario del día 15-03-2022"},
    {{"btnRegister", "btn306"}, "Alta de apunte de nuevo análisis"},
    {{"btnRegister", "btn305"}, "Ver/Modificar apunte de análisis"},
    {{"btnRegister", "btn406"}, "Alta de apunte de cosecha comercializada"},
    {{"btnRegister", "btn405"}, "Ver/Modificar apunte de cosecha comercializada"},
    {{"btnRegister", "btn506"}, "Alta de apunte de nueva fertilización"},
    {{"btnRegister", "btn505"}, "Ver/Modificar apunte de fertilización"},
    {{"btnRegister", "btn606"}, "Alta de apunte de nueva laboreo o siembra"},
    {{"btnRegister", "btn605"}, "Ver/Modificar apunte de laboreo o siembra"},
    {{"btnRegister", "btn706"}, "Alta de apunte de nuevo riego"},
    {{"btnRegister", "btn705"}, "Ver/Modificar apunte de riego"},
};

// BROWCODIGAS: groups, their concepts (a form per group kind), suppliers, machinery log.
const std::vector<Dialog> kCodesWindow = {
    {{"btnGroupNew"}, "Alta de nuevo Grupo de Gastos/Ingresos"},
    {{"btnGroupEdit"}, "Ver/Modificar Grupo de Gastos/Ingresos 001-Productos fitosanitarios"},
    {{"btnGroupExport"}, "CODIGOS"},
    {{"btnRegister"}, "Registro oficial de productos fitosanitarios"},
    // Group 001: plant-protection products.
    {{"btnConceptNew"}, "Alta de nuevo Concepto de Gastos/Ingresos", "NRegistro"},
    {{"btnConceptEdit"}, "Ver/Modificar Concepto de Gastos/Ingresos", "NRegistro"},
    // Group 002: fertilisers, a form of its own.
    {{"groupsGrid>Down", "btnConceptNew"}, "Alta de nuevo Concepto de Gastos/Ingresos", "FRiego"},
    {{"groupsGrid>Down", "btnConceptEdit"}, "Ver/Modificar Concepto de Gastos/Ingresos ABONO NPK", "FRiego"},
    // Group 003: any other.
    {{"groupsGrid>Down", "groupsGrid>Down", "btnConceptNew"}, "Alta de nuevo Concepto de Gastos/Ingresos", "NConcepto"},
    {{"groupsGrid>Down", "groupsGrid>Down", "btnConceptEdit"}, "Ver/Modificar Concepto de Gastos/Ingresos GASOIL",
     "NConcepto"},
    {{"btnSupplierMap"}, " Mapa"},
    {{"btnSupplierNew"}, "Alta de nuevo proveedor"},
    {{"btnSupplierEdit"}, "Ver/Modificar datos de proveedor"},
    {{"btnSupplierExport"}, "PROVEEDO"},
};

// BROWFINCASGES: holdings, plots and enclosures of the register and products editions.
const std::vector<Dialog> kRegisterHoldingsWindow = {
    {{"btnHoldingNew"}, "Alta de nueva explotación"},
    {{"btnHoldingEdit"}, "Ver/Modificar explotación    1-EXPLOTACION NUMERO UNO"},
    {{"btnHoldingNotes"}, "Notas de  1 - EXPLOTACION NUMERO UNO"},
    {{"btnImport"}, "Importar datos desde ficheros excel"},
    {{"btnRegister"}, "Cuaderno de Explotación 1-EXPLOTACION NUMERO UNO del AÑO 2022"},
    {{"btnPlotNew"}, "Alta de nueva finca o parcela"},
    {{"btnPlotEdit"}, "Ver/Modificar datos de finca o parcela"},
    {{"btnPlotNotes"}, "Notas de  1 - OLIVAR ALTO"},
    {{"btnMap"}, " Mapa"},
    {{"btnEnclosureNew"}, "Alta de nuevo recinto SIGPAC"},
    {{"btnEnclosureEdit"}, "Ver/Modificar datos de recinto SIGPAC"},
    {{"btn333"}, "Mantenimiento de datos de explotaciones, fincas, recintos catastrales"},
};

// BROWOPER: operators, products, lots and the treatment panels.
const std::vector<Dialog> kOperatorsWindow = {
    {{"btnOperatorNew"}, "Alta de nuevo Operador"},
    {{"btnOperatorEdit"}, "Ver/Modificar Operador 001-ASESORA TECNICA"},
    {{"btnProductNew"}, "Alta de nuevo producto fitosanitario"},
    {{"btnProductEdit"}, "Ver/Modificar producto fitosanitario GLIFOSATO 36"},
    {{"btnLotNew"}, "Alta de nuevo apunte de Adquisición"},
    {{"btnLotPrint"}, "Todas las adquisiciones de productos fitisanitarios del operador 11111111H"},
    {{"btnHoldings"}, "Mantenimiento de datos de explotaciones, fincas o parcelas y recintos catastrales"},
    {{"btnHoldingsFarm"}, "Mantenimiento de datos de explotaciones, fincas, recintos catastrales"},
};

// The windows of the ribbon every edition has, and their dialogs.
const std::vector<std::pair<const char*, Dialog>> kUtilities = {
    {" Alertas  Avisos ", {{}, "Mantenimiento de datos de alertas - avisos ADMINISTRADOR"}},
    {" Alertas  Avisos ", {{"c101"}, "Alta de nueva alerta - aviso"}},
    {" Alertas  Avisos ", {{"c102"}, "Modificar alerta - aviso"}},
    {" Alertas hoy ", {{}, "0 Avisos para hoy 14-12-2026"}},
    {" Reorganizar archivos ", {{}, "Reorganizar archivos"}},
    {" Hacer copias ", {{}, "Realizar copias de seguridad comprimidas"}},
    {" Restaurar Copias ", {{}, "Restaurar copias de seguridad comprimidas"}},
    {" Configurar C. Automáticas ", {{}, "Configurar copias de seguridad automáticas"}},
    {"     Agenda         ( F8 ) ", {{}, "Agenda - Gestor de información"}},
    {"     Agenda         ( F8 ) ", {{"c101"}, "Alta de nuevo registro"}},
    {"     Agenda         ( F8 ) ", {{"c102"}, "Ver/Modificar registro"}},
    {"     Agenda         ( F8 ) ", {{"c130"}, "Mantenimiento de datos de alertas - avisos"}},
    {" Control Usuarios ", {{}, "Mantenimiento de datos de usuarios del programa"}},
    {" Control Usuarios ", {{"c101"}, "Alta de nuevo Usuario"}},
    {" Control accesos ", {{}, "Mantenimiento de datos de accesos al programa"}},
    {" Calculadora     ( F9 ) ", {{}, " Calculadora"}},
    {"  Calendario     ( F11 )", {{}, "Calendario"}},
};

std::vector<Case> cases() {
  std::vector<Case> list;
  const auto window = [&list](unsigned editions, const char* ribbon, std::vector<const char*> via, const char* title,
                              const std::vector<Dialog>& dialogs) {
    list.push_back({editions, ribbon, via, title});
    for (const Dialog& d : dialogs) {
      std::vector<const char*> steps = via;
      steps.insert(steps.end(), d.steps.begin(), d.steps.end());
      list.push_back({editions, ribbon, steps, d.title, d.field});
    }
  };
  const char* holdings = "Mantenimiento de datos de explotaciones, fincas, recintos catastrales, campañas";
  const char* codes = "Mantenimiento de datos de Grupos de gastos/ingresos, Conceptos asociados, Proveedores y Maquinaria";
  const char* registerHoldings = "Mantenimiento de datos de explotaciones, fincas o parcelas y recintos catastrales";
  // The first ribbon group opens each edition's own data window; the farm one is reached from
  // the others too.
  window(T, " Explotaciones ", {}, holdings, kHoldingsWindow);
  window(T, " Códigos y Proveedores ", {}, codes, kCodesWindow);
  window(T, " Explotaciones ", {"btnCodes"}, codes, kCodesWindow);
  window(P, " Explotaciones  y cuaderno de explotación", {}, registerHoldings, kRegisterHoldingsWindow);
  window(P, " Explotaciones  y cuaderno de explotación", {"btn333"}, holdings, kHoldingsWindow);
  window(Q, " Operadores y productos fitosanitarios", {}, "Productos fitosanitarios y Órdenes de tratamiento", kOperatorsWindow);
  window(Q, " Operadores y productos fitosanitarios", {"btnHoldingsFarm"}, holdings, kHoldingsWindow);
  window(Q, " Operadores y productos fitosanitarios", {"btnHoldings"}, registerHoldings, kRegisterHoldingsWindow);
  // The register's product list: the expense concepts in the farm edition, the catalogue in the others.
  list.push_back({T, " Explotaciones ", {"btnRegister", "btn116"}, codes});
  list.push_back({P, " Explotaciones  y cuaderno de explotación", {"btnRegister", "btn116"}, "Lista de productos fitosanitarios"});
  list.push_back({Q, " Operadores y productos fitosanitarios", {"btnHoldings", "btnRegister", "btn116"},
                  "Lista de productos fitosanitarios"});
  // The register's own catalogues there; the fertiliser form is the other form named CONCEPTO2.
  for (const auto& [editions, ribbon, via] :
       {std::tuple{P, " Explotaciones  y cuaderno de explotación", std::vector<const char*>{"btnRegister"}},
        std::tuple{Q, " Operadores y productos fitosanitarios", std::vector<const char*>{"btnHoldings", "btnRegister"}}}) {
    const auto add = [&, &ribbon = ribbon, &via = via, editions = editions](std::vector<const char*> steps, const char* title,
                                                                              const char* field = nullptr) {
      std::vector<const char*> path = via;
      path.insert(path.end(), steps.begin(), steps.end());
      list.push_back({editions, ribbon, path, title, field});
    };
    add({"btn116", "btn506"}, "Alta de nuevo producto fitosanitario");
    add({"btn116", "btn505"}, "Ver/Modificar producto fitosanitario");
    add({"btn510"}, "Lista de productos fertilizantes");
    add({"btn510", "btn506"}, "Alta de nuevo producto fertilizante", "check405");
    add({"btn510", "btn505"}, "Ver/Modificar producto fertilizante NITRATO AMONICO", "check405");
  }
  for (const auto& [ribbon, d] : kUtilities) list.push_back({All, ribbon, d.steps, d.title});
  list.push_back({T, " Acerca de... ", {}, "TARNELO - 6.2"});
  list.push_back({Q, " Acerca de... ", {}, "QUINDAR® - 6.2"});
  list.push_back({P, " Acerca de... ", {}, "PLEXIRAN - 6.2"});
  return list;
}

class WholeProgram : public ::testing::TestWithParam<Edition> {};

TEST_P(WholeProgram, EveryWindowAndDialogOpensAsItself) {
  apptest::Run run(GetParam());
  ASSERT_TRUE(run.started()) << run.lastMessage().toStdString();
  run.seed();
  for (const Case& c : cases()) {
    if (!(c.editions & (1u << static_cast<int>(GetParam())))) continue;
    SCOPED_TRACE(apptest::describe(c.ribbon, c.steps));
    // Said before it opens: a crash ends the program before any failure can name the path.
    std::fprintf(stderr, "%s\n", apptest::describe(c.ribbon, c.steps).c_str());
    const Outcome o = run.open(QString::fromUtf8(c.ribbon), c.steps);
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_TRUE(o.title.startsWith(QString::fromUtf8(c.title)))
        << "shown: \"" << o.title.toStdString() << "\", expected \"" << c.title << "\"";
    if (c.field) EXPECT_TRUE(o.shown.contains(QString::fromLatin1(c.field))) << c.field << " not shown in the dialog";
  }
  EXPECT_TRUE(run.leftOpen().isEmpty()) << run.leftOpen().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Editions, WholeProgram, ::testing::Values(Edition::Tarnelo, Edition::Quindar, Edition::Plexira),
                         [](const auto& info) { return apptest::editionName(info.param).toStdString(); });

// Not a check: lists what each button of each ribbon window opens (AGRO_DISCOVER=1), to keep
// the table above complete when windows gain buttons.
TEST_P(WholeProgram, Discover) {
  if (qEnvironmentVariableIsEmpty("AGRO_DISCOVER")) GTEST_SKIP();
  apptest::Run run(GetParam());
  ASSERT_TRUE(run.started());
  run.seed();
  run.discover();
}

}  // namespace
