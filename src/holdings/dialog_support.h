#pragma once
// What every holdings dialog does the same way: binding its edit fields and check boxes to the
// copy of the row it edits, button pictures and the hand cursor, coloured labels, the notice of
// options whose windows come later, and turning an engine error into a message instead of a
// crash.
#include <QColor>
#include <QHash>
#include <QString>
#include <functional>

#include "holdings/record_logic.h"
#include "platform/db/workspace.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace data {
class Store;
}

namespace holdings {

// Each ui::TGet and QCheckBox below `form` named after a field of `f` edits that field; edit
// fields take the picture given for their name and are checked against the table's field.
void bindFields(QWidget* form, Fields& f, const platform::db::Alias& table, const QHash<QString, QString>& pictures);

// The picture of a push button or flat button, and the hand cursor on every button below `root`.
void setPicture(QAbstractButton* button, const QString& name, const QString& hover = {}, int size = 0);
void useHandCursor(QWidget* root);

// A label's colours as the windows give them (RGB hex).
void paint(QLabel* label, const QColor& background, const QColor& text = Qt::black);

inline const QString kNotAvailable = QStringLiteral("Opción no disponible todavía.");
inline const QString kNotAvailableTitle = QStringLiteral("Información");
void notAvailable(data::Store& store);

// Runs `action`; an engine error (or any other) is shown in a stop box rather than ending the
// program. Returns false when it failed.
bool guarded(data::Store& store, const std::function<void()>& action);

}  // namespace holdings
