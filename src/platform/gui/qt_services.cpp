#include "platform/gui/qt_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace platform::gui {

namespace {

void box(QMessageBox::Icon icon, const QString& text, const QString& title) {
  QMessageBox m(icon, title, text, QMessageBox::Ok, QtPrompter::owner());
  m.button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
  m.exec();
}

}  // namespace

QString localFilters(const QString& filters) {
#ifdef Q_OS_WIN
  return filters;
#else
  // "*.*" standing as one pattern of a filter: after "(" or a blank, before ")" or a blank.
  static const QRegularExpression everyFile(QStringLiteral("(?<=[( ])\\*\\.\\*(?=[) ])"));
  QString out = filters;
  return out.replace(everyFile, QStringLiteral("*"));
#endif
}

QWidget* QtPrompter::owner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

void QtPrompter::info(const QString& text, const QString& title) { box(QMessageBox::Information, text, title); }
void QtPrompter::stop(const QString& text, const QString& title) { box(QMessageBox::Critical, text, title); }
void QtPrompter::alert(const QString& text, const QString& title) { box(QMessageBox::Warning, text, title); }

bool QtPrompter::yesNo(const QString& text, const QString& title, bool defaultYes) {
  QMessageBox m(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner());
  m.button(QMessageBox::Yes)->setText(QStringLiteral("&Sí"));
  m.button(QMessageBox::No)->setText(QStringLiteral("&No"));
  m.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
  m.setEscapeButton(QMessageBox::No);
  return m.exec() == QMessageBox::Yes;
}

QString QtPrompter::openFile(const QString& title, const QString& folder, const QString& filters) {
  return QFileDialog::getOpenFileName(owner(), title, folder, localFilters(filters));
}

QString QtPrompter::openFile(const QString& title, const QString& folder, const QString& filters,
                             const QString& selectedFilter) {
  QString selected = localFilters(selectedFilter);
  return QFileDialog::getOpenFileName(owner(), title, folder, localFilters(filters), selected.isEmpty() ? nullptr : &selected);
}

QString QtPrompter::saveFile(const QString& title, const QString& path, const QString& filters) {
  return QFileDialog::getSaveFileName(owner(), title, path, localFilters(filters));
}

QString QtPrompter::chooseFolder(const QString& title, const QString& folder) {
  return QFileDialog::getExistingDirectory(owner(), title, folder);
}

QDateTime WallClock::now() const { return QDateTime::currentDateTime(); }

void WallClock::sleepMs(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

QSize QtScreen::size() const {
  if (const QScreen* s = QGuiApplication::primaryScreen()) return s->size();
  return {1024, 768};
}

}  // namespace platform::gui
