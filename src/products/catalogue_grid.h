#pragma once
// The product catalogue as a grid, shared by every window that shows it (the operators hub and
// the register's product catalogue): its twenty columns with their sort headers, and its
// colours (the name cell by expiry, the toxicity column or whole rows by toxicity class).
#include <QColor>
#include <functional>
#include <vector>

#include "platform/core/date.h"
#include "platform/gui/cursor_model.h"

namespace products {

// A grid model whose cells may take a colour of their own over the row's colour; a selected
// row keeps the selection's colour in every cell.
class ColouredModel : public platform::gui::CursorModel {
 public:
  using CursorModel::CursorModel;
  // An invalid colour leaves the cell to the row's colour.
  std::function<QColor(int column, const platform::gui::RowView&)> cellColour;

  QVariant data(const QModelIndex& index, int role) const override;
};

// The catalogue's columns: "*Cód." (with the row count as footer) to "Observaciones 4".
std::vector<platform::gui::GridColumn> catalogueColumns();
inline constexpr int kCatalogueNameColumn = 1;
inline constexpr int kCatalogueToxicityColumn = 6;

// The colour of a catalogue cell: the name cell red while the product expires within 30 days
// (an empty expiry included), else white; with whole rows on every other cell takes the row's
// toxicity colour, with them off only the toxicity column does and the rest stay white.
QColor catalogueCellColour(int column, platform::text::Date fcadu, const QString& fitoToxi, platform::text::Date today,
                           bool wholeRows);
// The same rule on a model's rows; `wholeRows` is read at every paint.
void colourCatalogue(ColouredModel& model, platform::text::Date today, std::function<bool()> wholeRows);

}  // namespace products
