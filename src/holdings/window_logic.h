#pragma once
// The holdings window's computations: pane totals, entry counters, the campaign spinner's
// steps and which buttons the panes' contents allow.
#include <QString>

namespace platform::db {
class Cursor;
}

namespace holdings {

// STR(value, width, decimals): rounded half away from zero, right-aligned; a value wider than
// `width` is shown whole rather than starred.
QString fixed(double value, int width, int decimals);

// CALCULARECINTOS: sums of the enclosures in the cursor's scope that belong to the plot (field
// bytes of its holding and plot numbers). The cursor comes back to the row it was on.
struct EnclosureTotals {
  double sigpac = 0;      // Superficie
  double cultivated = 0;  // SuperTra
  double plants = 0;
};
EnclosureTotals enclosureTotals(platform::db::Cursor& enclosures, const std::string& nexplota,
                                const std::string& nparcela);
// A surface total as its label shows it: 8 wide with 4 decimals, or 8 blanks when zero.
QString surfaceTotalText(double total);

// CALCULAGASTOS: `Total` of the rows in scope, `Tipo` 1 as expenses and any other as income.
struct MoneyTotals {
  double income = 0;
  double expenses = 0;
  double balance() const { return income - expenses; }
};
MoneyTotals expenseTotals(platform::db::Cursor& entries);

// CALCULAPRODU: gross quantity, quantity after yield and amount of the rows in scope.
struct ProductionTotals {
  double gross = 0;   // CantiBru
  double net = 0;     // Cantidad
  double amount = 0;  // Importe
};
ProductionTotals productionTotals(platform::db::Cursor& entries);

// PONNUMERO: the digits the counter pictures show, zero-padded to four; a count above 9999
// gets as many digits as it needs rather than a wrong figure.
QString counterDigits(unsigned count);

// One step of the campaign spinner (which holds Y+1).
struct CampaignStep {
  int campaign = 0;  // Y after the step
  bool refused = false;
  QString message;   // the stop box's text when refused
};
inline constexpr int kFirstCampaign = 2000;
CampaignStep stepCampaign(int campaign, int direction);
// A year typed into the spinner (the field shows Y+1).
CampaignStep typedCampaign(int spinnerValue);
// "Campaña 1999/2000 fuera de rango"
QString campaignOutOfRange(int campaign);

// The buttons that the panes' contents enable (plot-change step, point 7).
struct PaneButtons {
  bool plotEdit = false;         // plots "Modif.", "Borrar", "Notas"
  bool enclosureNew = false;
  bool enclosureEdit = false;    // "Modif.", "Borrar"
  bool expenseNew = false;
  bool expenseEdit = false;      // "Modificar", "Borrar", "Imprimir"
  bool productionNew = false;
  bool productionEdit = false;   // "Modificar", "Borrar", "Imprimir"
  bool sigpac = false;           // the two viewer buttons, shown and enabled together
};
PaneButtons paneButtons(unsigned plots, unsigned enclosures, unsigned expenses, unsigned production);

}  // namespace holdings
