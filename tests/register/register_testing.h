#pragma once
// A started program folder with a holding's register rows and treatment entries as the tables
// hold them.
#include "holdings/holdings_testing.h"
#include "register/register_store.h"

namespace registertest {

using namespace holdingstest;

struct Register : Farm {
  // A CUADERNO row of holding h, plot p, enclosure r for the campaign.
  uint32_t enclosureRow(int campaign, int h, int p, int r, double superTra, const char* letter = " ",
                        const char* code = nullptr, const char* crop = "OLIVO") {
    const QString identifi = code ? QString::fromLatin1(code) : QString::number(h) + QString::number(p) + QString::number(r);
    return add("CUADERNO", Row()
                               .set("CAMPANA", n4(campaign).c_str())
                               .set("NExplota", n4(h).c_str())
                               .set("NParcela", n3(p).c_str())
                               .set("NRecinto", n3(r).c_str())
                               .set("Identifi", identifi)
                               .set("Identi2", letter)
                               .set("Provincia", "41")
                               .set("Municipio", "91")
                               .set("Poligono", "12")
                               .set("Parcela", QString::number(300 + r))
                               .set("Recinto", QString::number(r))
                               .set("UsoSig", crop)
                               .set("Superficie", superTra + 0.5)
                               .set("SuperTra", superTra)
                               .set("SuperCul", superTra)
                               .set("Plantas", 100));
  }
  // A treatment row of an entry.
  uint32_t treatment(int campaign, int h, int p, int r, Date fecha, const char* hora, const char* product) {
    return add("CUADER1", Row()
                              .set("CAMPANA", n4(campaign).c_str())
                              .set("NExplota", n4(h).c_str())
                              .set("NParcela", n3(p).c_str())
                              .set("NRecinto", n3(r).c_str())
                              .set("Identifi", QString::number(h) + QString::number(p) + QString::number(r))
                              .set("Fecha", fecha)
                              .set("Hora", hora)
                              .set("FitoNom", product));
  }
  // Positions the register window's cursors: CUADERNO scoped to the holding and campaign.
  void openRegister(int campaign, int h) {
    activate(h);
    Cursor& c = this->c("CUADERNO");
    c.setOrder(1);
    c.setScope(Value::ofChar(n4(campaign) + n4(h)));
    c.goTop();
  }
};

}  // namespace registertest
