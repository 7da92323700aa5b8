#include "ui/printer_name.h"

#include <QPrinterInfo>

namespace ui {

QString NOMBREIMPRESORA() {
  try {
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) return {};
    return printer.printerName();
  } catch (...) {
    // A print system that misbehaves leaves the name blank; the listings still print.
    return {};
  }
}

}  // namespace ui
