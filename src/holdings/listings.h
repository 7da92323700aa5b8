#pragma once
// The column listings of the holdings register: the plots of the active holding (IMPREPAR),
// the enclosures of the active plot (IMPREREC) and the holdings (IMPREEXPLOTA). Each walks the
// table the window shows, from its first row in its scope, order and filter, and leaves it on
// the row it stood on, with EXPLOTA the selected table.
#include "platform/report/page_model.h"

namespace data {
class Store;
}

namespace holdings {

// The page models, for the preview (engine errors propagate).
platform::report::Document plotListing(data::Store& store);
platform::report::Document enclosureListing(data::Store& store);
platform::report::Document holdingsListing(data::Store& store);

// The listings in the modal preview of the print output; errors in a stop box.
void IMPREPAR(data::Store& store);
void IMPREREC(data::Store& store);
void IMPREEXPLOTA(data::Store& store);

}  // namespace holdings
