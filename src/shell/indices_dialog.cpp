/*
 * Builds the reorganisation window in code, with object names as control ids, and offers two
 * single-use actions. start runs data::INDEXAYA, with hooks that feed the status line and the
 * meter. checkIndexes runs checkIndexesOnDemand. While either runs, running_ blocks re-entry and
 * reject(). Afterwards ran_ blocks both actions, and the buttons give way to Salir. In the
 * automatic mode, showEvent queues start followed by accept. INDICES shows the dialog modally and
 * calls ABREFI when nothing ran and EXPLOTA is not open.
 */
#include "shell/indices_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "data/reorganise.h"
#include "data/store.h"
#include "data/tables.h"
#include "shell/maintenance.h"

namespace shell {

namespace {

// The icon is set only when the resource loads. The check button passes an empty name, so it gets
// no icon.
QPushButton* button(const QString& caption, const char* id, const char* bitmap, const QString& tip, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(id));
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  const QPixmap pix(QStringLiteral(":/") + QString::fromLatin1(bitmap));
  if (!pix.isNull()) b->setIcon(pix);
  return b;
}

// Passing an invalid QColor keeps the label's default text colour.
QLabel* label(const QString& text, const char* id, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(id));
  l->setWordWrap(true);
  if (colour.isValid()) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
  }
  return l;
}

}  // namespace

IndicesDialog::IndicesDialog(data::Store& store, bool automatic, QWidget* parent)
    : QDialog(parent), store_(store), automatic_(automatic) {
  setWindowTitle(data::kReorgTitle);
  setFont(QFont(QStringLiteral("MS Sans Serif"), 10));

  auto* heading = label(data::reorgHeading(automatic), "101", QColor(128, 0, 0), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  auto* message = label(data::reorgMessage(automatic), "102", QColor(), this);
  status_ = label(QString(), "103", QColor(0, 0, 128), this);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("107"));
  const QPixmap organiza(QStringLiteral(":/ORGANIZA"));
  if (!organiza.isNull()) picture->setPixmap(organiza);

  meter_ = new QProgressBar(this);
  meter_->setObjectName(QStringLiteral("130"));
  meter_->setRange(0, 100);
  meter_->setValue(0);

  accept_ = button(QStringLiteral("    Aceptar"), "110", "ACEPTAR", QStringLiteral("Comenzar la reorganización de archivos"), this);
  cancel_ = button(QStringLiteral("    Cancelar"), "120", "CANCELAR", QStringLiteral("Cancelar el proceso"), this);
  exit_ = button(QStringLiteral("    Salir"), "140", "SALIR", QStringLiteral(" Salir "), this);
  // The start checks an index against its records only after an unclean end; this checks them
  // all now, without the whole reorganisation.
  check_ = button(QStringLiteral("Comprobar índices"), "150", "", QStringLiteral("Comprobar cada índice frente a sus registros y reconstruir los que no correspondan"), this);
  check_->setVisible(!automatic);
  exit_->setVisible(false);
  // In the automatic mode Salir is shown from the start but disabled, so only the queued accept
  // closes the window.
  exit_->setEnabled(!automatic);

  auto* text = new QVBoxLayout;
  text->addWidget(heading);
  text->addWidget(message);
  text->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(check_);
  buttons->addWidget(accept_);
  buttons->addWidget(cancel_);
  buttons->addWidget(exit_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(status_);
  all->addWidget(meter_);
  all->addLayout(buttons);

  connect(accept_, &QPushButton::clicked, this, &IndicesDialog::start);
  connect(cancel_, &QPushButton::clicked, this, &IndicesDialog::reject);
  connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
  connect(check_, &QPushButton::clicked, this, &IndicesDialog::checkIndexes);
}

void IndicesDialog::checkIndexes() {
  if (running_ || ran_) return;
  running_ = true;
  // Accept, cancel and check are disabled together, so no second action can begin from a click
  // during the check.
  for (QPushButton* b : {accept_, cancel_, check_}) b->setEnabled(false);
  status_->setText(QStringLiteral("Comprobando los índices..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  checkIndexesOnDemand(store_);
  QApplication::restoreOverrideCursor();
  status_->setText(QStringLiteral("Índices comprobados."));
  running_ = false;
  // The tables are open again: the dialog ends as after a run, and INDICES leaves them so.
  ran_ = true;
  for (QPushButton* b : {accept_, cancel_, check_}) b->setVisible(false);
  exit_->setVisible(true);
}

void IndicesDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // started_ keeps a later show of the same window from running the reorganisation again.
  if (automatic_ && !started_) {
    started_ = true;
    accept_->setVisible(false);
    cancel_->setVisible(false);
    exit_->setVisible(true);
    // The zero-delay timer lets the show finish first, so the window is on screen during the run.
    // accept() follows whether or not the rebuild finished.
    QTimer::singleShot(0, this, [this] {
      start();
      accept();
    });
  }
}

void IndicesDialog::reject() {
  // Neither Escape nor the close box may cut a run short.
  if (running_) return;
  QDialog::reject();
}

void IndicesDialog::start() {
  if (running_ || ran_) return;
  running_ = true;
  accept_->setEnabled(false);
  cancel_->setEnabled(false);
  check_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const platform::Services& s = store_.services();
  // The sound service is optional, and the two tones play only when it exists.
  if (s.sound) {
    s.sound->tone(4000, 1);
    s.sound->tone(3000, 1);
  }
  data::ReorgHooks hooks;
  hooks.status = [this](const QString& text) {
    status_->setText(text);
    // The run blocks the event loop, so the label is repainted at once rather than on a later
    // paint event.
    status_->repaint();
  };
  hooks.meter = [this](int percent) {
    meter_->setValue(percent);
    meter_->repaint();
    // Pending events are processed to keep the window painted, but user input is excluded, so no
    // click or key acts mid-run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // finished_ is what INDICES returns: whether the rebuild reached its end.
  finished_ = data::INDEXAYA(store_, hooks);
  QApplication::restoreOverrideCursor();
  running_ = false;
  ran_ = true;
  accept_->setVisible(false);
  cancel_->setVisible(false);
  check_->setVisible(false);
  exit_->setVisible(true);
}

bool INDICES(data::Store& store, bool automatic, QWidget* parent) {
  IndicesDialog dialog(store, automatic, parent);
  dialog.exec();
  // ran() is false only when the window closed without any run. The tables are reopened only when
  // the EXPLOTA alias is not already open in the workspace.
  if (!dialog.ran() && !store.workspace().isOpen(tables::alias::EXPLOTA.name)) store.ABREFI();
  return dialog.finished();
}

}  // namespace shell
