#pragma once
// The farm register's printouts and PDF documents, as the register window (and the pest-
// management window) call them: one function per print button. Each one shows its own
// messages and never throws; a preview goes to the run's print output (Services::print).
//
// Wiring of the register window (BROWCUADERNO), `year` its campaign, `mode` its mode text,
// `amounts` its three "Imprimir importes" boxes (210, 410, 710):
//   101 / 103 (cover)            IMPRIMEPORTADA(store, year, year > 2012)
//   102 (identification)         IMPRIMESIGPAC(store, year, mode)
//   103 / 106 (general data)     CUADERNOPDF(store, "1" / "2", year, mode)
//   400 (additional machinery)   CUADERNOPDF(store, "5", year, mode)
//   203 / 202 treatments I       IMPRIMETRATAMI(store, year, 1 / 2, amounts.treatments)
//   201 / 200 treatments II      IMPRIMETRATAMI2(store, year, 1 / 2)
//   303 / 302 analyses           IMPRIMEANALISIS(store, year, 1 / 2)
//   403 / 402 harvest            IMPRIMECOSECHA(store, year, 1 / 2)
//   503 / 502 fertilisation      IMPRIMEFERTILIZA(store, year, 1 / 2, amounts.fertilisation)
//   603 / 602 tillage and sowing IMPRIMELABOREO(store, year, 1 / 2)
//   703 / 702 irrigation         IMPRIMERIEGO(store, year, 1 / 2, amounts.irrigation)
//   118 (complete register)      GENERATODOPDF(store, year, mode, amounts, window)
#include <QString>
#include <functional>
#include <string>

#include "platform/pdf/toolkit.h"

class QWidget;

namespace data {
class Store;
}

namespace register_output {

// The register window's three amounts flags.
struct Amounts {
  bool treatments = false;
  bool fertilisation = false;
  bool irrigation = false;
};

// What becomes of the complete register once built (FRECU2 VerPDF, CopiaPDF, EnvioPDF).
struct Choices {
  bool view = false;
  bool copy = false;
  bool mail = false;
};

// Seams the later parts of the register output plug into, and tests replace.
struct Hooks {
  // A self-closing wait message shown for `ms` milliseconds. Unset: the real one.
  std::function<void(const QString& title, const QString& text, int ms)> wait;
  // ENVIARMAIL: hands the register file ("CUADERNO" + year + ".pdf" in the program folder's
  // "PDF" sub-folder) to the user's mail program. Unset: mailing is not available.
  std::function<void(data::Store& store, const std::string& programFolder, const QString& fileName)> mail;
  // TEXTOMAIL: the editor of the covering text, opened from the options dialog.
  std::function<void(data::Store& store, QWidget* parent)> mailText;
  // REGISTROACTUACIONESFITO("CUADER1", year, ..., PDF) for the complete register: writes the
  // register of plant-protection actions of the positioned holding and year into `sheetPath`
  // and tells whether it did. In the complete register it must not refuse because of the
  // register window's current treatment row. Unset: sheet 5 is treatments sheet I.
  std::function<bool(data::Store& store, int year, const std::string& sheetPath)> actionsRegister;
  // The joiner of the sheets. Unset: the PDF toolkit's.
  std::function<platform::pdf::Result(const std::string& folder, const std::string& pattern, const std::string& output)>
      join;
};
Hooks& hooks();

// Plugs the mailing, the covering text and the actions register into the hooks, and fills the
// openers of the pest-management documents and the crop guides (ui/openers.h).
void registerOpeners();

// ---- section reports, to a preview (order 1 by date, 2 by enclosure) ----------------------
void IMPRIMEPORTADA(data::Store& store, int year, bool yearStyle);
void IMPRIMESIGPAC(data::Store& store, int year, const QString& mode);
void IMPRIMETRATAMI(data::Store& store, int year, int order, bool amounts);
void IMPRIMETRATAMI2(data::Store& store, int year, int order);
void IMPRIMEANALISIS(data::Store& store, int year, int order);
void IMPRIMECOSECHA(data::Store& store, int year, int order);
void IMPRIMEFERTILIZA(data::Store& store, int year, int order, bool amounts);
void IMPRIMELABOREO(data::Store& store, int year, int order);
void IMPRIMERIEGO(data::Store& store, int year, int order, bool amounts);

// ---- official forms ------------------------------------------------------------------------
// CUADERNOPDF: fills form `mode` ("1" to "5") for the positioned holding and opens it with the
// user's PDF viewer ("salida" + hhmmss + ".pdf" in the program folder). `windowMode` changes
// nothing in these forms. A failure is told in a stop box and nothing is opened.
void CUADERNOPDF(data::Store& store, const QString& mode, int year, const QString& windowMode);

// ---- complete register ---------------------------------------------------------------------
// GENERATODOPDF: the options dialog; on acceptance stores the choices in FRECU2 and builds the
// register (IMPRIMETODO). Cancelling writes and builds nothing.
void GENERATODOPDF(data::Store& store, int year, const QString& windowMode, const Amounts& amounts, QWidget* parent);
// IMPRIMETODO: builds "CUADERNO" + year + ".pdf" in the program folder's "PDF" sub-folder, then
// opens, copies and mails it as chosen. True when the register was built and every chosen step
// went through; every failure has been told.
bool IMPRIMETODO(data::Store& store, int year, const QString& windowMode, const Amounts& amounts, const Choices& choices);

}  // namespace register_output
