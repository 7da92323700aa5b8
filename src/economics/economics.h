#pragma once
// Farm economics: the codes window and the expense and production entry dialogs, as the
// holdings window and the ribbon open them.
#include <QString>

class QWidget;

namespace data {
class Store;
}

namespace economics {

// GASTOS: the expense dialog on a new entry of the active holding and plot (shared out over
// the selected plots when there are any) or on the positioned GASTOS row. True when something
// was written; the caller refreshes its pane.
bool GASTOS(data::Store& store, const QString& title, bool isNew, int campaign, QWidget* parent);

// PRODU: the production dialog ("PANPRODU") on a new entry or the positioned PRODU row.
bool PRODU(data::Store& store, const QString& title, bool isNew, int campaign, QWidget* parent);

// BROWCODIGAS: the modal codes window of groups, concepts, suppliers and the machinery log.
// The campaign goes on to the official-register browser; the table selected before is
// selected again when it closes.
void BROWCODIGAS(data::Store& store, int campaign, QWidget* parent);

// The catalogue list printer of one table chosen by its key ("CODIGOS", "FITOSAN", "FERTISAN",
// "CONCEPTO", "PROVEEDO", "ALMACEN"): the one place the economics windows reach it.
void printCatalogueList(data::Store& store, const QString& key, QWidget* parent);

// Hands the lower layers' windows the entry dialogs and the codes window (ui/openers.h).
void registerOpeners();

}  // namespace economics
