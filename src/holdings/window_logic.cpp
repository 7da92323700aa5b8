/*
 * Sums rows in a cursor's scope for the holdings window's panes and formats the texts that those
 * totals and counters show. It also works out the campaign spinner's steps and which pane buttons
 * are enabled. Every sum goes through walk, which scans from the top under a read session and then
 * puts the cursor back where it was. Only the enclosure sum stops early: it counts the matching
 * rows before the first row of another plot.
 */
#include "holdings/window_logic.h"

#include <string>

#include "data/tables.h"
#include "platform/db/cursor.h"
#include "platform/text/rounding.h"

namespace holdings {

QString fixed(double value, int width, int decimals) {
  // rightJustified pads but never truncates: fixed(1234.5, 8, 2) gives " 1234.50", while
  // fixed(1234567.5, 8, 2) keeps all ten characters.
  return QString::number(platform::text::roundHalfAway(value, decimals), 'f', decimals).rightJustified(width, QLatin1Char(' '));
}

namespace {

// Walks the cursor's scope from the top and comes back to the row it was on.
template <typename Fn>
void walk(platform::db::Cursor& c, Fn fn) {
  const bool wasEof = c.eof();
  const uint32_t at = c.recno();
  // The read session lasts for the scan and for the return to the starting row, and ends when walk
  // returns.
  const platform::db::ReadSession reading(c.tablePtr());
  for (c.goTop(); !c.eof(); c.skip())
    if (!fn(c)) break;
  // A cursor that started at end of file has no row to go back to, so it is sent past the last
  // row: goBottom, then skip.
  if (wasEof) {
    c.goBottom();
    if (!c.eof()) c.skip();
  } else {
    c.go(at);
  }
}

}  // namespace

using R = tables::RECINTOS;

EnclosureTotals enclosureTotals(platform::db::Cursor& enclosures, const std::string& nexplota,
                                const std::string& nparcela) {
  EnclosureTotals t;
  walk(enclosures, [&](platform::db::Cursor& c) {
    // The raw field bytes are compared, so padding counts. The first row of another holding or
    // plot ends the walk.
    if (c.get(R::NExplota.name).str != nexplota || c.get(R::NParcela.name).str != nparcela) return false;
    t.sigpac += c.get(R::Superficie);
    t.cultivated += c.get(R::SuperTra);
    t.plants += c.get(R::Plantas);
    return true;
  });
  return t;
}

QString surfaceTotalText(double total) {
  // Zero is judged after rounding to 4 decimals, so 0.00004 also shows as 8 blanks.
  if (platform::text::roundHalfAway(total, 4) == 0) return QString(8, QLatin1Char(' '));
  return fixed(total, 8, 4);
}

MoneyTotals expenseTotals(platform::db::Cursor& entries) {
  MoneyTotals t;
  walk(entries, [&](platform::db::Cursor& c) {
    (c.get(tables::GASTOS::Tipo) == 1 ? t.expenses : t.income) += c.get(tables::GASTOS::Total);
    return true;
  });
  return t;
}

ProductionTotals productionTotals(platform::db::Cursor& entries) {
  ProductionTotals t;
  walk(entries, [&](platform::db::Cursor& c) {
    t.gross += c.get(tables::PRODU::CantiBru);
    t.net += c.get(tables::PRODU::Cantidad);
    t.amount += c.get(tables::PRODU::Importe);
    return true;
  });
  return t;
}

QString counterDigits(unsigned count) { return QString::number(count).rightJustified(4, QLatin1Char('0')); }

QString campaignOutOfRange(int campaign) {
  return QStringLiteral("Campaña ") + QString::number(campaign).rightJustified(4, QLatin1Char(' ')) +
         QLatin1Char('/') + QString::number(campaign + 1).rightJustified(4, QLatin1Char(' ')) +
         QStringLiteral(" fuera de rango");
}

CampaignStep stepCampaign(int campaign, int direction) {
  // The spinner holds Y+1, so a step passes the shown value moved by one to typedCampaign.
  // Campaign 2005 stepped forward is typedCampaign(2007), which gives 2006. Any positive direction
  // is +1; zero or a negative direction is -1.
  return typedCampaign(campaign + 1 + (direction > 0 ? 1 : -1));
}

CampaignStep typedCampaign(int spinnerValue) {
  CampaignStep s;
  s.campaign = spinnerValue - 1;
  // Below the first campaign the step is refused and the campaign is pinned to 2000, while the
  // message names the refused year. Spinner value 2000 gives campaign 1999 and "Campaña 1999/2000
  // fuera de rango".
  if (s.campaign < kFirstCampaign) {
    s.refused = true;
    s.message = campaignOutOfRange(s.campaign);
    s.campaign = kFirstCampaign;
  }
  return s;
}

PaneButtons paneButtons(unsigned plots, unsigned enclosures, unsigned expenses, unsigned production) {
  PaneButtons b;
  // Every button needs at least one plot. The edit buttons and the viewer buttons also need a row
  // in their own pane.
  const bool anyPlot = plots > 0;
  b.plotEdit = anyPlot;
  b.enclosureNew = b.expenseNew = b.productionNew = anyPlot;
  b.enclosureEdit = anyPlot && enclosures > 0;
  b.expenseEdit = anyPlot && expenses > 0;
  b.productionEdit = anyPlot && production > 0;
  b.sigpac = anyPlot && enclosures > 0;
  return b;
}

}  // namespace holdings
