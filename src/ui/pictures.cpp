#include "ui/pictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <algorithm>

#include "platform/gui/resources.h"

namespace ui {

namespace {

// The one stand-in for a picture the resource library lacks (a program folder without its
// library): a grey tile with the first letters of the name, so a button without a caption
// still says what it does.
QPixmap placeholder(const QString& name, int size) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pix(QSize(size, size) * ratio);
  pix.setDevicePixelRatio(ratio);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QPen(QColor(0x78, 0x90, 0x9c), 1));
  p.setBrush(QColor(0xec, 0xef, 0xf1));
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(std::max(6, size * 2 / 5));
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x45, 0x5a, 0x64));
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, name.left(2));
  return pix;
}

}  // namespace

QPixmap picture(const QString& name, int size) {
  static QHash<QString, QPixmap> cache;
  const QString key = name + QLatin1Char('@') + QString::number(size);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  QPixmap pix = platform::gui::bitmap(name);
  if (!pix.isNull()) pix = pix.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  else pix = placeholder(name, size);
  cache.insert(key, pix);
  return pix;
}

QIcon icon(const QString& name, const QString& hover, int size) {
  QIcon i(picture(name, size));
  if (!hover.isEmpty()) i.addPixmap(picture(hover, size), QIcon::Active);
  return i;
}

}  // namespace ui
