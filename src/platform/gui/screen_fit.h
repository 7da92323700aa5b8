#pragma once
// Every window opens within the available area of its screen (the desktop less its panels).
// Forms are drawn large in Designer and some windows size themselves for a big monitor; on a
// 1366x768 laptop their lower buttons would be out of reach. The layouts reflow, so a window
// that would not fit is made smaller when it is shown; one placed by the program is moved
// inside the area, the others are placed by Qt (dialogs centre within the screen) and the
// window manager. A dialog whose fields need more room than the area has gives way: its fields
// scroll, and its closing row of buttons (Aceptar, Cancelar) stays below them in sight.
#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace platform::gui {

// The client geometry a window of client geometry `window` and frame `frame` gets within
// `available`: no larger than the area less the frame, never below `minimum`, and moved so
// that its frame lies inside the area (centred on the area when it had to shrink).
QRect fitWithin(const QRect& window, const QMargins& frame, const QRect& available, const QSize& minimum = {});

// Puts the dialog's fields into a scroll area, leaving the trailing rows of its main layout that
// hold only buttons (and their captions) below it, so that the dialog can be made as small as
// `room`. False, and nothing changed, for a window that is no dialog of the program's own, has
// no layout, or already gave way.
bool giveWay(QWidget* dialog);

// The application-wide filter doing it; one for the run, installed on the application by the
// constructor. It fits a window when it shows, and again whenever a window on screen grows
// (panels shown, a longer caption): a window never ends up larger than the screen or partly
// out of it.
class ScreenFit : public QObject {
  Q_OBJECT
 public:
  explicit ScreenFit(QObject* parent = nullptr);
  ~ScreenFit() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace platform::gui
