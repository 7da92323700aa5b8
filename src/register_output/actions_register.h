#pragma once
// The register of plant-protection actions of a holding not exempt from integrated pest
// management: every treatment of the year (or of one treatment's day and time) with the
// non-chemical and chemical alternatives weighed, closed by the adviser's signatures and the
// validation block.
#include <QString>
#include <string>

#include "platform/core/date.h"
#include "platform/report/page_model.h"

namespace data {
class Store;
}

namespace register_output {

// Where the actions register takes the treatment it is asked from: the current treatment order
// (ORDENES) or the register window's current treatment row (CUADER1).
enum class ActionsSource { Orders, Register };
inline constexpr ActionsSource kFromOrders = ActionsSource::Orders;
inline constexpr ActionsSource kFromRegister = ActionsSource::Register;

// The stop text that keeps the register from printing, or an empty text: the source row's date
// (the order's issue date, the register row's treatment date) empty or of another year, or one
// day asked for without a day.
QString actionsRegisterRefusal(data::Store& store, ActionsSource source, int year, bool oneDay,
                               platform::text::Date day);

// The register of the positioned holding: the year's treatments, or with `oneDay` those of
// `day` entered at `time`. Throws DbError when a table cannot be read.
platform::report::Document actionsRegisterDocument(data::Store& store, int year, bool oneDay,
                                                   platform::text::Date day, const QString& time);

// REGISTROACTUACIONESFITO: checks first (a stop box, nothing printed), then the register to a
// preview, or with `pdf` into "HOJA5.PDF" of the program folder. True when it was produced.
bool REGISTROACTUACIONESFITO(data::Store& store, ActionsSource source, int year, bool oneDay,
                             platform::text::Date day, const QString& time, bool pdf);

// The year's register into `path`, as the complete register's sheet 5: the register window's
// current row is not looked at. Throws ReportError or DbError.
void writeActionsRegister(data::Store& store, int year, const std::string& path);

}  // namespace register_output
