// Windows on a laptop's screen: a child process of the test program whose only screen is
// 1366x768, and what of a shown window would lie out of that screen's reach.
#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace testsupport::laptop {

inline constexpr int kWidth = 1366;
inline constexpr int kHeight = 768;

// Runs the child `name` (AGRO_CHILD) and returns its exit code; the child makes its
// application with laptopApplication().
int run(const std::string& name);

// The application of such a child, on an offscreen screen of 1366x768.
std::unique_ptr<QApplication> laptopApplication();

// What of the shown window `w` is out of reach: its frame (with a window manager's usual title
// bar) beyond the screen's available area, or a button of any kind (bitmap ones included)
// outside it or cut off by the window (buttons in a scrolling part are reached by scrolling;
// Aceptar, Cancelar and Salir never scroll). Each entry names the window and what is wrong;
// empty when everything fits.
QStringList misfits(QWidget& w);

// The misfits of the one modal dialog `open` shows (closed again at once), or a note that it
// showed none.
QStringList misfitsOfDialog(const std::function<void()>& open);
// The misfits of a window shown here (and closed again).
QStringList misfitsOfWindow(QWidget& w);
// A child's result: the number of misfits, each written to the error output.
int report(const QStringList& misfits);

}  // namespace testsupport::laptop

// A test that runs the body below it in a child on the laptop's screen, with the program's
// screen fit at work (the test file includes platform/gui/screen_fit.h and support/child.h);
// the body returns the misfits it found, and the test passes when there are none.
#define AGRO_LAPTOP_TEST(suite, name)                                             \
  static QStringList suite##_##name##_misfits();                                  \
  AGRO_CHILD(suite##_##name) {                                                    \
    (void)args;                                                                   \
    const auto app = ::testsupport::laptop::laptopApplication();                  \
    ::platform::gui::ScreenFit fit;                                               \
    return ::testsupport::laptop::report(suite##_##name##_misfits());             \
  }                                                                               \
  TEST(suite, name) { EXPECT_EQ(::testsupport::laptop::run(#suite "_" #name), 0); } \
  static QStringList suite##_##name##_misfits()
