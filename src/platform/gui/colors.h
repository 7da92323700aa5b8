#pragma once
// Colours as the windows give them: Windows colour values (0x00BBGGRR, red in the low byte).
// Every such value becomes a QColor through fromWinColor and nowhere else, so a value written
// the wrong way round shows up in one place.
#include <QColor>
#include <cstdint>

namespace platform::gui {

// 0x00BBGGRR to a QColor; the top byte (a palette flag on Windows) is ignored.
QColor fromWinColor(uint32_t value);
// The inverse, for values kept in tables and settings.
uint32_t toWinColor(const QColor& c);
// The value RGB(r, g, b) gives.
constexpr uint32_t winRgb(int r, int g, int b) {
  return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
         static_cast<uint32_t>(b & 0xFF) << 16;
}

// Named values the windows use.
namespace wincolor {
constexpr uint32_t Black = 0;
constexpr uint32_t White = 16777215;
constexpr uint32_t Maroon = 128;      // link text
constexpr uint32_t Red = 255;         // hover colour of blue links
constexpr uint32_t Blue = 16711680;   // hover colour of maroon links, blue link text
constexpr uint32_t Yellow = 65535;    // background of the focused field
constexpr uint32_t Green = winRgb(0, 255, 0);
constexpr uint32_t PaleYellow = winRgb(255, 255, 150);
constexpr uint32_t PaleGreen = winRgb(150, 250, 150);
constexpr uint32_t LightGrey = 14671839;  // winRgb(223, 223, 223): shaded boxes of printed pages
constexpr uint32_t Cornsilk = winRgb(255, 248, 220);
constexpr uint32_t Silver = 12961221;     // winRgb(197, 197, 197)
constexpr uint32_t Amber = 9363707;       // winRgb(251, 224, 142)
}  // namespace wincolor

// The system colours the windows fall back on, taken from the application palette so that
// they follow the desktop's theme.
namespace syscolor {
QColor windowText();
QColor window();
QColor buttonFace();
QColor grayText();
QColor highlight3d();   // the light edge of raised frames
QColor buttonShadow();  // the dark edge
QColor activeCaption();
}  // namespace syscolor

}  // namespace platform::gui
