#pragma once
// The farm register of one holding and campaign: the register window BROWCUADERNO, the
// enclosure selection every entry dialog of the register shares, and the settings it needs.
#include <QString>
#include <cstdint>
#include <vector>

#include "register/enclosure_logic.h"

class QWidget;

namespace data {
class Store;
}

namespace farmregister {

struct Settings {
  // CPROGRAMA: "TARNELO", "QUINDAR" or "PLEXIRAN"; the shell sets it at start.
  QString edition = QStringLiteral("TARNELO");
};
Settings& settings();

// The register selection, one for the whole register, emptied whenever the window opens.
RegisterSelection& selection();

// BROWCUADERNO: the modal register window of the holding positioned in EXPLOTA for campaign
// `year`; `mode` is "GIP" or empty. Returns the selected CUADERNO record numbers.
std::vector<uint32_t> BROWCUADERNO(data::Store& store, int startYear, int year, const QString& mode, QWidget* parent);

// Hands the lower layers' windows the register window (ui/openers.h).
void registerOpeners();

}  // namespace farmregister
