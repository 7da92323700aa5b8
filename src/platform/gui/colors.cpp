/*
 * Converts between Windows colour values (0x00BBGGRR) and QColor, and reads the system colours
 * from the application palette, from its Active group except grayed text, which comes from the
 * Disabled group.
 */
#include "platform/gui/colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace platform::gui {

// Red is the low byte. E.g. 65535 (0x0000FFFF) gives red 255, green 255, blue 0; bits above 23 are
// never read.
QColor fromWinColor(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

uint32_t toWinColor(const QColor& c) { return winRgb(c.red(), c.green(), c.blue()); }

namespace syscolor {
namespace {
// The palette is read at each call, so a theme change shows at the next call.
QColor role(QPalette::ColorGroup group, QPalette::ColorRole r) { return QGuiApplication::palette().color(group, r); }
}  // namespace

QColor windowText() { return role(QPalette::Active, QPalette::WindowText); }
QColor window() { return role(QPalette::Active, QPalette::Window); }
QColor buttonFace() { return role(QPalette::Active, QPalette::Button); }
QColor grayText() { return role(QPalette::Disabled, QPalette::Text); }
QColor highlight3d() { return role(QPalette::Active, QPalette::Light); }
QColor buttonShadow() { return role(QPalette::Active, QPalette::Dark); }
// Qt knows no caption colour; the selection colour is the theme's equivalent accent.
QColor activeCaption() { return role(QPalette::Active, QPalette::Highlight); }
}  // namespace syscolor

}  // namespace platform::gui
