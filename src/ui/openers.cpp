/*
 * Holds the one opener table and the notice for an opener nobody filled.
 */
#include "ui/openers.h"

#include "data/store.h"
#include "ui/dialog_support.h"

namespace ui {

Openers& openers() {
  // A function-local static: one table for the whole program, built on first use, its entries
  // starting empty.
  static Openers current;
  return current;
}

void openerMissing(data::Store& store) { notAvailable(store.services()); }

}  // namespace ui
