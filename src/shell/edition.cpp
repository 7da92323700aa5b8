/*
 * Resolves which of three fixed editions a run serves and where the program lives.
 * editionFromProgramName strips any folder part and a trailing ".exe", then compares the last
 * seven upper-cased characters with each entry's name. edition() and title() read the same table.
 * programFolder makes argv0 absolute against the working folder. A bare name is looked up along
 * the search list through the caller's `exists` check.
 */
#include "shell/edition.h"

#include <QDir>
#include <QStringList>

namespace shell {

namespace {

const QString kVersionPart = QStringLiteral(" - 6.2  (03-01-2022) Año 2022 - ");

// edition() indexes this array by the enum's integer value, so the entries must stay in EditionId
// order.
const Edition kEditions[] = {
    {EditionId::Tarnelo, QStringLiteral("TARNELO"), QStringLiteral("TARNELO"), QStringLiteral("TARNELO"),
     QStringLiteral("Gestión de Explotaciones Agrícolas"), QStringLiteral("TARNELO.jpg"), QStringLiteral("TARNELO"),
     QStringLiteral("TARNELO.html")},
    {EditionId::Quindar, QStringLiteral("QUINDAR"), QStringLiteral("QUINDAR"), QStringLiteral("QUINDAR®"),
     QStringLiteral("Gestión de Productos Fitosanitarios en el sector agrícola"), QStringLiteral("QUINDAR.jpg"),
     QStringLiteral("QUINDAR"), QStringLiteral("QUINDAR.html")},
    {EditionId::Plexira, QStringLiteral("PLEXIRA"), QStringLiteral("PLEXIRAN"), QStringLiteral("PLEXIRAN"),
     QStringLiteral("Gestión del Cuaderno de Explotación Agrícola"), QStringLiteral("PLEXIRA.jpg"),
     QStringLiteral("QUINDAR"), QStringLiteral("PLEXIRA.html")},
};

bool hasSeparator(const QString& s) { return s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\')); }

}  // namespace

QString Edition::title() const { return titleFirst + kVersionPart + titleSecond; }

const Edition& edition(EditionId id) { return kEditions[static_cast<int>(id)]; }

std::optional<Edition> editionFromProgramName(const QString& programPath) {
  QString name = programPath;
  // Taking the later of the two separators handles mixed paths: "C:\agro/xTARNELO.EXE" cuts at
  // "/", the ".EXE" is chopped, and right(7) of "xTARNELO" gives "TARNELO". With no separator, cut
  // is -1 and the name stays whole.
  const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  if (cut >= 0) name = name.mid(cut + 1);
  if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) name.chop(4);
  // A name shorter than seven characters cannot match any edition.
  if (name.size() < 7) return std::nullopt;
  const QString seven = name.right(7).toUpper();
  for (const Edition& e : kEditions)
    if (e.name == seven) return e;
  return std::nullopt;
}

QString programFolder(const QString& argv0, const QString& workingFolder, const QString& searchPath,
                      const std::function<bool(const QString&)>& exists) {
  const QString work = QDir::cleanPath(workingFolder);
  auto folderOf = [&](const QString& path) {
    QString full = QDir::isAbsolutePath(path) ? path : work + QLatin1Char('/') + path;
    full = QDir::cleanPath(QDir::fromNativeSeparators(full));
    const qsizetype cut = full.lastIndexOf(QLatin1Char('/'));
    // A file straight under the root, such as "/agro", gives "/" rather than an empty folder.
    if (cut == 0) return QStringLiteral("/");
    return cut > 0 ? full.left(cut) : work;
  };
  if (argv0.isEmpty()) return work;
  // A name that has a separator was started by path, so the search list is not consulted.
  if (hasSeparator(argv0)) return folderOf(argv0);
#ifdef _WIN32
  const QChar listSeparator = QLatin1Char(';');
#else
  const QChar listSeparator = QLatin1Char(':');
#endif
  for (const QString& dir : searchPath.split(listSeparator, Qt::SkipEmptyParts)) {
    const QString candidate = QDir::fromNativeSeparators(dir) + QLatin1Char('/') + argv0;
    // A null `exists` skips every entry, and the working folder is returned.
    if (exists && exists(candidate)) return folderOf(candidate);
  }
  return work;
}

}  // namespace shell
