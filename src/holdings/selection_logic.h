#pragma once
// The plot selection of the holdings window (aSeleFincas with aSeleRegistros): the selected
// plots of the active holding, kept by record number, in the order they were selected, with
// their texts "<NParcela>-<Nombre>" beside them for the lists that show them. A plot is known
// by its record, never by its text: renaming a selected plot keeps it selected (its text
// follows), selecting it again cannot book it twice, and a deleted plot leaves the selection.
// The expense dialogs write one entry per record number.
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
  bool empty() const { return records_.empty(); }
  int size() const { return static_cast<int>(records_.size()); }
  bool contains(uint32_t record) const;

  // SELECLI: a selected plot leaves both lists (each losing the entry at its own position);
  // another is appended. Returns whether the plot is selected afterwards.
  bool toggle(const QString& text, uint32_t record);
  // SELECLIT: with anything selected, empties both lists; otherwise selects every plot given
  // (the holding's plots in grid order).
  void toggleAll(const std::vector<std::pair<QString, uint32_t>>& plots);
  void clear();
  // A selected plot's text after it was changed (nothing when it is not selected).
  void relabel(uint32_t record, const QString& text);
  // A deleted plot leaves the selection. Returns whether it was selected.
  bool drop(uint32_t record);

 private:
  int indexOf(uint32_t record) const;

  QStringList texts_;
  std::vector<uint32_t> records_;
};

// The selection dialog's title: the count and the word of the kind ("PARCELAS", "RECIBOS",
// "CUADERNO"), plural above one: "3 Fincas seleccionadas", "1 Finca seleccionada".
QString selectionTitle(const QString& kind, int count);

}  // namespace holdings
