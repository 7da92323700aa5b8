#pragma once
// The holdings dialogs' edit fields and check boxes bound to the copy of the row they edit
// (ui/record_binding.h over the copy of holdings/record_logic.h).
#include <QHash>
#include <QString>

#include "holdings/record_logic.h"
#include "platform/db/workspace.h"

class QWidget;

namespace holdings {

// Each ui::TGet and QCheckBox below `form` named after a field of `f` edits that field; edit
// fields take the picture given for their name and are checked against the table's field.
void bindFields(QWidget* form, Fields& f, const platform::db::Alias& table, const QHash<QString, QString>& pictures);

}  // namespace holdings
