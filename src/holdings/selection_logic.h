#pragma once
// The plot selection of the holdings window (aSeleFincas with aSeleRegistros): the texts
// "<NParcela>-<Nombre>" of the selected plots of the active holding and their record numbers,
// always of the same length and in the order the plots were selected. The expense dialogs
// write one entry per record number.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

namespace holdings {

// A plot's text in the selection: its number and name as stored, joined by "-".
QString selectionText(const QString& nparcela, const QString& nombre);

class PlotSelection {
 public:
  const QStringList& texts() const { return texts_; }              // aSeleFincas
  const std::vector<uint32_t>& records() const { return records_; }  // aSeleRegistros
  bool empty() const { return texts_.isEmpty(); }
  int size() const { return static_cast<int>(texts_.size()); }
  bool contains(const QString& text) const { return texts_.contains(text); }

  // SELECLI: a selected plot leaves both lists (each losing the entry at its own position);
  // another is appended. Returns whether the plot is selected afterwards.
  bool toggle(const QString& text, uint32_t record);
  // SELECLIT: with anything selected, empties both lists; otherwise selects every plot given
  // (the holding's plots in grid order).
  void toggleAll(const std::vector<std::pair<QString, uint32_t>>& plots);
  void clear();

 private:
  QStringList texts_;
  std::vector<uint32_t> records_;
};

// The selection dialog's title: the count and the word of the kind ("PARCELAS", "RECIBOS",
// "CUADERNO"), plural above one: "3 Fincas seleccionadas", "1 Finca seleccionada".
QString selectionTitle(const QString& kind, int count);

}  // namespace holdings
