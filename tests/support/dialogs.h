// Driving windows and their modal dialogs the way a user does: a dialog answered once it shows
// and has the focus, keys typed into a field, buttons clicked. For the test programs that open windows.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <functional>

namespace testsupport::dialogs {

using DialogFill = std::function<void(QDialog*)>;

// Runs `fill` on the next modal dialog once it shows, is the active window and its focus has
// arrived, as a user would start typing; `fill` closes it (or not). A test
// whose own window is modal names it in `passOver`, so that only a dialog above it is taken.
void onNextDialog(DialogFill fill, std::function<bool(QDialog*)> passOver = {});
// Stops the waits of onNextDialog that no dialog answered; how many there were. Run after each
// test by the widget tests' main.
int dropWaiting();

// The same, passing over the one dialog `over`.
void onNextDialog(DialogFill fill, const QDialog* over);

// A `passOver` that names every window of class W.
template <typename W>
bool isA(QDialog* d) {
  return qobject_cast<W*>(d) != nullptr;
}

// Append: the keys go where the cursor stands. Replace: what the field holds is selected first.
enum class Typing { Append, Replace };

// Types into an input field of the dialog, then leaves it with Tab.
void type(QDialog* dlg, const char* field, const QString& keys, Typing how = Typing::Append);

// MustClose: a dialog that stays open after Aceptar is a failure, and is cancelled so that the
// test goes on.
enum class AfterAccept { AnyState, MustClose };

// Clicks the dialog's Aceptar.
void accept(QDialog* dlg, AfterAccept after = AfterAccept::AnyState);

// Enabled: a disabled button is a failure (a click on it would pass unnoticed).
enum class MustBe { Enabled, Anything };

// Clicks the button of that name with the mouse.
template <typename T = QPushButton>
void click(QWidget& w, const char* name, MustBe state = MustBe::Enabled) {
  T* b = w.findChild<T*>(QString::fromLatin1(name));
  ASSERT_NE(b, nullptr) << name;
  if (state == MustBe::Enabled) {
    ASSERT_TRUE(b->isEnabled()) << name;
  }
  QTest::mouseClick(b, Qt::LeftButton);
}

template <typename T = QPushButton>
void click(QWidget* w, const char* name, MustBe state = MustBe::Enabled) {
  click<T>(*w, name, state);
}

}  // namespace testsupport::dialogs
