// The hot keys: which key asks for what, what stays dead before the login, the counted
// switch-off of the data wipe, and the keys reaching the filter under a modal dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "platform/gui/hotkeys.h"

namespace {

using platform::gui::HotKeys;
using Action = HotKeys::Action;

TEST(HotKeys, KeysAndTheirActions) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    Action action;
  };
  const Case cases[] = {
      {Qt::Key_F1, Qt::NoModifier, Action::Help},
      {Qt::Key_F4, Qt::NoModifier, Action::Maintenance},
      {Qt::Key_F8, Qt::NoModifier, Action::Agenda},
      {Qt::Key_F9, Qt::NoModifier, Action::TapeCalculator},
      {Qt::Key_F11, Qt::NoModifier, Action::Calendar},
      {Qt::Key_F12, Qt::NoModifier, Action::DeskCalculator},
      {Qt::Key_F12, Qt::ShiftModifier, Action::Calendar},
      {Qt::Key_F12, Qt::ControlModifier, Action::Wipe},
      {Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier, Action::Calendar},  // Shift wins
      {Qt::Key_F5, Qt::NoModifier, Action::None},
      {Qt::Key_A, Qt::ControlModifier, Action::None},
  };
  for (const Case& c : cases) EXPECT_EQ(HotKeys::actionFor(c.key, c.mods), c.action) << c.key << " " << c.mods.toInt();
}

struct Counted {
  HotKeys keys;
  std::map<Action, int> runs;
  Counted() {
    for (Action a : {Action::Help, Action::Maintenance, Action::Agenda, Action::TapeCalculator, Action::Calendar,
                     Action::DeskCalculator, Action::Wipe})
      keys.bind(a, [this, a] { ++runs[a]; });
  }
};

TEST(HotKeys, DataKeysWaitForTheLoginAndTheWipeCountsItsSuspensions) {
  Counted c;
  for (Action a : {Action::Maintenance, Action::Agenda, Action::Wipe}) EXPECT_FALSE(c.keys.trigger(a));
  for (Action a : {Action::Help, Action::TapeCalculator, Action::Calendar, Action::DeskCalculator})
    EXPECT_TRUE(c.keys.trigger(a));
  EXPECT_TRUE(c.runs[Action::Wipe] == 0 && c.runs[Action::Agenda] == 0 && c.runs[Action::Maintenance] == 0);

  c.keys.setLoggedIn(true);
  EXPECT_TRUE(c.keys.trigger(Action::Maintenance));
  EXPECT_TRUE(c.keys.trigger(Action::Agenda));
  EXPECT_TRUE(c.keys.trigger(Action::Wipe));

  // An outer and an inner data window: closing the inner one leaves the wipe off.
  platform::gui::suspendWipe();
  platform::gui::suspendWipe();
  platform::gui::resumeWipe();
  EXPECT_FALSE(c.keys.enabled(Action::Wipe));
  EXPECT_TRUE(c.keys.enabled(Action::Agenda));
  platform::gui::resumeWipe();
  EXPECT_TRUE(c.keys.enabled(Action::Wipe));
  // A resume too many does not bank a suspension for later.
  platform::gui::resumeWipe();
  { platform::gui::WipeSuspension window; EXPECT_FALSE(c.keys.enabled(Action::Wipe)); }
  EXPECT_TRUE(c.keys.enabled(Action::Wipe));
  EXPECT_EQ(HotKeys::wipeSuspensions(), 0);
}

TEST(HotKeys, KeysReachTheFilterUnderAModalDialog) {
  Counted c;
  c.keys.setLoggedIn(true);
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  (new QVBoxLayout(&dialog))->addWidget(edit);
  QTimer::singleShot(0, &dialog, [&] {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F12);
    QTest::keyClick(edit, Qt::Key_F12, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_F12, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_X);
    dialog.accept();
  });
  dialog.exec();
  EXPECT_EQ(c.runs[Action::DeskCalculator], 1);
  EXPECT_EQ(c.runs[Action::Wipe], 1);
  EXPECT_EQ(c.runs[Action::Calendar], 1);
  EXPECT_EQ(edit->text(), QStringLiteral("x"));  // other keys still reach the field

  // A key that is off goes on to the widget like any other.
  c.keys.setLoggedIn(false);
  QTest::keyClick(edit, Qt::Key_F8);
  EXPECT_EQ(c.runs[Action::Agenda], 0);
}

}  // namespace
