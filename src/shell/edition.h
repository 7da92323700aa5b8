#pragma once
// The edition a run serves, decided by the name the program was started under, and the program
// folder, decided by the path it was started under. Both are pure: the caller hands in argv[0],
// the working folder and the search path.
#include <QString>
#include <functional>
#include <optional>

namespace shell {

enum class EditionId { Tarnelo, Quindar, Plexira };

struct Edition {
  EditionId id;
  QString name;         // the seven letters of the program name: "TARNELO", "QUINDAR", "PLEXIRA"
  QString value;        // CPROGRAMA: "TARNELO", "QUINDAR", "PLEXIRAN"
  QString titleFirst;   // "QUINDAR®"
  QString titleSecond;  // "Gestión de Productos Fitosanitarios en el sector agrícola"
  QString background;   // picture of the main window: "QUINDAR.jpg"
  QString icon;         // window icon of the resource library: "TARNELO" or "QUINDAR"
  QString helpFile;     // help page in the program folder: "QUINDAR.html"

  // The main window's title: "TARNELO - 6.2  (03-01-2022) Año 2022 - Gestión de ...".
  QString title() const;
};

const Edition& edition(EditionId id);

// The edition of a program started as `programPath` (a bare name or any path, "/" or "\"
// separated): the file name without a trailing ".exe" in any case, its last seven characters
// upper-cased. Nothing for any other name (the caller stops with kWrongNameMessage).
std::optional<Edition> editionFromProgramName(const QString& programPath);

inline const QString kWrongNameMessage = QStringLiteral("No se puede continuar. Nombre de programa incorrecto");
inline const QString kAttention = QStringLiteral("¡¡¡ Atención !!!");

// The campaign year the data windows receive.
inline constexpr int kCampaign = 2022;

// The folder of the path the program was started under, made absolute against `workingFolder`
// and never resolved through links (a link ~/granja/TARNELO -> /opt/agro/agro runs in ~/granja).
// A bare name was found on the search path: the first folder of `searchPath` (":" separated,
// ";" on Windows) holding an entry of that name, else the working folder.
QString programFolder(const QString& argv0, const QString& workingFolder, const QString& searchPath,
                      const std::function<bool(const QString&)>& exists);

}  // namespace shell
