#pragma once
// The holdings register of the farm edition: the holdings window BROWFINCAS (holdings, their
// plots and SIGPAC enclosures, and the plot's expense and production entries of a campaign),
// the seeding of a campaign's register rows (COMPRUEBARECINTOS), and the state the expense and
// production dialogs read from the window: the plot selection and the code and supplier lists.
#include <QString>
#include <QStringList>

#include "holdings/selection_logic.h"

class QWidget;

namespace data {
class Store;
}

namespace holdings {

// Settings of the installation the holdings windows need; the shell fills them at start from
// its settings file.
struct Settings {
  // Host of the official SIGPAC viewer (a host name, optionally with a port, or an http/https
  // address); the viewer's paths and query keys are fixed by the windows.
  QString sigpacHost = QStringLiteral("sigpac.mapa.gob.es");
};
Settings& settings();
inline void setSettings(const Settings& s) { settings() = s; }

// Module-wide state, one copy for the run; the window empties the selection when it opens and
// whenever the active holding changes.
struct SharedState {
  PlotSelection selection;  // aSeleFincas / aSeleRegistros
  QStringList codigos;      // aCodigos: "Codigo - NomCodigo", by code
  QStringList proveedores;  // aProveedores: "Codigo - Nombre", in FRECU2->ProveOrd's order
};
SharedState& shared();

// BROWFINCAS: the modal holdings window, starting on campaign `campaign` (Y shown as Y/Y+1).
// The row positioned in EXPLOTA is the active holding before and after it.
void BROWFINCAS(data::Store& store, int campaign, QWidget* parent);
// The same, telling the campaign active when it closed.
int openHoldingsWindow(data::Store& store, int campaign, QWidget* parent);

// COMPRUEBARECINTOS: appends the missing register rows of the positioned holding for the
// campaign (only enclosures carried in the register), then scopes RECINTOS again to the
// positioned holding and plot, on its first row. Returns how many rows it added.
int COMPRUEBARECINTOS(data::Store& store, int campaign);

// CARGACODIGOS and CARGAPROVEEDO: rebuild aCodigos (CODIGOS by code) and aProveedores (PROVEEDO
// put in the order FRECU2->ProveOrd gives: 1 by code, otherwise by name); the table is left on
// its top row.
void CARGACODIGOS(data::Store& store);
void CARGAPROVEEDO(data::Store& store);

}  // namespace holdings
