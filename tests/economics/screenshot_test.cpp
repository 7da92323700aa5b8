// Pictures of the production and expense dialogs with a realistic sale, written to the folder
// named by AGRO_SCREENSHOTS (skipped without it): for looking at, not for asserting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QTimer>

#include "economics/economics.h"
#include "holdings/holdings_testing.h"

using namespace holdingstest;

namespace {

void shootNext(const QString& path) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, path] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    QTest::qWait(100);
    EXPECT_TRUE(dlg->grab().save(path));
    dlg->reject();
  });
  timer->start();
}

}  // namespace

TEST(EconomicsScreenshots, ProductionAndExpenseDialogs) {
  const QString folder = qEnvironmentVariable("AGRO_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "AGRO_SCREENSHOTS not set";
  Farm f;
  f.fakes.clock.current = QDateTime(QDate(2022, 11, 8), QTime(10, 0));
  f.holding(2, "HERMANOS GARCÍA ROMERO, S.C.");
  f.plot(2, 1, "OLIVAR DE LA LOMA", 12.5);
  f.add("PROVEEDO", Row().set("NExplota", "   1").set("Codigo", "C01").set("Nombre", "Cooperativa Olivarera San Isidro").set("Grupo", "   "));
  f.add("PRODU", Row()
                     .set("NExplota", "   2").set("NParcela", "  1").set("CAMPANA", "2022")
                     .set("Fecha", Date::fromYmd(2022, 11, 7)).set("Proveedo", "C01").set("Producto", "ACEITUNA")
                     .set("Calidad", "HOJIBLANCA").set("Calidad2", "ALMAZARA").set("Calidad3", "GRUESA")
                     .set("Concepto", "Entrega de aceituna de molino, campaña 2022/2023")
                     .set("CantiBru", 1500.0).set("CantiBru1", 1000.0).set("CantiBru2", 500.0)
                     .set("Rendto1", 90.0).set("Rendto2", 80.0).set("Cantidad1", 900.0).set("Cantidad2", 400.0)
                     .set("Rendto", 86.67).set("Precio", 0.62).set("Jornales", 2.0).set("PreJor", 55.0)
                     .set("Jornales2", 3.0).set("PreJor2", 60.0).set("Combusti", 35.0).set("PorDC", 2.0)
                     .set("PorIV", 10.0).set("PorIR", 2.0).set("NumFactu", "          14"));
  holdings::CARGACODIGOS(f.s());
  holdings::CARGAPROVEEDO(f.s());
  f.activate(2, 1);
  f.c("PRODU").setOrder(1);
  f.c("PRODU").goTop();
  shootNext(QDir(folder).filePath(QStringLiteral("production_dialog.png")));
  economics::PRODU(f.s(), QStringLiteral("Modificar apunte de producción"), false, 2022, nullptr);
  shootNext(QDir(folder).filePath(QStringLiteral("expense_dialog.png")));
  economics::GASTOS(f.s(), QStringLiteral("Alta de nuevo apunte"), true, 2022, nullptr);
}
