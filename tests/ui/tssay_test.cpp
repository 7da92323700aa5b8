/*
 * Tests the link label TSSay and the conversion between Windows colour values and QColor. Colours
 * are checked by grabbing a widget's pixels, hover and clicks by synthetic QTest mouse events, and
 * captions and pictures on a bare label. The fixture installs fake services before building two
 * labels in one shown window, so entry sounds are recorded in fakes.sound.waves. TSSay::hovered()
 * is shared by every label, so each test starts with the pointer parked away and ends by clearing
 * the hover.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/colors.h"
#include "platform/text/codepage.h"
#include "support/fakes.h"
#include "ui/services.h"
#include "ui/tssay.h"

namespace {

using platform::expr::Value;
using ui::TSSay;
namespace gui = platform::gui;

// The distinct opaque colours painted in a widget (its text, on a transparent background).
std::set<QRgb> inkOf(QWidget* w) {
  // Converting to RGB32 drops alpha, so every pixel compares as a plain rgb value against the
  // window colour.
  QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Any pixel differing from the window colour counts as ink, antialiased edge shades included, so
  // tests ask only whether a colour is present.
  const QRgb ground = w->palette().color(QPalette::Window).rgb();
  std::set<QRgb> out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != ground) out.insert(img.pixel(x, y));
  return out;
}

bool painted(QWidget* w, const QColor& c) { return inkOf(w).count(c.rgb()) != 0; }

TEST(WinColor, ConvertsWindowsValues) {
  struct Case {
    uint32_t value;
    QColor colour;
  };
  // A Windows value keeps red in the low byte and blue in bits 16 to 23, as 0x02FF0000 giving
  // QColor(0, 0, 255) shows.
  const std::vector<Case> cases = {
      {gui::wincolor::Maroon, QColor(128, 0, 0)},   {gui::wincolor::Blue, QColor(0, 0, 255)},
      {gui::wincolor::Red, QColor(255, 0, 0)},      {gui::wincolor::Yellow, QColor(255, 255, 0)},
      {gui::wincolor::Black, QColor(0, 0, 0)},      {gui::wincolor::Silver, QColor(197, 197, 197)},
      {gui::wincolor::Amber, QColor(251, 224, 142)}, {gui::wincolor::LightGrey, QColor(223, 223, 223)},
      {gui::winRgb(34, 83, 213), QColor(34, 83, 213)}, {0x02FF0000u, QColor(0, 0, 255)},  // palette flag ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(gui::fromWinColor(c.value), c.colour);
    // Only the low 24 bits come back, so 0x02FF0000 round-trips to 0xFF0000.
    EXPECT_EQ(gui::toWinColor(c.colour), c.value & 0xFFFFFFu);
  }
}

class TSSayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any label exists, so sounds the labels play land in fakes.sound rather than on a
    // device.
    ui::setServices(fakes.services());
    win.resize(400, 200);
    maroon = make("CUBIERTAS Y PODA", gui::wincolor::Maroon, gui::wincolor::Blue, 10);
    blue = make("Documentos", gui::wincolor::Blue, gui::wincolor::Red, 60);
    maroon->setEnterSound("/prog/Deselec.wav");
    blue->setEnterSound("/prog/Deselect.wav");
    QCursor::setPos(5000, 5000);  // away from where an earlier test left the pointer
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    // Fails early if an earlier test left a label hovered, since that state outlives each fixture.
    ASSERT_EQ(TSSay::hovered(), nullptr);
  }
  void TearDown() override {
    // Reset before the window and its labels are destroyed, as the hover is held outside any one
    // label.
    TSSay::clearHover();
    ui::setServices({});
  }
  TSSay* make(const QString& text, uint32_t colour, uint32_t over, int y) {
    auto* l = new TSSay(text, &win);
    l->setLinkColors(colour, over);
    // Sized exactly to the text, so rect().center() lies on the caption and points past width()
    // lie outside it.
    l->setGeometry(QRect(QPoint(10, y), l->sizeHint()));
    l->setOnEnter([this](TSSay& s) { events.push_back("enter " + s.text().toStdString()); });
    l->setOnLeave([this](TSSay& s) { events.push_back("leave " + s.text().toStdString()); });
    return l;
  }
  testsupport::FakeServices fakes;
  QWidget win;
  TSSay* maroon = nullptr;
  TSSay* blue = nullptr;
  std::vector<std::string> events;
};

TEST_F(TSSayTest, OneLabelIsHoveredAtATime) {
  EXPECT_TRUE(painted(maroon, QColor(128, 0, 0)));
  // Three moves inside one label must still give one entry, one sound and one enter event.
  QTest::mouseMove(maroon, QPoint(3, 3));
  QTest::mouseMove(maroon, QPoint(6, 4));
  QTest::mouseMove(maroon, maroon->rect().center());
  EXPECT_TRUE(maroon->isHovered());
  EXPECT_EQ(TSSay::hovered(), maroon);
  EXPECT_TRUE(painted(maroon, QColor(0, 0, 255)));
  EXPECT_FALSE(painted(maroon, QColor(128, 0, 0)));
  EXPECT_EQ(fakes.sound.waves, std::vector<QString>{"/prog/Deselec.wav"});  // once per entry

  // Straight to the other label: the first is back in its colour before the second lights up.
  blue->setOnEnter([this](TSSay&) {
    events.push_back("enter Documentos");
    EXPECT_FALSE(maroon->isHovered());
    EXPECT_TRUE(painted(maroon, QColor(128, 0, 0)));
  });
  QTest::mouseMove(blue, blue->rect().center());
  EXPECT_EQ(TSSay::hovered(), blue);
  EXPECT_TRUE(painted(blue, QColor(255, 0, 0)));
  EXPECT_FALSE(painted(maroon, QColor(0, 0, 255)));

  // Over the window outside any label: nothing is hovered.
  QTest::mouseMove(&win, QPoint(300, 150));
  EXPECT_EQ(TSSay::hovered(), nullptr);
  EXPECT_TRUE(painted(blue, QColor(0, 0, 255)));
  EXPECT_EQ(events, (std::vector<std::string>{"enter CUBIERTAS Y PODA", "leave CUBIERTAS Y PODA",
                                              "enter Documentos", "leave Documentos"}));
  // Two sounds: one per label entered, none on leaving.
  EXPECT_EQ(fakes.sound.waves.size(), 2u);
  EXPECT_EQ(maroon->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(TSSayTest, EnteringALabelEndsTheHoverOfAnyOther) {
  // The kit does not always tell the first label that the pointer left (another window, a
  // pointer that jumps); the second label's entry must still end the first one's hover.
  QTest::mouseMove(maroon, maroon->rect().center());
  ASSERT_TRUE(maroon->isHovered());
  // A hand-made enter event sent straight to blue, with no leave ever sent to maroon.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(blue->mapToGlobal(QPoint(2, 2))));
  QApplication::sendEvent(blue, &enter);
  EXPECT_TRUE(blue->isHovered());
  EXPECT_FALSE(maroon->isHovered());
  EXPECT_TRUE(painted(maroon, QColor(128, 0, 0)));
}

TEST_F(TSSayTest, ActionRunsOnReleaseOverTheLabel) {
  std::vector<TSSay*> clicked;
  maroon->setAction([&](TSSay& s) { clicked.push_back(&s); });
  QTest::mouseClick(maroon, Qt::LeftButton);
  EXPECT_EQ(clicked, std::vector<TSSay*>{maroon});
  // Pressed on it but released elsewhere, or with the other button: nothing.
  QTest::mousePress(maroon, Qt::LeftButton, {}, QPoint(2, 2));
  // Released 20 pixels past the right edge, outside the label, so no action runs.
  QTest::mouseRelease(maroon, Qt::LeftButton, {}, QPoint(maroon->width() + 20, 2));
  QTest::mouseClick(maroon, Qt::RightButton);
  EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(TSSayTest, DisabledLabelIgnoresTheMouseAndShowsEmbossed) {
  int clicks = 0;
  maroon->setAction([&](TSSay&) { ++clicks; });
  QTest::mouseMove(maroon, maroon->rect().center());
  ASSERT_TRUE(maroon->isHovered());
  // Disabling while hovered must drop the hover at once.
  maroon->setEnabled(false);
  EXPECT_FALSE(maroon->isHovered());  // losing the hover with it
  // Leaving and re-entering the disabled label must play no second sound, keeping the count at 1.
  QTest::mouseMove(&win, QPoint(300, 150));
  QTest::mouseMove(maroon, maroon->rect().center());
  QTest::mouseClick(maroon, Qt::LeftButton);
  EXPECT_FALSE(maroon->isHovered());
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(fakes.sound.waves.size(), 1u);
  EXPECT_TRUE(painted(maroon, gui::syscolor::buttonShadow()));
  EXPECT_TRUE(painted(maroon, gui::syscolor::highlight3d()));
  EXPECT_FALSE(painted(maroon, QColor(128, 0, 0)));
}

TEST(TSSayLayout, CaptionLinesAndPictures) {
  TSSay label;
  // Lines are split on both \r\n and \n and trimmed at both ends.
  label.setText("  ( Plantilla 1 ) \r\n  segunda línea\nfin  ");
  EXPECT_EQ(label.lines(), (QStringList{"( Plantilla 1 )", QString::fromUtf8("segunda línea"), "fin"}));
  // 600 characters wrap into 3 lines whose join gives back the original, so nothing is lost.
  const QString longLine(600, u'x');
  label.setText(longLine);
  EXPECT_EQ(label.lines().size(), 3);
  EXPECT_EQ(label.lines().join(QString()), longLine);  // wrapped, never cut

  // A number takes the decimal comma whatever its picture.
  for (const char* picture : {"@E 9,999.99", "9,999.99"}) {
    label.setPicture(picture);
    label.setValue(Value::ofNum(1234.5));
    // 1234.5 shows as "1.234,50": the picture's comma and point swap whether or not @E is given.
    EXPECT_EQ(label.text(), "1.234,50") << picture;
  }
  label.setPicture("999.999");
  label.setValue(Value::ofNum(0.75));
  // "999.999" is 7 wide, so 0.75 becomes "0,750" padded with two leading spaces.
  EXPECT_EQ(label.text(), "  0,750");
  label.setPicture("@E 9,999.99");
  label.setValue(Value::ofNum(1234.5));
  label.setPicture("@!");
  // varPut stores the value only; the @! picture upper-cases it once refresh() runs.
  label.varPut("enlace");
  EXPECT_EQ(label.text(), "1.234,50");  // no repaint until refreshed
  label.refresh();
  EXPECT_EQ(label.text(), "ENLACE");
  label.varPut(QString::fromUtf8("łódź"));  // shown as given, never with '?' in place of ł
  label.refresh();
  EXPECT_EQ(label.text(), QString::fromUtf8("łódź"));
}

}  // namespace
