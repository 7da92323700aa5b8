#pragma once
// Numbers of new holdings, plots and enclosures. The tables number by "last one plus one", so
// deleting the last holding, plot or enclosure would hand its number out again, and the new
// owner would silently inherit the register rows, entries and enclosures the deleted one left
// behind. A new number is therefore one above the highest in use anywhere in its scope: the
// master tables, the expense and production entries, and the register rows of every campaign.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/locks.h"
#include "platform/db/cursor.h"

namespace data {
class Store;
}

namespace holdings {

enum class NumberLevel { Holding, Plot, Enclosure };

struct NumberScope {
  NumberLevel level = NumberLevel::Holding;
  std::string nexplota;  // field bytes as stored ("  12"), for plots and enclosures
  std::string nparcela;  // field bytes as stored ("  3"), for enclosures

  static NumberScope holding() { return {}; }
  static NumberScope plot(std::string nexplota) { return {NumberLevel::Plot, std::move(nexplota), {}}; }
  static NumberScope enclosure(std::string nexplota, std::string nparcela) {
    return {NumberLevel::Enclosure, std::move(nexplota), std::move(nparcela)};
  }
};

// The highest number in use at that level (0 when none). Reads through cursors of its own.
long long highestNumberInUse(data::Store& store, const NumberScope& scope);

// Appends a row numbered one above the highest in use, right-aligned in the width of
// `numberField`, holding the table's append lock from reading the numbers to writing the row,
// so two copies of the program never take the same number. `complete` adds the fields that
// depend on the number (an enclosure's code). The cursor stands on the new row afterwards.
// Returns the number, or nothing after the failed-save message (also when the number no
// longer fits its field).
std::optional<QString> appendNumbered(data::Store& store, platform::db::Cursor& cursor, std::string_view numberField,
                                      const NumberScope& scope, data::Row row,
                                      const std::function<void(data::Row&, const QString& number)>& complete = {});

}  // namespace holdings
