#pragma once
// A started program folder with a holding's register rows and treatment entries as the tables
// hold them, reached through the typed table handles.
#include "data/own_cursor.h"
#include "data/tables.h"
#include "holdings/holdings_testing.h"
#include "register/register_store.h"

namespace registertest {

using namespace holdingstest;
using platform::db::RowValues;
namespace al = tables::alias;
using Enc = tables::CUADERNO;
using Trt = tables::CUADER1;
using Prod = tables::PRODUFI;

inline QString q4(int n) { return QString::fromStdString(n4(n)); }
inline QString q3(int n) { return QString::fromStdString(n3(n)); }

struct Register : Farm {
  using Farm::add;
  using Farm::c;
  using Farm::column;
  using Farm::numbers;

  template <class Table>
  Cursor& c(platform::db::AliasRef<Table> alias) {
    return s().cursor(alias);
  }
  // Appends a row through the cursor `alias`; returns its record number.
  template <class Table>
  uint32_t add(platform::db::AliasRef<Table> alias, const RowValues& row) {
    Cursor& cur = c(alias);
    cur.append(row);
    return cur.recno();
  }
  // The live rows of the alias's table by a field's text (blanks trimmed both sides) or number,
  // in record order.
  template <class Table>
  QStringList column(platform::db::AliasRef<Table>, const platform::db::Field<QString>& field) {
    data::OwnCursor cur(s().workspace(), Table::kName, 0);
    QStringList out;
    for (cur->goTop(); !cur->eof(); cur->skip()) out << cur->get(field).trimmed();
    return out;
  }
  template <class Table>
  std::vector<double> numbers(platform::db::AliasRef<Table>, const platform::db::Field<double>& field) {
    data::OwnCursor cur(s().workspace(), Table::kName, 0);
    std::vector<double> out;
    for (cur->goTop(); !cur->eof(); cur->skip()) out.push_back(cur->get(field));
    return out;
  }

  // A CUADERNO row of holding h, plot p, enclosure r for the campaign.
  uint32_t enclosureRow(int campaign, int h, int p, int r, double superTra, const char* letter = " ",
                        const char* code = nullptr, const char* crop = "OLIVO") {
    const QString identifi = code ? QString::fromLatin1(code) : QString::number(h) + QString::number(p) + QString::number(r);
    return add(al::CUADERNO, RowValues()
                                 .set(Enc::CAMPANA, q4(campaign))
                                 .set(Enc::NExplota, q4(h))
                                 .set(Enc::NParcela, q3(p))
                                 .set(Enc::NRecinto, q3(r))
                                 .set(Enc::Identifi, identifi)
                                 .set(Enc::Identi2, QString::fromLatin1(letter))
                                 .set(Enc::Provincia, QStringLiteral("41"))
                                 .set(Enc::Municipio, QStringLiteral("91"))
                                 .set(Enc::Poligono, QStringLiteral("12"))
                                 .set(Enc::Parcela, QString::number(300 + r))
                                 .set(Enc::Recinto, QString::number(r))
                                 .set(Enc::UsoSig, QString::fromUtf8(crop))
                                 .set(Enc::Superficie, superTra + 0.5)
                                 .set(Enc::SuperTra, superTra)
                                 .set(Enc::SuperCul, superTra)
                                 .set(Enc::Plantas, 100));
  }
  // A treatment row of an entry.
  uint32_t treatment(int campaign, int h, int p, int r, Date fecha, const char* hora, const char* product) {
    return add(al::CUADER1, RowValues()
                                .set(Trt::CAMPANA, q4(campaign))
                                .set(Trt::NExplota, q4(h))
                                .set(Trt::NParcela, q3(p))
                                .set(Trt::NRecinto, q3(r))
                                .set(Trt::Identifi, QString::number(h) + QString::number(p) + QString::number(r))
                                .set(Trt::Fecha, fecha)
                                .set(Trt::Hora, QString::fromLatin1(hora))
                                .set(Trt::FitoNom, QString::fromUtf8(product)));
  }
  // A product of the catalogue: registration, name, active matter, dose, spray volume, price.
  uint32_t catalogueProduct(const char* number, const char* name, const char* matter, double dose, double litres, double price,
                   const char* pest = "") {
    return add(al::PRODUFI, RowValues()
                                .set(Prod::NRegistro, QString::fromLatin1(number))
                                .set(Prod::Concepto, QString::fromUtf8(name))
                                .set(Prod::MACTIVA, QString::fromUtf8(matter))
                                .set(Prod::Objeto, QString::fromUtf8(pest))
                                .set(Prod::CMXH, dose)
                                .set(Prod::LitrosCal, litres)
                                .set(Prod::Precio, price));
  }
  // Positions the register window's cursors: CUADERNO scoped to the holding and campaign.
  void openRegister(int campaign, int h) {
    activate(h);
    Cursor& e = c(al::CUADERNO);
    e.setOrder(Enc::Tag::CUADERNO);
    e.setScope(Value::ofChar(n4(campaign) + n4(h)));
    e.goTop();
  }
};

}  // namespace registertest
