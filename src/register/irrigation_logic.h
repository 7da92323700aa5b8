#pragma once
// The irrigation entry's computations: the water an irrigation pattern uses per plant, per
// hectare and over the treated surface, its cubic metres and amount, and how a new entry's
// cubic metres and amount are shared out among the selected enclosures by surface.
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/core/date.h"
#include "register/enclosure_logic.h"

namespace farmregister {

// What the irrigation dialog holds (one CUADER6 row).
struct IrrigationValues {
  platform::text::Date fecha;
  QString periodo;
  double horas = 0;    // hours per irrigation
  QString riegos;      // irrigations in the period, as shown: 3 characters, blank for one
  double plantasH = 0; // plants per hectare
  double emisor = 0;   // emitters per plant
  double caudal = 0;   // litres per hour and emitter
  double conDP = 0, conDH = 0, conDS = 0, conPH = 0, conPS = 0;
  QString cultivo;
  double plantas = 0;
  double superTra = 0;  // hectares
  double precio = 0;    // per cubic metre
  double totalM3 = 0;
  double importe = 0;
  QString observa;
  double recintos = 1;
};

// The irrigations as a number: blank, zero or anything that is not a number above zero count
// as one irrigation.
int irrigationCount(const QString& riegos);
// How the irrigations field shows a count: right-aligned in 3 when above one, else 3 blanks.
QString irrigationsText(int count);

// VALIDARIEGO: recomputes plants per hectare, the five consumptions, the cubic metres and the
// amount from the pattern, the plants, the surface and the price. A division by zero gives 0.
void VALIDARIEGO(IrrigationValues& v);

// Plants per hectare, rounded to a whole number; zero without surface.
double plantsPerHectare(double plantas, double superTra);

// The month of a date in capitals ("MARZO"); blank for an empty date.
QString monthName(platform::text::Date date);

// What a new entry starts with for the enclosures it covers: S, their plants, their number and
// the plants per hectare.
struct IrrigationStart {
  double superTra = 0;
  double plantas = 0;
  int recintos = 0;
  double plantasH = 0;
};
IrrigationStart irrigationStart(const std::vector<EnclosureRow>& targets);

// One enclosure's part of an entry shared by surface: s/S of the cubic metres (whole cubic
// metres, as the table keeps them) and of the amount (2 decimals). Zero when S is zero.
struct IrrigationShare {
  double totalM3 = 0;
  double importe = 0;
};
IrrigationShare shareIrrigation(double s, double total, double totalM3, double importe);

}  // namespace farmregister
