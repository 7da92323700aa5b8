#pragma once
// The plot dialog "PARCELAS" and the enclosure dialog "RECINTOS", each on a copy of its row.
#include <QDialog>
#include <functional>
#include <memory>

#include "holdings/plot_logic.h"

namespace Ui {
class PARCELAS;
class RECINTOS;
}  // namespace Ui

namespace data {
class Store;
}

namespace holdings {

// The open-file dialog's filters of a linked document, in Qt's form, "All Files" last, and
// the one preselected when the dialog opens (all files).
QString documentFilters();
QString documentFilterPreselected();

// The dialogs save through "Aceptar" (ui/accept.h): `save` writes the copy of the row and says
// whether it did; the dialog stays open, with what was typed, when it did not.

class PlotDialog : public QDialog {
  Q_OBJECT
 public:
  PlotDialog(data::Store& store, Fields& fields, const QString& title, QWidget* parent = nullptr,
             std::function<bool()> save = {});
  ~PlotDialog() override;

 private:
  void refreshDocuments();
  void view(int document);
  void choose(int document);

  data::Store& store_;
  Fields& fields_;
  std::unique_ptr<Ui::PARCELAS> ui_;
};

class EnclosureDialog : public QDialog {
  Q_OBJECT
 public:
  EnclosureDialog(data::Store& store, Fields& fields, const QString& title, QWidget* parent = nullptr,
                  std::function<bool()> save = {});
  ~EnclosureDialog() override;

 private:
  data::Store& store_;
  Fields& fields_;
  std::unique_ptr<Ui::RECINTOS> ui_;
};

// PARCELAS: the dialog on a new plot of the positioned holding or on the positioned plot; on
// "Aceptar" the plot is saved (PARCELAS stands on a new one) and the settings record keeps the
// first document's folder. Returns whether the plot was written.
bool editPlot(data::Store& store, bool isNew, const QString& title, QWidget* parent);
// RECINTOS: the same for an enclosure of the positioned plot.
bool editEnclosure(data::Store& store, bool isNew, const QString& title, QWidget* parent);

}  // namespace holdings
