/*
 * Turns a picture name into a square pixmap of the requested size. It uses a bitmap from the
 * platform resources when one exists, scaled to fit, and otherwise a vector drawing looked up by
 * name in a fixed table. Every drawing function gets a painter already scaled so that 24 units
 * span the pixmap, which lets each one use fixed coordinates. Results are cached by name and size
 * for the life of the process, empty pixmaps for unknown names included. icon pairs a normal
 * picture with an optional hover picture.
 */
#include "holdings/pictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

#include "platform/gui/resources.h"

namespace holdings {

namespace {

// Drawn on a 24-unit square, scaled to the size asked for.
using Draw = void (*)(QPainter&);

// Parses a Latin-1 "#rrggbb" string through QColor, so a malformed string gives an invalid colour
// rather than an error.
QColor c(const char* hex) { return QColor(QString::fromLatin1(hex)); }

// Round caps and joins keep line ends and corners smooth at small sizes. The width is in the
// 24-unit grid, so the default 1.2 becomes 2.4 pixels on a 48-pixel picture.
void outlinePen(QPainter& p, const QColor& col, double w = 1.2) {
  p.setPen(QPen(col, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A 19-unit disc at 2.5 is centred on (12, 12), since 2.5 + 19 / 2 = 12. The 2.5-unit margin keeps
// the edge pen inside the pixmap.
void roundDisc(QPainter& p, const QColor& fill, const QColor& edge) {
  outlinePen(p, edge);
  p.setBrush(fill);
  p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
}

// Both bars run from 7.5 to 16.5, nine units centred on the disc's centre.
void plus(QPainter& p) {
  roundDisc(p, c("#3fa34d"), c("#23692e"));
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
  p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
}

void cross(QPainter& p) {
  roundDisc(p, c("#d9473b"), c("#8e2119"));
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
  p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
}

// The polyline's middle point is the tick's corner; round joins keep it from ending in a sharp
// spike.
void tick(QPainter& p) {
  roundDisc(p, c("#3fa34d"), c("#23692e"));
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.8, 15.8), QPointF(16.8, 8.6)}));
}

// The pencil is drawn lying flat around the origin after moving the origin to the centre and
// turning it 45 degrees, so its body, tip and eraser need only simple rectangles. resetTransform
// drops every transform, including the caller's 24-unit scale, so it has to stay the last step
// here. The other drawings that rotate use save and restore instead.
void pencil(QPainter& p) {
  p.translate(12, 12);
  p.rotate(-45);
  outlinePen(p, c("#7a4b12"));
  p.setBrush(c("#f2a93b"));
  p.drawRect(QRectF(-7, -3, 11, 6));
  p.setBrush(c("#f6d7a7"));
  p.drawPolygon(QPolygonF({QPointF(4, -3), QPointF(9, 0), QPointF(4, 3)}));
  p.setBrush(c("#e06c75"));
  p.drawRoundedRect(QRectF(-10, -3, 3, 6), 1, 1);
  p.resetTransform();
}

// The outline cuts the top-right corner from (15, 3) to (19, 7). The two lines after it draw the
// folded flap, and three thinner lines stand for text.
void note(QPainter& p, const QColor& paper, const QColor& edge) {
  outlinePen(p, edge);
  p.setBrush(paper);
  QPainterPath path;
  path.moveTo(5, 3);
  path.lineTo(15, 3);
  path.lineTo(19, 7);
  path.lineTo(19, 21);
  path.lineTo(5, 21);
  path.closeSubpath();
  p.drawPath(path);
  p.drawLine(QPointF(15, 3), QPointF(15, 7));
  p.drawLine(QPointF(15, 7), QPointF(19, 7));
  outlinePen(p, edge, 1);
  for (double y : {10.5, 13.5, 16.5}) p.drawLine(QPointF(8, y), QPointF(16, y));
}

void notes(QPainter& p) { note(p, c("#fff3a8"), c("#9a7d0a")); }

void blueNote(QPainter& p) { note(p, c("#cfe3ff"), c("#2f5ea8")); }

// The door spans x 4 to 14. The arrow starts at 13, just inside its edge, and its head ends at
// 21.2.
void exitDoor(QPainter& p) {
  outlinePen(p, c("#5b3a1a"));
  p.setBrush(c("#a8743f"));
  p.drawRect(QRectF(4, 3, 10, 18));
  p.setBrush(c("#f2d16b"));
  p.drawEllipse(QPointF(11.5, 12), 1, 1);
  p.setPen(QPen(c("#2f8f3a"), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(13, 12), QPointF(21, 12));
  p.drawPolyline(QPolygonF({QPointF(18, 8.8), QPointF(21.2, 12), QPointF(18, 15.2)}));
}

// Order matters: the incoming sheet, then the body over it, then the outgoing sheet over the body.
// The lamp is filled without an outline.
void printer(QPainter& p) {
  outlinePen(p, c("#3b3f45"));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(7, 3, 10, 7));
  p.setBrush(c("#7d8691"));
  p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(7, 14, 10, 7));
  outlinePen(p, c("#9aa3ad"), 1);
  p.drawLine(QPointF(9, 17), QPointF(15, 17));
  p.drawLine(QPointF(9, 19), QPointF(14, 19));
  p.setPen(Qt::NoPen);
  p.setBrush(c("#5bd16b"));
  p.drawEllipse(QPointF(18, 11.5), 1, 1);
}

// The badge of radius 4 at (18.5, 18.5) reaches 22.5, still inside the grid. It is drawn after the
// printer so that it covers the printer's corner.
void printerSetup(QPainter& p) {
  printer(p);
  outlinePen(p, c("#1d4f91"));
  p.setBrush(c("#4c8de0"));
  p.drawEllipse(QPointF(18.5, 18.5), 4, 4);
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(18.5, 16.3), QPointF(18.5, 20.7));
  p.drawLine(QPointF(16.3, 18.5), QPointF(20.7, 18.5));
}

// The header band is drawn over the rounded page. The grid lines stop half a unit inside the page
// edge.
void sheet(QPainter& p) {
  outlinePen(p, c("#1d6b3a"));
  p.setBrush(c("#e9f6ec"));
  p.drawRoundedRect(QRectF(4, 3, 16, 18), 1.5, 1.5);
  p.setBrush(c("#21a056"));
  p.drawRect(QRectF(4, 3, 16, 4.5));
  outlinePen(p, c("#7bbf8f"), 0.9);
  for (double y : {11.0, 14.5, 18.0}) p.drawLine(QPointF(4.5, y), QPointF(19.5, y));
  p.drawLine(QPointF(10, 7.5), QPointF(10, 20.5));
  p.drawLine(QPointF(15, 7.5), QPointF(15, 20.5));
}

// The bottom edge is a zigzag. For i from 0 to 6, x = 19 - (i + 0.5) * 2 and y alternates between
// 19.8 (even i) and 21.5 (odd i). For example, i = 0 gives (18, 19.8), i = 1 gives (16, 21.5) and
// i = 6 gives (6, 19.8).
void receipt(QPainter& p) {
  outlinePen(p, c("#6b5b2e"));
  p.setBrush(c("#fffdf3"));
  QPainterPath path;
  path.moveTo(5, 2.5);
  path.lineTo(19, 2.5);
  path.lineTo(19, 21.5);
  for (int i = 0; i < 7; ++i) path.lineTo(19 - (i + 0.5) * 2, i % 2 ? 21.5 : 19.8);
  path.lineTo(5, 21.5);
  path.closeSubpath();
  p.drawPath(path);
  p.setPen(c("#b8860b"));
  QFont f = p.font();
  // The pixel size is in painter units, so the symbol grows with the picture like the rest of the
  // drawing.
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(5, 4, 14, 12), Qt::AlignCenter, QStringLiteral("€"));
  outlinePen(p, c("#b5a77a"), 1);
  p.drawLine(QPointF(8, 17), QPointF(16, 17));
}

// The white strip at x 17 to 20 overlaps the cover's right edge and shows the page block.
void book(QPainter& p) {
  outlinePen(p, c("#1e4d2b"));
  p.setBrush(c("#2e7d4f"));
  p.drawRoundedRect(QRectF(4, 3, 15, 18), 1.5, 1.5);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(17, 4.5, 3, 15));
  p.setPen(Qt::NoPen);
  p.setBrush(c("#f3d36b"));
  p.drawRect(QRectF(7, 7, 9, 3));
  outlinePen(p, c("#a7d7b5"), 1);
  p.drawLine(QPointF(7, 13), QPointF(15, 13));
  p.drawLine(QPointF(7, 15.5), QPointF(13, 15.5));
}

// Two cubic curves go from (5, 19) to (20, 4) and back, bulging on opposite sides to form a
// pointed leaf. A thinner diagonal line forms its vein.
void leaf(QPainter& p, const QColor& fill, const QColor& edge) {
  outlinePen(p, edge);
  p.setBrush(fill);
  QPainterPath path;
  path.moveTo(5, 19);
  path.cubicTo(4, 9, 11, 4, 20, 4);
  path.cubicTo(20, 13, 15, 20, 5, 19);
  p.drawPath(path);
  outlinePen(p, edge, 1);
  p.drawLine(QPointF(5, 19), QPointF(15, 9));
}

// The leaf is shrunk to 0.66 and shifted by 4 units, so its box from 4 to 20 maps to about 6.6 to
// 17.2, inside the shield. save and restore put the caller's scale back afterwards.
void advice(QPainter& p) {
  outlinePen(p, c("#1d5e34"));
  p.setBrush(c("#e6f4e9"));
  QPainterPath shield;
  shield.moveTo(12, 2.5);
  shield.lineTo(20.5, 5.5);
  shield.cubicTo(20.5, 14, 17, 19, 12, 21.5);
  shield.cubicTo(7, 19, 3.5, 14, 3.5, 5.5);
  shield.closeSubpath();
  p.drawPath(shield);
  p.save();
  p.translate(4, 4);
  p.scale(0.66, 0.66);
  leaf(p, c("#43a047"), c("#1b5e20"));
  p.restore();
}

void globe(QPainter& p) {
  outlinePen(p, c("#1b4f8a"));
  p.setBrush(c("#5aa2e6"));
  p.drawEllipse(QRectF(3, 3, 18, 18));
  p.setPen(Qt::NoPen);
  p.setBrush(c("#6cc070"));
  p.drawEllipse(QRectF(6, 6, 6, 5));
  p.drawEllipse(QRectF(12, 12, 6, 6));
  outlinePen(p, QColor(255, 255, 255, 170), 0.9);
  // Without clearing the brush, the meridian ellipse would fill over the land and sea.
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(8, 3, 8, 18));
  p.drawLine(QPointF(3, 12), QPointF(21, 12));
}

void selectionMark(QPainter& p) {
  outlinePen(p, c("#8e1b12"));
  p.setBrush(c("#e53935"));
  p.drawPolygon(QPolygonF({QPointF(6, 5), QPointF(19, 12), QPointF(6, 19)}));
}

void selectAll(QPainter& p) {
  for (double dy : {0.0, 7.0}) {
    outlinePen(p, c("#37474f"));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(3, 3.5 + dy, 8, 6.5), 1, 1);
    p.setPen(QPen(c("#e53935"), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(4.5, 6.8 + dy), QPointF(6.5, 8.6 + dy), QPointF(9.8, 4.8 + dy)}));
    outlinePen(p, c("#607d8b"), 1.4);
    p.drawLine(QPointF(13, 6.7 + dy), QPointF(21, 6.7 + dy));
  }
  outlinePen(p, c("#37474f"));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(3, 17.5, 8, 5), 1, 1);
  outlinePen(p, c("#607d8b"), 1.4);
  p.drawLine(QPointF(13, 20), QPointF(21, 20));
}

// active picks the darker ink and a coloured lens. Otherwise the same picture is drawn in grey
// tones.
void viewSelection(QPainter& p, bool active) {
  const QColor ink = active ? c("#37474f") : c("#9aa3ad");
  outlinePen(p, ink, 1.3);
  for (double y : {5.0, 9.0, 13.0}) p.drawLine(QPointF(3, y), QPointF(12, y));
  p.setBrush(active ? c("#fff3a8") : c("#eeeeee"));
  outlinePen(p, ink, 1.8);
  p.drawEllipse(QPointF(14.5, 13.5), 5, 5);
  p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(18, 17), QPointF(21.5, 20.5));
}

void viewSelection1(QPainter& p) { viewSelection(p, true); }
void viewSelection2(QPainter& p) { viewSelection(p, false); }

// The eight-point outline alternates between heights 4 and 6 on top and between 19 and 21 at the
// bottom, giving a map folded in three. The two fold lines join those corners.
void mapSheet(QPainter& p) {
  outlinePen(p, c("#4e5b31"));
  p.setBrush(c("#dcebb4"));
  p.drawPolygon(QPolygonF({QPointF(2.5, 6), QPointF(8.5, 4), QPointF(15.5, 6), QPointF(21.5, 4), QPointF(21.5, 19),
                           QPointF(15.5, 21), QPointF(8.5, 19), QPointF(2.5, 21)}));
  outlinePen(p, c("#8aa65c"), 0.9);
  p.drawLine(QPointF(8.5, 4), QPointF(8.5, 19));
  p.drawLine(QPointF(15.5, 6), QPointF(15.5, 21));
}

// The pin is a teardrop whose tip is at (12, 17.5). The two cubic curves meet at its top (12, 7),
// and a white dot is placed inside the head.
void sigpacPrint(QPainter& p) {
  mapSheet(p);
  outlinePen(p, c("#8e1b12"));
  p.setBrush(c("#e53935"));
  QPainterPath pin;
  pin.moveTo(12, 17.5);
  pin.cubicTo(8, 12, 8.5, 7, 12, 7);
  pin.cubicTo(15.5, 7, 16, 12, 12, 17.5);
  p.drawPath(pin);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(12, 10.3), 1.4, 1.4);
}

void sigpacInfo(QPainter& p) {
  mapSheet(p);
  outlinePen(p, c("#1b4f8a"));
  p.setBrush(c("#1e88e5"));
  p.drawEllipse(QPointF(12, 12.5), 5.5, 5.5);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(6.5, 7, 11, 11), Qt::AlignCenter, QStringLiteral("i"));
}

// Two quadratic curves with control points at y 2.5 and 21.5 form the almond outline. The iris and
// pupil are concentric discs, the pupil drawn without a pen.
void eye(QPainter& p) {
  outlinePen(p, c("#37474f"));
  p.setBrush(Qt::white);
  QPainterPath path;
  path.moveTo(2.5, 12);
  path.quadTo(12, 2.5, 21.5, 12);
  path.quadTo(12, 21.5, 2.5, 12);
  p.drawPath(path);
  p.setBrush(c("#1e88e5"));
  p.drawEllipse(QPointF(12, 12), 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(c("#102a43"));
  p.drawEllipse(QPointF(12, 12), 1.8, 1.8);
}

// The back has a tab rising from x 9 to 11. The front flap is a slanted quadrilateral drawn over
// the back's lower part.
void folder(QPainter& p) {
  outlinePen(p, c("#9a6a00"));
  p.setBrush(c("#f7c948"));
  QPainterPath back;
  back.moveTo(2.5, 6);
  back.lineTo(9, 6);
  back.lineTo(11, 8);
  back.lineTo(20, 8);
  back.lineTo(20, 19);
  back.lineTo(2.5, 19);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(c("#fde58a"));
  p.drawPolygon(QPolygonF({QPointF(5, 11), QPointF(22, 11), QPointF(20, 19), QPointF(2.5, 19)}));
}

void farm(QPainter& p) {
  outlinePen(p, c("#5d2a14"));
  p.setBrush(c("#c0392b"));
  p.drawPolygon(QPolygonF({QPointF(2, 11), QPointF(12, 3), QPointF(22, 11)}));
  p.setBrush(c("#fbeee0"));
  p.drawRect(QRectF(4.5, 11, 15, 10));
  p.setBrush(c("#8d5524"));
  p.drawRect(QRectF(10, 14, 4, 7));
  p.setBrush(c("#9fd3f5"));
  p.drawRect(QRectF(6, 13, 2.6, 2.6));
  p.drawRect(QRectF(15.4, 13, 2.6, 2.6));
}

// Each furrow joins matching fractions of the top and bottom edges, so the furrows spread out. For
// i = 1, t = 0.2 and the line runs from (9, 7) to (6, 20).
void field(QPainter& p) {
  outlinePen(p, c("#4a3419"));
  p.setBrush(c("#8bc34a"));
  p.drawPolygon(QPolygonF({QPointF(2, 20), QPointF(7, 7), QPointF(17, 7), QPointF(22, 20)}));
  outlinePen(p, c("#558b2f"), 1.2);
  for (int i = 1; i < 5; ++i) {
    const double t = i / 5.0;
    p.drawLine(QPointF(7 + 10 * t, 7), QPointF(2 + 20 * t, 20));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c("#fdd835"));
  p.drawEllipse(QPointF(18.5, 4), 2.5, 2.5);
}

// Four quadrilaterals share the corner (12, 12), and each pair shares a side, so no gaps show
// between them.
void parcels(QPainter& p) {
  outlinePen(p, c("#3e4a1f"));
  p.setBrush(c("#c5e1a5"));
  p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(13, 3), QPointF(12, 12), QPointF(2.5, 13)}));
  p.setBrush(c("#ffe082"));
  p.drawPolygon(QPolygonF({QPointF(13, 3), QPointF(21.5, 5), QPointF(21, 13), QPointF(12, 12)}));
  p.setBrush(c("#a5d6a7"));
  p.drawPolygon(QPolygonF({QPointF(2.5, 13), QPointF(12, 12), QPointF(11, 21), QPointF(3.5, 20)}));
  p.setBrush(c("#bcaaa4"));
  p.drawPolygon(QPolygonF({QPointF(12, 12), QPointF(21, 13), QPointF(20.5, 21), QPointF(11, 21)}));
}

// A value longer than two characters gets a 6-unit font instead of 7, so "100€" fits the 12-unit
// text box as "50€" does.
void banknote(QPainter& p, const QColor& fill, const QColor& edge, const QString& value) {
  outlinePen(p, edge);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(1.5, 6, 21, 12), 1.5, 1.5);
  outlinePen(p, edge, 0.8);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(17.5, 12), 3, 3);
  // The text colour is the edge colour darkened by Qt's factor 130, making it stand out from the
  // outline.
  p.setPen(edge.darker(130));
  QFont f = p.font();
  f.setPixelSize(value.size() > 2 ? 6 : 7);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(2.5, 7, 12, 10), Qt::AlignCenter, value + QStringLiteral("€"));
}

void euro50(QPainter& p) { banknote(p, c("#f6b26b"), c("#b45f06"), QStringLiteral("50")); }
void euro100(QPainter& p) { banknote(p, c("#93c47d"), c("#38761d"), QStringLiteral("100")); }

// Both stems meet at (15, 3.5), where the leaf is attached. The white spots drawn last, partly
// transparent, give the fruit a shine.
void cherries(QPainter& p) {
  outlinePen(p, c("#33691e"), 1.4);
  p.setBrush(Qt::NoBrush);
  QPainterPath stems;
  stems.moveTo(7, 15);
  stems.quadTo(10, 7, 15, 3.5);
  stems.moveTo(16.5, 16);
  stems.quadTo(16, 9, 15, 3.5);
  p.drawPath(stems);
  p.setBrush(c("#7cb342"));
  p.drawEllipse(QRectF(15, 2.5, 6, 3));
  outlinePen(p, c("#7f0000"));
  p.setBrush(c("#d32f2f"));
  p.drawEllipse(QPointF(7, 17), 4.3, 4.3);
  p.drawEllipse(QPointF(16.5, 18), 4.3, 4.3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 150));
  p.drawEllipse(QPointF(5.6, 15.6), 1.1, 1.1);
  p.drawEllipse(QPointF(15.1, 16.6), 1.1, 1.1);
}

// Each pod is drawn upright around the origin after translating and rotating inside save and
// restore. Pod 0 sits at x 9 turned -20 degrees, and pod 1 sits at x 15 turned 25 degrees.
void beans(QPainter& p) {
  for (int i = 0; i < 2; ++i) {
    p.save();
    p.translate(i ? 15 : 9, 12);
    p.rotate(i ? 25 : -20);
    outlinePen(p, c("#33691e"));
    p.setBrush(i ? c("#9ccc65") : c("#7cb342"));
    p.drawRoundedRect(QRectF(-3, -9, 6, 18), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c("#c5e1a5"));
    for (double y : {-5.0, 0.0, 5.0}) p.drawEllipse(QPointF(0, y), 1.4, 1.8);
    p.restore();
  }
}

// The gradient runs down the full 24 units. The faint line at mid-height splits the tile in two.
// If the named font family is missing, Qt substitutes another one.
void digitTile(QPainter& p, int digit) {
  QLinearGradient g(0, 0, 0, 24);
  g.setColorAt(0, c("#3b4754"));
  g.setColorAt(1, c("#1f2831"));
  p.setPen(QPen(c("#11171d"), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2.5, 1.5, 19, 21), 3, 3);
  p.setPen(QPen(QColor(255, 255, 255, 35), 1));
  p.drawLine(QPointF(4, 12), QPointF(20, 12));
  p.setPen(c("#f7f9fb"));
  QFont f(QStringLiteral("DejaVu Sans Mono"));
  f.setPixelSize(16);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(2.5, 1.5, 19, 21), Qt::AlignCenter, QString::number(digit));
}

// Each digit becomes a separate plain function so that it fits the Draw pointer type, which cannot
// carry an argument.
template <int D>
void digit(QPainter& p) {
  digitTile(p, D);
}

// Built once, on the first call. Lookup is case-sensitive, which is why both "LEVELR" and "LevelR"
// are listed. Several names share one drawing, as "CANCELAR" and "BORRAR" do.
const QHash<QString, Draw>& drawings() {
  static const QHash<QString, Draw> map = {
      {QStringLiteral("NUEVO"), plus},           {QStringLiteral("MODIFICAR"), pencil},
      {QStringLiteral("CANCELAR"), cross},       {QStringLiteral("BORRAR"), cross},
      {QStringLiteral("ACEPTAR"), tick},         {QStringLiteral("NOTAS"), notes},
      {QStringLiteral("SALIR"), exitDoor},       {QStringLiteral("IMPRIMIR"), printer},
      {QStringLiteral("IMPRE"), printerSetup},   {QStringLiteral("EXCEL"), sheet},
      {QStringLiteral("RECIBOS"), receipt},      {QStringLiteral("CONTABLE"), book},
      {QStringLiteral("GIP2"), advice},          {QStringLiteral("MUNDO"), globe},
      {QStringLiteral("LEVELR"), selectionMark}, {QStringLiteral("LevelR"), selectionMark},
      {QStringLiteral("LEVELT"), selectAll},     {QStringLiteral("LevelAZ"), blueNote},
      {QStringLiteral("VERSELE1"), viewSelection1}, {QStringLiteral("VERSELE2"), viewSelection2},
      {QStringLiteral("SIGPAC"), sigpacPrint},   {QStringLiteral("SIGPAC2"), sigpacInfo},
      {QStringLiteral("VER"), eye},              {QStringLiteral("OPEN"), folder},
      {QStringLiteral("EXPLOTA"), farm},         {QStringLiteral("PARCELA"), field},
      {QStringLiteral("RECINTOS"), parcels},     {QStringLiteral("50EU"), euro50},
      {QStringLiteral("100EU"), euro100},        {QStringLiteral("CEREZAS"), cherries},
      {QStringLiteral("JUDIAS"), beans},
      {QStringLiteral("N0"), digit<0>}, {QStringLiteral("N1"), digit<1>}, {QStringLiteral("N2"), digit<2>},
      {QStringLiteral("N3"), digit<3>}, {QStringLiteral("N4"), digit<4>}, {QStringLiteral("N5"), digit<5>},
      {QStringLiteral("N6"), digit<6>}, {QStringLiteral("N7"), digit<7>}, {QStringLiteral("N8"), digit<8>},
      {QStringLiteral("N9"), digit<9>},
  };
  return map;
}

// Gives a null pixmap for a name not in the table, and picture caches that too.
QPixmap drawn(const QString& name, int size) {
  const auto it = drawings().constFind(name);
  if (it == drawings().constEnd()) return {};
  // Without a QGuiApplication the ratio is 1. Otherwise, a 24-unit picture at ratio 2 is backed by
  // 48 × 48 pixels but lays out as 24, keeping it sharp on dense screens.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pix(QSize(size, size) * ratio);
  pix.setDevicePixelRatio(ratio);
  // A new QPixmap's contents are undefined, so it is cleared before drawing to leave the uncovered
  // parts transparent.
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Maps the 24-unit grid onto the logical size. For size 16 the scale is about 0.667, so the
  // 19-unit disc becomes about 12.7 pixels.
  p.scale(size / 24.0, size / 24.0);
  (*it)(p);
  return pix;
}

}  // namespace

// The key joins name and size, as in "VER@16", so one name can be cached at several sizes. A
// resource bitmap wins over a drawing of the same name. It is scaled keeping its aspect ratio, so
// a non-square bitmap ends up at most size on each side. The cache lives for the whole process,
// and a drawn entry keeps the device pixel ratio it was first built with.
QPixmap picture(const QString& name, int size) {
  static QHash<QString, QPixmap> cache;
  const QString key = name + QLatin1Char('@') + QString::number(size);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  QPixmap pix = platform::gui::bitmap(name);
  if (!pix.isNull()) pix = pix.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  else pix = drawn(name, size);
  cache.insert(key, pix);
  return pix;
}

// The hover picture is registered for QIcon::Active, the mode Qt uses while the user points at or
// presses the widget. An empty hover gives a single-picture icon.
QIcon icon(const QString& name, const QString& hover, int size) {
  QIcon i(picture(name, size));
  if (!hover.isEmpty()) i.addPixmap(picture(hover, size), QIcon::Active);
  return i;
}

}  // namespace holdings
