#pragma once
// The real seams of a run with a screen: Qt message boxes and file dialogs, the wall clock and
// the primary screen's size. Sounds are in platform/sound, the desktop in platform/shell.
#include "platform/services.h"

class QMessageBox;
class QWidget;

namespace platform::gui {

// A filter list as the file dialogs of this system read it: the every-file pattern "*.*" of
// the program's lists becomes "*" outside Windows, where a file needs no extension (a "*.*"
// filter there would hide every file without a dot). Everything else stays as written.
QString localFilters(const QString& filters);

// The width a window needs for its whole title to show in its frame, in pixels.
int titleWidth(const QString& title);
// The widest a message box makes itself on the screen it shows on, in pixels.
int messageBoxLimit(const QWidget& box);
// A message box made at least as wide as its title and the longest line of its text need (up to
// the box's own screen limit), so that neither is cut nor a line broken.
void fitTitle(QMessageBox& box);
// A window made at least as wide as its title needs, but never wider than its screen.
void widenToTitle(QWidget& window);

// Message boxes over the window the user works in (the active modal dialog, else the active
// window). Question buttons read "Sí" and "No"; Esc answers No.
class QtPrompter : public Prompter {
 public:
  using Prompter::alert;
  using Prompter::info;
  using Prompter::stop;
  using Prompter::yesNo;

  void info(const QString& text, const QString& title) override;
  void stop(const QString& text, const QString& title) override;
  void alert(const QString& text, const QString& title) override;
  bool yesNo(const QString& text, const QString& title, bool defaultYes) override;
  QString openFile(const QString& title, const QString& folder, const QString& filters) override;
  QString openFile(const QString& title, const QString& folder, const QString& filters,
                   const QString& selectedFilter) override;
  QString saveFile(const QString& title, const QString& path, const QString& filters) override;
  QString chooseFolder(const QString& title, const QString& folder) override;

  // The window the boxes belong to.
  static QWidget* owner();
};

class WallClock : public Clock {
 public:
  QDateTime now() const override;
  void sleepMs(int ms) override;
};

class QtScreen : public Screen {
 public:
  QSize size() const override;
};

}  // namespace platform::gui
