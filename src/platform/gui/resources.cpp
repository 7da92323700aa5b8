#include "platform/gui/resources.h"

#include <QFileInfo>
#include <QResource>

#include "platform/files.h"
#include "platform/gui/resource_names.h"

namespace platform::gui {

namespace {
QString& loadedFile() {
  static QString file;
  return file;
}
}  // namespace

bool loadResourceLibrary(const QString& programFolder) {
  releaseResourceLibrary();
  const QString file =
      QString::fromStdString(platform::findFile(programFolder.toStdString(), kResourceLibrary.toStdString()));
  if (!QFileInfo(file).isFile() || !QResource::registerResource(file)) return false;
  loadedFile() = file;
  return true;
}

void releaseResourceLibrary() {
  if (loadedFile().isEmpty()) return;
  QResource::unregisterResource(loadedFile());
  loadedFile().clear();
}

bool resourceLibraryLoaded() { return !loadedFile().isEmpty(); }

QPixmap bitmap(const QString& name) {
  if (name.isEmpty()) return {};
  return QPixmap(QStringLiteral(":/bitmaps/") + name);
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
