#pragma once
// Farm economics: the codes window and the expense and production entry dialogs, as the
// holdings window and the ribbon open them.
#include <QString>

#include "platform/core/date.h"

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

// LISTAGASTOS: the options of the expense and income reports of the positioned holding and
// plot ("LISTAGAS"); it stays open for several reports and keeps its check boxes on closing.
void LISTAGASTOS(data::Store& store, int campaign, QWidget* parent);
// LISTAPRODU: the options of the production reports ("LISTAPRODU"); Imprimir closes it and
// the report runs.
void LISTAPRODU(data::Store& store, int campaign, QWidget* parent);
// LISTADOGENERAL: the dated general list of the holding's expenses and income ("LGASTOS").
void LISTADOGENERAL(data::Store& store, const platform::text::Date& from, const platform::text::Date& to, bool cellLines,
                    bool doubleLine, QWidget* parent);
// The sale invoice of the positioned production entry, previewed; the caller gives its grid
// the focus back.
void printInvoice(data::Store& store, QWidget* parent);

// The catalogue list printer of one table chosen by its key ("CODIGOS", "FITOSAN", "FERTISAN",
// "CONCEPTO", "PROVEEDO", "ALMACEN"): the one place the economics windows reach it.
void printCatalogueList(data::Store& store, const QString& key, QWidget* parent);

// Hands the lower layers' windows the entry dialogs and the codes window (ui/openers.h).
void registerOpeners();

}  // namespace economics
