// Order templates and the contract settings: their defaults, the product slots and the dose
// rule, the editor and the chooser driven through their widgets, the active template, and the
// saves under another station's lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <map>

#include "platform/gui/data_grid.h"
#include "products/browoper.h"
#include "products/catalogue_logic.h"
#include "support/dialogs.h"
#include "treatments/contract.h"
#include "treatments/documents.h"
#include "treatments/templates.h"
#include "treatments/treatments.h"
#include "treatments_testing.h"
#include "ui/openers.h"
#include "ui/tget.h"
#include "ui/tssay.h"

using namespace treatmentstest;
using namespace testsupport::dialogs;
using data::Record;
using Tpl = tables::PATRON;
using Set = tables::FRECU2;

namespace {

void retype(QDialog* d, const QString& field, const QString& keys) {
  type(d, field.toLatin1().constData(), keys, Typing::Replace);
}

bool isTemplateWindow(QDialog* d) {
  return d->objectName() == QLatin1String("ELIGEPATRON") || qobject_cast<products::OperatorsWindow*>(d);
}

QString catalogueLine() {
  products::ProductLine p;
  p.nregistro = QStringLiteral("25123");
  p.concepto = QStringLiteral("AZUFRE MOJABLE");
  p.mactiva = QStringLiteral("AZUFRE 80%");
  p.objeto = QStringLiteral("OIDIO");
  p.cmxh = 3;
  p.litrosCal = 800;
  p.precio = 4.25;
  p.cmxhl = 0.3;
  p.sl = QStringLiteral("S");
  p.plazoSe = QStringLiteral(" 21");
  p.fitoToxi = QStringLiteral("Xi ");
  p.fcadu = Date::fromYmd(2030, 12, 31);
  p.titular = QStringLiteral("QUIMICAS DEL VALLE SOCIEDAD ANONIMA");
  return products::catalogueProductLine(p);
}

QString stored(Farm& f, uint32_t recno, const platform::db::Field<QString>& field) {
  data::OwnCursor c(f.s().workspace(), Tpl::kName);
  c->go(recno);
  return c->get(field);
}

}  // namespace

// A new template opens on the default title and footers; a product line fills its own slot;
// the dose per 100 l drives the dose per hectare.
TEST(Templates, DefaultsProductLineAndDoseRule) {
  Record t = treatments::templateShown(Record::blank(treatments::templateFields()), QStringLiteral("91 000 00 00"));
  EXPECT_EQ(t.get(Tpl::Titulo).trimmed(), QStringLiteral("ORDEN TÉCNICA DE TRATAMIENTO FITOSANITARIO"));
  EXPECT_EQ(t.get(Tpl::Titulo).left(28), QString(28, QLatin1Char(' ')));
  EXPECT_EQ(t.trimmed(Tpl::Pie4).left(24), QStringLiteral("y llamar al 91 000 00 00"));
  EXPECT_TRUE(t.trimmed(Tpl::Pie5).endsWith(QStringLiteral("personal AUTORIZADO.")));
  EXPECT_EQ(t.get(Tpl::SL3), QStringLiteral("L"));
  EXPECT_TRUE(t.fields().indexes.size() == 105u);  // every field but Cantidad

  t.set(Tpl::SL5, QStringLiteral("S"));
  t.set(Tpl::Precio4, 9.99);
  treatments::pickProduct(t, 5, catalogueLine());
  EXPECT_EQ(t.trimmed(Tpl::FitoNum5), QStringLiteral("25123"));
  EXPECT_EQ(t.trimmed(Tpl::FitoNom5), QStringLiteral("AZUFRE MOJABLE"));
  EXPECT_EQ(t.get(Tpl::Titular5), QStringLiteral("QUIMICAS DEL VA"));
  EXPECT_EQ(t.get(Tpl::FCadu5), Date::fromYmd(2030, 12, 31));
  EXPECT_DOUBLE_EQ(t.get(Tpl::Precio5), 4.25);
  EXPECT_DOUBLE_EQ(t.get(Tpl::Precio4), 9.99);
  EXPECT_EQ(t.get(Tpl::SL5), QStringLiteral("S"));  // not taken from the line
  EXPECT_TRUE(t.trimmed(Tpl::FitoNum4).isEmpty());

  t.set(Tpl::CMXHL1, 0.2);
  t.set(Tpl::LitrosCal1, 1000);
  EXPECT_FALSE(treatments::applyDoseRule(t, 1));
  EXPECT_DOUBLE_EQ(t.get(Tpl::CMXH1), 2);
  t.set(Tpl::CMXHL1, 0);
  EXPECT_TRUE(treatments::applyDoseRule(t, 1));
  EXPECT_DOUBLE_EQ(t.get(Tpl::CMXH1), 2);
}

// The generic template: its name and products cannot change, its texts can.
TEST(Templates, EditingTheGenericTemplate) {
  Farm f;
  f.s().cursor(alias::PATRON).go(1);
  onNextDialog([](QDialog* d) {
    auto* e = static_cast<treatments::TemplateEditor*>(d);
    EXPECT_TRUE(e->field(QStringLiteral("Nombre"))->isReadOnly());
    EXPECT_FALSE(e->findChild<QWidget*>(QStringLiteral("PATRON2"))->isEnabled());
    EXPECT_TRUE(e->findChild<QWidget*>(QStringLiteral("PATRON1"))->isEnabled());
    retype(d, QStringLiteral("DiasDif"), QStringLiteral("7"));
    click(d, "btn101");
  });
  EXPECT_TRUE(treatments::PATRON(f.s(), treatments::kEditTemplateTitle, false, nullptr));
  data::OwnCursor c(f.s().workspace(), Tpl::kName);
  c->go(1);
  EXPECT_DOUBLE_EQ(c->get(Tpl::DiasDif), 7);
  // The defaults it showed were stored with it.
  EXPECT_TRUE(c->get(Tpl::Pie1).startsWith(QStringLiteral("Para un EMPLEO SEGURO")));
  EXPECT_EQ(c->get(Tpl::Nombre).left(20), QStringLiteral(" PLANTILLA GENÉRICA "));
}

// A new template through the editor: a product picked in slot 2, the dose typed per 100 l, the
// price of slot 5 typed; what the window showed is what is stored.
TEST(Templates, NewTemplateThroughTheEditor) {
  Farm f;
  using Cat = tables::PRODUFI;
  f.s().cursor(alias::PRODUFI).append(RowValues()
                                          .set(Cat::Codigo, "F1")
                                          .set(Cat::Concepto, "AZUFRE MOJABLE")
                                          .set(Cat::NRegistro, "25123")
                                          .set(Cat::MACTIVA, "AZUFRE")
                                          .set(Cat::FCadu, Date::fromYmd(2030, 1, 1))
                                          .set(Cat::Precio, 4.5));
  f.s().cursor(alias::PRODUFI).goTop();
  onNextDialog([](QDialog* d) {
    auto* e = static_cast<treatments::TemplateEditor*>(d);
    EXPECT_EQ(e->shown().get(Tpl::Titulo).mid(28, 9), QStringLiteral("ORDEN TÉC"));
    retype(d, QStringLiteral("Nombre"), QStringLiteral("OLIVAR REPILO"));
    e->folder()->setCurrentIndex(1);
    QComboBox* pick = e->picker(2);
    ASSERT_EQ(pick->count(), 2);
    pick->setCurrentIndex(1);
    emit pick->activated(1);
    EXPECT_EQ(e->shown().trimmed(Tpl::FitoNom2), QStringLiteral("AZUFRE MOJABLE"));
    EXPECT_EQ(e->expiryMarker(2)->palette().color(QPalette::Window), QColor(0, 255, 0));
    retype(d, QStringLiteral("LitrosCal2"), QStringLiteral("1000"));
    retype(d, QStringLiteral("CMXHL2"), QStringLiteral("0.2"));
    EXPECT_FALSE(e->field(QStringLiteral("CMXH2"))->isEnabled());
    EXPECT_DOUBLE_EQ(e->shown().get(Tpl::CMXH2), 2);
    retype(d, QStringLiteral("CMXHL2"), QStringLiteral("0"));
    EXPECT_TRUE(e->field(QStringLiteral("CMXH2"))->isEnabled());
    retype(d, QStringLiteral("Precio5"), QStringLiteral("12.75"));
    click(d, "btn101");
  });
  EXPECT_TRUE(treatments::PATRON(f.s(), treatments::kNewTemplateTitle, true, nullptr));
  Cursor& t = f.s().cursor(alias::PATRON);
  EXPECT_EQ(t.trimmed(Tpl::Nombre), QStringLiteral("OLIVAR REPILO"));
  EXPECT_EQ(t.recno(), 2u);
  EXPECT_DOUBLE_EQ(t.get(Tpl::CMXH2), 2);
  EXPECT_DOUBLE_EQ(t.get(Tpl::Precio2), 4.5);
  EXPECT_DOUBLE_EQ(t.get(Tpl::Precio5), 12.75);
  EXPECT_DOUBLE_EQ(t.get(Tpl::Precio4), 0);
  EXPECT_EQ(t.get(Tpl::SL2), QStringLiteral("L"));
  EXPECT_TRUE(t.get(Tpl::Pie3).startsWith(QStringLiteral("LAVARSE")));
}

// From the operators window: the label opens the chooser, a new template is made there, and
// the chooser closes on it: it is the active template, remembered and shown on the label.
TEST(Templates, NewTemplateFromTheOperatorsWindowBecomesActive) {
  Farm f;
  f.s().cursor(alias::OPERADOR).go(f.adviser);
  treatments::registerOpeners();
  products::OperatorsWindow w(f.s(), 2026, 2026);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  onNextDialog(
      [](QDialog* chooser) {
        EXPECT_EQ(chooser->objectName(), QStringLiteral("ELIGEPATRON"));
        EXPECT_TRUE(chooser->findChild<QLabel*>(QStringLiteral("label604"))->text().startsWith(QStringLiteral("PLANTILLA GENÉRICA")));
        onNextDialog(
            [](QDialog* editor) {
              EXPECT_EQ(editor->windowTitle(), treatments::kNewTemplateTitle);
              retype(editor, QStringLiteral("Nombre"), QStringLiteral("CEREAL"));
              click(editor, "btn101");
            },
            isTemplateWindow);
        click(chooser, "btn106");
        EXPECT_EQ(chooser->findChild<QLabel*>(QStringLiteral("label604"))->text(), QStringLiteral("CEREAL"));
        click(chooser, "btn101");
      },
      isA<products::OperatorsWindow>);
  auto* label = w.findChild<ui::TSSay*>(QStringLiteral("linkTemplate"));
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_EQ(label->text(), QStringLiteral("( CEREAL )"));
  Cursor& s = f.s().cursor(alias::FRECU2);
  s.goTop();
  EXPECT_DOUBLE_EQ(s.get(Set::NRegiPatr), 2);
  w.reject();
}

// The chooser refuses to delete the generic template; a failed lock on the settings keeps the
// remembered template while the chooser's row stays the active one.
TEST(Templates, ChooserDeletionRuleAndLockedSettings) {
  Farm f;
  Cursor& t = f.s().cursor(alias::PATRON);
  t.append(RowValues().set(Tpl::Nombre, "ZANAHORIA"));
  t.go(1);
  f.fakes.prompter.answers = {true};
  onNextDialog([](QDialog* chooser) {
    click(chooser, "btn103");
    click(chooser, "btn101");
  });
  treatments::ELIGEPATRON(f.s(), nullptr);
  EXPECT_EQ(f.count(Tpl::kName), 2);
  bool refused = false;
  for (const auto& m : f.fakes.prompter.shown) refused |= m.text.startsWith(QStringLiteral("La PLANTILLA GENÉRICA no se puede eliminar."));
  EXPECT_TRUE(refused);

  OtherCopy other(f.path(), Set::kName, "record 1");
  ASSERT_TRUE(other.holding());
  t.go(2);
  onNextDialog([](QDialog* chooser) { chooser->reject(); });
  treatments::ELIGEPATRON(f.s(), nullptr);
  EXPECT_EQ(f.fakes.prompter.lastText(), data::kCannotChange);
  EXPECT_EQ(t.recno(), 2u);
  other.release();
  data::OwnCursor s(f.s().workspace(), Set::kName);
  s->goTop();
  EXPECT_DOUBLE_EQ(s->get(Set::NRegiPatr), 1);  // as the first closing left it
  EXPECT_EQ(stored(f, 2, Tpl::Nombre).trimmed(), QStringLiteral("ZANAHORIA"));
}

// ---- Contract settings ----------------------------------------------------------------------------

TEST(ContractSettings, DefaultsAndWarnings) {
  Record shown = treatments::contractShown(Record::blank(treatments::contractFields()), QStringLiteral("JAÉN                "));
  EXPECT_EQ(shown.trimmed(Set::LugarA), QStringLiteral("JAÉN"));
  EXPECT_TRUE(shown.trimmed(Set::Pie1A).startsWith(QStringLiteral("Reunidos los representantes")));
  EXPECT_EQ(shown.trimmed(Set::Pie16A), QStringLiteral("someten a la Jurisdicción y Tribunales de"));
  EXPECT_EQ(shown.get(Set::Pie16A).left(5), QString(5, QLatin1Char(' ')));
  EXPECT_TRUE(shown.trimmed(Set::Pie18A).isEmpty());

  treatments::Firm firm;
  firm.nombreRe = QStringLiteral("ANA");
  EXPECT_EQ(treatments::contractWarnings(firm).size(), 2);
  firm.applicators[1].name = QStringLiteral("PEDRO");
  firm.aplica = 2;
  firm.machines[0].description = QStringLiteral("ATOMIZADOR");
  firm.maquina = 1;
  EXPECT_TRUE(treatments::contractWarnings(firm).isEmpty());
  firm.nombreRe.clear();
  EXPECT_EQ(treatments::contractWarnings(firm),
            QStringList{QStringLiteral("Debe consignar los datos del representante de la empresa en los datos adicionales de la ficha del operador")});
}

// The default clauses stand in only while no clause line is set: a user who blanks one line
// (the first included) keeps it blank and keeps every other line, in the window and on paper.
TEST(ContractSettings, DefaultClausesOnlyWhenNoLineIsSet) {
  const auto& defaults = treatments::defaultClauses();
  struct Case {
    const char* what;
    std::map<int, QString> lines;  // clause number (0-based) -> stored text; the rest blank
  };
  const Case cases[] = {
      {"none set", {}},
      {"first blanked", {{1, QStringLiteral("MIS CONDICIONES")}, {9, QStringLiteral("5.- Precio pactado")}}},
      {"only the last set", {{17, QStringLiteral("Firmado en el campo")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Farm f;
    Cursor& set = f.s().cursor(alias::FRECU2);
    set.goTop();
    const std::array pies{Set::Pie1A,  Set::Pie2A,  Set::Pie3A,  Set::Pie4A,  Set::Pie5A,  Set::Pie6A,
                          Set::Pie7A,  Set::Pie8A,  Set::Pie9A,  Set::Pie10A, Set::Pie11A, Set::Pie12A,
                          Set::Pie13A, Set::Pie14A, Set::Pie15A, Set::Pie16A, Set::Pie17A, Set::Pie18A};
    RowValues row;
    for (size_t i = 0; i < pies.size(); ++i) {
      const auto it = c.lines.find(static_cast<int>(i));
      row.set(pies[i], it == c.lines.end() ? QString() : it->second);
    }
    ASSERT_TRUE(data::saveFields(f.fakes.services(), set, row));

    const Record shown = treatments::contractShown(Record::read(set, treatments::contractFields()), QString());
    const treatments::ContractSettings printed = treatments::readContractSettings(set);
    for (size_t i = 0; i < pies.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const auto it = c.lines.find(static_cast<int>(i));
      const QString expected = c.lines.empty() ? defaults[i] : it == c.lines.end() ? QString() : it->second;
      EXPECT_EQ(shown.trimmed(pies[i]), expected.trimmed());
      EXPECT_EQ(printed.clauses[i].trimmed(), expected.trimmed());
    }
  }
}

// The settings window: an edit-free Aceptar stores what it showed; a typed price is stored; a
// settings record locked by another station is refused with its own message.
TEST(ContractSettings, WindowStoresWhatItShowsAndRefusesALockedRecord) {
  Farm f;
  Cursor& o = f.s().cursor(alias::OPERADOR);
  o.go(f.firm);
  ASSERT_TRUE(data::saveFields(f.fakes.services(), o, RowValues().set(tables::OPERADOR::Localidad, "MARTOS")));
  onNextDialog([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Configuración de contrato de aplicación de productos fitosanitarios "));
    retype(d, QStringLiteral("PrecioA"), QStringLiteral("12.5"));
    click(d, "btn101");
    EXPECT_FALSE(d->isVisible());
  });
  treatments::CONFIGURACONTRATO(f.s(), nullptr);
  // The firm has no representative: one warning, the window still opened.
  ASSERT_GE(f.fakes.prompter.shown.size(), 1u);
  EXPECT_EQ(f.fakes.prompter.shown[0].title, data::kAttentionTitle);
  data::OwnCursor s(f.s().workspace(), Set::kName);
  s->goTop();
  EXPECT_EQ(s->trimmed(Set::LugarA), QStringLiteral("MARTOS"));
  EXPECT_DOUBLE_EQ(s->get(Set::PrecioA), 12.5);
  EXPECT_TRUE(s->get(Set::Pie10A).startsWith(QStringLiteral("5.- El precio unitario")));

  OtherCopy other(f.path(), Set::kName, "record 1");
  ASSERT_TRUE(other.holding());
  f.fakes.sound.tones.clear();
  onNextDialog([](QDialog* d) {
    retype(d, QStringLiteral("PrecioA"), QStringLiteral("20"));
    click(d, "btn101");
    EXPECT_TRUE(d->isVisible());
    d->reject();
  });
  treatments::CONFIGURACONTRATO(f.s(), nullptr);
  EXPECT_EQ(f.fakes.prompter.lastText(), treatments::kContractLockFailed);
  EXPECT_EQ(f.fakes.prompter.shown.back().kind, testsupport::Shown::Stop);
  EXPECT_EQ(f.fakes.sound.tones.size(), 2u);
  other.release();
  s->goTop();
  EXPECT_DOUBLE_EQ(s->get(Set::PrecioA), 12.5);
}

// The template editor's two pages, the chooser and the contract settings as pictures in the
// folder named by AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting.
TEST(WindowsToLookAt, TemplateWindowsAndContractSettings) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  Farm f;
  {
    treatments::TemplateEditor e(f.s(), treatments::kNewTemplateTitle, true);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.grab().save(folder + QStringLiteral("/patron1.png"));
    e.folder()->setCurrentIndex(1);
    QTest::qWait(50);
    e.grab().save(folder + QStringLiteral("/patron2.png"));
  }
  onNextDialog([folder](QDialog* d) {
    QTest::qWait(50);
    d->grab().save(folder + QStringLiteral("/eligepatron.png"));
    d->reject();
  });
  treatments::ELIGEPATRON(f.s(), nullptr);
  Cursor& o = f.s().cursor(alias::OPERADOR);
  o.go(f.firm);
  treatments::ContractSettingsDialog c(f.s(), treatments::readFirm(o));
  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  c.grab().save(folder + QStringLiteral("/pancontrato.png"));
}
