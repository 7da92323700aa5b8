/*
 * Shows a modal message that closes itself: a single-shot timer accepts the dialog after `ms`
 * milliseconds, which ends the event loop that exec runs.
 */
#include "register_output/wait_box.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace register_output {

void showWaitBox(const QString& title, const QString& text, int ms) {
  // Only a widget application can show it; under any other application object the call returns at
  // once.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QDialog box(QApplication::activeWindow());
  box.setWindowTitle(title);
  box.setWindowFlags(box.windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(&box);
  auto* label = new QLabel(text, &box);
  label->setMinimumWidth(420);
  layout->addWidget(label);
  QTimer::singleShot(ms, &box, &QDialog::accept);
  box.exec();
}

}  // namespace register_output
