#include "platform/gui/resources.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QResource>

#include "platform/files.h"
#include "platform/gui/resource_names.h"

namespace platform::gui {

namespace {
QString& loadedFile() {
  static QString file;
  return file;
}

QSet<QString>& asked() {
  static QSet<QString> names;
  return names;
}

// The library's bitmap names by their lower-case form, made on first need after each load.
QHash<QString, QString>& byLowerCase() {
  static QHash<QString, QString> names;
  return names;
}
}  // namespace

bool loadResourceLibrary(const QString& programFolder) {
  releaseResourceLibrary();
  const QString file =
      QString::fromStdString(platform::findFile(programFolder.toStdString(), kResourceLibrary.toStdString()));
  if (!QFileInfo(file).isFile() || !QResource::registerResource(file)) return false;
  loadedFile() = file;
  byLowerCase().clear();
  return true;
}

void releaseResourceLibrary() {
  if (loadedFile().isEmpty()) return;
  QResource::unregisterResource(loadedFile());
  loadedFile().clear();
  byLowerCase().clear();
}

bool resourceLibraryLoaded() { return !loadedFile().isEmpty(); }

QPixmap bitmap(const QString& name) {
  if (name.isEmpty()) return {};
  asked().insert(name);
  QPixmap pix(QStringLiteral(":/bitmaps/") + name);
  if (!pix.isNull() || !resourceLibraryLoaded()) return pix;
  // Windows name their pictures in any case ("LEVELAZ" for "LevelAZ"); a name held in one case
  // only is found in another, while names held in both cases ("LEVELC", "LevelC") stay apart.
  QHash<QString, QString>& lower = byLowerCase();
  if (lower.isEmpty())
    for (const QString& held : QDir(QStringLiteral(":/bitmaps")).entryList(QDir::Files)) lower.insert(held.toLower(), held);
  const auto it = lower.constFind(name.toLower());
  return it == lower.constEnd() ? pix : QPixmap(QStringLiteral(":/bitmaps/") + *it);
}

QStringList askedBitmaps() {
  QStringList names(asked().begin(), asked().end());
  names.sort();
  return names;
}

QIcon windowIcon(const QString& name) {
  // Loaded now, not when first painted: the library may be released before then.
  const QPixmap pix(QStringLiteral(":/icons/") + name);
  return pix.isNull() ? QIcon() : QIcon(pix);
}

QCursor handCursor() {
  const QPixmap pix(QStringLiteral(":/cursors/Hand"));
  if (pix.isNull()) return QCursor(Qt::PointingHandCursor);
  return QCursor(pix, resource_names::kHandHotSpotX, resource_names::kHandHotSpotY);
}

QPixmap picture(const QString& programFolder, const QString& fileName) {
  if (fileName.isEmpty()) return {};
  const QString onDisk =
      QString::fromStdString(platform::findFile(programFolder.toStdString(), fileName.toStdString()));
  if (QFileInfo(onDisk).isFile()) {
    QPixmap pix(onDisk);
    if (!pix.isNull()) return pix;
  }
  return QPixmap(QStringLiteral(":/pictures/") + fileName);
}

}  // namespace platform::gui
