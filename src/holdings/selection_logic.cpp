/*
 * Keeps the plot selection as two parallel lists, texts_ and records_, and every change edits both
 * at the same position. The only lookup is indexOf's linear search by record. selectionTitle words
 * the dialog title from the kind's table name.
 */
#include "holdings/selection_logic.h"

#include <string_view>

#include "data/tables.h"

namespace holdings {

QString selectionText(const QString& nparcela, const QString& nombre) { return nparcela + QLatin1Char('-') + nombre; }

// Returns -1 when the record is absent, which every caller treats as not selected.
int PlotSelection::indexOf(uint32_t record) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i] == record) return static_cast<int>(i);
  return -1;
}

bool PlotSelection::contains(uint32_t record) const { return indexOf(record) >= 0; }

bool PlotSelection::toggle(const QString& text, uint32_t record) {
  const int at = indexOf(record);
  if (at >= 0) {
    // Both lists lose the same index, so each text stays paired with its record.
    texts_.removeAt(at);
    records_.erase(records_.begin() + at);
    return false;
  }
  texts_ << text;
  records_.push_back(record);
  return true;
}

void PlotSelection::relabel(uint32_t record, const QString& text) {
  if (const int at = indexOf(record); at >= 0) texts_[at] = text;
}

bool PlotSelection::drop(uint32_t record) {
  const int at = indexOf(record);
  if (at < 0) return false;
  texts_.removeAt(at);
  records_.erase(records_.begin() + at);
  return true;
}

void PlotSelection::toggleAll(const std::vector<std::pair<QString, uint32_t>>& plots) {
  // Anything selected means clear everything, even when some of the given plots are not selected
  // yet.
  if (!empty()) {
    clear();
    return;
  }
  for (const auto& [text, record] : plots) {
    // Records already present are skipped, so a plot listed twice is booked once.
    if (contains(record)) continue;
    texts_ << text;
    records_.push_back(record);
  }
}

void PlotSelection::clear() {
  texts_.clear();
  records_.clear();
}

namespace {

// VERSELEFI's kinds are table names passed as text.
bool names(const QString& kind, std::string_view table) {
  return kind == QLatin1String(table.data(), static_cast<qsizetype>(table.size()));
}

}  // namespace

QString selectionTitle(const QString& kind, int count) {
  const bool many = count > 1;
  QString word;
  // A kind matching none of the three tables gets no word, so the title is just the count, such as
  // "2".
  if (names(kind, tables::PARCELAS::kName)) word = many ? QStringLiteral(" Fincas seleccionadas") : QStringLiteral(" Finca seleccionada");
  else if (kind == QLatin1String("RECIBOS"))
    word = many ? QStringLiteral(" Recibos seleccionados") : QStringLiteral(" Recibo seleccionado");
  else if (names(kind, tables::CUADERNO::kName))
    word = many ? QStringLiteral(" Recintos seleccionados") : QStringLiteral(" Recinto seleccionado");
  return QString::number(count) + word;
}

}  // namespace holdings
