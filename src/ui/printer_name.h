#pragma once
#include <QString>

namespace ui {

// NOMBREIMPRESORA: the name of the default printer, without any dialog; an empty text where
// the system has no printer (never an error).
QString NOMBREIMPRESORA();

}  // namespace ui
