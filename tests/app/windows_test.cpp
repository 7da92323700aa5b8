// The whole program, every layer linked as the executable links them, started in each edition
// on scripted services: every window of the ribbon and the dialogs those windows open, for a new
// and for an existing row, each checked by its title and closed with Escape. A layer's own
// tests link that layer alone; a dialog built from another layer's form of the same class name
// shows (or crashes) only where every layer is linked, as here.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdio>
#include <tuple>
#include <vector>

#include "app_testing.h"
#include "platform/gui/resources.h"
#include "support/child.h"
#include "support/laptop_screen.h"

namespace {

using apptest::Edition;
using apptest::Outcome;

// One dialog reached from the main window: the ribbon button, then the buttons clicked in turn
// (each but the last opens a window that stays open for the next), and the title the last
// dialog must show (its start: titles of existing rows go on with the row's own data).
// Steps are those of apptest::Run::open: a button's name, or "name>how" for a key, a click that
// opens nothing, a tab's page, or a button that closes its window and leads to the next.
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
    {{"btnHoldingNew"}, "Alta de nueva explotación", "pageGeneral"},
    {{"btnHoldingNew", "tabs>Tab1"}, "Alta de nueva explotación", "pageStaff"},
    {{"btnHoldingNew", "tabs>Tab2"}, "Alta de nueva explotación", "pageMachines"},
    {{"btnHoldingNew", "tabs>Tab3"}, "Alta de nueva explotación", "pageDocuments"},
    {{"btnHoldingEdit"}, "Ver/Modificar explotación    1-EXPLOTACION NUMERO UNO", "pageGeneral"},
    {{"btnHoldingEdit", "tabs>Tab1"}, "Ver/Modificar explotación    1-EXPLOTACION NUMERO UNO", "pageStaff"},
    {{"btnHoldingEdit", "tabs>Tab2"}, "Ver/Modificar explotación    1-EXPLOTACION NUMERO UNO", "pageMachines"},
    {{"btnHoldingEdit", "tabs>Tab3"}, "Ver/Modificar explotación    1-EXPLOTACION NUMERO UNO", "pageDocuments"},
    {{"btnHoldingNotes"}, "Notas de  1 - EXPLOTACION NUMERO UNO"},
    {{"btnPlotNew"}, "Alta de nueva finca o parcela"},
    {{"btnPlotEdit"}, "Ver/Modificar datos de finca o parcela"},
    {{"btnPlotEdit", "btnMap"}, " Mapa"},
    {{"btnPlotNotes"}, "Notas de  1 - OLIVAR ALTO"},
    {{"btnPlotMap"}, " Mapa"},
    {{"btnEnclosureNew"}, "Alta de nuevo recinto SIGPAC"},
    {{"btnEnclosureEdit"}, "Ver/Modificar datos de recinto SIGPAC"},
    {{"btnExpenseNew"}, "Alta de nuevo apunte en la finca 1 - OLIVAR ALTO"},
    {{"btnExpenseEdit"}, "Modificar gasto/ingreso en la finca 1 - OLIVAR ALTO"},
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
    // A treatment on each of its pages; the third, the justification, is kept by holdings with
    // pest-management records, as holding 1.
    {{"btnRegister", "btn206"}, "Alta de apunte de nuevo tratamiento fitosanitario", "slot1"},
    {{"btnRegister", "btn206", "folder103>Tab1"}, "Alta de apunte de nuevo tratamiento fitosanitario", "slot3"},
    {{"btnRegister", "btn206", "folder103>Tab2"}, "Alta de apunte de nuevo tratamiento fitosanitario", "field381"},
    // An existing one is changed in a one-page form of its own.
    {{"btnRegister", "btn205"}, "Ver/Modificar apunte de tratamiento fitosanitario en el recinto 111"},
    {{"btnRegister", "btn205", "btn451"}, "Justificación y alternativa no química"},
    {{"btnRegister", "btn2205"}, "Modificar apuntes de tratamiento fitosanitario del día 15-03-2022"},
    {{"btnRegister", "sections>Tab1", "btn306"}, "Alta de apunte de nuevo análisis"},
    {{"btnRegister", "sections>Tab1", "btn305"}, "Ver/Modificar apunte de análisis"},
    {{"btnRegister", "sections>Tab2", "btn406"}, "Alta de apunte de cosecha comercializada"},
    {{"btnRegister", "sections>Tab2", "btn405"}, "Ver/Modificar apunte de cosecha comercializada"},
    {{"btnRegister", "sections>Tab3", "btn506"}, "Alta de apunte de nueva fertilización"},
    {{"btnRegister", "sections>Tab3", "btn505"}, "Ver/Modificar apunte de fertilización"},
    {{"btnRegister", "sections>Tab4", "btn606"}, "Alta de apunte de nueva laboreo o siembra"},
    {{"btnRegister", "sections>Tab4", "btn605"}, "Ver/Modificar apunte de laboreo o siembra"},
    {{"btnRegister", "sections>Tab5", "btn706"}, "Alta de apunte de nuevo riego"},
    {{"btnRegister", "sections>Tab5", "btn705"}, "Ver/Modificar apunte de riego"},
    {{"btnRegister", "btn111>Click", "btn110"}, "1 Recinto seleccionado"},
    // Plant cover and pruning remains, for holdings in Andalusia as holding 1 is.
    {{"btnRegister", "sections>Tab2", "link1408"}, "Cubiertas vegetales y restos de poda de la Explotación 1-EXPLOTACION NUMERO UNO del AÑO 2022"},
    {{"btnRegister", "sections>Tab2", "link1408", "btn706"}, "Alta de apunte de nueva cubiertas vegetales"},
    {{"btnRegister", "sections>Tab2", "link1408", "btn705"}, "Ver/Modificar apunte de cubiertas vegetales"},
    {{"btnRegister", "sections>Tab2", "link1408", "btn806"}, "Alta de apunte de restos de poda"},
    {{"btnRegister", "sections>Tab2", "link1408", "btn805"}, "Ver/Modificar restos de poda"},
    {{"btnSelect>Click", "btnViewSelection"}, "1 Finca seleccionada"},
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
    // Group 004: machinery, with its log of costs.
    {{"groupsGrid>Down", "groupsGrid>Down", "groupsGrid>Down", "btnConceptEdit"}, "Ver/Modificar Concepto de Gastos/Ingresos TRACTOR"},
    {{"groupsGrid>Down", "groupsGrid>Down", "groupsGrid>Down", "btnLogNew"}, "Alta de nuevo apunte de maquinaria"},
    {{"groupsGrid>Down", "groupsGrid>Down", "groupsGrid>Down", "btnLogEdit"}, "Ver/Modificar apunte de maquinaria"},
    {{"btnSupplierMap"}, " Mapa"},
    {{"btnSupplierNew"}, "Alta de nuevo proveedor"},
    {{"btnSupplierEdit"}, "Ver/Modificar datos de proveedor"},
    {{"btnSupplierEdit", "btnMap"}, " Mapa"},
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
    {{"btnOrdersAll"}, "Todas las órdenes de tratamiento del Asesor Técnico 11111111H"},
    {{"linkOrders"}, "Todas las órdenes de tratamiento del Asesor Técnico 11111111H"},
    {{"btnOperatorEdit", "linkDocumentos"}, "Documentos de ASESORA TECNICA"},
    {{"btnGuides"}, "Guias de cultivos  y  Varios"},
    {{"btnIpm"}, "Documentos de Gestión Integrada de Plagas"},
    {{"linkProducts"}, "Registro oficial de productos fitosanitarios"},
    {{"btnRegister2"}, "Cuaderno de Explotación 1-EXPLOTACION NUMERO UNO del AÑO 2022"},
    {{"btnOperatorEdit", "btnMap"}, " Mapa"},
    // The adviser's treatment orders: the wizard takes the product ticked in the catalogue, then
    // the enclosures ticked in its chooser, and opens the order on each of its pages.
    {{"catalogueGrid>Ctrl+Space", "btnOrderNew"}, " Elección de recintos para tratamiento fitosanitario", "grid509"},
    {{"catalogueGrid>Ctrl+Space", "btnOrderNew", "btn105"}, "Ver/Modificar datos de recinto SIGPAC"},
    {{"catalogueGrid>Ctrl+Space", "btnOrderNew", "grid509>RightClick", "btn102>next"}, "Alta de nueva orden de tratamiento",
     "PANCUADER1NC"},
    {{"catalogueGrid>Ctrl+Space", "btnOrderNew", "grid509>RightClick", "btn102>next", "folder103>Tab1"},
     "Alta de nueva orden de tratamiento", "PANCUADER1NA"},
    {{"catalogueGrid>Ctrl+Space", "btnOrderNew", "grid509>RightClick", "btn102>next", "folder103>Tab2"},
     "Alta de nueva orden de tratamiento", "PANCUADER1NB"},
    {{"btnOrderEdit"}, "Ver/Modificar orden de tratamiento", "PANCUADER1NC"},
    {{"btnOrderEdit", "folder103>Tab1"}, "Ver/Modificar orden de tratamiento", "PANCUADER1NA"},
    {{"btnOrderEdit", "folder103>Tab2"}, "Ver/Modificar orden de tratamiento", "PANCUADER1NB"},
    // The templates an order may start from.
    {{"linkTemplate"}, " Elección de plantilla para confección de orden de tratamiento fitosanitario"},
    {{"linkTemplate", "btn106"}, "Alta de plantilla para confección de orden de tratamiento", "PATRON1"},
    {{"linkTemplate", "btn106", "folder103>Tab1"}, "Alta de plantilla para confección de orden de tratamiento", "PATRON2"},
    {{"linkTemplate", "grid509>Down", "btn105"}, "Ver/Modificar datos de plantilla para confección de orden de tratamiento fitosanitario",
     "PATRON1"},
    {{"linkTemplate", "grid509>Down", "btn105", "folder103>Tab1"},
     "Ver/Modificar datos de plantilla para confección de orden de tratamiento fitosanitario", "PATRON2"},
    // The distributor, second in the list (by code): its purchases and its supplies.
    {{"operatorsGrid>Down", "btnLotEdit"}, "Ver/Modificar apunte de Adquisición"},
    {{"operatorsGrid>Down", "btnSupplyNew"}, "Alta de nuevo apunte de Suministro"},
    {{"operatorsGrid>Down", "btnSupplyEdit"}, "Ver/Modificar apunte de Suministro"},
    {{"operatorsGrid>Down", "btnSupplyPrint"}, "Todos los suministros del operador 33333333P"},
    // The applicator firm, third: its purchases, its applications (the wizard takes the lot ticked) and
    // the contract data of a firm.
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnLotNew"}, "Alta de nuevo apunte de Adquisición"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnLotEdit"}, "Ver/Modificar apunte de Adquisición"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnLotPrint"}, "Todas las adquisiciones de productos fitisanitarios del operador 22222222J"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnApplicationPrint"}, "Todos los tratamientos del Aplicador 22222222J"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnContractSettings"}, "Configuración de contrato de aplicación de productos fitosanitarios"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnRegister1"}, "Cuaderno de Explotación 1-EXPLOTACION NUMERO UNO del AÑO 2022"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnOperatorEdit", "btnContract"}, "Datos adicionales empresa o aplicador profesional"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "lotsGrid>Ctrl+Space", "btnApplicationNew"},
     " Elección de recintos para tratamiento fitosanitario", "grid509"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "lotsGrid>Ctrl+Space", "btnApplicationNew", "grid509>RightClick", "btn102>next"},
     "Alta de nueva aplicación de tratamiento", "PANCUADER1ND"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "lotsGrid>Ctrl+Space", "btnApplicationNew", "grid509>RightClick", "btn102>next",
      "folder103>Tab1"},
     "Alta de nueva aplicación de tratamiento", "PANCUADER1NA"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "lotsGrid>Ctrl+Space", "btnApplicationNew", "grid509>RightClick", "btn102>next",
      "folder103>Tab2"},
     "Alta de nueva aplicación de tratamiento", "PANCUADER1NB"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnApplicationEdit"}, "Ver/Modificar aplicación de tratamiento", "PANCUADER1ND"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnApplicationEdit", "folder103>Tab1"}, "Ver/Modificar aplicación de tratamiento",
     "PANCUADER1NA"},
    {{"operatorsGrid>Down", "operatorsGrid>Down", "btnApplicationEdit", "folder103>Tab2"}, "Ver/Modificar aplicación de tratamiento",
     "PANCUADER1NB"},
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
    {"     Agenda         ( F8 ) ", {{"c104"}, "Alta de nuevo registro"}},
    {"     Agenda         ( F8 ) ", {{"c102"}, "Ver/Modificar registro"}},
    {"     Agenda         ( F8 ) ", {{"c130"}, "Mantenimiento de datos de alertas - avisos"}},
    {" Control Usuarios ", {{}, "Mantenimiento de datos de usuarios del programa"}},
    {" Control Usuarios ", {{"c101"}, "Alta de nuevo Usuario"}},
    {" Control Usuarios ", {{"c102"}, "Ver/Modificar Usuario"}},
    {" Control accesos ", {{}, "Mantenimiento de datos de accesos al programa"}},
    {" Calculadora     ( F9 ) ", {{}, " Calculadora"}},
    {"  Calendario     ( F11 )", {{}, "Calendario"}},
};

std::vector<Case> cases() {
  std::vector<Case> list;
  // `first`: steps taken in the window before each of its dialogs.
  const auto window = [&list](unsigned editions, const char* ribbon, std::vector<const char*> via, const char* title,
                              const std::vector<Dialog>& dialogs, std::vector<const char*> first = {}) {
    list.push_back({editions, ribbon, via, title});
    for (const Dialog& d : dialogs) {
      std::vector<const char*> steps = via;
      steps.insert(steps.end(), first.begin(), first.end());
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
  // The operators window opens on the operator it was left on: each path starts from the first.
  window(Q, " Operadores y productos fitosanitarios", {}, "Productos fitosanitarios y Órdenes de tratamiento", kOperatorsWindow,
         {"operatorsGrid>Ctrl+Home"});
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
    add({"btn116", "link508"}, "Registro oficial de productos fitosanitarios");
    add({"sections>Tab3", "btn510"}, "Lista de productos fertilizantes");
    add({"sections>Tab3", "btn510", "btn506"}, "Alta de nuevo producto fertilizante", "check405");
    add({"sections>Tab3", "btn510", "btn505"}, "Ver/Modificar producto fertilizante NITRATO AMONICO", "check405");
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
  // Every picture those windows asked for is in the library: none shows a lettered stand-in.
  if (platform::gui::resourceLibraryLoaded()) {
    const QStringList asked = platform::gui::askedBitmaps();
    EXPECT_GT(asked.size(), 50);
    for (const QString& name : asked) EXPECT_FALSE(platform::gui::bitmap(name).isNull()) << name.toStdString();
  } else {
    ADD_FAILURE() << "the program started without its resource library";
  }
}

// A printout opens the program's own preview, a window of the program like any other: a short
// document (the balance) and a listing still being laid out when the window shows, each under
// its report's caption with its pages in view, closed with Escape like the rest.
TEST_P(WholeProgram, PrintoutsOpenTheProgramsOwnPreview) {
  apptest::Run run(GetParam());
  ASSERT_TRUE(run.started()) << run.lastMessage().toStdString();
  run.seed();
  run.showPreviews();
  const struct {
    unsigned editions;
    const char* ribbon;
    std::vector<const char*> via;
  } farms[] = {{T, " Explotaciones ", {}},
               {P, " Explotaciones  y cuaderno de explotación", {"btn333"}},
               {Q, " Operadores y productos fitosanitarios", {"btnHoldingsFarm"}}};
  const struct {
    std::vector<const char*> steps;
    const char* title;
  } printouts[] = {
      {{"btnExpensePrint", "btnBalance"}, "Saldo final por fincas y campañas de 1 - EXPLOTACION NUMERO UNO"},
      {{"btnExpensePrint", "btnGeneral", "btnPrint"}, "Listado de Gastos/Ingresos"},
  };
  for (const auto& farm : farms) {
    if (!(farm.editions & (1u << static_cast<int>(GetParam())))) continue;
    for (const auto& p : printouts) {
      std::vector<const char*> steps = farm.via;
      steps.insert(steps.end(), p.steps.begin(), p.steps.end());
      SCOPED_TRACE(apptest::describe(farm.ribbon, steps));
      const Outcome o = run.open(QString::fromUtf8(farm.ribbon), steps);
      EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
      EXPECT_EQ(o.title, QString::fromUtf8(p.title));
      EXPECT_TRUE(o.shown.contains(QStringLiteral("pages"))) << "no pages in view";
    }
  }
  EXPECT_TRUE(run.leftOpen().isEmpty()) << run.leftOpen().toStdString();
}

// The same walk on a 1366x768 laptop, the program told so: every window and dialog lies within
// the screen with its buttons in reach, as the program's own screen fit leaves it.
AGRO_CHILD(WholeProgramOnALaptop) {
  const auto app = testsupport::laptop::laptopApplication();
  const auto edition = static_cast<Edition>(std::stoi(args.at(0)));
  apptest::Run run(edition);
  if (!run.started()) return 100;
  run.useScreen(QSize(testsupport::laptop::kWidth, testsupport::laptop::kHeight));
  run.seed();
  QStringList bad;
  for (const Case& c : cases()) {
    if (!(c.editions & (1u << static_cast<int>(edition)))) continue;
    const Outcome o = run.open(QString::fromUtf8(c.ribbon), c.steps, [&](QWidget* w) {
      // A window the window manager left reaching out is brought in a moment after it shows.
      if (!testsupport::laptop::misfits(*w).isEmpty()) QTest::qWait(500);
      for (const QString& m : testsupport::laptop::misfits(*w))
        bad << QString::fromStdString(apptest::describe(c.ribbon, c.steps)) + QStringLiteral(": ") + m;
    });
    if (!o.error.isEmpty()) bad << QString::fromStdString(apptest::describe(c.ribbon, c.steps)) + QStringLiteral(": ") + o.error;
  }
  return testsupport::laptop::report(bad);
}

TEST_P(WholeProgram, EveryWindowFitsALaptopScreen) {
  EXPECT_EQ(testsupport::runChildren("WholeProgramOnALaptop", {{std::to_string(static_cast<int>(GetParam()))}}).at(0), 0);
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
