#pragma once
// Seeding of a campaign's register rows: every enclosure of a holding that is carried in the
// register gets its CUADERNO row for the campaign, copied from RECINTOS. Rows that exist are
// never changed or removed, so later changes of an enclosure reach only later campaigns.
#include <string>

namespace data {
class Store;
}

namespace holdings {

// The campaign as register rows and entries name it: the year right-aligned in four.
std::string campaignKey(int campaign);

// Appends the missing rows of the holding `nexplota` (field bytes as stored) for `campaign`
// and returns how many it added. The look-up of a row and its append happen under CUADERNO's
// append lock, so two copies seeding the same holding at once do not double a row. A row that
// cannot be added sounds the failure tones, says so, and the next enclosure is tried.
int seedRegisterRows(data::Store& store, int campaign, const std::string& nexplota);

}  // namespace holdings
