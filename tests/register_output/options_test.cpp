// The complete register's options dialog: it starts from the stored choices, stores them
// on acceptance and leaves them alone on cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include "register_output/generarpdf.h"
#include "register_output/register_output_testing.h"

namespace {

using namespace regouttest;

TEST(OptionsDialog, StartsFromTheStoredChoicesAndStoresOnlyWhenAccepted) {
  Farm f;
  // The three values line up with the view, copy and mail fields read back after the cancel, so
  // the first dialog has to open with view and mail ticked and copy unticked.
  ASSERT_TRUE(register_output::storeChoices(f.s(), {true, false, true}));
  {
    register_output::GenerarPdfDialog d(f.s(), nullptr);
    EXPECT_TRUE(d.findChild<QCheckBox*>(QStringLiteral("check103"))->isChecked());
    EXPECT_FALSE(d.findChild<QCheckBox*>(QStringLiteral("check104"))->isChecked());
    // btn106 follows check105: it is enabled while that box is ticked and disabled as soon as it
    // is cleared.
    auto* mailText = d.findChild<QToolButton*>(QStringLiteral("btn106"));
    EXPECT_TRUE(mailText->isEnabled());
    d.findChild<QCheckBox*>(QStringLiteral("check105"))->setChecked(false);
    EXPECT_FALSE(mailText->isEnabled());
    // Copy is ticked and mail cleared before cancelling, so both changes must be dropped for the
    // stored choices to read back as first written.
    d.findChild<QCheckBox*>(QStringLiteral("check104"))->setChecked(true);
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnCancelar")), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  register_output::Choices c = register_output::storedChoices(f.s());
  EXPECT_TRUE(c.view && !c.copy && c.mail);
  {
    register_output::GenerarPdfDialog d(f.s(), nullptr);
    // Only copy changes here; view and mail keep their stored values, so acceptance leaves all
    // three true.
    d.findChild<QCheckBox*>(QStringLiteral("check104"))->setChecked(true);
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnAceptar")), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  c = register_output::storedChoices(f.s());
  EXPECT_TRUE(c.view && c.copy && c.mail);
}

}  // namespace
