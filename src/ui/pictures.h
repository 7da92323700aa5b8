#pragma once
// Pictures of the windows' buttons by the names the windows give them, from the resource
// library (drawn when the program is built); without the library, a lettered stand-in, so a
// window never shows an empty button.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ui {

QPixmap picture(const QString& name, int size = 24);
// A flat button's icon: `name` normally, `hover` (when given) while the mouse is over it.
QIcon icon(const QString& name, const QString& hover = {}, int size = 24);

}  // namespace ui
