#pragma once
// Settings of the installation that no table holds: the maker's addresses and support line, the
// message-bar text, the hosts of the SIGPAC viewer and of the official product register, the
// telephone of the poison information service, the two maintenance access codes (kept only as
// hashes) and the word processor. They live in the
// read-only file TARNELO.INI beside the program; every key left out keeps its default.
//
//   [Fabricante]  Web, Correo, Soporte
//   [Programa]    BarraMensajes, ProcesadorTextos
//   [Servicios]   VisorSigpac, RegistroProductos, TelefonoToxicologia
//   [Mantenimiento] ClaveReasignar, ClaveRegistro   (hashes written by hashMaintenanceCode)
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "data/store.h"

namespace shell {

struct Edition;

inline const QString kSettingsFile = QStringLiteral("TARNELO.INI");

struct InstallationSettings {
  QString webAddress;
  QString mailAddress;
  QString supportLine;      // maker, support telephone and hours (the agenda's first note)
  QString messageBarText;   // fixed text at the left of the main window's message bar
  QString wordProcessor;    // command line: program and arguments, as a shell would split them
  QString sigpacHost;
  QString productRegisterHost;
  QString poisonCentrePhone;  // the national poison information service (order footers)
  QString reassignCodeHash;  // first access code of the hidden maintenance dialog
  QString registerCodeHash;  // second access code

  static InstallationSettings defaults();
  // The defaults overridden by the keys of an INI text (UTF-8; ";" and "#" start comments).
  static InstallationSettings parse(const QByteArray& iniText);
  // The settings file of the program folder (found whatever its case); the defaults without one.
  static InstallationSettings load(const QString& programFolder);

  // What the data store's seed rows need.
  data::Installation installation(const Edition& edition) const;

  // The word processor split into program and arguments; empty program when none is set.
  QString wordProcessorProgram() const;
  QStringList wordProcessorArguments() const;

  enum class Maintenance { None, Reassign, RegisterImport };
  // Which maintenance operation a typed access code opens.
  Maintenance maintenanceFor(int code) const;
};

// The hash an installer writes for an access code (salted, slow; verified in constant time).
QString hashMaintenanceCode(int code);

}  // namespace shell
