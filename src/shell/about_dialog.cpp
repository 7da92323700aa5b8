/*
 * Builds the about box from the ACERCADE form and runs it. The constructor colours the title and
 * links panels, then fills the title label from the caption, the web and mail labels from the
 * installation settings and the picture button from the caption. The title, exit and picture all
 * close the box, the two links open their address through the desktop, and a borderless 16-pixel
 * button calls the maintenance function. ACERCADE builds one on the stack and runs it modally.
 */
#include "shell/about_dialog.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/gui/colors.h"
#include "platform/gui/resources.h"
#include "platform/services.h"
#include "shell/edition.h"
#include "shell/settings.h"
#include "ui/services.h"
#include "ui/tssay.h"
#include "ui_ACERCADE.h"
#include "ui/desktop_open.h"

namespace shell {

namespace {

using platform::gui::fromWinColor;
using platform::gui::winRgb;

void openWithDesktop(const QString& target) {
  ui::openOnDesktop(ui::services(), target);
}

// Takes the font by value, so the dialog's own font is untouched; a delta of 3 on a 9-point font
// gives bold 12 points, and 0 keeps the size.
QFont bold(QFont f, int delta = 0) {
  f.setBold(true);
  if (delta) f.setPointSize(f.pointSize() + delta);
  return f;
}

}  // namespace

QString AboutDialog::pictureName(const QString& caption) {
  // Captions starting with "TARNELO" get the picture "ARBOL"; every other caption, the empty one
  // included, gets "CASA".
  return caption.startsWith(QStringLiteral("TARNELO")) ? QStringLiteral("ARBOL") : QStringLiteral("CASA");
}

QString AboutDialog::shownTitle(const QString& caption) {
  // Capped at 38 characters, then trailing spaces and hyphens are stripped one by one, so a cut
  // ending in "2022 -" ends in "2022"; an empty caption stays empty.
  QString t = caption.left(38);
  while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'-')) t.chop(1);
  return t;
}

AboutDialog::AboutDialog(const QString& caption, const Edition& edition, const InstallationSettings& settings,
                         const QString& programFolder, std::function<void()> maintenance, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ACERCADE>()) {
  ui_->setupUi(this);
  setWindowTitle(caption);
  setWindowIcon(platform::gui::windowIcon(edition.icon));
  // Control ids as object names, for whoever looks a control up by its number.
  ui_->c101->setObjectName(QStringLiteral("101"));
  ui_->c102->setObjectName(QStringLiteral("102"));
  ui_->c201->setObjectName(QStringLiteral("201"));
  ui_->c205->setObjectName(QStringLiteral("205"));
  ui_->c206->setObjectName(QStringLiteral("206"));
  ui_->c333->setObjectName(QStringLiteral("333"));

  ui_->titlePanel->setAutoFillBackground(true);
  QPalette light = ui_->titlePanel->palette();
  light.setColor(QPalette::Window, QColor(252, 251, 245));
  ui_->titlePanel->setPalette(light);
  ui_->linksPanel->setAutoFillBackground(true);
  QPalette dark = ui_->linksPanel->palette();
  dark.setColor(QPalette::Window, QColor(36, 92, 44));
  ui_->linksPanel->setPalette(dark);

  // With no program folder the sound names stay bare; otherwise they are joined to it with a
  // slash.
  const QString folder = programFolder.isEmpty() ? QString() : programFolder + QLatin1Char('/');
  ui::TSSay* name = ui_->c201;
  name->setText(shownTitle(caption));
  name->setFont(bold(font(), 3));
  name->setColors(fromWinColor(winRgb(128, 0, 0)));
  name->setHoverColor(fromWinColor(winRgb(0, 0, 255)));
  name->setEnterSound(folder + QStringLiteral("Deselect.wav"));
  name->setAction([this](ui::TSSay&) { accept(); });
  ui_->titleColumn->setSpacing(6);
  // A stretch on each side of the column keeps the title block centred in the panel.
  ui_->titleColumn->insertStretch(0, 1);
  ui_->titleColumn->addStretch(1);
  ui_->subtitle->setText(edition.titleSecond);
  ui_->subtitle->setStyleSheet(QStringLiteral("color: #4a5a48;"));

  ui::TSSay* web = ui_->c205;
  web->setText(settings.webAddress);
  web->setFont(bold(font()));
  web->setColors(Qt::white);
  web->setHoverColor(fromWinColor(winRgb(0, 0, 255)));
  web->setEnterSound(folder + QStringLiteral("Select.Wav"));
  web->setToolTip(settings.webAddress);
  // The address is copied into the action, so the click does not read the settings again.
  web->setAction([address = settings.webAddress](ui::TSSay&) { openWithDesktop(address); });

  ui::TSSay* mail = ui_->c206;
  mail->setText(settings.mailAddress);
  mail->setFont(bold(font()));
  mail->setColors(Qt::white);
  mail->setHoverColor(fromWinColor(winRgb(0, 0, 255)));
  mail->setEnterSound(folder + QStringLiteral("Select.Wav"));
  mail->setToolTip(settings.mailAddress);
  // The address gets the "MailTo:" prefix, so the desktop treats it as a mail link.
  mail->setAction([address = settings.mailAddress](ui::TSSay&) { openWithDesktop(QStringLiteral("MailTo:") + address); });

  const QCursor hand = platform::gui::handCursor();
  ui_->c101->setIcon(QIcon(platform::gui::bitmap(QStringLiteral("SALIR"))));
  ui_->c101->setIconSize(QSize(20, 20));
  ui_->c101->setCursor(hand);
  ui_->c101->setMinimumWidth(110);
  ui_->c102->setIcon(QIcon(platform::gui::bitmap(pictureName(caption))));
  ui_->c102->setCursor(hand);
  ui_->c102->setFixedSize(110, 110);
  connect(ui_->c101, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->c102, &QPushButton::clicked, this, &QDialog::accept);

  // The maintenance button shows nothing and takes no focus: only who knows where it is finds it.
  ui_->c333->setFixedSize(16, 16);
  ui_->c333->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
  // The function is moved into the slot; an empty one makes the click do nothing.
  connect(ui_->c333, &QPushButton::clicked, this, [maintenance = std::move(maintenance)] {
    if (maintenance) maintenance();
  });
  // Exit is the default button, so Enter closes the box.
  ui_->c101->setDefault(true);
  // The window is as wide as its caption needs beside the frame's buttons: never cut in the title bar.
  QFont titleFont = font();
  titleFont.setBold(true);
  // The caption's width in the bold dialog font plus 160 pixels: a caption 400 pixels wide gives
  // the panel at least 560.
  ui_->titlePanel->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(caption) + 160);
  // The window takes its layout's size and cannot be resized by the user.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

AboutDialog::~AboutDialog() = default;

void ACERCADE(const QString& caption, const Edition& edition, const InstallationSettings& settings,
              const QString& programFolder, std::function<void()> maintenance, QWidget* parent) {
  AboutDialog dialog(caption, edition, settings, programFolder, std::move(maintenance), parent);
  dialog.exec();
}

}  // namespace shell
