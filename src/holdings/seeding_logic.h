#pragma once
// Seeding of a campaign's register rows: every enclosure of a holding that is carried in the
// register gets its CUADERNO row for the campaign, copied from RECINTOS. Rows that exist are
// never changed or removed, so later changes of an enclosure reach only later campaigns.
#include <QString>
#include <string>

#include "platform/db/cursor.h"
#include "platform/services.h"

namespace holdings {

// The campaign as register rows and entries name it: the year right-aligned in four.
std::string campaignKey(int campaign);

// Appends the missing rows of the holding `nexplota` (as the field holds it, "   2") for
// `campaign` and returns how many it added. `enclosures` is a cursor on RECINTOS and
// `registerRows` one on CUADERNO; only their tables are used (through cursors of the seeding's
// own), so the panes keep their row, order, scope and filter. The look-up of a row and its
// append happen under CUADERNO's append lock, so two copies seeding the same holding at once do
// not double a row. A row that cannot be added sounds the failure tones, says so, and the next
// enclosure is tried.
int seedRegisterRows(const platform::Services& services, platform::db::Cursor& enclosures,
                     platform::db::Cursor& registerRows, int campaign, const QString& nexplota);

}  // namespace holdings
