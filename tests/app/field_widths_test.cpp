// Every entry field of the data dialogs against the table field it is saved to: a text field
// (an edit field tied to a field of its table, named after one or mapped to one, or an editable
// list likewise) takes no more characters than that field keeps, so that nothing typed is cut at
// the save; in the dialogs with a map, a number takes no more integer digits or decimals than its
// field keeps. The cuts the program makes on purpose are listed below and are not typing: a
// catalogue name chosen from a list, the register's whole cubic metres.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_testing.h"
#include "data/store.h"
#include "platform/db/cursor.h"
#include "shell/principal.h"
#include "ui/tget.h"

namespace {

using apptest::Edition;

// Fields named after their place on the form ("field205") are mapped to the table field they
// are saved into; a dialog with a map must map every editable field of its, so that none is
// forgotten. A field mapped to "" keeps a value that is not saved as typed (a list's text).
using FieldMap = std::map<std::string, std::string>;

struct DialogCase {
  Edition edition;
  const char* ribbon;
  std::vector<const char*> steps;
  const char* table;
  FieldMap fields = {};
};

const char* const kFarm = " Explotaciones ";
const char* const kOperators = " Operadores y productos fitosanitarios";

const FieldMap kEnclosureFields = {
    {"field4150", "Identi2"},  {"field407", "Localidad"}, {"field408", "Superficie"}, {"field4081", "SuperCul"},
    {"field4088", "SuperTra"}, {"field409", "Plantas"},   {"field4089", "SiAgua"},    {"field420", "UsoSig"},
    {"field421", "SecaRi"},    {"field422", "AirePro"},   {"field423", "SisteCer"},   {"field410", "Nota1"},
    {"field411", "Nota2"},     {"field412", "Nota3"},     {"field413", "Nota4"}};
// The new treatment: its header, the justification page and each product slot's pest.
const FieldMap kNewTreatmentFields = {
    {"field106", "NifApli"},  {"field107", "CarApli"},  {"field108", "NifAse"},   {"field109", "RopoAse"},
    {"field110", "DesEqui"},  {"field111", "CenEqui"},  {"field112", "Observa"},  {"field381", "JustiAl"},
    {"field382", "TiMedida"}, {"field383", "InMedida"}, {"field121", "Plaga"},    {"field221", "Plaga"},
    {"field321", "Plaga"},    {"field421", "Plaga"},    {"field521", "Plaga"},    {"field621", "Plaga"}};
const FieldMap kAnalysisFields = {{"field203", "Cultivo"}, {"field204", "NombreLa"}, {"field205", "DomiciLa"},
                                  {"field206", "Boletin"}, {"field207", "Materia"},  {"field208", "Concentra"},
                                  {"field209", "Observa"}};
const FieldMap kHarvestFields = {{"field202", "Cultivo"},  {"field203", "Kilos"},    {"field204", "RecepNom"},
                                 {"field205", "RecepDom"}, {"field206", "RecepLoc"}, {"field207", "Observa"}};
const FieldMap kFertilisationFields = {
    {"field2001", "Periodo"}, {"field202", "Cultivo"}, {"field203", "ProduEst"}, {"field204", "ProduFin"},
    {"field205", "TipoAbo"},  {"field206", "DiasRI"},  {"field207", "KilosH"},   {"field208", "Observa"},
    {"field209", "Precio"},   {"field211", "SuperTra"}, {"field214", "Plantas"}, {"field215", "TanNi"},
    {"field216", "TanFo"},    {"field217", "TanPo"}};
const FieldMap kTillageFields = {{"field202", "Cultivo"}, {"combo203", "Modalidad"}, {"field204", "Dosis"},
                                 {"field205", "Observa"}, {"field211", "SuperTra"}};
const FieldMap kIrrigationFields = {
    {"field202", "Periodo"}, {"field203", "Horas"},   {"field204", "Riegos"},   {"field206", "Emisor"},
    {"field207", "Caudal"},  {"field213", "Cultivo"}, {"field214", "Plantas"},  {"field215", "SuperTra"},
    {"field217", "Precio"},  {"field218", "TotalM3"}, {"field220", "Observa"}};
const FieldMap kCoverFields = {
    {"field202", "NExpe"},    {"field203", "NAno"},     {"field204", "Cultivo"},  {"field205", "Anchura"},
    {"field206", "Metodo"},   {"field207", "FechaSie"}, {"field208", "FechaAbo"}, {"field209", "FechaSga"},
    {"field210", "FechaApr"}, {"field211", "FechaApl"}, {"field212", "FitoAct"},  {"field213", "FitoNum"},
    {"field214", "Observa"}};
const FieldMap kPruningFields = {{"field202", "NExpe"},    {"field203", "NAno"},     {"field204", "Cultivo"},
                                 {"field208", "FechaPod"}, {"field209", "FechaTri"}, {"field210", "FechaEsp"},
                                 {"field214", "Observa"}};
// Tied to their table fields; the map only asks for the numbers to be judged too.
const FieldMap kFertiliserFields = {{"field401", "Codigo"}};

const std::vector<DialogCase>& dialogs() {
  static const std::vector<DialogCase> list = {
      {Edition::Tarnelo, kFarm, {"btnHoldingNew"}, "EXPLOTA"},
      {Edition::Tarnelo, kFarm, {"btnHoldingEdit"}, "EXPLOTA"},
      {Edition::Tarnelo, kFarm, {"btnPlotNew"}, "PARCELAS"},
      {Edition::Tarnelo, kFarm, {"btnEnclosureNew"}, "RECINTOS"},
      {Edition::Tarnelo, kFarm, {"btnExpenseNew"}, "GASTOS"},
      {Edition::Tarnelo, kFarm, {"btnExpenseEdit"}, "GASTOS"},
      {Edition::Tarnelo, kFarm, {"btnProductionNew"}, "PRODU"},
      {Edition::Tarnelo, kFarm, {"btnCodes", "btnGroupNew"}, "CODIGOS"},
      {Edition::Tarnelo, kFarm, {"btnCodes", "btnConceptNew"}, "CONCEPTO"},
      {Edition::Tarnelo, kFarm, {"btnCodes", "groupsGrid>Down", "btnConceptNew"}, "CONCEPTO"},
      {Edition::Tarnelo, kFarm, {"btnCodes", "groupsGrid>Down", "groupsGrid>Down", "btnConceptNew"}, "CONCEPTO"},
      {Edition::Tarnelo, kFarm, {"btnCodes", "groupsGrid>Down", "groupsGrid>Down", "groupsGrid>Down", "btnLogNew"}, "ALMACEN"},
      {Edition::Tarnelo, kFarm, {"btnCodes", "btnSupplierNew"}, "PROVEEDO"},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "btnOperatorNew"}, "OPERADOR"},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "btnProductNew"}, "PRODUFI"},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "btnSupplyNew"}, "SUMINIS"},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "operatorsGrid>Down", "btnLotNew"}, "ADQUISI"},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "btnOrderEdit"}, "ORDENES"},
      {Edition::Quindar, kOperators, {"operatorsGrid>Ctrl+Home", "operatorsGrid>Down", "operatorsGrid>Down", "btnApplicationEdit"},
       "APLICA"},
      // The farm register's dialogs (a changed treatment once its Modificar box is ticked).
      {Edition::Tarnelo, kFarm, {"btnRegister", "btn105"}, "CUADERNO", kEnclosureFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "btn126"}, "CUADERNO", kEnclosureFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "btn206"}, "CUADER1", kNewTreatmentFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "btn205", "check113>Click"}, "CUADER1",
       {{"field103", "Fecha"}, {"field105", "Cultivo"}, {"field106", "NifApli"}, {"field107", "CarApli"}, {"field108", "NifAse"},
        {"field109", "RopoAse"}, {"field110", "DesEqui"}, {"field111", "CenEqui"}, {"field112", "Observa"},
        {"field121", "Plaga"}, {"field125", "Dosis"}, {"field126", "LitrosCal"}, {"field127", "Precio"},
        {"field129", "SuperTra"}}},
      {Edition::Tarnelo, kFarm, {"btnRegister", "btn205", "btn451"}, "CUADER1",
       {{"field381", "JustiAl"}, {"field382", "TiMedida"}, {"field383", "InMedida"}}},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab1", "btn306"}, "CUADER2", kAnalysisFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab1", "btn305"}, "CUADER2", kAnalysisFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab2", "btn406"}, "CUADER3", kHarvestFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab2", "btn405"}, "CUADER3", kHarvestFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab3", "btn506"}, "CUADER4", kFertilisationFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab3", "btn505"}, "CUADER4", kFertilisationFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab3", "btn506", "radio305>Click"}, "CUADER4", kFertilisationFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab4", "btn606"}, "CUADER5", kTillageFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab4", "btn605"}, "CUADER5", kTillageFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab5", "btn706"}, "CUADER6", kIrrigationFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab5", "btn705"}, "CUADER6", kIrrigationFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab2", "link1408", "btn706"}, "CUADER7", kCoverFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab2", "link1408", "btn705"}, "CUADER7", kCoverFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab2", "link1408", "btn806"}, "CUADER8", kPruningFields},
      {Edition::Tarnelo, kFarm, {"btnRegister", "sections>Tab2", "link1408", "btn805"}, "CUADER8", kPruningFields},
      {Edition::Quindar, kOperators, {"btnHoldings", "btnRegister", "sections>Tab3", "btn510", "btn506"}, "FERTILI",
       kFertiliserFields},
      {Edition::Quindar, kOperators, {"btnHoldings", "btnRegister", "sections>Tab3", "btn510", "btn505"}, "FERTILI",
       kFertiliserFields},
  };
  return list;
}

// Cuts the program makes on purpose, by table and field: an entry of an editable list longer
// than the field, stored cut when chosen. Typing is never one: typed text is held to the field.
const std::map<std::string, const char*> kDocumentedCuts = {
    {"GASTOS.CONCEPTO", "a catalogue name (CONCEPTO, 40) chosen from the list is kept as its first 30"},
};
// Numbers whose entry is wider than their field on purpose, and how the difference is met.
const std::map<std::string, const char*> kDocumentedNumbers = {
    {"CUADER6.TOTALM3", "the cubic metres are shown with decimals and kept whole"},
    {"FERTILI.CMXH", "one integer digit more than the field holds: refused on leaving, tied to the field"},
};

// How many characters an editable list takes when typed into: its text is put back afterwards.
int typedRoom(QComboBox* box) {
  QLineEdit* edit = box->lineEdit();
  const QString before = box->currentText();
  QApplication::setActiveWindow(box->window());
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString(120, QLatin1Char('W')));
  const int room = static_cast<int>(box->currentText().size());
  box->setEditText(before);
  return room;
}

class FieldWidths : public ::testing::TestWithParam<Edition> {};

TEST_P(FieldWidths, NoTextFieldTakesMoreThanItsTableFieldKeeps) {
  apptest::Run run(GetParam());
  ASSERT_TRUE(run.started()) << run.lastMessage().toStdString();
  run.seed();
  for (const DialogCase& c : dialogs()) {
    if (c.edition != GetParam()) continue;
    SCOPED_TRACE(apptest::describe(c.ribbon, c.steps));
    std::map<QString, int> widths;  // upper-cased field name -> width, text fields only
    std::map<QString, platform::db::FieldInfo> numbers;
    for (const platform::db::FieldInfo& f : run.program().store()->alias(c.table)->table().dbf().fields()) {
      const QString name = QString::fromStdString(f.name).toUpper();  // a name reaches its first field
      if (f.type == 'C') widths.emplace(name, f.length);
      if (f.type == 'N') numbers.emplace(name, f);
    }
    // The table field a control is saved into: the one it was tied to, else the map's, else its name.
    auto tableField = [&](QWidget* control, const QString& tied) -> std::optional<QString> {
      if (!tied.isEmpty()) return tied;
      if (c.fields.empty()) return control->objectName();
      const auto it = c.fields.find(control->objectName().toStdString());
      if (it != c.fields.end()) return QString::fromStdString(it->second);
      ADD_FAILURE() << control->objectName().toStdString() << " of " << c.table << " is in no map";
      return std::nullopt;
    };
    int checked = 0;
    const apptest::Outcome o = run.open(QString::fromUtf8(c.ribbon), c.steps, [&](QWidget* w) {
      auto judge = [&](QWidget* control, int room, const QString& field) {
        const auto it = widths.find(field.toUpper());
        if (it == widths.end()) {
          if (!c.fields.empty() && !field.isEmpty()) ADD_FAILURE() << control->objectName().toStdString() << ": no text field " << field.toStdString();
          return;
        }
        ++checked;
        const std::string name = std::string(c.table) + "." + it->first.toStdString();
        EXPECT_LE(room, it->second) << name << " (" << control->objectName().toStdString() << ") takes " << room
                                    << " characters, keeps " << it->second;
        auto* box = qobject_cast<QComboBox*>(control);
        if (!box || kDocumentedCuts.count(name)) return;
        for (int i = 0; i < box->count(); ++i)
          EXPECT_LE(box->itemText(i).trimmed().size(), it->second) << name << " offers " << box->itemText(i).toStdString();
      };
      // A number takes no more integer digits, nor more decimals, than its field keeps (more
      // decimals would be rounded away unseen at the save).
      auto judgeNumber = [&](ui::TGet* g, const QString& field) {
        const auto it = numbers.find(field.toUpper());
        if (it == numbers.end()) {
          // A figure kept as text (the fertigation days): as many characters as its digits.
          if (const auto text = widths.find(field.toUpper()); text != widths.end()) {
            ++checked;
            const platform::text::Picture& pic = g->pictureEngine();
            const int digits = pic.integerDigits() + (pic.decimals() > 0 ? pic.decimals() + 1 : 0);
            EXPECT_LE(digits, text->second) << c.table << "." << text->first.toStdString() << " (" << g->objectName().toStdString() << ")";
          } else if (!field.isEmpty()) {
            ADD_FAILURE() << g->objectName().toStdString() << ": no number field " << field.toStdString();
          }
          return;
        }
        ++checked;
        if (kDocumentedNumbers.count(std::string(c.table) + "." + it->first.toStdString())) return;
        const platform::db::FieldInfo& f = it->second;
        const int integers = f.length - (f.decimals > 0 ? f.decimals + 1 : 0);
        const std::string name = std::string(c.table) + "." + it->first.toStdString() + " (" + g->objectName().toStdString() + ")";
        EXPECT_LE(g->pictureEngine().integerDigits(), integers) << name << " picture " << g->picture().toStdString();
        EXPECT_LE(g->pictureEngine().decimals(), f.decimals) << name << " picture " << g->picture().toStdString();
      };
      for (ui::TGet* g : w->findChildren<ui::TGet*>()) {
        if (g->isReadOnly() || (g->type() != 'C' && g->type() != 'N')) continue;
        const std::optional<QString> field = tableField(g, g->tableFieldName());
        if (!field) continue;
        if (g->type() == 'C') judge(g, g->pictureEngine().length(), *field);
        else if (!c.fields.empty()) judgeNumber(g, *field);
      }
      for (QComboBox* box : w->findChildren<QComboBox*>())
        if (box->isEditable() && box->isEnabled())
          if (const std::optional<QString> field = tableField(box, {})) judge(box, typedRoom(box), *field);
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_GT(checked, 0) << "no field of " << c.table << " found";
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, FieldWidths, ::testing::Values(Edition::Tarnelo, Edition::Quindar),
                         [](const auto& info) { return apptest::editionName(info.param).toStdString(); });

}  // namespace
