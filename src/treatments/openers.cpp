/*
 * Fills the shared ui::openers() table with this module's treatment windows and printouts, so
 * other modules reach them through that table; its slots hold nothing from this module until
 * registerOpeners runs.
 */
#include "treatments/contract.h"
#include "treatments/documents.h"
#include "treatments/templates.h"
#include "treatments/treatments.h"
#include "treatments/yearly_lists.h"
#include "ui/openers.h"

namespace treatments {

void registerOpeners() {
  ui::Openers& o = ui::openers();
  o.openTreatmentWizard = ORDENTRATAMIENTO;
  // The editor slot takes six arguments and CONFECCIONORDENTRATAMIENTO nine, so the lambda passes
  // empty braces for the three it lacks.
  o.openTreatmentEditor = [](data::Store& store, const QString& title, bool isNew, int year, const QString& table, QWidget* parent) {
    return CONFECCIONORDENTRATAMIENTO(store, title, isNew, year, table, {}, {}, {}, parent);
  };
  o.printOrder = IMPRIMIRORDEN;
  o.printContract = IMPRIMIRCONTRATO;
  o.printCertificate = IMPRIMIRACTA;
  o.chooseTemplate = ELIGEPATRON;
  o.contractSettings = CONFIGURACONTRATO;
  o.openOrderList = ORDENESTODAS;
  o.openApplicationBreakdown = APLICADESGLOSE;
}

}  // namespace treatments
