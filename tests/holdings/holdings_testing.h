/*
 * Farm builds on storetest::Folder. Its constructor starts the folder, installs the fakes'
 * services and resets the holdings selection and settings, and its destructor clears the services
 * again. The add helpers pad holding numbers to four characters and plot and enclosure numbers to
 * three, which is the form the keys take; activate, column and numbers depend on that padding.
 * rewire replaces the farm's store with one on other services, and RecordingPrint keeps the title
 * of each set-up it is asked for.
 */
#pragma once
// A started program folder for the holdings tests, with helpers that put holdings, plots,
// enclosures, entries and register rows in as the tables hold them.
#include <QString>
#include <string>

#include "data/own_cursor.h"
#include "data/store_testing.h"
#include "holdings/holdings.h"
#include "platform/report/painter.h"
#include "ui/services.h"

namespace holdingstest {

using storetest::Cursor;
using storetest::Value;
using data::Row;
using platform::text::Date;

// Right-justifies to width four with spaces, so 21 becomes "  21", the form NExplota and CAMPANA
// hold; a longer number is not cut.
inline std::string n4(int n) { return QString::number(n).rightJustified(4, QLatin1Char(' ')).toStdString(); }
// The same to width three, as NParcela and NRecinto hold: 7 becomes "  7".
inline std::string n3(int n) { return QString::number(n).rightJustified(3, QLatin1Char(' ')).toStdString(); }

struct Farm : storetest::Folder {
  Farm() {
    start();
    ui::setServices(fakes.services());
    // The holdings selection and settings are shared state that outlives a test, so each farm
    // starts from empty ones.
    holdings::shared().selection.clear();
    holdings::settings() = holdings::Settings{};
  }
  // The services are set globally, so they are emptied here to keep this farm's fakes out of later
  // tests.
  ~Farm() { ui::setServices({}); }

  uint32_t holding(int n, const char* name, bool withAdvice = false) {
    return add("EXPLOTA", Row().set("NExplota", n4(n).c_str()).set("Nombre", name).set("NoExenta", withAdvice));
  }
  uint32_t plot(int h, int p, const char* name, double surface = 0) {
    return add("PARCELAS",
               Row().set("NExplota", n4(h).c_str()).set("NParcela", n3(p).c_str()).set("Nombre", name).set("Superficie", surface));
  }
  uint32_t enclosure(int h, int p, int r, bool inRegister = true, double sigpac = 0, double cultivated = 0) {
    // The unpadded numbers joined together: holding 21, plot 1, enclosure 1 give "2111".
    const QString code = QString::number(h) + QString::number(p) + QString::number(r);
    return add("RECINTOS", Row()
                               .set("NExplota", n4(h).c_str())
                               .set("NParcela", n3(p).c_str())
                               .set("NRecinto", n3(r).c_str())
                               .set("Identifi", code)
                               .set("Provincia", "41")
                               .set("Municipio", "91")
                               .set("Agregado", "0")
                               .set("Zona", "0")
                               .set("Poligono", "12")
                               .set("Parcela", QString::number(300 + r))
                               .set("Recinto", QString::number(r))
                               .set("Superficie", sigpac)
                               .set("SuperTra", cultivated)
                               .set("Cuaderno", inRegister));
  }
  // A register row of a table keyed CAMPANA+NExplota+NParcela+NRecinto.
  uint32_t registerRow(const char* table, int campaign, int h, int p, int r) {
    return add(table, Row()
                          .set("CAMPANA", n4(campaign).c_str())
                          .set("NExplota", n4(h).c_str())
                          .set("NParcela", n3(p).c_str())
                          .set("NRecinto", n3(r).c_str()));
  }
  uint32_t expense(int h, int p, int campaign, int type, double total, Date paid = {}) {
    return add("GASTOS", Row()
                             .set("NExplota", n4(h).c_str())
                             .set("NParcela", n3(p).c_str())
                             .set("CAMPANA", n4(campaign).c_str())
                             .set("Fecha", Date::fromYmd(campaign, 3, 1))
                             .set("Concepto", type == 1 ? "ABONO" : "SUBVENCION")
                             .set("Tipo", type)
                             .set("Total", total)
                             .set("FPago", paid));
  }
  uint32_t production(int h, int p, int campaign, double gross, double net, double amount) {
    return add("PRODU", Row()
                            .set("NExplota", n4(h).c_str())
                            .set("NParcela", n3(p).c_str())
                            .set("CAMPANA", n4(campaign).c_str())
                            .set("Fecha", Date::fromYmd(campaign, 9, 1))
                            .set("Producto", "ACEITUNA")
                            .set("CantiBru", gross)
                            .set("Cantidad", net)
                            .set("Importe", amount));
  }

  // Positions the holdings, plots and enclosures cursors as the window would.
  void activate(int h, int p = 0) {
    Cursor& e = c("EXPLOTA");
    e.setOrder(1);
    e.seek(Value::ofChar(n4(h)));
    Cursor& pl = c("PARCELAS");
    pl.setOrder(1);
    // Scoping to the padded holding number keeps the plots cursor on this holding, so goTop finds
    // its first plot when p is 0.
    pl.setScope(Value::ofChar(n4(h)));
    if (p) pl.seek(Value::ofChar(n4(h) + n3(p)));
    else pl.goTop();
    Cursor& r = c("RECINTOS");
    r.setOrder(1);
    // The enclosures are scoped to the plot the plots cursor rests on after the seek or goTop, so
    // this step must come after them.
    r.setScope(Value::ofChar(n4(h) + pl.get("NParcela").str));
    r.goTop();
  }

  // The live rows of a table by a field's trimmed values, in record order.
  QStringList column(const char* table, const char* field) {
    // Order 0 walks records as stored, not by an index.
    data::OwnCursor cur(s().workspace(), table, 0);
    QStringList out;
    // Trimmed, so padded keys such as "  21" compare equal to "21".
    for (cur->goTop(); !cur->eof(); cur->skip()) out << cur->text(field).trimmed();
    return out;
  }
  std::vector<double> numbers(const char* table, const char* field) {
    data::OwnCursor cur(s().workspace(), table, 0);
    std::vector<double> out;
    for (cur->goTop(); !cur->eof(); cur->skip()) out.push_back(cur->num(field));
    return out;
  }
};

// A print output that notes the printer set-ups asked of it.
struct RecordingPrint : platform::report::PrintOutput {
  std::vector<QString> setUps;
  void preview(const platform::report::Document&) override {}
  void print(const platform::report::Document&) override {}
  bool setUp(const QString& title) override {
    setUps.push_back(title);
    // Always accepts, so the code under test goes on as if the printer had been set up.
    return true;
  }
};

// The farm's store again, on services of the test's choosing.
inline void rewire(Farm& f, platform::Services services) {
  // The old store's tables are closed before it is replaced, and the new store opens them with
  // ABREFI.
  f.s().closeAll();
  f.store = std::make_unique<data::Store>(f.path(), services, storetest::installation());
  f.store->ABREFI();
  // The global services are switched as well, so the UI uses the same services as the new store.
  ui::setServices(services);
}

}  // namespace holdingstest
