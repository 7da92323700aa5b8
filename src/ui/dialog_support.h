#pragma once
// What every dialog does the same way: button pictures and the hand cursor, coloured labels,
// the notice of options whose windows come later, and turning an engine error into a message
// instead of a crash.
#include <QColor>
#include <QString>
#include <functional>

#include "platform/services.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace ui {

// The picture of a push button or flat button, and the hand cursor on every button below `root`.
void setPicture(QAbstractButton* button, const QString& name, const QString& hover = {}, int size = 0);
void useHandCursor(QWidget* root);

// A label's colours as the windows give them (RGB hex).
void paint(QLabel* label, const QColor& background, const QColor& text = Qt::black);

inline const QString kNotAvailable = QStringLiteral("Opción no disponible todavía.");
inline const QString kNotAvailableTitle = QStringLiteral("Información");
void notAvailable(const platform::Services& services);

// Runs `action`; an engine error (or any other) is shown in a stop box rather than ending the
// program. Returns false when it failed.
bool guarded(const platform::Services& services, const std::function<void()>& action);

}  // namespace ui
