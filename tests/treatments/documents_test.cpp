// The order, contract and certificate pages, checked on their page model: what is printed,
// where, and on which page.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "platform/report/painter.h"
#include "platform/report/plain_pdf.h"
#include "platform/report/report_testing.h"
#include "platform/text/rounding.h"
#include "treatments/contract.h"
#include "treatments/documents.h"
#include "treatments/templates.h"
#include "support/tempdir.h"
#include "treatments_testing.h"

using namespace treatmentstest;
using platform::report::Document;
using platform::report::Page;
using platform::report::PictureItem;
using platform::report::TextItem;
using treatments::OrderRecord;
using treatments::PrintEnclosure;

namespace {

using Ord = tables::ORDENES;
using OrdR = tables::ORDENESR;
using App = tables::APLICA;
using AppR = tables::APLICAR;

std::vector<const TextItem*> textsOf(const Page& page) {
  std::vector<const TextItem*> out;
  for (const auto& item : page.items)
    if (const auto* t = std::get_if<TextItem>(&item)) out.push_back(t);
  return out;
}

// The first text of the page that starts with `prefix` (null when none).
const TextItem* find(const Page& page, const QString& prefix) {
  for (const TextItem* t : textsOf(page))
    if (t->text.startsWith(prefix)) return t;
  return nullptr;
}

int count(const Page& page, const QString& text) {
  int n = 0;
  for (const TextItem* t : textsOf(page)) n += t->text.contains(text) ? 1 : 0;
  return n;
}

int pictures(const Page& page) {
  int n = 0;
  for (const auto& item : page.items) n += std::holds_alternative<PictureItem>(item) ? 1 : 0;
  return n;
}

std::vector<PrintEnclosure> enclosures(int n) {
  std::vector<PrintEnclosure> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({QStringLiteral("MARTOS"), QStringLiteral("23"), QStringLiteral("050"), QStringLiteral("  7"),
                    QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("  1"), QStringLiteral("1-%1").arg(i),
                    QStringLiteral("A"), 1.25, 1.0});
  return rows;
}

OrderRecord order() {
  OrderRecord r;
  r.nOrden = QStringLiteral("20260012");
  r.titulo = treatments::kDefaultTitle;
  r.fOrden = Date::fromYmd(2026, 4, 2);
  r.cultivo = QStringLiteral("OLIVAR");
  r.superficie = 9.5;
  r.superTra = 9;
  r.cuba = 1000;
  r.adviser = {QStringLiteral("44444444A"), QStringLiteral("R-ASE-1"), QStringLiteral("ASESOR UNO")};
  treatments::Slot& s = r.productSlots[0];
  s.nRegistro = QStringLiteral("25001");
  s.nombre = QStringLiteral("CUPROCOL");
  s.cmxhl = 0.25;
  s.sl = QStringLiteral("S");
  s.cantidad = 22.5;
  s.volumen = 9000;
  s.litros = 1000;
  s.importe = 112.5;
  return r;
}

const std::array<QString, 5> kFooter{QStringLiteral("PIE UNO"), QStringLiteral("PIE DOS"), QStringLiteral("PIE TRES"),
                                     QStringLiteral("PIE CUATRO"), QStringLiteral("PIE CINCO")};

Document drawnOrder(const OrderRecord& r, int rows) {
  platform::report::PagePrinter p(treatments::kOrderJob);
  treatments::drawOrder(p, r, enclosures(rows), kFooter);
  return p.take();
}

// Enclosure rows: seven fit on the first page; more go to the attached sheet, which starts a
// new page after a row printed below 27.5 cm.
TEST(OrderPrintout, EnclosuresOnThePageOrOnTheAttachedSheet) {
  struct Case {
    int rows;
    std::vector<int> perPage;  // enclosure rows printed on each page
    bool note;
  };
  for (const Case& c : {Case{7, {7}, false}, Case{8, {0, 8}, true}, Case{70, {0, 66, 4}, true}}) {
    SCOPED_TRACE(c.rows);
    const Document d = drawnOrder(order(), c.rows);
    ASSERT_EQ(d.pages.size(), c.perPage.size());
    EXPECT_EQ(d.name, QStringLiteral("Orden de tratamiento fitosanitario"));
    for (size_t i = 0; i < d.pages.size(); ++i) EXPECT_EQ(count(d.pages[i], QStringLiteral("MARTOS")), c.perPage[i]) << i;
    const TextItem* note = find(d.pages[0], QStringLiteral("Ver hoja adjunta"));
    EXPECT_EQ(note != nullptr, c.note);
    if (note) {
      EXPECT_EQ(note->angle, 60);
      EXPECT_EQ(note->anchor, QPointF(9.6, 10.6));
    }
  }
  // The attached sheet: its band and captions, rows from 1.9, the last row of the first sheet
  // at 27.9, the next page going on from 1.9 without captions, the total 0.4 below the last.
  const Document d = drawnOrder(order(), 70);
  EXPECT_NE(find(d.pages[1], QStringLiteral(" 2.- Fincas/Parcelas destinatarias ")), nullptr);
  EXPECT_EQ(find(d.pages[1], QStringLiteral("P0001"))->anchor.y(), 1.9);
  EXPECT_DOUBLE_EQ(find(d.pages[1], QStringLiteral("P0066"))->anchor.y(), 27.9);
  EXPECT_EQ(find(d.pages[2], QStringLiteral("         Localidad")), nullptr);
  EXPECT_DOUBLE_EQ(find(d.pages[2], QStringLiteral("P0067"))->anchor.y(), 1.9);
  EXPECT_DOUBLE_EQ(find(d.pages[2], QStringLiteral("Total  :"))->anchor.y(), 1.9 + 4 * 0.4 + 0.05);
  // On the first page a group row shows its group.
  std::vector<PrintEnclosure> group = enclosures(1);
  group[0].identifi = QStringLiteral("TODAS");
  group[0].identi2 = QStringLiteral("B");
  platform::report::PagePrinter p;
  treatments::drawOrder(p, order(), group, kFooter);
  const Document g = p.take();
  EXPECT_EQ(find(g.pages[0], QStringLiteral("TODAS B"))->anchor, QPointF(11.8, 8.2));
}

// The product rows: slot 1 and every later slot with a registration number, the dosage per
// 100 l or per ha, and the amounts or the tank column.
TEST(OrderPrintout, ProductRowsDosageAndLastColumns) {
  EXPECT_EQ(treatments::dosageText(order().productSlots[0]), QStringLiteral("  250 gr./100l.     22.50 kgr."));
  treatments::Slot perHa;
  perHa.dosis = 1.5;
  perHa.sl = QStringLiteral("L");
  perHa.cantidad = 13.5;
  EXPECT_EQ(treatments::dosageText(perHa), QStringLiteral(" 1500 cc./ha.        13.50 lts."));
  EXPECT_EQ(treatments::dosageText(perHa, 6), QStringLiteral("  1500 cc./ha.        13.50 lts."));
  // Wider than its width: printed whole.
  EXPECT_EQ(treatments::numberText(123456.789, 5, 2), QStringLiteral("123456.79"));

  OrderRecord r = order();
  r.productSlots[2] = r.productSlots[0];
  r.productSlots[2].nRegistro = QStringLiteral("25003");
  r.productSlots[2].nombre = QStringLiteral("AZUFRE");
  r.productSlots[2].importe = 10;
  r.productSlots[3].nombre = QStringLiteral("SIN NUMERO");  // no FitoNum: not printed
  // Tanks: the quantity per tank of each product with a dose per 100 l, one tank count.
  Document d = drawnOrder(r, 1);
  EXPECT_EQ(find(d.pages[0], QStringLiteral("AZUFRE"))->anchor, QPointF(3.1, 17.2));
  EXPECT_EQ(find(d.pages[0], QStringLiteral("SIN NUMERO")), nullptr);
  EXPECT_EQ(count(d.pages[0], QStringLiteral("cubas")), 1);
  EXPECT_NE(find(d.pages[0], QStringLiteral(" 9.00 cubas")), nullptr);
  EXPECT_NE(find(d.pages[0], QStringLiteral("Cuba 1000 lts")), nullptr);
  EXPECT_EQ(find(d.pages[0], QStringLiteral("    2.50 kgr."))->anchor.x(), 17.8);  // slot 1
  EXPECT_EQ(count(d.pages[0], QStringLiteral("    2.50 kgr.")), 2);
  for (const TextItem* t : textsOf(d.pages[0]))  // the third slot's starts at 18.0 and stays inside the frame
    if (t->text.endsWith(QLatin1String(" kgr.")) && t->anchor.x() > 17.7)
      EXPECT_LT(t->anchor.x() + platform::report::TextMetrics::width(t->font, t->text.trimmed()), 19.5) << t->text.toStdString();
  EXPECT_EQ(find(d.pages[0], QStringLiteral("Importe")), nullptr);
  // Amounts: each amount and their sum, no tank column.
  r.lImportes = true;
  d = drawnOrder(r, 1);
  EXPECT_EQ(count(d.pages[0], QStringLiteral("cubas")), 0);
  EXPECT_NE(find(d.pages[0], QStringLiteral(" 112.50")), nullptr);
  EXPECT_EQ(find(d.pages[0], QStringLiteral("  122.50"))->anchor.y(), 19.2);
  // No tank capacity: the division gives zero.
  r.lImportes = false;
  r.cuba = 0;
  d = drawnOrder(r, 1);
  EXPECT_NE(find(d.pages[0], QStringLiteral(" 0.00 cubas")), nullptr);
}

struct Orders : Farm {
  // An order of the adviser numbered 20260012 at `hora` with `rows` enclosure rows.
  void addOrder(const QString& hora, int rows, const QString& town) {
    s().cursor(alias::ORDENES).append(RowValues()
                                          .set(Ord::NifAse, "33333333P")
                                          .set(Ord::NOrden, "20260012")
                                          .set(Ord::Hora, hora)
                                          .set(Ord::Titulo, treatments::kDefaultTitle)
                                          .set(Ord::FOrden, Date::fromYmd(2026, 4, 2))
                                          .set(Ord::NomAse, "INGENIERO ASESOR")
                                          .set(Ord::FitoNum1, "25001")
                                          .set(Ord::FitoNom1, "CUPROCOL"));
    for (int i = 0; i < rows; ++i)
      s().cursor(alias::ORDENESR).append(RowValues()
                                             .set(OrdR::NifAse, "33333333P")
                                             .set(OrdR::NOrden, "20260012")
                                             .set(OrdR::Hora, hora)
                                             .set(OrdR::Localidad, town)
                                             .set(OrdR::Parcela, QString::number(i + 1)));
  }
};

// Numbers are not unique: the rows of an order are those of its number and time.
TEST(OrderPrintout, OnlyTheOrdersOwnEnclosuresAndTheActiveTemplatesFooter) {
  Orders f;
  f.addOrder("10:00:00", 2, "MARTOS");
  f.addOrder("11:30:00", 3, "ALCAUDETE");
  Cursor& orders = f.s().cursor(alias::ORDENES);
  orders.go(1);
  Document d = treatments::orderDocument(f.s());
  EXPECT_EQ(count(d.pages[0], QStringLiteral("MARTOS")), 2);
  EXPECT_EQ(count(d.pages[0], QStringLiteral("ALCAUDETE")), 0);
  orders.go(2);
  d = treatments::orderDocument(f.s());
  EXPECT_EQ(count(d.pages[0], QStringLiteral("ALCAUDETE")), 3);

  // The footer follows the active template, whichever the order was made with.
  Cursor& templates = f.s().cursor(alias::PATRON);
  templates.append(RowValues().set(tables::PATRON::Nombre, "OLIVAR").set(tables::PATRON::Pie1, "PIE DEL OLIVAR"));
  d = treatments::orderDocument(f.s());
  EXPECT_EQ(find(d.pages[0], QStringLiteral("PIE DEL OLIVAR"))->anchor, QPointF(1.2, 26.7));
  templates.go(1);
  d = treatments::orderDocument(f.s());
  EXPECT_EQ(find(d.pages[0], QStringLiteral("PIE DEL OLIVAR")), nullptr);
  // A template row gone meanwhile: the generic one.
  templates.go(2);
  templates.markDeleted();
  templates.go(2);
  d = treatments::orderDocument(f.s());
  EXPECT_EQ(find(d.pages[0], QStringLiteral("PIE DEL OLIVAR")), nullptr);
  EXPECT_EQ(templates.recno(), 1u);
}

// The adviser's signature: <NIF>.BMP in the program folder, whatever its case; a tax number
// that is no plain file name names no file.
TEST(OrderPrintout, SignaturePicture) {
  struct Case {
    const char* nif;
    const char* file;
  };
  for (const Case& c : {Case{"44444444A", "44444444A.BMP"}, Case{" X1234567L ", "X1234567L.BMP"}, Case{"../etc", ""},
                        Case{"A B", ""}, Case{"", ""}})
    EXPECT_EQ(treatments::signatureFile(QString::fromLatin1(c.nif)), QString::fromLatin1(c.file)) << c.nif;

  testsupport::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  auto drawn = [&] {
    platform::report::PagePrinter p;
    p.setPictureFolder(folder);
    treatments::drawOrder(p, order(), enclosures(1), kFooter);
    return pictures(p.take().pages[0]);
  };
  EXPECT_EQ(drawn(), 0);
  QFile(folder + QStringLiteral("/44444444a.bmp")).open(QIODevice::WriteOnly);  // unreadable: skipped
  EXPECT_EQ(drawn(), 0);
  QImage sig(60, 30, QImage::Format_RGB32);
  sig.fill(Qt::white);
  ASSERT_TRUE(sig.save(folder + QStringLiteral("/44444444a.bmp"), "BMP"));
  EXPECT_EQ(drawn(), 1);
}

// ---- Contract and certificate -------------------------------------------------------------------

TEST(ContractTexts, PriceClausePlaceLineAndCertificateDate) {
  EXPECT_EQ(treatments::priceClause(QStringLiteral("5.- El precio unitario es de   "), 12.5),
            QStringLiteral("5.- El precio unitario es de  12.50 €"));
  EXPECT_EQ(treatments::certificateDate(Date::fromYmd(2023, 2, 28), 3), Date::fromYmd(2023, 3, 3));
  EXPECT_EQ(treatments::certificateDate(Date::fromYmd(2024, 2, 28), 3), Date::fromYmd(2024, 3, 2));
  EXPECT_TRUE(treatments::certificateDate(Date(), 3).isEmpty());
  EXPECT_EQ(treatments::placeLine(QStringLiteral("JAÉN      "), Date::fromYmd(2023, 3, 3)), QStringLiteral("En JAÉN, a 3 de marzo de 2023"));
  EXPECT_TRUE(treatments::placeLine(QStringLiteral("JAÉN"), Date()).startsWith(QStringLiteral("En JAÉN, a ")));
}

struct Applications : Farm {
  treatments::Firm firm() {
    Cursor& o = s().cursor(alias::OPERADOR);
    o.go(this->Farm::firm);
    return treatments::readFirm(o);
  }
};

// The certificate names the person and machine stored with the application, completed from
// the firm's data of the same person or machine; the firm's choice only when none is stored.
TEST(ContractTexts, CertificateApplicatorAndMachine) {
  treatments::Firm firm;
  firm.applicators[0] = {QStringLiteral("PEDRO"), QStringLiteral("66666666C"), QStringLiteral("C-66"), QStringLiteral("Cualificado")};
  firm.applicators[1] = {QStringLiteral("LUISA"), QStringLiteral("77777777D"), QStringLiteral("C-77"), QStringLiteral("Básico")};
  firm.machines[2] = {QStringLiteral("ATOMIZADOR"), QStringLiteral("ROMA-3"), QStringLiteral("01-01-2020"), QStringLiteral("01-01-2025")};
  firm.aplica = 2;
  firm.maquina = 3;
  OrderRecord a;
  a.kind = treatments::Kind::Application;
  // None stored: the firm's choice.
  EXPECT_EQ(treatments::certificateApplicator(firm, a).name, QStringLiteral("LUISA"));
  EXPECT_EQ(treatments::certificateMachine(firm, a).acquired, QStringLiteral("01-01-2020"));
  // Stored, and still among the firm's people: with the card type.
  a.applicatorPerson = {QStringLiteral("66666666C"), QStringLiteral("C-66"), QStringLiteral("PEDRO")};
  EXPECT_EQ(treatments::certificateApplicator(firm, a).cardType, QStringLiteral("Cualificado"));
  // Stored and gone from the firm: as stored, no card type.
  a.applicatorPerson = {QStringLiteral("88888888E"), QStringLiteral("C-88"), QStringLiteral("ANTONIO")};
  const treatments::Applicator gone = treatments::certificateApplicator(firm, a);
  EXPECT_EQ(gone.name + gone.nif + gone.card + gone.cardType, QStringLiteral("ANTONIO88888888EC-88"));
  a.desEqui = QStringLiteral("MOCHILA");
  a.cenEqui = QStringLiteral("ROMA-9");
  EXPECT_EQ(treatments::certificateMachine(firm, a).description, QStringLiteral("MOCHILA"));
  a.cenEqui = QStringLiteral("ROMA-3");
  EXPECT_EQ(treatments::certificateMachine(firm, a).inspected, QStringLiteral("01-01-2025"));
  // Nothing chosen, nothing stored: blank.
  firm.aplica = 0;
  firm.maquina = 0;
  EXPECT_TRUE(treatments::certificateApplicator(firm, OrderRecord{}).name.isEmpty());
  EXPECT_TRUE(treatments::certificateMachine(firm, OrderRecord{}).description.isEmpty());
}

// A saved application printed as contract and certificate: the settings, the price clause,
// the certificate's date, the amounts only on the certificate, the stored applicator.
TEST(ContractPrintout, ContractAndCertificateOfASavedApplication) {
  Applications f;
  OrderRecord r = f.newApplication();
  r.fOrden = Date::fromYmd(2023, 2, 28);
  ASSERT_TRUE(f.save(r).saved);
  // The firm chooses another applicator afterwards.
  Cursor& o = f.s().cursor(alias::OPERADOR);
  o.go(f.Farm::firm);
  ASSERT_TRUE(data::saveFields(f.fakes.services(), o,
                               RowValues().set(tables::OPERADOR::NomApli2, "OTRA PERSONA").set(tables::OPERADOR::Aplica, 2)));
  Cursor& set = f.s().cursor(alias::FRECU2);
  set.goTop();
  ASSERT_TRUE(data::saveFields(f.fakes.services(), set,
                               RowValues()
                                   .set(tables::FRECU2::PrecioA, 12.5)
                                   .set(tables::FRECU2::DiasDifA, 3)
                                   .set(tables::FRECU2::LugarA, "MARTOS")
                                   .set(tables::FRECU2::Pie1A, "Reunidos")
                                   .set(tables::FRECU2::Pie10A, "5.- El precio es de")));

  auto both = [&] { return std::pair{treatments::contractDocument(f.s(), false), treatments::contractDocument(f.s(), true)}; };
  auto [contract, certificate] = both();
  ASSERT_EQ(contract.pages.size(), 1u);
  EXPECT_EQ(contract.name, QStringLiteral("Contrato de aplicación de productos fitosanitarios"));
  EXPECT_EQ(certificate.name, QStringLiteral("ACTA ACREDITATIVA DE TRATAMIENTO FITOSANITARIO REALIZADO"));
  const Page& c = contract.pages[0];
  EXPECT_EQ(find(c, QStringLiteral("5.- El precio es de"))->text, QStringLiteral("5.- El precio es de  12.50 €"));
  EXPECT_EQ(find(c, QStringLiteral("5.- El precio es de"))->anchor.y(), 17.5 + 9 * 0.4);
  EXPECT_EQ(find(c, QStringLiteral("En MARTOS"))->text, QStringLiteral("En MARTOS, a 28 de febrero de 2023"));
  EXPECT_EQ(find(c, QStringLiteral("Productos fitosanitarios: "))->text,
            QStringLiteral("Productos fitosanitarios: CUPROCOL - AZUFRE"));
  EXPECT_EQ(count(c, QStringLiteral("MARTOS")), 2 + 1);  // two enclosures and the place line
  EXPECT_EQ(find(c, QStringLiteral("Nombre      :  ")), nullptr);  // the contract names no applicator
  const Page& a = certificate.pages[0];
  EXPECT_EQ(find(a, QStringLiteral("En MARTOS"))->text, QStringLiteral("En MARTOS, a 3 de marzo de 2023"));
  EXPECT_EQ(find(a, QStringLiteral("Nombre      :  "))->text.trimmed(), QStringLiteral("Nombre      :  PEDRO APLICADOR"));
  EXPECT_EQ(find(a, QStringLiteral("Importe")), nullptr);
  EXPECT_NE(find(a, QStringLiteral("    Plazo de seguridad")), nullptr);

  ASSERT_TRUE(data::saveFields(f.fakes.services(), set, RowValues().set(tables::FRECU2::LImporteA, true)));
  auto [contract2, certificate2] = both();
  EXPECT_EQ(contract2.pages[0].texts(), contract.pages[0].texts());
  EXPECT_EQ(find(certificate2.pages[0], QStringLiteral("Importe"))->anchor, QPointF(18.6, 19.55));
}

// Settings never accepted: the contract prints the clauses the settings window offers, the
// price clause with its price; once accepted, what was stored.
TEST(ContractPrintout, ClausesNeverSetPrintAsTheSettingsWindowOffersThem) {
  Applications f;
  OrderRecord r = f.newApplication();
  ASSERT_TRUE(f.save(r).saved);
  Cursor& set = f.s().cursor(alias::FRECU2);
  set.goTop();
  ASSERT_TRUE(data::saveFields(f.fakes.services(), set, RowValues().set(tables::FRECU2::PrecioA, 7.0)));
  const Page page = treatments::contractDocument(f.s(), false).pages.at(0);
  const auto& clauses = treatments::defaultClauses();
  for (size_t i = 0; i < clauses.size(); ++i) {
    if (clauses[i].isEmpty()) continue;
    SCOPED_TRACE(i + 1);
    const auto* line = find(page, clauses[i].left(40));
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->anchor.y(), 17.5 + static_cast<double>(i) * 0.4);
  }
  EXPECT_TRUE(find(page, QStringLiteral("5.- El precio unitario"))->text.endsWith(QStringLiteral("  7.00 €")));
}

// Registration numbers as long as the field holds end before the rule that closes their column,
// whole, on the order and the certificate; a short one keeps the usual font.
TEST(OrderPrintout, RegistrationNumbersStayInsideTheirColumn) {
  OrderRecord r = order();
  r.productSlots[1] = r.productSlots[0];
  r.productSlots[1].nRegistro = QStringLiteral("ES-00123");
  r.productSlots[2] = r.productSlots[0];
  r.productSlots[2].nRegistro = QStringLiteral("12345678");
  treatments::Firm firm;
  treatments::ContractSettings cs;
  for (const bool certificate : {false, true}) {
    SCOPED_TRACE(certificate);
    platform::report::PagePrinter p(treatments::kOrderJob);
    if (certificate) treatments::drawCertificate(p, r, enclosures(1), firm, cs);
    else treatments::drawOrder(p, r, enclosures(1), kFooter);
    const Document d = p.take();
    for (const QString& number : {QStringLiteral("25001"), QStringLiteral("ES-00123"), QStringLiteral("12345678")}) {
      const TextItem* t = find(d.pages[0], number);
      ASSERT_NE(t, nullptr) << number.toStdString();
      EXPECT_EQ(t->text.trimmed(), number);
      EXPECT_DOUBLE_EQ(t->anchor.x(), 1.6);
      EXPECT_LT(t->anchor.x() + platform::report::TextMetrics::width(t->font, number), 3.0) << number.toStdString();
      if (number == QStringLiteral("25001")) {
        EXPECT_EQ(t->font.pointSize, 9);
      }
    }
  }
}

// The same, measured in the PDF a user gets: the widest registration numbers the field holds
// (eight capital W or M) end before the rule at 3 cm as the PDF's own font draws them, on the
// order and on the certificate, and the column captions stay between their rules.
TEST(OrderPrintout, WidestRegistrationNumbersAndCaptionsStayInsideTheirRulesInThePdf) {
  OrderRecord r = order();
  const QString numbers[] = {QStringLiteral("WWWWWWWW"), QStringLiteral("MMMMMMMM"), QStringLiteral("ES-00123"),
                             QStringLiteral("12345678")};
  for (size_t i = 0; i < std::size(numbers); ++i) {
    r.productSlots[i] = r.productSlots[0];
    r.productSlots[i].nRegistro = numbers[i];
  }
  const double rule = 3.0 / 2.54 * 72, left = 1.5 / 2.54 * 72;
  r.lImportes = true;  // with the amounts' column, whose caption closes the table
  treatments::Firm firm;
  treatments::ContractSettings cs;
  cs.lImporteA = true;
  testsupport::TempDir dir;
  for (const bool certificate : {false, true}) {
    SCOPED_TRACE(certificate ? "acta" : "orden");
    platform::report::PagePrinter p(treatments::kOrderJob);
    if (certificate) treatments::drawCertificate(p, r, enclosures(1), firm, cs);
    else treatments::drawOrder(p, r, enclosures(1), kFooter);
    const QString pdf = QString::fromStdString((dir.path() / (certificate ? "acta.pdf" : "orden.pdf")).string());
    const Document d = p.take();
    // Only what does not fit is made smaller: the captions that fit keep the caption font.
    EXPECT_EQ(find(d.pages[0], QStringLiteral("      Provincia"))->font.pointSize, 8);
    // Through the painter (fonts embedded) and, as the preview saves it, through the plain
    // writer (the standard PDF fonts): the same widths either way.
    for (const bool plain : {false, true}) {
      SCOPED_TRACE(plain ? "escritor sencillo" : "pintor");
      if (plain) {
        if (!platform::report::PlainPdf::printsAlike(d.pages[0])) continue;  // the painter alone prints it
        platform::report::PlainPdf file(pdf, pdf, d.name);
        file.add(d.pages[0]);
        file.finish();
      } else {
        platform::report::writePdf(d, pdf);
      }
      const std::vector<reporttest::Word> words = reporttest::words(pdf, 1);
      for (const QString& number : numbers) {
        const auto w = std::find_if(words.begin(), words.end(), [&](const reporttest::Word& x) { return x.text == number; });
        ASSERT_NE(w, words.end()) << number.toStdString();
        EXPECT_GT(w->xMin, left) << number.toStdString();
        EXPECT_LT(w->xMax, rule) << number.toStdString() << " acaba " << w->xMax - rule << " pt tras la raya";
      }
      // The captions of the enclosure table and of the registration number between their rules.
      const std::tuple<const char*, double, double> captions[] = {
          {"N.Reg.", 1.5, 3.0},     {"Superf.SIGPAC", 15.5, 17.5}, {"Superf.Tratada", 17.5, 19.5}, {"Recinto", 13.5, 15.5},
          {"Provincia", 5.7, 7.5}, {"Localidad", 1.5, 5.7},      {"Importe", 17.9, 19.5}};
      for (const auto& [caption, from, to] : captions) {
        const auto w = std::find_if(words.begin(), words.end(), [&](const reporttest::Word& x) { return x.text == QLatin1String(caption); });
        ASSERT_NE(w, words.end()) << caption;
        EXPECT_GT(w->xMin, from / 2.54 * 72) << caption;
        EXPECT_LT(w->xMax, to / 2.54 * 72) << caption << " acaba " << w->xMax - to / 2.54 * 72 << " pt tras la raya";
      }
    }
  }
}

// An application of more than seven enclosures: both documents point to the attached sheet.
TEST(ContractPrintout, EightEnclosuresGoToTheAttachedSheet) {
  OrderRecord r = order();
  treatments::Firm firm;
  treatments::ContractSettings cs;
  for (bool certificate : {false, true}) {
    platform::report::PagePrinter p;
    if (certificate) treatments::drawCertificate(p, r, enclosures(8), firm, cs);
    else treatments::drawContract(p, r, enclosures(8), firm, cs);
    const Document d = p.take();
    ASSERT_EQ(d.pages.size(), 2u);
    EXPECT_EQ(find(d.pages[0], QStringLiteral("Ver hoja adjunta"))->anchor, QPointF(9.6, 13.6));
    EXPECT_NE(find(d.pages[1], QStringLiteral(" 3.- Fincas/Parcelas destinatarias ")), nullptr);
    EXPECT_EQ(count(d.pages[1], QStringLiteral("MARTOS")), 8);
  }
}

}  // namespace

// ---- Documents to look at ---------------------------------------------------------------------------
namespace {

// A realistic order of nine enclosures and three products, its contract and its certificate,
// written as PDFs into the folder named by AGRO_SCREENSHOTS (skipped without it).
TEST(DocumentsToLookAt, OrderContractAndCertificatePdfs) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  OrderRecord r;
  r.nOrden = QStringLiteral("20230014");
  r.titulo = treatments::kDefaultTitle;
  r.fOrden = Date::fromYmd(2023, 2, 28);
  r.fLimite = Date::fromYmd(2023, 3, 10);
  r.cultivo = QStringLiteral("OLIVAR");
  r.nombreEx = QStringLiteral("FINCA LOS OLIVOS S.L.");
  r.nifEx = QStringLiteral("B23456789");
  r.nombreRe = QStringLiteral("MARÍA NÚÑEZ PEÑA");
  r.nifRe = QStringLiteral("12345678Z");
  r.domicilio = QStringLiteral("CALLE REAL, 4");
  r.cpostal = QStringLiteral("23600");
  r.localidad = QStringLiteral("MARTOS");
  r.provincia = QStringLiteral("JAÉN");
  r.teleEx1 = QStringLiteral("953000000");
  r.plaga11 = QStringLiteral("Repilo (Fusicladium oleagineum) y prays del olivo");
  r.justifi[0] = QStringLiteral("Condiciones de humedad favorables a la infección tras las lluvias de febrero.");
  r.justifi[1] = QStringLiteral("Umbral de intervención superado en el muestreo de hojas.");
  r.condicion1 = QStringLiteral("No tratar con viento ni con previsión de lluvia en las 24 horas siguientes.");
  r.observa1 = QStringLiteral("Mojar bien el interior de la copa.");
  r.tiMedida = QStringLiteral("Poda");
  r.inMedida = QStringLiteral("Aclareo");
  r.feMedida = Date::fromYmd(2023, 3, 3);
  r.cuba = 2000;
  r.adviser = {QStringLiteral("44444444A"), QStringLiteral("ROPO-23-0045"), QStringLiteral("ANTONIO ASESOR GARCÍA")};
  r.applicator = {QStringLiteral("55555555B"), QStringLiteral("CARNE-0012"), QStringLiteral("PEDRO APLICADOR RUIZ")};
  r.applicatorPerson = {QStringLiteral("66666666C"), QStringLiteral("CU-2021-77"), QStringLiteral("LUIS CAPATAZ MORA")};
  r.desEqui = QStringLiteral("ATOMIZADOR");
  r.cenEqui = QStringLiteral("ROMA-J-1234");
  const struct {
    const char *num, *name, *act, *sl;
    double cmxhl, dosis, litros, price;
  } products[] = {{"25001", "CUPROCOL", "OXICLORURO CU", "L", 0.3, 3, 1000, 8.4},
                  {"ES-00123", "AZUFRE 80", "AZUFRE", "S", 0, 2.5, 1000, 1.9},
                  {"22150", "DIMETOATO 40", "DIMETOATO", "L", 0.1, 1, 1000, 12.1}};
  std::vector<PrintEnclosure> rows = enclosures(9);
  r.superTra = 9;
  r.superficie = 11.25;
  for (size_t i = 0; i < 3; ++i) {
    treatments::Slot& s = r.productSlots[i];
    s.nRegistro = QString::fromLatin1(products[i].num);
    s.nombre = QString::fromLatin1(products[i].name);
    s.materia = QString::fromLatin1(products[i].act);
    s.sl = QString::fromLatin1(products[i].sl);
    s.cmxhl = products[i].cmxhl;
    s.dosis = products[i].dosis;
    s.litros = products[i].litros;
    s.cantidad = s.dosis * r.superTra;
    s.volumen = s.litros * r.superTra;
    s.precio = products[i].price;
    s.importe = platform::text::roundHalfAway(s.cantidad * s.precio, 2);
    s.plazoSe = QStringLiteral(" 15");
  }
  const std::array<QString, 5> footer = treatments::defaultFooter(treatments::templateSettings().poisonCentrePhone);
  platform::report::PagePrinter order(treatments::kOrderJob);
  treatments::drawOrder(order, r, rows, footer);
  platform::report::writePdf(order.take(), folder + QStringLiteral("/orden.pdf"));

  treatments::Firm firm;
  firm.nombre = QStringLiteral("TRATAMIENTOS DEL SUR S.L.");
  firm.nif = QStringLiteral("B23000001");
  firm.nombreRe = QStringLiteral("JUAN GERENTE LÓPEZ");
  firm.nifRe = QStringLiteral("11111111H");
  firm.domicilio = QStringLiteral("POLÍGONO INDUSTRIAL, NAVE 7");
  firm.telefono1 = QStringLiteral("953111111");
  firm.cpostal = QStringLiteral("23001");
  firm.localidad = QStringLiteral("JAÉN");
  firm.provincia = QStringLiteral("JAÉN");
  firm.ropoOper = QStringLiteral("ROPO-23-0002");
  firm.applicators[0] = {QStringLiteral("LUIS CAPATAZ MORA"), QStringLiteral("66666666C"), QStringLiteral("CU-2021-77"),
                         QStringLiteral("Cualificado")};
  firm.machines[0] = {QStringLiteral("ATOMIZADOR ARRASTRADO 2000 L"), QStringLiteral("ROMA-J-1234"), QStringLiteral("15-03-2019"),
                      QStringLiteral("10-01-2023")};
  treatments::ContractSettings cs;
  cs.plagaA = QStringLiteral("Repilo y prays del olivo");
  cs.tecnica = QStringLiteral("Pulverización hidroneumática");
  cs.plazoA = QStringLiteral(" 15");
  cs.lugarA = QStringLiteral("MARTOS");
  cs.precioA = 12.5;
  cs.diasDifA = 3;
  cs.lImporteA = true;
  std::copy(treatments::defaultClauses().begin(), treatments::defaultClauses().end(), cs.clauses.begin());
  r.kind = treatments::Kind::Application;
  platform::report::PagePrinter contract(treatments::kContractJob);
  treatments::drawContract(contract, r, rows, firm, cs);
  platform::report::writePdf(contract.take(), folder + QStringLiteral("/contrato.pdf"));
  platform::report::PagePrinter certificate(treatments::kCertificateJob);
  treatments::drawCertificate(certificate, r, rows, firm, cs);
  platform::report::writePdf(certificate.take(), folder + QStringLiteral("/acta.pdf"));
}

}  // namespace
