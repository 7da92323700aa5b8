#include "treatments/treatments.h"
#include "ui/openers.h"

namespace treatments {

void registerOpeners() {
  ui::Openers& o = ui::openers();
  o.openTreatmentWizard = ORDENTRATAMIENTO;
  o.openTreatmentEditor = [](data::Store& store, const QString& title, bool isNew, int year, const QString& table, QWidget* parent) {
    return CONFECCIONORDENTRATAMIENTO(store, title, isNew, year, table, {}, {}, {}, parent);
  };
}

}  // namespace treatments
