#pragma once
// The yearly lists of an adviser's orders (ORDENESTODAS) and of an applicator's applications with
// their breakdown by enclosure and product (APLICADESGLOSE), the yearly summary of either
// (IMPRIMELISTAORDENES) and the application book (IMPRIMELIBROAPLICA).
#include <QString>

#include "platform/report/page_model.h"
#include "platform/report/page_store.h"
#include "products/registers.h"

class QWidget;

namespace data {
class Store;
}
namespace platform::gui {
class DataGrid;
}

namespace treatments {

// ORDENESTODAS: the current operator's orders of `year`, modal. On closing ORDENES is back in
// its order and on its row, unscoped (the hub scopes it again).
void ORDENESTODAS(data::Store& store, int year, QWidget* parent);
// APLICADESGLOSE: the current operator's applications of `year` and the breakdown of the
// positioned one, modal; APLICA and APLICADE are left as ORDENESTODAS leaves ORDENES.
void APLICADESGLOSE(data::Store& store, int year, QWidget* parent);

// ACTUALIZA: scopes APLICADE to the positioned application (operator, year of its FOrden, number
// and entry stamp) and shows the grid from its top.
void ACTUALIZA(data::Store& store, platform::gui::DataGrid* breakdown);

// IMPRIMELISTAORDENES: the summary of the year's orders ("ORDENES") or applications ("APLICA").
platform::report::Document orderSummaryDocument(data::Store& store, const QString& table, const products::ListFilters& f);
void IMPRIMELISTAORDENES(data::Store& store, const QString& table, const products::ListFilters& f);

// IMPRIMELIBROAPLICA: the application book of the year of FOrden, by application or by product
// and lot, in the preview.
void IMPRIMELIBROAPLICA(data::Store& store, int year, bool byProduct);

}  // namespace treatments
