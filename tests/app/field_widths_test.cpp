// Every entry field of the data dialogs against the table field it is saved to: a text field
// (an edit field tied to a field of its table or named after one, or an editable list named
// after one) takes no more characters than that field keeps, so that nothing typed is cut at the save. The cuts the program makes on
// purpose are listed below and are not typing: a catalogue name chosen from a list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "app_testing.h"
#include "data/store.h"
#include "platform/db/cursor.h"
#include "shell/principal.h"
#include "ui/tget.h"

namespace {

using apptest::Edition;

struct DialogCase {
  Edition edition;
  const char* ribbon;
  std::vector<const char*> steps;
  const char* table;
};

const char* const kFarm = " Explotaciones ";
const char* const kOperators = " Operadores y productos fitosanitarios";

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
  };
  return list;
}

// Cuts the program makes on purpose, by table and field: an entry of an editable list longer
// than the field, stored cut when chosen. Typing is never one: typed text is held to the field.
const std::map<std::string, const char*> kDocumentedCuts = {
    {"GASTOS.CONCEPTO", "a catalogue name (CONCEPTO, 40) chosen from the list is kept as its first 30"},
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
    for (const platform::db::FieldInfo& f : run.program().store()->alias(c.table)->table().dbf().fields())
      if (f.type == 'C') widths.emplace(QString::fromStdString(f.name).toUpper(), f.length);  // a name reaches its first field
    int checked = 0;
    const apptest::Outcome o = run.open(QString::fromUtf8(c.ribbon), c.steps, [&](QWidget* w) {
      auto judge = [&](QWidget* control, int room, const QString& field) {
        const auto it = widths.find(field.toUpper());
        if (it == widths.end()) return;
        ++checked;
        const std::string name = std::string(c.table) + "." + it->first.toStdString();
        EXPECT_LE(room, it->second) << name << " takes " << room << " characters, keeps " << it->second;
        auto* box = qobject_cast<QComboBox*>(control);
        if (!box || kDocumentedCuts.count(name)) return;
        for (int i = 0; i < box->count(); ++i)
          EXPECT_LE(box->itemText(i).trimmed().size(), it->second) << name << " offers " << box->itemText(i).toStdString();
      };
      for (ui::TGet* g : w->findChildren<ui::TGet*>())
        if (g->type() == 'C' && !g->isReadOnly())
          judge(g, g->pictureEngine().length(), g->tableFieldName().isEmpty() ? g->objectName() : g->tableFieldName());
      for (QComboBox* box : w->findChildren<QComboBox*>())
        if (box->isEditable() && box->isEnabled()) judge(box, typedRoom(box), box->objectName());
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_GT(checked, 0) << "no field of " << c.table << " found";
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, FieldWidths, ::testing::Values(Edition::Tarnelo, Edition::Quindar),
                         [](const auto& info) { return apptest::editionName(info.param).toStdString(); });

}  // namespace
