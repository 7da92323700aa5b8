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
class QPushButton;
class QWidget;

namespace ui {

// The picture of a push button or flat button, and the hand cursor on every button below `root`.
void setPicture(QAbstractButton* button, const QString& name, const QString& hover = {}, int size = 0);
void useHandCursor(QWidget* root);
// A push button built in code: named `name` for the tests, with its picture and tip, and never
// the default button (Enter stays with the grid or field that has the focus).
QPushButton* pictureButton(QWidget* parent, const QString& caption, const QString& bitmap, const QString& tip,
                           const char* name);

// The owner of a modeless tool window: the modal dialog running (which would block any other
// window), else `parent`, else the active window.
QWidget* modelessOwner(QWidget* parent);
// Sizes `window`, centres it over its parent and shows it; an open one is only brought forward.
void showCentred(QWidget* window);

// A label's colours as the windows give them (RGB hex).
void paint(QLabel* label, const QColor& background, const QColor& text = Qt::black);

inline const QString kNotAvailable = QStringLiteral("Opción no disponible todavía.");
inline const QString kNotAvailableTitle = QStringLiteral("Información");
void notAvailable(const platform::Services& services);

// Runs `action`; an engine error (or any other) is shown in a stop box rather than ending the
// program. Returns false when it failed.
bool guarded(const platform::Services& services, const std::function<void()>& action);

}  // namespace ui
