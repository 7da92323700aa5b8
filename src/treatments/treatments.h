#pragma once
// Treatment orders and applications: the wizard that starts a new one (ORDENTRATAMIENTO), the
// enclosure chooser (ELIGERECINTOS) and the editor (CONFECCIONORDENTRATAMIENTO), which saves
// through SALVARORDENTRATAMIENTO (treatments/order_store.h).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QWidget;

namespace data {
class Store;
}

namespace treatments {

// ORDENTRATAMIENTO: `table` "ORDENES" or "APLICA"; `lots` and `catalogue` are the selections
// (record numbers in the order made) of the window's lots and catalogue grids. Returns whether
// a record was saved (the caller refreshes its grids).
bool ORDENTRATAMIENTO(data::Store& store, const QString& title, const std::vector<uint32_t>& lots,
                      const std::vector<uint32_t>& catalogue, int startYear, int year, const QString& table, QWidget* parent);

// ELIGERECINTOS: the chosen CUADERNO record numbers of the positioned holding for `year`, in
// the order chosen.
std::vector<uint32_t> ELIGERECINTOS(data::Store& store, int year, QWidget* parent);

// CONFECCIONORDENTRATAMIENTO: the editor on a new record (from the wizard's data) or on the
// current row of `table`. Returns whether it saved.
bool CONFECCIONORDENTRATAMIENTO(data::Store& store, const QString& title, bool isNew, int year, const QString& table,
                                const QStringList& lines = {}, const std::vector<uint32_t>& enclosures = {},
                                const std::vector<uint32_t>& sources = {}, QWidget* parent = nullptr);

// Hands the products hub the wizard and the editor (ui/openers.h).
void registerOpeners();

}  // namespace treatments
