#pragma once
// Farm economics: the expense and production entry dialogs, as the holdings window opens them.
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

}  // namespace economics
