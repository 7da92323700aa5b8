/*
 * Tests the catalogue listings built from store tables. A fixture starts a test store folder,
 * sends print output to a recorder and offers helpers that collect a document's text items and
 * append rows. Each test fills tables through cursors and positions them as a calling window
 * would. It then calls IMPRIMIR, which previews through the recorder, or catalogueList, which
 * returns the document directly. The checks cover the layout of the operators list, the machinery
 * totals, filters and scopes already on the tables, and the caller's cursor state coming back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "data/store_testing.h"
#include "data/tables.h"
#include "platform/report/painter.h"
#include "platform/report/report_testing.h"
#include "ui/filtexto.h"
#include "ui/imprimir.h"
#include "ui/services.h"

namespace {

namespace al = tables::alias;
using Concept = tables::CONCEPTO;

using platform::db::Cursor;
using platform::db::RowValues;
using platform::report::Document;
using platform::report::TextItem;
using platform::text::Date;
using storetest::Value;

class CatalogueListTest : public ::testing::Test {
 protected:
  // Services are replaced before any listing is built, so previews land in output. TearDown clears
  // them so that later tests do not reach this fixture's recorder.
  void SetUp() override {
    f.start();
    auto s = f.fakes.services();
    s.print = &output;
    ui::setServices(s);
  }
  void TearDown() override { ui::setServices({}); }

  // Every text item of the document, in painting order.
  static std::vector<TextItem> items(const Document& d) {
    std::vector<TextItem> out;
    for (const auto& p : d.pages)
      for (const auto& i : p.items)
        if (const auto* t = std::get_if<TextItem>(&i)) out.push_back(*t);
    return out;
  }
  // Trimmed text is compared whole and the first match is returned, so padded cells match but
  // substrings do not. The pointer refers into the vector passed in, so that vector must outlive
  // it.
  static const TextItem* find(const std::vector<TextItem>& all, const QString& text) {
    for (const auto& t : all)
      if (t.text.trimmed() == text) return &t;
    return nullptr;
  }

  // Appends the row through the cursor; its record number.
  template <class T>
  uint32_t add(platform::db::AliasRef<T> alias, const RowValues& row) {
    Cursor& c = f.s().cursor(alias);
    c.append(row);
    return c.recno();
  }

  storetest::Folder f;
  reporttest::RecordingOutput output;
};

TEST_F(CatalogueListTest, OperatorsPrintTwoLinesPerRecord) {
  auto op = [&](const char* code, const char* name, const char* street, const char* zip, const char* town,
                const char* province) {
    using O = tables::OPERADOR;
    return add(al::OPERADOR, RowValues()
                                 .set(O::Codigo, code)
                                 .set(O::Tipo, "A")
                                 .set(O::Nombre, name)
                                 .set(O::Nif, "12345678Z")
                                 .set(O::RopoOper, "0012345678")
                                 .set(O::Telefono1, "911223344")
                                 .set(O::Domicilio, street)
                                 .set(O::Cpostal, zip)
                                 .set(O::Localidad, town)
                                 .set(O::Provincia, province));
  };
  op("001", "TRATAMIENTOS AGRÍCOLAS DEL SUR S.L.", "CALLE MAYOR 12", "41001", "SEVILLA", "SEVILLA");
  const uint32_t second = op("002", "JUAN PÉREZ", "AVENIDA DEL CAMPO 3", "28001", "MADRID", "MADRID");
  // The operator cursor is left on the second record in code order and another table is selected.
  // After printing, the test checks that both have been restored.
  Cursor& operators = f.s().cursor(al::OPERADOR);
  operators.setOrder(tables::OPERADOR::Tag::CODIGO);
  operators.go(second);
  f.s().workspace().select(al::EXPLOTA.name);

  // The listing key picks the operators list, and IMPRIMIR previews it through the recorder
  // exactly once.
  ui::IMPRIMIR(f.s(), "OPERADOR");
  ASSERT_EQ(output.previewed.size(), 1u);
  const Document& doc = output.previewed[0];
  EXPECT_EQ(doc.name, "OPERADORES DE PRODUCTOS FITOSANITARIOS");
  const auto all = items(doc);
  ASSERT_TRUE(find(all, "OPERADORES DE PRODUCTOS FITOSANITARIOS"));
  ASSERT_TRUE(find(all, "Cód.Postal - Localidad - Provincia"));
  ASSERT_TRUE(find(all, "Núm.ROPO/Carnet"));
  ASSERT_TRUE(find(all, "Página:   1"));

  // The address and the postcode line of one record, one under the other in the same column.
  const TextItem* street = find(all, "CALLE MAYOR 12");
  const TextItem* town = find(all, "41001-SEVILLA (SEVILLA)");
  ASSERT_TRUE(street && town);
  EXPECT_GT(town->anchor.y(), street->anchor.y());
  EXPECT_NEAR(town->anchor.x(), street->anchor.x(), 1e-6);
  // The long name wraps inside its column, its first line beside the address.
  const TextItem* name = nullptr;
  for (const auto& t : all)
    if (t.text.startsWith("TRATAMIENTOS")) name = &t;
  ASSERT_TRUE(name);
  EXPECT_NEAR(name->anchor.y(), street->anchor.y(), 1e-6);
  // The next record starts below the second line of the first.
  const TextItem* next = find(all, "JUAN PÉREZ");
  ASSERT_TRUE(next && find(all, "28001-MADRID (MADRID)"));
  EXPECT_GT(next->anchor.y(), town->anchor.y());

  // The caller's table and record are back.
  EXPECT_EQ(f.s().workspace().selected(), al::EXPLOTA.name);
  EXPECT_EQ(operators.recno(), second);

  // Without postcode, town or province the second line is empty, not "- ()"; a part alone
  // prints alone.
  op("003", "SIN DIRECCIÓN", "", "", "", "");
  op("004", "SOLO PUEBLO", "", "", "CARMONA", "");
  op("005", "SOLO PROVINCIA", "", "", "", "HUELVA");
  output.previewed.clear();
  ui::IMPRIMIR(f.s(), "OPERADOR");
  ASSERT_EQ(output.previewed.size(), 1u);
  const auto more = items(output.previewed[0]);
  EXPECT_TRUE(find(more, "CARMONA"));
  EXPECT_TRUE(find(more, "(HUELVA)"));
  // Setting AGRO_SCREENSHOTS writes a PDF copy of the preview for inspection; no check depends on
  // it.
  if (const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS"); !folder.isEmpty()) {
    platform::report::writePdf(output.previewed[0], folder + QStringLiteral("/operadores.pdf"));
  }
  // Every text item of the second preview is checked for leftover separators.
  for (const auto& t : more) {
    EXPECT_NE(t.text.trimmed(), "- ()");
    EXPECT_NE(t.text.trimmed(), "-");
    EXPECT_FALSE(t.text.contains("()"));
  }
}

TEST_F(CatalogueListTest, MachineryLogTotalsItsAmounts) {
  // The seek and scope key "004  1" is the group "004" followed by the space-padded number "  1".
  add(al::CONCEPTO,
      RowValues().set(Concept::NCodigo, "004").set(Concept::NConcepto, "  1").set(Concept::Concepto, "TRACTOR JD 6120"));
  auto use = [&](int day, const char* what, double amount) {
    using M = tables::ALMACEN;
    add(al::ALMACEN, RowValues()
                         .set(M::NCodigo, "004")
                         .set(M::NConcepto, "  1")
                         .set(M::Fecha, Date::fromYmd(2022, 3, day))
                         .set(M::Concepto, what)
                         .set(M::Contador, "1250")
                         .set(M::Importe, amount));
  };
  use(1, "CAMBIO DE ACEITE", 120.5);
  use(9, "RUEDAS TRASERAS", 1380);
  use(20, "FILTROS", 45.25);
  Cursor& concepts = f.s().cursor(al::CONCEPTO);
  concepts.setOrder(Concept::Tag::NCODIGO);
  concepts.seek(QStringLiteral("004  1"));
  ASSERT_FALSE(concepts.eof());
  Cursor& machinery = f.s().cursor(al::ALMACEN);
  machinery.setOrder(tables::ALMACEN::Tag::NCODIGO);
  // The scope limits the machinery table to this machine's three uses.
  machinery.setScope(Value::ofChar("004  1"));

  const auto doc = ui::catalogueList(f.s(), "ALMACEN");
  ASSERT_TRUE(doc);
  const QStringList texts = doc->pages.at(0).texts();
  EXPECT_TRUE(texts.contains("Maquinaria - TRACTOR JD 6120"));
  // Dates print as day-month-year with hyphens.
  EXPECT_TRUE(texts.contains("20-03-2022"));
  EXPECT_TRUE(texts.contains("1.380,00"));
  // The total is 120.50 + 1380 + 45.25 = 1545.75, printed with a dot for thousands and a comma for
  // decimals.
  EXPECT_TRUE(texts.contains("1.545,75")) << texts.join(" | ").toStdString();
}

TEST_F(CatalogueListTest, RegisterListsWhatTheFilterLeavesAndConcernsOnlyItsGroup) {
  for (const char* n : {"AZUFRE 80", "COBRE 50", "AZOXISTROBIN 25"})
    add(al::FITOSA, RowValues()
                        .set(tables::FITOSA::Registro, "12345")
                        .set(tables::FITOSA::Nombre, n)
                        .set(tables::FITOSA::Texto, QString("12345 ") + n));
  Cursor& fitosa = f.s().cursor(al::FITOSA);
  // A null grid makes FILTEXTO filter the cursor only. "12345 COBRE 50" holds no "AZ", so the
  // listing drops it.
  ui::FILTEXTO("AZ", fitosa, nullptr);
  auto doc = ui::catalogueList(f.s(), "FITOSA");
  ASSERT_TRUE(doc);
  QStringList texts = doc->pages.at(0).texts();
  EXPECT_TRUE(texts.contains("AZUFRE 80"));
  EXPECT_TRUE(texts.contains("AZOXISTROBIN 25"));
  EXPECT_FALSE(texts.contains("COBRE 50"));
  // The filter is cleared so that it does not affect the concept checks below.
  fitosa.clearFilter();

  // Concepts of group 001 only, and the codes window's current concept kept.
  auto addConcept = [&](const char* group, const char* number, const char* name) {
    return add(al::CONCEPTO,
               RowValues().set(Concept::NCodigo, group).set(Concept::NConcepto, number).set(Concept::Concepto, name));
  };
  addConcept("001", "  1", "MANCOZEB");
  addConcept("002", "  1", "NITRATO AMÓNICO");
  const uint32_t current = addConcept("001", "  2", "GLIFOSATO");
  Cursor& concepts = f.s().cursor(al::CONCEPTO);
  concepts.setOrder(Concept::Tag::NCODIGO);
  // With the scope on group 001 and the cursor on GLIFOSATO, the record number and key count are
  // recorded. After the listing they must be the same.
  concepts.setScope(Value::ofChar("001"));
  concepts.go(current);
  const uint32_t shown = concepts.keyCount();
  doc = ui::catalogueList(f.s(), "FITOSAN");
  ASSERT_TRUE(doc);
  texts = doc->pages.at(0).texts();
  EXPECT_TRUE(texts.contains("MANCOZEB"));
  EXPECT_TRUE(texts.contains("GLIFOSATO"));
  EXPECT_FALSE(texts.contains("NITRATO AMÓNICO"));
  EXPECT_EQ(concepts.recno(), current);
  EXPECT_EQ(concepts.keyCount(), shown);
}

TEST_F(CatalogueListTest, EveryKeyBuildsAndUnknownKeysDoNothing) {
  // Each key that catalogueListKeys reports must build a document with at least one page, even on
  // a store with no added rows.
  for (const QString& key : ui::catalogueListKeys()) {
    SCOPED_TRACE(key.toStdString());
    const auto doc = ui::catalogueList(f.s(), key);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->pages.empty());
  }
  // An unknown key gives no document, and IMPRIMIR then previews nothing.
  EXPECT_FALSE(ui::catalogueList(f.s(), "NADA"));
  ui::IMPRIMIR(f.s(), "NADA");
  EXPECT_TRUE(output.previewed.empty());
}

}  // namespace
