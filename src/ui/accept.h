#pragma once
// How every dialog accepts. "Aceptar" first asks every field whether its value may be taken,
// then saves, and the dialog closes only when both went through; otherwise it stays open on
// the first refused field with everything the user typed still in it.
//
// Using it in a window (one line per dialog):
//
//     auto* acceptance = new ui::Acceptance(this, ui_->btnAccept, [this] { return save(); });
//     acceptance->addCheck(ui_->notes, [this] { return ui::unstorableMessage("Las notas", text()); });
//
// - Every ui::TGet below the dialog is asked, in tab order (TGet::checkForAccept): an
//   impossible date, a value the picture or the table field cannot hold, or the window's
//   validation refusing it. A field checked already is not checked again unless its value
//   changed since, so a validation's side effects (a look-up copying values into other
//   fields) never run twice; a value the window set itself counts as checked (a required
//   field of a new record calls TGet::uncheck() to be asked anyway).
// - addCheck adds a control that is not a TGet (a notes editor, a list): the check returns the
//   message of its refusal, or an empty text.
// - The first refused field gets the focus (its tab page is brought forward) and stays marked
//   until corrected; the messages are the fields' own.
// - `save` runs only when every field may be taken. It returns false when it did not save
//   (it has told the user why: a failed lock, a refused value) and the dialog stays open. An
//   exception from it is shown as a message through the Prompter and keeps the dialog open too.
//   Without `save` the dialog is simply accepted.
//
// Dialogs that close themselves another way (the login, which decides in its own handler)
// call checkFields() first.
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QDialog;
class QWidget;

namespace ui {

// Asks every TGet below `root` and every extra check, in tab order; false after the first
// refusal, which gets the focus.
bool checkFields(QWidget* root);

// A button of a window without Aceptar that prints, exports or saves what the window shows (a
// yearly list, a report's options, a holdings window): `action` runs only when every field of
// the button's window may be taken (checkFields), so a value the window refused, or one still
// being typed that it would refuse, is never printed, exported or saved.
QMetaObject::Connection onCheckedClick(QAbstractButton* button, std::function<void()> action);

// Brings `field` into view (the tab pages that hold it forward) and gives it the focus.
void focusField(QWidget* field);

class Acceptance : public QObject {
  Q_OBJECT
 public:
  using Check = std::function<QString()>;

  // `button` (may be null: call accept() yourself) accepts `dialog` through the checks and
  // `save`. The object belongs to the dialog.
  Acceptance(QDialog* dialog, QAbstractButton* button, std::function<bool()> save = {});

  void addCheck(QWidget* control, Check check);

  // What the button does: checks, saves, accepts. True when the dialog was accepted.
  bool accept();
  // The checks alone (every field, then the extra checks).
  bool checkAll();

 private:
  bool runExtraChecks();

  QDialog* dialog_;
  std::function<bool()> save_;
  std::vector<std::pair<QWidget*, Check>> checks_;
};

// The Acceptance of a dialog, when it has one.
Acceptance* acceptanceOf(QDialog* dialog);

}  // namespace ui
