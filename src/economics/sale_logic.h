#pragma once
// The production entry's computations: the sale (ACTUPRO), the same-day breakdown
// (ACTUPROVAR), the date rule (VALIDAFECHAGAS), the breakdown indicator and button, and the
// holding's invoice counter.
#include <QString>
#include <array>
#include <optional>

#include "platform/core/date.h"

namespace economics {

struct SaleInput {
  double gross = 0;   // CantiBru
  double yield1 = 0;  // Rendto
  double yield2 = 0;  // RendtoX
  bool factor = false;  // FactorR: the yields multiply instead of being percentages
  double price = 0;
  std::array<double, 3> days{};      // Jornales, Jornales2, Jornales3
  std::array<double, 3> dayPrices{};  // PreJor, PreJor2, PreJor3
  double fuel = 0;
  double otherCosts = 0;
  double discountPct = 0;
  double vatPct = 0;
  double withholdingPct = 0;
  bool directEstimation = false;  // EXPLOTA->EDirecta
};

// The figures as the computation gives them: the amounts it rounds are in cents; the net
// quantity, the wage lines, their total and the costs are not rounded (their fields store them
// to the cent, and every figure worked out from them uses them whole).
struct Sale {
  double net = 0;     // Cantidad
  double amount = 0;  // Importe, cents of the price times the net quantity
  std::array<double, 3> wages{};  // ImporJor..3
  double totalDays = 0;
  double totalWages = 0;
  double meanDayPrice = 0;   // PreJorT
  double grossPerDay1 = 0;   // shown only
  double grossPerDayAll = 0;
  double totalCosts = 0;     // TotalGas
  double discount = 0;       // ImporDC
  double vatBase = 0;        // BaseIV
  double vat = 0;            // ImporIV
  double withholdingBase = 0;  // BaseIR
  double withholding = 0;      // ImporIR
  double netAmount = 0;        // ImporNE
  // The per-unit block, shown only.
  double netPerUnit = 0;
  double costsPerUnit = 0;
  double marginPerUnit = 0;
  double margin = 0;
};

// ACTUPRO.
Sale computeSale(const SaleInput& in);

inline constexpr int kBreakdownLines = 5;
struct BreakdownLine {
  double gross = 0;
  double yield = 0;
};
// The breakdown's yields are percentages, whatever the entry's factor box says.
struct Breakdown {
  std::array<double, kBreakdownLines> nets{};  // gross x yield / 100, not rounded
  double totalGross = 0;
  double yield = 0;     // the overall yield, rounded to Rendto's two decimals
  double totalNet = 0;  // from the rounded yield, not rounded
};
// ACTUPROVAR.
Breakdown computeBreakdown(const std::array<BreakdownLine, kBreakdownLines>& lines);

// The breakdown indicator: "5".."2" for the highest of lines 5..2 with gross above 0; blank
// otherwise and for a new entry.
QString breakdownIndicator(const std::array<double, kBreakdownLines>& grossLines, bool isNew);
// The same-day breakdown is offered only for an existing entry with net quantity above 0.
bool breakdownAvailable(bool isNew, double net);

// VALIDAFECHAGAS: the year must be the campaign year or the next; an empty date fails.
bool dateInCampaign(const platform::text::Date& date, int campaign);
// "El año de la fecha debe ser 2022 ó 2023"
QString campaignDateMessage(int campaign);

// The invoice number a new entry proposes: with automatic numbering the counter's value + 1,
// right-aligned in 12; otherwise 12 blanks.
QString proposedInvoiceNumber(const QString& counter, bool automatic);
// A number as the entry stores it: trimmed and right-aligned in 12.
QString invoiceNumberText(const QString& typed);
// The holding's counter after an entry numbered `saved` is saved: the larger of the two
// numbers, so it never goes back; nothing when the counter stays as it is.
std::optional<QString> invoiceCounterAfterSave(const QString& counter, const QString& saved);

}  // namespace economics
