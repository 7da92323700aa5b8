// Draws every picture of the resource library and writes the list rcc packs.
// Usage: resgen <folder>  (writes <folder>/TARNELO.qrc and the files it names)
//
// One drawing style for all: flat shapes with a soft top-to-bottom gradient and a darker outline,
// on a 48-unit grid drawn at twice that size, in the program's greens, earth browns and a few
// signal colours. Landscapes are drawn procedurally with a fixed seed, so every build gives the
// same files.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSet>
#include <QTextStream>
#include <QTransform>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <vector>
#include <algorithm>

#include "platform/gui/resource_names.h"

namespace {

namespace names = platform::gui::resource_names;

// --- palette -------------------------------------------------------------------------------

const QColor kGreen(67, 160, 71), kGreenDark(46, 125, 50), kGreenDeep(27, 94, 32), kGreenLight(156, 204, 101);
const QColor kBrown(141, 110, 99), kBrownDark(93, 64, 55), kEarth(121, 85, 72);
const QColor kRed(229, 57, 53), kRedDark(183, 28, 28);
const QColor kBlue(30, 136, 229), kBlueDark(21, 101, 192), kBlueLight(144, 202, 249);
const QColor kAmber(255, 179, 0), kAmberDark(255, 143, 0), kYellow(253, 216, 53);
const QColor kGrey(120, 144, 156), kGreyDark(69, 90, 100), kGreyLight(236, 239, 241);
const QColor kPaper(252, 252, 250), kPaperEdge(176, 190, 197);
const QColor kPurple(142, 36, 170), kTeal(0, 137, 123), kOrange(251, 140, 0);

// Builds the fill used for every flat shape. It fades from a brightened tint at y0 to the plain
// colour at y1, and `lighter` follows QColor::lighter, so 125 makes the top 25% brighter and 100
// gives a flat fill. The gradient is vertical only, so x is ignored.
QLinearGradient vertical(const QColor& c, double y0, double y1, int lighter = 125) {
  QLinearGradient g(0, y0, 0, y1);
  g.setColorAt(0, c.lighter(lighter));
  g.setColorAt(1, c);
  return g;
}

// A painter on a square icon whose coordinates run 0..48 whatever its pixel size.
struct Canvas {
  QImage image;
  QPainter p;
  // The pixel size is fixed by the image and the painter is scaled to `units`. With the default 48
  // units, 96 pixels gives 2 px per unit, 192 gives 4 and 256 gives about 5.33. flat::image passes
  // 24 units (4 px per unit), and drawLevel passes 16 on 16 pixels (1 px per unit). The image is
  // cleared to transparent before painting starts, so anything left undrawn stays see-through.
  explicit Canvas(int pixels, double units = 48) : image(pixels, pixels, QImage::Format_ARGB32_Premultiplied) {
    image.fill(Qt::transparent);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(pixels / units, pixels / units);
  }
  // Ends the painter before the image is handed back, so the returned copy holds the finished
  // drawing. Each drawing function calls this exactly once, as its last step.
  QImage done() {
    p.end();
    return image;
  }
};

// The house style in one call: an outline `c.darker(150)` of width `outline`, and a vertical
// gradient stretched over the path's own bounding box. Because of that, every shape gets the full
// light-to-base range wherever it sits. The pen and brush stay set afterwards, and later calls
// that draw with the bare painter inherit them unless they set their own.
void shape(QPainter& p, const QPainterPath& path, const QColor& c, double outline = 1.1, int lighter = 125) {
  const QRectF r = path.boundingRect();
  p.setPen(QPen(c.darker(150), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(vertical(c, r.top(), r.bottom(), lighter));
  p.drawPath(path);
}

QPainterPath rounded(double x, double y, double w, double h, double r) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), r, r);
  return path;
}

QPainterPath circle(double cx, double cy, double r) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), r, r);
  return path;
}

// Joins the points in order and closes back to the first one. An empty list gives an empty path,
// and a single point gives a path with no area.
QPainterPath polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : points) {
    if (first) path.moveTo(pt);
    else path.lineTo(pt);
    first = false;
  }
  path.closeSubpath();
  return path;
}

void line(QPainter& p, QPointF a, QPointF b, const QColor& c, double w) {
  p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(a, b);
}

// `size` is in the canvas's drawing units. For example, 9 on a 96-px, 48-unit canvas becomes a
// 6.75 pt font, which is 9 units at 96 dpi and, after the painter's ×2 scale, 18 px. The text is
// centred in `r` and is not clipped to it.
void text(QPainter& p, const QRectF& r, const QString& s, const QColor& c, double size, bool bold = true) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(size * 0.75);  // `size` in drawing units (an image has 96 dots per inch)
  f.setBold(bold);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, s);
}

// --- small parts shared by several pictures ---------------------------------------------------

void paperSheet(QPainter& p, double x, double y, double w, double h, int lines) {
  // A sheet whose top-right corner is cut off diagonally, 7 units along each side. The triangle
  // drawn next fills that corner in grey so it reads as a folded flap.
  QPainterPath sheet;
  const double fold = 7;
  sheet.moveTo(x, y);
  sheet.lineTo(x + w - fold, y);
  sheet.lineTo(x + w, y + fold);
  sheet.lineTo(x + w, y + h);
  sheet.lineTo(x, y + h);
  sheet.closeSubpath();
  p.setPen(QPen(kPaperEdge.darker(120), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kPaper);
  p.drawPath(sheet);
  p.setBrush(QColor(220, 226, 230));
  p.drawPath(polygon({{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}}));
  // Text lines start 11 units below the top and are 5 apart, and the loop stops at the first line
  // closer than 4 units to the bottom. For document() (y 5, h 34) the limit is 35, so only lines
  // at 16, 21, 26 and 31 are drawn, even though 6 are asked for. Passing 0 draws a blank sheet, as
  // in drawPrinter.
  for (int i = 0; i < lines; ++i) {
    const double ly = y + 11 + i * 5;
    if (ly > y + h - 4) break;
    // Every third line (i = 2, 5, …) ends 12 units short of the right edge instead of 5, so the
    // text looks ragged.
    line(p, {x + 4, ly}, {x + w - (i % 3 == 2 ? 12 : 5), ly}, QColor(144, 164, 174), 1.4);
  }
}

// The white 1.6-unit ring separates the badge from the drawing it overlaps. Callers place badges
// over a corner of another shape and draw the mark or text inside afterwards.
void badgeCircle(QPainter& p, double cx, double cy, double r, const QColor& c) {
  p.setPen(QPen(Qt::white, 1.6));
  p.setBrush(vertical(c, cy - r, cy + r, 130));
  p.drawEllipse(QPointF(cx, cy), r, r);
}

// A two-stroke tick. It runs from the left point (cx − s, cy) down to (cx − 0.3s, cy + 0.7s), then
// up to (cx + s, cy − 0.7s). The brush is cleared so the open path is not filled.
void checkMark(QPainter& p, double cx, double cy, double s, const QColor& c, double w) {
  QPainterPath path;
  path.moveTo(cx - s, cy);
  path.lineTo(cx - s * 0.3, cy + s * 0.7);
  path.lineTo(cx + s, cy - s * 0.7);
  p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void crossMark(QPainter& p, double cx, double cy, double s, const QColor& c, double w) {
  line(p, {cx - s, cy - s}, {cx + s, cy + s}, c, w);
  line(p, {cx - s, cy + s}, {cx + s, cy - s}, c, w);
}

void plusMark(QPainter& p, double cx, double cy, double s, const QColor& c, double w) {
  line(p, {cx - s, cy}, {cx + s, cy}, c, w);
  line(p, {cx, cy - s}, {cx, cy + s}, c, w);
}

// A head of radius 6·scale on a dome-shaped body from top + 14·scale to top + 27·scale. The whole
// figure is 27·scale tall, so scale 1.3 in drawUsuarios reaches 35 units below `top`.
void person(QPainter& p, double cx, double top, double scale, const QColor& c) {
  shape(p, circle(cx, top + 6 * scale, 6 * scale), QColor(255, 204, 170), 1.0, 110);
  QPainterPath body;
  body.moveTo(cx - 11 * scale, top + 27 * scale);
  body.cubicTo(cx - 11 * scale, top + 14 * scale, cx + 11 * scale, top + 14 * scale, cx + 11 * scale, top + 27 * scale);
  body.closeSubpath();
  shape(p, body, c);
}

// The bell fits a 28·scale wide box from `top` to about top + 34.6·scale, counting the clapper.
// The drawing order matters: clapper first, so the bell body hides its upper half, then the rim
// band and the top knob over the body.
void bell(QPainter& p, double cx, double top, double scale) {
  QPainterPath b;
  b.moveTo(cx - 14 * scale, top + 28 * scale);
  b.cubicTo(cx - 10 * scale, top + 24 * scale, cx - 11 * scale, top + 18 * scale, cx - 10 * scale, top + 12 * scale);
  b.cubicTo(cx - 9 * scale, top + 4 * scale, cx + 9 * scale, top + 4 * scale, cx + 10 * scale, top + 12 * scale);
  b.cubicTo(cx + 11 * scale, top + 18 * scale, cx + 10 * scale, top + 24 * scale, cx + 14 * scale, top + 28 * scale);
  b.closeSubpath();
  shape(p, circle(cx, top + 31 * scale, 3.6 * scale), kAmberDark);
  shape(p, b, kAmber, 1.1, 140);
  shape(p, rounded(cx - 15 * scale, top + 26.5 * scale, 30 * scale, 3.5 * scale, 1.7 * scale), kAmberDark);
  shape(p, circle(cx, top + 3.5 * scale, 2.4 * scale), kAmberDark);
  p.setPen(QPen(QColor(255, 255, 255, 150), 2 * scale, Qt::SolidLine, Qt::RoundCap));
  // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. This 60°
  // highlight starts at 100° and sits on the bell's upper left.
  p.drawArc(QRectF(cx - 6 * scale, top + 8 * scale, 8 * scale, 12 * scale), 100 * 16, 60 * 16);
}

// Draws the padlock in a 36 × 40 box at (x, y), scaled by `s`.
void padlock(QPainter& p, double x, double y, double s) {
  p.setPen(QPen(kGreyDark, 4.2 * s, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(x + 9 * s, y + 18 * s);
  shackle.lineTo(x + 9 * s, y + 11 * s);
  shackle.cubicTo(x + 9 * s, y + 1 * s, x + 27 * s, y + 1 * s, x + 27 * s, y + 11 * s);
  shackle.lineTo(x + 27 * s, y + 18 * s);
  // The shackle is stroked twice, first wide and dark, then narrow and light over it, to give a
  // rounded highlight. Its ends at y + 18 are hidden because the body drawn next starts at y + 17.
  p.drawPath(shackle);
  p.setPen(QPen(kGreyLight, 1.8 * s, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(shackle);
  shape(p, rounded(x + 2 * s, y + 17 * s, 32 * s, 23 * s, 4 * s), kAmber, 1.2, 140);
  p.setPen(Qt::NoPen);
  p.setBrush(kBrownDark);
  p.drawEllipse(QPointF(x + 18 * s, y + 26 * s), 3.2 * s, 3.2 * s);
  p.drawPath(polygon({{x + 16.4 * s, y + 27 * s}, {x + 19.6 * s, y + 27 * s}, {x + 20.4 * s, y + 34 * s}, {x + 15.6 * s, y + 34 * s}}));
}

// Walks 16 angles, each π/8 apart, and puts two points ±0.16 rad either side of each. Even steps
// sit on the full radius and odd steps on 0.76·r, so connecting them gives 8 flat-topped teeth
// with flat gaps between them.
void gear(QPainter& p, double cx, double cy, double r, const QColor& c) {
  QPainterPath g;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    const double a0 = (i * std::numbers::pi) / teeth - 0.16;
    const double a1 = (i * std::numbers::pi) / teeth + 0.16;
    const double rr = (i % 2 == 0) ? r : r * 0.76;
    const QPointF p0(cx + rr * std::cos(a0), cy + rr * std::sin(a0));
    const QPointF p1(cx + rr * std::cos(a1), cy + rr * std::sin(a1));
    if (i == 0) g.moveTo(p0);
    else g.lineTo(p0);
    g.lineTo(p1);
  }
  g.closeSubpath();
  g.addEllipse(QPointF(cx, cy), r * 0.32, r * 0.32);
  // With odd-even filling, the inner circle added above becomes a hole instead of being filled
  // over.
  g.setFillRule(Qt::OddEvenFill);
  shape(p, g, c, 1.0, 140);
}

// Draws the shaft, then a filled triangular head aligned to the shaft direction.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, double w) {
  line(p, from, to, c, w);
  const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
  // The head scales with the line width. With w = 2.2, `head` is 4.84: the tip pokes about 2.9
  // units past `to`, and the two back corners are 4.84 units away at ±2.3 rad (about 132°) from
  // the direction of travel. This covers the round cap of the shaft.
  const double head = w * 2.2;
  QPainterPath h = polygon({to + QPointF(std::cos(a) * head * 0.6, std::sin(a) * head * 0.6),
                            to + QPointF(std::cos(a + 2.3) * head, std::sin(a + 2.3) * head),
                            to + QPointF(std::cos(a - 2.3) * head, std::sin(a - 2.3) * head)});
  p.setPen(QPen(c, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(c);
  p.drawPath(h);
}

// The painter is moved to the tip and rotated so the pencil lies along +x. That lets every part be
// laid out as a length along the pencil: cone 0–7, yellow body 7 to len − 6, ferrule len − 6 to
// len − 3, eraser len − 3.5 to len + 0.5. The body's width `len − 13` is only positive for pencils
// longer than 13 units.
void pencil(QPainter& p, double x0, double y0, double x1, double y1, double w) {
  // a pencil from its tip (x0, y0) to its end (x1, y1)
  const double a = std::atan2(y1 - y0, x1 - x0);
  const double len = std::hypot(x1 - x0, y1 - y0);
  // save/restore keeps the translate and rotate from leaking into whatever the caller draws next.
  p.save();
  p.translate(x0, y0);
  p.rotate(a * 180 / std::numbers::pi);
  shape(p, polygon({{0, 0}, {7, -w / 2}, {7, w / 2}}), QColor(255, 224, 178), 0.9, 105);
  p.setPen(Qt::NoPen);
  p.setBrush(kGreyDark);
  p.drawPath(polygon({{0, 0}, {2.6, -w / 5}, {2.6, w / 5}}));
  shape(p, rounded(7, -w / 2, len - 13, w, 0.8), kYellow, 0.9, 110);
  line(p, {7.5, 0}, {len - 6.5, 0}, kAmberDark.lighter(110), 0.8);
  shape(p, rounded(len - 6, -w / 2, 3, w, 0.5), kGrey, 0.9);
  shape(p, rounded(len - 3.5, -w / 2, 4, w, 1.6), QColor(240, 98, 146), 0.9);
  p.restore();
}

// The common document base. Because of the line limit in paperSheet, its 6 requested lines come
// out as 4.
void document(QPainter& p) { paperSheet(p, 9, 5, 26, 34, 6); }

// --- bitmaps -------------------------------------------------------------------------------

QImage drawExplota() {
  // Every icon in this group uses a 96-px canvas on the 48-unit grid, so a coordinate of 24 is the
  // centre of the picture.
  Canvas c(96);
  QPainter& p = c.p;
  // field in rows
  QPainterPath field;
  field.moveTo(2, 36);
  field.cubicTo(14, 31, 34, 31, 46, 35);
  field.lineTo(46, 45);
  field.lineTo(2, 45);
  field.closeSubpath();
  shape(p, field, kGreen, 1.1, 135);
  // The furrow lines are drawn longer than the field, and the clip trims them to its curved top
  // and its edges. save/restore removes the clip before the silo and barn are drawn.
  p.save();
  p.setClipPath(field);
  // Each line starts on a narrow span at the top (24 + 1.5i) and ends on a wide span at the bottom
  // (24 + 7i). Over i = −6…9 they fan out like rows seen in perspective.
  for (int i = -6; i < 10; ++i) line(p, {24 + i * 1.5, 31}, {24 + i * 7.0, 47}, kGreenDark, 1.0);
  p.restore();
  // silo
  shape(p, rounded(32, 12, 9, 24, 1.5), QColor(176, 190, 197), 1.1, 115);
  QPainterPath dome;
  dome.moveTo(32, 13);
  dome.cubicTo(32, 6, 41, 6, 41, 13);
  dome.closeSubpath();
  shape(p, dome, kGrey);
  // Hoops at y 17, 21.5, 26 and 30.5, four in all, since 35 is the stop.
  for (double y = 17; y < 35; y += 4.5) line(p, {32.6, y}, {40.4, y}, QColor(120, 144, 156, 160), 0.8);
  // barn
  QPainterPath roof = polygon({{5, 20}, {10, 12}, {19, 8}, {28, 12}, {33, 20}});
  // The walls come before the roof so the roof's lower edge overlaps them. The door and loft
  // window are then painted over the walls.
  shape(p, rounded(7, 19, 24, 18, 0.8), kRed, 1.1, 120);
  shape(p, roof, kRedDark, 1.1, 125);
  shape(p, rounded(14, 25, 10, 12, 0.6), kPaper, 1.0, 100);
  line(p, {14.6, 25.6}, {23.4, 36.4}, kRedDark, 1.2);
  line(p, {23.4, 25.6}, {14.6, 36.4}, kRedDark, 1.2);
  shape(p, rounded(16.5, 14, 5, 4, 0.5), kPaper, 0.9, 100);
  return c.done();
}

QImage drawRecibos() {
  Canvas c(96);
  QPainter& p = c.p;
  // Turns the back sheet 10° about the picture centre by shifting the origin there, rotating, and
  // shifting back. save/restore leaves the front sheet upright.
  p.save();
  p.translate(24, 24);
  p.rotate(-10);
  p.translate(-24, -24);
  paperSheet(p, 7, 6, 24, 32, 5);
  p.restore();
  paperSheet(p, 15, 8, 25, 34, 6);
  badgeCircle(p, 36, 36, 9, kGreen);
  text(p, QRectF(27, 27, 18, 18), QStringLiteral("€"), Qt::white, 9);
  return c.done();
}

QImage drawSocios() {
  Canvas c(96);
  QPainter& p = c.p;
  // The smaller, higher figure is drawn first so the larger front figure overlaps it.
  person(p, 31, 8, 0.95, kGreen);
  person(p, 18, 13, 1.1, kBlue);
  // a small bottle of product at the side
  shape(p, rounded(37, 30, 8, 12, 2), kTeal, 1.0, 140);
  shape(p, rounded(39, 26.5, 4, 4, 0.8), kGreyDark);
  return c.done();
}

QImage drawAlertas() {
  Canvas c(96);
  QPainter& p = c.p;
  bell(p, 22, 8, 1.05);
  // A red badge with an exclamation mark over the bell's upper right. The text rect is centred on
  // the badge at (36, 13).
  badgeCircle(p, 36, 13, 7, kRed);
  text(p, QRectF(29, 6, 14, 14), QStringLiteral("!"), Qt::white, 7.5);
  return c.done();
}

QImage drawAlertasHoy() {
  Canvas c(96);
  QPainter& p = c.p;
  bell(p, 19, 6, 0.95);
  // today's calendar leaf
  shape(p, rounded(25, 24, 19, 18, 2), kPaper, 1.1, 100);
  // The red header reuses the leaf's top and corner radius, so it lines up with the paper edge
  // drawn just before.
  shape(p, rounded(25, 24, 19, 6, 2), kRed, 1.0, 120);
  text(p, QRectF(25, 29.5, 19, 12.5), QStringLiteral("1"), kGreyDark, 8);
  return c.done();
}

QImage drawInfo() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, circle(24, 24, 19), kBlue, 1.2, 140);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(24, 14.5), 3, 3);
  p.drawRoundedRect(QRectF(21.2, 20, 5.6, 16), 1.8, 1.8);
  return c.done();
}

QImage drawOrganiza() {
  Canvas c(96);
  QPainter& p = c.p;
  // Cylinders go from the bottom (i = 2, y 28) to the top (i = 0, y 12). Each higher body then
  // covers the top ellipse of the one below, and only the top one keeps its whole light lid.
  for (int i = 2; i >= 0; --i) {
    const double y = 12 + i * 8;
    QPainterPath cyl;
    cyl.addRoundedRect(QRectF(9, y, 22, 10), 2, 2);
    shape(p, cyl, kBlue, 1.1, 130);
    p.setPen(QPen(kBlueDark.darker(120), 1.1));
    p.setBrush(kBlueLight);
    p.drawEllipse(QRectF(9, y - 2.5, 22, 5));
  }
  // circular arrows: the tables rebuilt
  p.setPen(QPen(kGreen, 3.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QRectF ring(25, 20, 18, 18);
  p.drawArc(ring, 30 * 16, 150 * 16);
  p.drawArc(ring, 210 * 16, 150 * 16);
  // Places a head at the arc's start angle. The sine is subtracted because screen y grows downward
  // while Qt's arc angles turn counter-clockwise. `dir` points the tip clockwise along the ring,
  // and `n` spreads the two back corners across it.
  auto head = [&](double deg) {
    const double a = deg * std::numbers::pi / 180;
    const QPointF tip(34 + 9 * std::cos(a), 29 - 9 * std::sin(a));
    const QPointF dir(-std::sin(a), -std::cos(a));  // clockwise tangent
    const QPointF n(std::cos(a), -std::sin(a));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPath(polygon({tip + dir * 4.0, tip + n * 3.6, tip - n * 3.6}));
  };
  head(30);
  head(210);
  return c.done();
}

QImage drawCandado(int variant) {
  Canvas c(96);
  QPainter& p = c.p;
  padlock(p, 4, 3, 1.0);
  // Variant 1 adds a green badge with a curved arrow turning back, variant 2 adds a gear, and any
  // other value, including 0, adds a blue badge with a down arrow.
  if (variant == 1) {
    badgeCircle(p, 36, 36, 9.5, kGreen);
    QPainterPath back;
    back.moveTo(40, 40);
    back.cubicTo(41, 32, 34, 30, 31, 33.5);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(back);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(polygon({{29, 30}, {34.5, 35.5}, {28.5, 37.5}}));
  } else if (variant == 2) {
    gear(p, 36, 36, 10, kGrey);
  } else {
    badgeCircle(p, 36, 36, 9, kBlue);
    arrow(p, {36, 30.5}, {36, 40}, Qt::white, 2.2);
  }
  return c.done();
}

QImage drawAgenda() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, rounded(10, 5, 30, 38, 3), kGreenDark, 1.2, 135);
  shape(p, rounded(14, 8, 23, 32, 1.5), kPaper, 1.0, 100);
  // Five ruled lines, 5 units apart, from y 15 to 35.
  for (int i = 0; i < 5; ++i) line(p, {18, 15.0 + i * 5}, {33, 15.0 + i * 5}, QColor(144, 164, 174), 1.3);
  // Six rings, 5.6 units apart, are drawn last so they sit over the cover's left edge like a
  // binding.
  for (int i = 0; i < 6; ++i) {
    const double y = 9 + i * 5.6;
    p.setPen(QPen(kGreyDark, 1.0));
    p.setBrush(kGreyLight);
    p.drawRoundedRect(QRectF(7, y, 7, 2.8), 1.4, 1.4);
  }
  // A bookmark ribbon whose bottom edge is notched to (32.5, 14.5).
  shape(p, polygon({{30, 5}, {35, 5}, {35, 17}, {32.5, 14.5}, {30, 17}}), kRed, 0.9);
  return c.done();
}

// Help: a question mark on a disc (green on the main window, blue on a dialog's small button).
QImage drawAyuda(const QColor& disc) {
  Canvas c(96);
  QPainter& p = c.p;
  // The disc colour is the only parameter. The map passes green for one name and blue for the
  // other.
  shape(p, circle(24, 24, 19), disc, 1.2, 140);
  text(p, QRectF(5, 4, 38, 40), QStringLiteral("?"), Qt::white, 24);
  return c.done();
}

QImage drawSalida(bool small) {
  // The small variant is drawn on a 48-px canvas (1 px per unit) with the same coordinates. Only
  // the arrow width changes, to 4.2 instead of 3.6, so it stays visible at that size.
  Canvas c(small ? 48 : 96);
  QPainter& p = c.p;
  shape(p, rounded(8, 5, 22, 38, 1.2), kBrownDark, 1.1, 120);
  shape(p, rounded(11, 8, 16, 35, 0.8), QColor(62, 39, 35), 1.0, 110);
  // the open door leaf
  shape(p, polygon({{11, 8}, {21, 11}, {21, 45}, {11, 43}}), kBrown, 1.1, 130);
  shape(p, circle(18.5, 27, 1.3), kAmber, 0.6);
  // The arrow points right out of the open door.
  arrow(p, {24, 24}, {41, 24}, kGreen, small ? 4.2 : 3.6);
  return c.done();
}

QImage drawUsuarios() {
  Canvas c(96);
  QPainter& p = c.p;
  person(p, 20, 6, 1.3, kBlue);
  // A shield with a pointed bottom, built from two mirrored cubics, with a tick inside.
  QPainterPath shield;
  shield.moveTo(36, 24);
  shield.lineTo(44, 27);
  shield.cubicTo(44, 36, 40, 41, 36, 43);
  shield.cubicTo(32, 41, 28, 36, 28, 27);
  shield.closeSubpath();
  shape(p, shield, kGreen, 1.2, 140);
  checkMark(p, 36, 33, 4, Qt::white, 2);
  return c.done();
}

QImage drawAccesos() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, rounded(8, 6, 27, 36, 2.5), kBrown, 1.2, 125);
  shape(p, rounded(11, 10, 21, 29, 1), kPaper, 0.9, 100);
  shape(p, rounded(16, 3.5, 11, 6, 1.6), kGrey);
  // Four rows, 5.5 units apart, each with a short green mark followed by a grey line.
  for (int i = 0; i < 4; ++i) {
    line(p, {13.5, 16.0 + i * 5.5}, {15.5, 16.0 + i * 5.5}, kGreen, 1.8);
    line(p, {18, 16.0 + i * 5.5}, {29, 16.0 + i * 5.5}, QColor(144, 164, 174), 1.3);
  }
  // A clock face over the clipboard's lower right corner. The hands point up and towards four
  // o'clock.
  shape(p, circle(36, 35, 9), kPaper, 1.4, 100);
  p.setPen(QPen(kBlue, 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(36, 35), 8.2, 8.2);
  line(p, {36, 35}, {36, 29.5}, kGreyDark, 1.6);
  line(p, {36, 35}, {40, 37}, kGreyDark, 1.6);
  return c.done();
}

QImage drawCalculadora() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, rounded(10, 4, 28, 40, 3.5), kGreyDark, 1.2, 140);
  QLinearGradient lcd(0, 8, 0, 16);
  lcd.setColorAt(0, QColor(200, 230, 201));
  lcd.setColorAt(1, QColor(165, 214, 167));
  p.setPen(QPen(kGreyDark.darker(140), 0.8));
  p.setBrush(lcd);
  p.drawRoundedRect(QRectF(13.5, 8, 21, 8), 1.2, 1.2);
  text(p, QRectF(14, 8, 19.5, 8), QStringLiteral("1.234,5"), kGreenDeep, 4.2);
  // A 4 × 4 key grid. Column 3 is a grey operator column, and its last key (row 3, column 3) is
  // orange.
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) {
      const bool equals = (r == 3 && col == 3);
      const QColor key = equals ? kOrange : (col == 3 ? QColor(176, 190, 197) : kGreyLight);
      shape(p, rounded(13.5 + col * 5.4, 20 + r * 5.6, 4.3, 4.4, 1), key, 0.7, 108);
    }
  return c.done();
}

QImage drawCalendario() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, rounded(6, 8, 36, 34, 3), kPaper, 1.2, 100);
  QPainterPath head;
  // A rounded rect alone would round the header's bottom corners too. Adding a plain rect over its
  // lower 5 units and merging the two with winding fill and simplified() keeps only the top
  // corners round.
  head.addRoundedRect(QRectF(6, 8, 36, 10), 3, 3);
  head.addRect(QRectF(6, 13, 36, 5));
  head.setFillRule(Qt::WindingFill);
  shape(p, head.simplified(), kRed, 1.1, 120);
  // Two binding rings stand above the header at x 14 and 34.
  for (double x : {14.0, 34.0}) shape(p, rounded(x - 1.6, 4.5, 3.2, 7.5, 1.6), kGreyDark, 0.8, 140);
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 5; ++col) {
      const QRectF cell(9.5 + col * 6.2, 21 + r * 5, 4.6, 3.6);
      p.setPen(Qt::NoPen);
      // A 5 × 4 grid of day cells with one highlighted cell (row 2, column 3).
      p.setBrush((r == 2 && col == 3) ? kGreen : QColor(207, 216, 220));
      p.drawRoundedRect(cell, 0.8, 0.8);
    }
  return c.done();
}

QImage drawEditor() {
  Canvas c(96);
  QPainter& p = c.p;
  paperSheet(p, 7, 4, 27, 38, 6);
  // A pencil from (22, 38) to (43, 13), which is about 32.6 units long, so its yellow body is
  // about 19.6 units.
  pencil(p, 22, 38, 43, 13, 5.5);
  return c.done();
}

QImage drawPrinter() {
  Canvas c(96);
  QPainter& p = c.p;
  // Paper with no lines (count 0) sticking out of the printer's top. The body drawn next hides its
  // lower half.
  paperSheet(p, 14, 3, 20, 16, 0);
  shape(p, rounded(5, 16, 38, 18, 3), kGrey, 1.2, 135);
  shape(p, rounded(5, 16, 38, 5, 2.5), QColor(176, 190, 197), 0.8, 110);
  shape(p, circle(37, 26, 1.7), kGreenLight, 0.6, 130);
  shape(p, rounded(12, 29, 24, 16, 0.8), kPaper, 1.0, 100);
  // `(i == 2) * 6` shortens only the last line by 6 units.
  for (int i = 0; i < 3; ++i) line(p, {15, 34.0 + i * 3.5}, {32.0 - (i == 2) * 6, 34.0 + i * 3.5}, QColor(144, 164, 174), 1.2);
  shape(p, rounded(9, 28, 30, 2.5, 1), kGreyDark, 0.6);
  return c.done();
}

QImage drawNuevo() {
  Canvas c(96);
  QPainter& p = c.p;
  document(p);
  // Green badge with a plus over the document's lower right.
  badgeCircle(p, 35, 35, 9.5, kGreen);
  plusMark(p, 35, 35, 4.6, Qt::white, 2.6);
  return c.done();
}

// Several quantities adding up to one: three bars of a breakdown over a total line.
QImage drawLevelC() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, rounded(8, 7, 26, 8, 2.5), kAmber);
  shape(p, rounded(8, 18, 18, 8, 2.5), kGreen);
  shape(p, rounded(8, 29, 31, 8, 2.5), kBlue);
  // The total line spans under all three bars, and the bottom bar is the longest.
  line(p, {6, 41.5}, {42, 41.5}, kGreyDark, 2.6);
  return c.done();
}

// The codes window's pane pictures.
QImage drawConcep() {
  Canvas c(96);
  QPainter& p = c.p;
  document(p);
  // Three bullet rows at y 14, 21 and 28, each a green dot and a dark bar.
  for (double y : {14.0, 21.0, 28.0}) {
    shape(p, circle(15, y, 1.8), kGreen, 0.8);
    line(p, {19, y}, {31, y}, kGreyDark, 2);
  }
  return c.done();
}

QImage drawUsua() {
  Canvas c(96);
  QPainter& p = c.p;
  // The back figure, head then body, is drawn before the front one so the front body overlaps it.
  shape(p, circle(17, 16, 6.5), kAmber);
  QPainterPath body;
  body.moveTo(5, 42);
  body.cubicTo(5, 27, 29, 27, 29, 42);
  body.closeSubpath();
  shape(p, body, kBlue);
  shape(p, circle(33, 18, 5.5), kGreenLight);
  QPainterPath body2;
  body2.moveTo(24, 42);
  body2.cubicTo(24, 29, 44, 29, 44, 42);
  body2.closeSubpath();
  shape(p, body2, kGreen);
  return c.done();
}

QImage drawTractor() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, rounded(6, 22, 34, 11, 2), kGreen);
  shape(p, rounded(8, 9, 14, 14, 2), kGreenDark);
  shape(p, rounded(10.5, 11.5, 9, 8, 1), kBlueLight, 0.8);
  line(p, {34, 22}, {34, 13}, kGreyDark, 2.4);
  // The wheels are drawn after the body so they overlap its lower edge. The rear wheel (radius 9)
  // is larger than the front one (radius 6).
  shape(p, circle(14, 34, 9), kGreyDark);
  shape(p, circle(14, 34, 3.5), kAmber, 0.8);
  shape(p, circle(37, 37, 6), kGreyDark);
  shape(p, circle(37, 37, 2.4), kAmber, 0.8);
  return c.done();
}

QImage drawAlmacen() {
  Canvas c(96);
  QPainter& p = c.p;
  // The barn-shaped outline, with the crate in front of it.
  shape(p, polygon({{4, 20}, {24, 7}, {44, 20}, {44, 43}, {4, 43}}), kBrown);
  shape(p, rounded(15, 25, 18, 18, 1), kAmber);
  for (double y : {30.0, 35.0, 40.0}) line(p, {15.5, y}, {32.5, y}, kAmberDark.darker(130), 1.2);
  return c.done();
}

QImage drawFitosa1() {
  Canvas c(96);
  QPainter& p = c.p;
  // The cap comes before the bottle so the bottle's top edge covers the cap's lower part.
  shape(p, rounded(19, 4, 8, 7, 1.5), kRed);
  shape(p, rounded(11, 11, 24, 33, 5), kBlue);
  shape(p, rounded(14, 21, 18, 14, 2), kPaper, 0.8);
  QPainterPath leaf;
  leaf.moveTo(16, 33);
  leaf.cubicTo(16, 24, 24, 22, 30, 23);
  leaf.cubicTo(29, 31, 23, 34, 16, 33);
  shape(p, leaf, kGreen, 0.8);
  return c.done();
}

QImage drawModificar() {
  Canvas c(96);
  QPainter& p = c.p;
  document(p);
  // Same document as drawNuevo, with a pencil from (24, 36) to (44, 14), about 29.7 units long.
  pencil(p, 24, 36, 44, 14, 6);
  return c.done();
}

QImage drawBorrar() {
  Canvas c(96);
  QPainter& p = c.p;
  QPainterPath bin = polygon({{12, 14}, {36, 14}, {33, 43}, {15, 43}});
  shape(p, bin, kGrey, 1.2, 135);
  // Each rib bottom moves towards the centre by 12% of its offset from 24. For example, x 19 ends
  // at 19.6 and x 29 at 28.4, following the bin's taper.
  for (double x : {19.0, 24.0, 29.0}) line(p, {x, 19}, {x - (x - 24) * 0.12, 38}, kGreyDark, 1.4);
  // The lid and its handle are drawn after the body so they cover its top edge.
  shape(p, rounded(9, 9, 30, 5, 1.5), kGreyDark, 1.0, 150);
  shape(p, rounded(20, 5.5, 8, 4, 1.2), kGreyDark, 1.0, 150);
  badgeCircle(p, 37, 36, 8, kRed);
  crossMark(p, 37, 36, 3.2, Qt::white, 2.2);
  return c.done();
}

QImage drawBuscar() {
  Canvas c(96);
  QPainter& p = c.p;
  // The handle is stroked twice, wide dark then narrow light, and before the lens so the lens
  // covers the inner end.
  line(p, {29, 29}, {42, 42}, kBrownDark, 6);
  line(p, {29, 29}, {41, 41}, kBrown, 3.6);
  p.setPen(QPen(kGreyDark, 3.5));
  // The radial gradient's centre is set up and left of the lens centre, so the glass looks lit
  // from that side.
  QRadialGradient glass(QPointF(17, 16), 13);
  glass.setColorAt(0, QColor(227, 242, 253));
  glass.setColorAt(1, QColor(144, 202, 249));
  p.setBrush(glass);
  p.drawEllipse(QPointF(20, 20), 12, 12);
  p.setPen(QPen(QColor(255, 255, 255, 190), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(12, 12, 12, 12), 100 * 16, 70 * 16);
  return c.done();
}

// The magnifier with a plus: the zoom on a product's picture.
QImage drawZoom() {
  // Starts from the finished search picture, a 96-px image. Scaling the new painter by width/48
  // puts it back on the 48-unit grid, so the plus lands centred in the lens at (20, 20).
  QImage img = drawBuscar();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(img.width() / 48.0, img.height() / 48.0);
  plusMark(p, 20, 20, 6, kBlueDark, 2.6);
  p.end();
  return img;
}

// A button's pressed picture: the same drawing, darker.
QImage pressed(QImage img) {
  // Converting to non-premultiplied ARGB32 makes each QRgb hold the true colour, so darker()
  // changes the colour and not a premultiplied value.
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // The colour is darkened by 135 and alpha is copied back unchanged. Transparent areas stay
      // transparent and the outline keeps its antialiasing.
      const QColor c = QColor::fromRgba(row[x]).darker(135);
      row[x] = qRgba(c.red(), c.green(), c.blue(), qAlpha(row[x]));
    }
  }
  return img;
}

QImage drawAceptar() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, circle(24, 24, 19), kGreen, 1.2, 140);
  checkMark(p, 24, 24.5, 10, Qt::white, 5);
  return c.done();
}

QImage drawCancelar() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, circle(24, 24, 19), kRed, 1.2, 140);
  crossMark(p, 24, 24, 8, Qt::white, 5);
  return c.done();
}

// The key is drawn with its ring centred on (x, y) and its shaft along +x, then rotated by `angle`
// degrees about the ring.
void key(QPainter& p, double x, double y, double angle, const QColor& metal) {
  p.save();
  p.translate(x, y);
  p.rotate(angle);
  QPainterPath k;
  k.addEllipse(QPointF(0, 0), 8, 8);
  k.addRoundedRect(QRectF(6, -2.3, 26, 4.6), 1.2, 1.2);
  k.addRect(QRectF(24, 2, 3.2, 5));
  k.addRect(QRectF(29, 2, 3, 4));
  // Winding fill plus simplified() merges the ring, shaft and two teeth into one outline, so
  // shape() strokes only the outer edge. The hole is then cut out with subtracted().
  k.setFillRule(Qt::WindingFill);
  QPainterPath solid = k.simplified();
  QPainterPath hole;
  hole.addEllipse(QPointF(-2.5, 0), 3, 3);
  shape(p, solid.subtracted(hole), metal, 1.2, 140);
  p.restore();
}

QImage drawLlaves() {
  // A 128-px canvas (about 2.67 px per unit). The two keys cross at ±40°.
  Canvas c(128);
  QPainter& p = c.p;
  key(p, 12, 14, 40, QColor(176, 190, 197));
  key(p, 12, 34, -40, kAmber);
  return c.done();
}

QImage drawArbol() {
  // A 192-px canvas gives 4 px per unit for these larger pictures.
  Canvas c(192);
  QPainter& p = c.p;
  // The ground shadow fades from alpha 160 at the centre to 0 at radius 20. It is drawn as a
  // flattened 20 × 3.5 ellipse under the trunk.
  QRadialGradient ground(QPointF(24, 44), 20);
  ground.setColorAt(0, QColor(85, 139, 47, 160));
  ground.setColorAt(1, QColor(85, 139, 47, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(ground);
  p.drawEllipse(QPointF(24, 44), 20, 3.5);
  QPainterPath trunk;
  trunk.moveTo(21, 44);
  trunk.cubicTo(22.5, 36, 22, 30, 20, 24);
  trunk.lineTo(28, 24);
  trunk.cubicTo(26, 30, 25.5, 36, 27, 44);
  trunk.closeSubpath();
  shape(p, trunk, kBrown, 1.0, 120);
  struct Blob {
    double x, y, r;
  };
  const Blob blobs[] = {{24, 13, 10}, {15, 18, 8}, {33, 18, 8}, {18, 25, 7.5}, {30, 25, 7.5}, {24, 21, 9}};
  QPainterPath crown;
  // Six overlapping circles are merged by winding fill and simplified() into one crown outline.
  // The single dark edge then runs only around the outside.
  for (const Blob& b : blobs) crown.addEllipse(QPointF(b.x, b.y), b.r, b.r);
  crown.setFillRule(Qt::WindingFill);
  crown = crown.simplified();
  // The gradient centre (20, 10) sits up and left of the crown, so the top left is lightest. The
  // 0.6 stop keeps the base green over most of the crown.
  QRadialGradient leaf(QPointF(20, 10), 22);
  leaf.setColorAt(0, QColor(174, 213, 129));
  leaf.setColorAt(0.6, kGreen);
  leaf.setColorAt(1, kGreenDark);
  p.setPen(QPen(kGreenDeep, 0.9));
  p.setBrush(leaf);
  p.drawPath(crown);
  // a few fruit
  for (const QPointF& f : {QPointF(17, 20), QPointF(29, 14), QPointF(31, 26), QPointF(22, 26)})
    shape(p, circle(f.x(), f.y(), 1.6), kRed, 0.5, 150);
  return c.done();
}

QImage drawCasa() {
  Canvas c(192);
  QPainter& p = c.p;
  QRadialGradient ground(QPointF(24, 44), 20);
  ground.setColorAt(0, QColor(85, 139, 47, 160));
  ground.setColorAt(1, QColor(85, 139, 47, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(ground);
  p.drawEllipse(QPointF(24, 44), 21, 3.5);
  // The chimney is drawn before the walls and roof so the roof covers its lower end.
  shape(p, rounded(31, 9, 5, 10, 0.5), kBrownDark, 0.9, 120);
  shape(p, rounded(10, 22, 28, 21, 0.6), QColor(255, 236, 179), 1.1, 105);
  shape(p, polygon({{5, 24}, {24, 8}, {43, 24}}), kRed, 1.2, 125);
  shape(p, rounded(20, 30, 8, 13, 0.6), kBrown, 1.0, 120);
  shape(p, circle(26, 37, 0.8), kAmber, 0.4);
  // Two windows at x 12.5 and 30.5, each split into four panes by a white cross.
  for (double x : {12.5, 30.5}) {
    shape(p, rounded(x, 27, 6, 6, 0.5), kBlueLight, 0.9, 110);
    line(p, {x + 3, 27.3}, {x + 3, 32.7}, Qt::white, 0.7);
    line(p, {x + 0.3, 30}, {x + 5.7, 30}, Qt::white, 0.7);
  }
  return c.done();
}

QImage drawTituloVerde() {
  // A fixed 1500 × 40 strip with no Canvas and no clear. The opaque horizontal gradient fills
  // every pixel first, so the uninitialised image data never shows.
  QImage img(1500, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 1500, 0);
  g.setColorAt(0, QColor(27, 94, 32));
  g.setColorAt(0.55, QColor(56, 142, 60));
  g.setColorAt(1, QColor(139, 195, 74));
  p.fillRect(img.rect(), g);
  QLinearGradient shine(0, 0, 0, 40);
  shine.setColorAt(0, QColor(255, 255, 255, 50));
  shine.setColorAt(0.5, QColor(255, 255, 255, 0));
  shine.setColorAt(1, QColor(0, 0, 0, 40));
  p.fillRect(img.rect(), shine);
  // furrows fading to the right
  for (int x = 700; x < 1540; x += 22) {
    QColor c(255, 255, 255, std::min(40, (x - 700) / 18));
    p.setPen(QPen(c, 6));
    p.drawLine(x, 44, x + 30, -4);
  }
  // The 2-px gold rule on the bottom rows is drawn last so nothing covers it.
  p.fillRect(QRect(0, 38, 1500, 2), QColor(255, 213, 79));
  p.end();
  return img;
}

QImage drawFondo() {
  // A 64-px square drawn pixel for pixel (no scaling) for use as a repeating tile.
  QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(233, 240, 228));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(219, 230, 212), 1.2));
  for (int i = -64; i < 128; i += 8) p.drawLine(i, 64, i + 64, 0);
  p.end();
  return img;
}

QImage drawLevel(const QColor& c) {
  // Both the size and the units are 16, so coordinates are plain pixels. The triangle points
  // right.
  Canvas canvas(16, 16);
  QPainter& p = canvas.p;
  shape(p, polygon({{3, 2.5}, {13.5, 8}, {3, 13.5}}), c, 1.0, 135);
  return canvas.done();
}

// A sheet with a coloured band naming what it holds (PDF, a complete register, a catalogue).
QImage drawLabelledSheet(const QColor& band, const QString& label, int lines) {
  Canvas c(96);
  QPainter& p = c.p;
  // The band covers the sheet's lower half, so of the requested lines only those above y 26 stay
  // visible.
  paperSheet(p, 9, 4, 28, 38, lines);
  shape(p, rounded(4, 26, 34, 14, 3), band, 1.0, 130);
  text(p, QRectF(4, 26, 34, 14), label, Qt::white, label.size() > 3 ? 8.5 : 11);
  return c.done();
}

// A closed book with the section's letter on its cover.
QImage drawLibro(const QColor& cover, const QString& letter) {
  Canvas c(96);
  QPainter& p = c.p;
  // The page block is drawn first, offset 4 units right and 2 down, so the cover drawn next leaves
  // its right and bottom edges showing.
  shape(p, rounded(12, 6, 26, 36, 2), kPaper, 1.0, 100);
  shape(p, rounded(8, 4, 26, 36, 2.5), cover, 1.2, 130);
  shape(p, rounded(8, 4, 5, 36, 2), cover.darker(130), 0.8, 110);
  text(p, QRectF(13, 10, 21, 24), letter, Qt::white, 18);
  return c.done();
}

// Integrated pest management: a leaf under a shield.
QImage drawGip() {
  Canvas c(96);
  QPainter& p = c.p;
  // An outer shield with a smaller light leaf shape inside and a centre vein.
  shape(p, polygon({{24, 3}, {42, 10}, {39, 30}, {24, 45}, {9, 30}, {6, 10}}), kGreenDark, 1.2, 130);
  shape(p, polygon({{24, 12}, {33, 20}, {30, 32}, {24, 37}, {18, 32}, {15, 20}}), kGreenLight, 0.8, 120);
  line(p, {24, 14}, {24, 37}, kGreenDeep, 1.4);
  return c.done();
}

// --- the official register's window: product sheet, reference documents, export -----------

// The product's sheet on the ministry's site: a sheet under an official seal.
QImage drawOficial() {
  Canvas c(96);
  QPainter& p = c.p;
  paperSheet(p, 7, 4, 28, 38, 6);
  // The two ribbons are drawn before the seal so the seal covers their tops.
  shape(p, polygon({{29, 34}, {33, 45}, {35.5, 41}, {40, 42}, {36, 32}}), kRedDark, 0.9);
  shape(p, polygon({{39, 34}, {35, 45}, {32.5, 41}, {28, 42}, {32, 32}}), kRed, 0.9);
  shape(p, circle(34, 29, 8), kAmber, 1.1, 140);
  p.setPen(QPen(kAmberDark.darker(120), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(34, 29), 5.2, 5.2);
  checkMark(p, 34, 29.5, 2.8, kRedDark, 1.6);
  return c.done();
}

// Classification and storage: three product drums on a store's shelf, each of its class's colour.
QImage drawClasifi() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, rounded(3, 38, 42, 5, 1.5), kBrown, 1.0, 120);
  line(p, {7, 43}, {7, 46}, kBrownDark, 2.4);
  line(p, {41, 43}, {41, 46}, kBrownDark, 2.4);
  const QColor drums[] = {kRed, kAmber, kGreen};
  for (int i = 0; i < 3; ++i) {
    // Drums at x 5, 18.5 and 32. The middle one is 4 units lower (i odd), so the tops read 14, 18,
    // 14.
    const double x = 5 + i * 13.5;
    const double top = 14 + (i % 2) * 4;
    shape(p, rounded(x + 3.5, top - 4, 5, 4, 1), kGreyDark, 0.9);
    // The height `38 − top` makes every drum end at y 38, the top of the shelf drawn first.
    shape(p, rounded(x, top, 12, 38 - top, 2.5), drums[i], 1.1, 135);
    shape(p, rounded(x + 2, top + 6, 8, 8, 1), kPaper, 0.8, 100);
    p.setPen(QPen(drums[i].darker(140), 1.2));
    p.drawLine(QPointF(x + 4, top + 10), QPointF(x + 8, top + 10));
  }
  return c.done();
}

// The hazard statements: a sheet under a warning triangle.
QImage drawFriesgo() {
  Canvas c(96);
  QPainter& p = c.p;
  paperSheet(p, 5, 4, 26, 34, 6);
  // The warning triangle overlaps the sheet's lower right. The "!" is drawn in the triangle's
  // lower part.
  shape(p, polygon({{32, 17}, {46, 43}, {18, 43}}), kOrange, 1.2, 130);
  text(p, QRectF(24, 24, 16, 18), QStringLiteral("!"), kBrownDark, 14);
  return c.done();
}

// The precautionary statements: a sheet under a protective shield.
QImage drawFpruden() {
  Canvas c(96);
  QPainter& p = c.p;
  paperSheet(p, 5, 4, 26, 34, 6);
  // The shield overlaps the sheet's lower right, with a white tick inside.
  shape(p, polygon({{33, 18}, {45, 22}, {44, 33}, {33, 45}, {22, 33}, {21, 22}}), kBlue, 1.2, 130);
  checkMark(p, 33, 30.5, 5, Qt::white, 2.8);
  return c.done();
}

// Other means of plant defence: a yellow sticky trap hanging from a branch, a few insects caught.
QImage drawAndroid() {
  Canvas c(96);
  QPainter& p = c.p;
  line(p, {3, 7}, {45, 5}, kBrownDark, 3);
  QPainterPath leaf;
  leaf.moveTo(33, 6);
  leaf.cubicTo(36, 0, 43, 0, 45, 1);
  leaf.cubicTo(42, 5, 37, 7, 33, 6);
  shape(p, leaf, kGreen, 0.8);
  line(p, {24, 6}, {24, 12}, kGreyDark, 1.2);
  shape(p, rounded(11, 12, 26, 32, 2), kYellow, 1.1, 115);
  p.setPen(QPen(kAmberDark, 0.6));
  // The sticky grid: vertical lines x 15–35 and horizontal lines y 16–41, all 5 units apart.
  for (double x = 15; x < 36; x += 5) p.drawLine(QPointF(x, 13), QPointF(x, 43));
  for (double y = 16; y < 43; y += 5) p.drawLine(QPointF(12, y), QPointF(36, y));
  p.setPen(Qt::NoPen);
  p.setBrush(kGreyDark);
  // Each insect is a dark body and two pale wings. The brush is set back to dark at the end of
  // each pass because the wings change it.
  for (const QPointF& bug : {QPointF(17, 20), QPointF(29, 25), QPointF(20, 35), QPointF(31, 38)}) {
    p.drawEllipse(bug, 1.6, 1.1);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(bug + QPointF(-0.6, -1.3), 1.1, 0.7);
    p.drawEllipse(bug + QPointF(0.8, -1.3), 1.1, 0.7);
    p.setBrush(kGreyDark);
  }
  return c.done();
}

// Biological control organisms: a butterfly.
QImage drawMariposa() {
  Canvas c(96);
  QPainter& p = c.p;
  QPainterPath upperLeft;
  upperLeft.moveTo(24, 22);
  upperLeft.cubicTo(18, 6, 4, 4, 4, 13);
  upperLeft.cubicTo(4, 20, 14, 25, 24, 24);
  QPainterPath lowerLeft;
  lowerLeft.moveTo(24, 25);
  lowerLeft.cubicTo(14, 25, 7, 32, 11, 38);
  lowerLeft.cubicTo(15, 43, 22, 35, 24, 28);
  // Maps x to 48 − x, so each left wing is mirrored about the centre line x = 24 to make the right
  // one.
  QTransform mirror;
  mirror.translate(48, 0);
  mirror.scale(-1, 1);
  for (const QPainterPath& wing : {upperLeft, mirror.map(upperLeft)}) shape(p, wing, kOrange, 1.1, 130);
  for (const QPainterPath& wing : {lowerLeft, mirror.map(lowerLeft)}) shape(p, wing, kAmber, 1.1, 130);
  p.setPen(Qt::NoPen);
  p.setBrush(kBrownDark);
  for (double x : {10.0, 38.0}) p.drawEllipse(QPointF(x, 13), 2.4, 2.4);
  p.setBrush(kPaper);
  for (double x : {10.5, 37.5}) p.drawEllipse(QPointF(x, 12.5), 0.9, 0.9);
  shape(p, rounded(22.5, 15, 3, 24, 1.5), kBrownDark, 0.8, 140);
  p.setPen(QPen(kBrownDark, 1.1, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath antennae;
  antennae.moveTo(23.5, 15.5);
  antennae.cubicTo(22, 10, 19, 8, 17, 7);
  antennae.moveTo(24.5, 15.5);
  antennae.cubicTo(26, 10, 29, 8, 31, 7);
  p.drawPath(antennae);
  return c.done();
}

// The grid's rows out to a spreadsheet: a workbook with an arrow leaving it.
QImage drawExcel2() {
  Canvas c(96);
  QPainter& p = c.p;
  shape(p, rounded(4, 8, 30, 34, 2.5), kPaper, 1.1, 100);
  shape(p, rounded(4, 8, 30, 8, 2.5), kGreenDark, 1.0, 130);
  p.setPen(QPen(kGreenLight.darker(115), 1.0));
  for (double y : {22.0, 28.0, 34.0}) p.drawLine(QPointF(5, y), QPointF(33, y));
  for (double x : {14.0, 24.0}) p.drawLine(QPointF(x, 16), QPointF(x, 41));
  text(p, QRectF(4, 8, 30, 8), QStringLiteral("XLS"), Qt::white, 6.5);
  // The badge overlaps the workbook's lower right, and its arrow points right, out of the sheet.
  badgeCircle(p, 36, 33, 10, kGreen);
  arrow(p, {31, 33}, {39, 33}, Qt::white, 2.6);
  return c.done();
}

// --- icons and cursor ------------------------------------------------------------------------

QImage drawAppIcon(bool tarnelo) {
  // A 256-px canvas (5.33 px per unit) for the application icons. The bool picks between the two
  // designs below.
  Canvas c(256);
  QPainter& p = c.p;
  const QColor base = tarnelo ? kGreenDark : QColor(0, 121, 107);
  QPainterPath tile = rounded(2, 2, 44, 44, 10);
  QLinearGradient g(0, 2, 0, 46);
  g.setColorAt(0, base.lighter(135));
  g.setColorAt(1, base.darker(115));
  p.setPen(QPen(base.darker(150), 1));
  p.setBrush(g);
  p.drawPath(tile);
  // The hill and furrows are clipped to the rounded tile, so they stop at its curved corners. The
  // furrows are drawn down to y 50, past the canvas, so no row ends short.
  p.save();
  p.setClipPath(tile);
  // fields at the foot
  QPainterPath hill;
  hill.moveTo(0, 36);
  hill.cubicTo(14, 31, 34, 31, 48, 35);
  hill.lineTo(48, 48);
  hill.lineTo(0, 48);
  hill.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(tarnelo ? QColor(255, 213, 79) : kGreenLight);
  p.drawPath(hill);
  // The same fan of furrows as drawExplota (24 + 1.5i at the top, 24 + 7i at the bottom), in amber
  // or green.
  for (int i = -6; i < 10; ++i) line(p, {24 + i * 1.5, 32}, {24 + i * 7.0, 50}, tarnelo ? kAmberDark : kGreen, 0.9);
  p.restore();
  // the sprout (TARNELO) or the leaf with its drop (QUINDAR)
  if (tarnelo) {
    line(p, {24, 33}, {24, 16}, Qt::white, 2.6);
    QPainterPath left, right;
    left.moveTo(24, 22);
    left.cubicTo(18, 22, 12, 18, 11, 11);
    left.cubicTo(18, 10, 23, 14, 24, 22);
    right.moveTo(24, 17);
    right.cubicTo(27, 11, 33, 7, 39, 8);
    right.cubicTo(38, 15, 31, 19, 24, 17);
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.setBrush(QColor(241, 248, 233));
    p.drawPath(left);
    p.drawPath(right);
  } else {
    QPainterPath leaf;
    leaf.moveTo(12, 31);
    leaf.cubicTo(12, 17, 22, 9, 36, 9);
    leaf.cubicTo(36, 23, 27, 31, 12, 31);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(241, 248, 233));
    p.drawPath(leaf);
    line(p, {13, 30}, {30, 14}, base, 1.2);
    QPainterPath drop;
    drop.moveTo(36, 20);
    drop.cubicTo(39, 25, 41, 28, 41, 30);
    drop.cubicTo(41, 33, 39, 35, 36, 35);
    drop.cubicTo(33, 35, 31, 33, 31, 30);
    drop.cubicTo(31, 28, 33, 25, 36, 20);
    p.setBrush(kBlueLight);
    p.drawPath(drop);
  }
  return c.done();
}

QImage drawHand() {
  // A 32-px cursor drawn in plain pixels with no Canvas scaling.
  QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath hand;
  hand.addRoundedRect(QRectF(8, 0.5, 4.5, 17), 2.25, 2.25);    // index finger
  hand.addRoundedRect(QRectF(12, 9, 4.5, 10), 2.25, 2.25);     // middle
  hand.addRoundedRect(QRectF(16, 10, 4.5, 10), 2.25, 2.25);    // ring
  hand.addRoundedRect(QRectF(20, 11.5, 4.2, 9.5), 2.1, 2.1);   // little
  hand.addRoundedRect(QRectF(8, 14, 16.2, 13), 4, 4);          // palm
  QPainterPath thumb;
  thumb.moveTo(9, 24);
  thumb.cubicTo(6, 21, 3.5, 18, 4, 16);
  thumb.cubicTo(4.5, 14, 7, 14.5, 9, 17);
  thumb.closeSubpath();
  hand.addPath(thumb);
  hand.addRect(QRectF(10, 26, 12, 4));  // cuff
  // Merging the fingers, palm, thumb and cuff with winding fill and simplified() gives one
  // outline. Without this, every overlapping edge would be stroked inside the white hand.
  hand.setFillRule(Qt::WindingFill);
  const QPainterPath outline = hand.simplified();
  p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(outline);
  p.setPen(QPen(QColor(0, 0, 0, 150), 0.9));
  // The finger divisions are drawn over the merged shape at the seams x 12.25, 16.25 and 20.25, so
  // the fingers still read as separate.
  for (double x : {12.25, 16.25, 20.25}) p.drawLine(QPointF(x, 15), QPointF(x, 19));
  p.end();
  return img;
}

// --- landscapes ------------------------------------------------------------------------------

struct Scene {
  // The colours of each layer, from sky to crop. `furrow` is used for the wheat row lines and as
  // the base colour of orchard and vineyard plants.
  QColor skyTop, skyBottom, sun, hillFar, hillNear, field, furrow, foreground;
  // sunX and sunY are fractions of the image width and height, and horizon is a fraction of the
  // height. For example, 0.42 on a 1000-px image puts the horizon at y 420.
  double sunX, sunY, horizon;
  // Decides whether the field gets straight row lines and ears of grain (Wheat) or sorted rows of
  // trees or vines, and sets the row spacing.
  enum Crop { Wheat, Orchard, Vineyard } crop;
};

// Draws a ridge of 8 segments, each w/8 wide, ending at a random height between baseY − amplitude
// and baseY − 0.3·amplitude. It takes exactly 8 doubles from `rng`, so changing the step count
// shifts every later random value in the landscape.
void drawHills(QPainter& p, QRandomGenerator& rng, int w, double baseY, double amplitude, const QColor& c) {
  QPainterPath hills;
  hills.moveTo(0, baseY);
  const int steps = 8;
  double prev = baseY;
  for (int i = 1; i <= steps; ++i) {
    const double x = w * i / double(steps);
    const double y = baseY - amplitude * (0.3 + rng.generateDouble() * 0.7);
    // Both control points sit at the segment's middle x, one at the old height and one at the new.
    // Every joint therefore has a flat tangent. For example, w = 1600 gives 200-px segments with
    // controls 100 px in.
    hills.cubicTo(x - w / (2.0 * steps), prev, x - w / (2.0 * steps), y, x, y);
    prev = y;
  }
  // The shape runs 400 px below the ridge, so it fills everything under it down past the image
  // bottom, whatever later layers cover.
  hills.lineTo(w, baseY + 400);
  hills.lineTo(0, baseY + 400);
  hills.closeSubpath();
  p.setPen(Qt::NoPen);
  QLinearGradient g(0, baseY - amplitude, 0, baseY + 60);
  g.setColorAt(0, c.lighter(112));
  g.setColorAt(1, c);
  p.setBrush(g);
  p.drawPath(hills);
}

// The order of drawing is also the order of random draws: clouds, far hills, near hills, then
// plants or ears. Any added or removed rng call changes everything after it for the same seed.
QImage drawLandscape(const Scene& s, int w, int h, quint32 seed) {
  // An opaque format, since a landscape has no transparent parts. The fill with skyBottom sets
  // every pixel before painting.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator rng(seed);
  img.fill(s.skyBottom);
  const double horizon = h * s.horizon;
  QLinearGradient sky(0, 0, 0, horizon);
  sky.setColorAt(0, s.skyTop);
  sky.setColorAt(1, s.skyBottom);
  // The sky is filled 2 px past the horizon so no seam shows under the hills.
  p.fillRect(QRectF(0, 0, w, horizon + 2), sky);
  // The sun glow's radius is 0.45·h. Stops 0 to 0.08 give a solid disc, at 0.12 it drops to a
  // 90-alpha halo, and it fades to fully transparent at 1. The glow is limited to the same sky
  // rectangle.
  QRadialGradient sun(QPointF(w * s.sunX, h * s.sunY), h * 0.45);
  sun.setColorAt(0, s.sun);
  QColor fade = s.sun;
  fade.setAlpha(0);
  sun.setColorAt(0.08, s.sun);
  QColor halo = s.sun;
  halo.setAlpha(90);
  sun.setColorAt(0.12, halo);
  sun.setColorAt(1, fade);
  p.fillRect(QRectF(0, 0, w, horizon + 2), sun);
  // clouds: soft puffs in loose bands
  p.setPen(Qt::NoPen);
  // Six clouds at random centres in the upper 12–57% of the sky, each with a random width of 6–14%
  // of the image width.
  for (int i = 0; i < 6; ++i) {
    const double cx = rng.bounded(w), cy = horizon * (0.12 + rng.generateDouble() * 0.45);
    const double cw = w * (0.06 + rng.generateDouble() * 0.08);
    for (int k = 0; k < 7; ++k) {
      // Each cloud is seven puffs spaced 0.3·cw apart. Their vertical jitter comes from (k·37) % 5
      // − 2, which gives −2, 0, 2, −1, 1, −2, 0 for k = 0…6, so the shape is the same for every
      // cloud and uses no random numbers.
      const QPointF c(cx + (k - 3) * cw * 0.3, cy + ((k * 37) % 5 - 2) * cw * 0.03);
      // The puff radius factor (k·53) % 7 gives 0, 4, 1, 5, 2, 6, 3, so radii range from 0.22 to
      // 0.40 of cw. Each puff is drawn 0.55 times as tall as it is wide.
      const double r = cw * (0.22 + ((k * 53) % 7) * 0.03);
      QRadialGradient puff(c, r);
      puff.setColorAt(0, QColor(255, 255, 255, 95));
      puff.setColorAt(0.6, QColor(255, 255, 255, 45));
      puff.setColorAt(1, QColor(255, 255, 255, 0));
      p.setBrush(puff);
      p.drawEllipse(c, r, r * 0.55);
    }
  }
  // The far ridge sits 6 px under the horizon with peaks up to 0.09·h. The near one sits 26 px
  // under it with up to 0.06·h and is drawn second so it overlaps. For the 1600 × 1000 wheat scene
  // this gives bases at 426 and 446.
  drawHills(p, rng, w, horizon + 6, h * 0.09, s.hillFar);
  drawHills(p, rng, w, horizon + 26, h * 0.06, s.hillNear);
  // the field in perspective, its far edge gently curved
  const double top = horizon + 40;
  QPainterPath fieldShape;
  fieldShape.moveTo(0, top + 14);
  fieldShape.cubicTo(w * 0.3, top - 6, w * 0.7, top + 8, w, top - 4);
  fieldShape.lineTo(w, h);
  fieldShape.lineTo(0, h);
  fieldShape.closeSubpath();
  QLinearGradient field(0, top, 0, h);
  field.setColorAt(0, s.field.lighter(115));
  field.setColorAt(1, s.field.darker(110));
  p.setPen(Qt::NoPen);
  p.setBrush(field);
  p.drawPath(fieldShape);
  p.save();
  // Rows and ears are drawn longer than needed, and the clip trims them to the field. restore()
  // lifts the clip before the haze and vignette.
  p.setClipPath(fieldShape);
  // All rows converge on this point, at 62% of the width and 5% of the height above the horizon.
  // It is hidden behind the hills, so the rows never visibly meet.
  const QPointF vanish(w * 0.62, horizon - h * 0.05);
  // Row spacing at the bottom edge: w/22 for wheat, w/8 for orchard and w/13 for vineyard. At w
  // 1600 that is about 73, 200 and 123 px.
  const double rowSpacing = s.crop == Scene::Wheat ? w / 22.0 : s.crop == Scene::Orchard ? w / 8.0 : w / 13.0;
  struct Plant {
    QPointF at;
    double r;
    int shade;
  };
  std::vector<Plant> plants;
  // Rows −60…60 reach far past both sides, so even steep edge rows start on screen. Off-screen
  // rows are skipped or trimmed by the clip.
  for (int i = -60; i <= 60; ++i) {
    const QPointF bottom(w * 0.62 + i * rowSpacing, h + 10);
    // `t` is the fraction of the way from the vanishing point to the row's bottom (y = h + 10)
    // where y equals the field top. In the wheat scene (vanishing y 370, top 460, bottom 1010), t
    // = 90 / 640 ≈ 0.14, and `start` is that point on the row.
    const double t = (top - vanish.y()) / (bottom.y() - vanish.y());
    const QPointF start(vanish.x() + (bottom.x() - vanish.x()) * t, top);
    if (s.crop == Scene::Wheat) {
      // A wheat row is skipped only when both of its ends lie more than 20 px outside the same
      // side of the image.
      if (std::min(start.x(), bottom.x()) > w + 20 || std::max(start.x(), bottom.x()) < -20) continue;
      QLinearGradient g(start, bottom);
      // The furrow line fades from alpha 60 at the far end to full colour near the viewer. Wheat
      // rows `continue` before any plant is stored, so the plant list stays empty for wheat.
      g.setColorAt(0, QColor(s.furrow.red(), s.furrow.green(), s.furrow.blue(), 60));
      g.setColorAt(1, s.furrow);
      p.setPen(QPen(QBrush(g), 5));
      p.drawLine(start, bottom);
      continue;
    }
    // plants along the row, spaced and sized as the distance shrinks them
    const double step = s.crop == Scene::Orchard ? 1.2 : 1.035;
    for (double k = 0.015; k < 1.1; k *= step) {
      const QPointF at(start.x() + (bottom.x() - start.x()) * k, start.y() + (bottom.y() - start.y()) * k);
      // Size grows with k, so distance shrinks the plant, with ±10% randomness. At k = 1 in the
      // orchard scene (spacing 200) r is about 68. A random number is drawn here even for plants
      // the next line then skips.
      const double r = k * rowSpacing * (s.crop == Scene::Orchard ? 0.34 : 0.22) * (0.9 + rng.generateDouble() * 0.2);
      // Plants beyond the sides, or smaller than 0.6 px, are dropped. The shade value is drawn
      // only for kept plants.
      if (at.x() < -2 * r || at.x() > w + 2 * r || r < 0.6) continue;
      plants.push_back({at, r, static_cast<int>(rng.bounded(30))});
    }
  }
  // Sorted from far (small y) to near, so nearer plants are painted over the ones behind them.
  std::sort(plants.begin(), plants.end(), [](const Plant& a, const Plant& b) { return a.at.y() < b.at.y(); });
  for (const Plant& pl : plants) {
    const QPointF at = pl.at;
    const double r = pl.r;
    // The shade runs from 0 to 29, so the factor is 95–124. QColor::lighter with a factor under
    // 100 darkens, so leaves vary slightly darker and lighter around the furrow colour.
    const QColor leaf = s.furrow.lighter(95 + pl.shade);
    p.setPen(Qt::NoPen);
    // An orchard tree is a ground shadow offset to the right, a thin trunk of height 0.8·r, and an
    // elliptical crown above it lit from the upper left. A vine is just a shadow and a low wide
    // bush.
    if (s.crop == Scene::Orchard) {
      p.setBrush(QColor(0, 0, 0, 45));
      p.drawEllipse(at + QPointF(r * 0.35, 0), r * 1.05, r * 0.28);
      p.setBrush(s.furrow.darker(200));
      p.drawRect(QRectF(at.x() - r * 0.09, at.y() - r * 0.8, r * 0.18, r * 0.8));
      QRadialGradient crown(at + QPointF(-r * 0.35, -r * 1.75), r * 1.4);
      crown.setColorAt(0, leaf.lighter(150));
      crown.setColorAt(1, leaf.darker(115));
      p.setBrush(crown);
      p.drawEllipse(at + QPointF(0, -r * 1.35), r, r * 0.85);
    } else {
      QRadialGradient vine(at + QPointF(-r * 0.2, -r * 1.4), r * 1.3);
      vine.setColorAt(0, leaf.lighter(135));
      vine.setColorAt(1, leaf.darker(120));
      p.setBrush(QColor(0, 0, 0, 35));
      p.drawEllipse(at + QPointF(r * 0.4, 0), r * 1.2, r * 0.25);
      p.setBrush(vine);
      p.drawEllipse(at + QPointF(0, -r * 0.9), r * 1.25, r * 0.85);
    }
  }
  // Ears are added only for wheat, drawn after the row lines and inside the field clip.
  if (s.crop == Scene::Wheat) {
    // ears of grain, denser and larger towards the viewer
    for (int i = 0; i < 9000; ++i) {
      // Raising a uniform number to the 0.6 power pushes k towards 1, for example 0.5 becomes
      // about 0.66. More ears land near the bottom, where the view is closer.
      const double k = std::pow(rng.generateDouble(), 0.6);
      const double y = top + (h - top) * k;
      const double x = rng.generateDouble() * w;
      // Everything scales with k: length 2–18 px, alpha 90–210, width 0.6–2.2. Near ears are long,
      // solid and thick, and far ones are faint specks. Every third ear uses the furrow colour.
      const double len = 2 + k * 16;
      QColor c = (i % 3 == 0) ? s.furrow : s.field.lighter(110 + static_cast<int>(rng.bounded(30)));
      c.setAlpha(90 + static_cast<int>(k * 120));
      p.setPen(QPen(c, 0.6 + k * 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(x, y), QPointF(x + (rng.generateDouble() - 0.5) * len * 0.3, y - len));
    }
  }
  p.restore();
  // soft light and a vignette for depth
  QLinearGradient haze(0, horizon - 40, 0, horizon + 120);
  haze.setColorAt(0, QColor(255, 255, 255, 0));
  haze.setColorAt(0.5, QColor(255, 255, 255, 60));
  haze.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRectF(0, horizon - 40, w, 160), haze);
  // Radius 0.6 of the diagonal. The inner 60% of it is clear, darkening to alpha 90 at the rim, so
  // only the corners and edges dim.
  QRadialGradient vignette(QPointF(w / 2.0, h / 2.0), std::hypot(w, h) * 0.6);
  vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
  vignette.setColorAt(1, QColor(0, 0, 0, 90));
  p.fillRect(img.rect(), vignette);
  p.end();
  return img;
}

QImage drawBackground(const QString& edition) {
  // `s` is fully replaced in every branch, so no field keeps a default value.
  Scene s;
  quint32 seed = 1;
  // The edition name picks colours, sun position, horizon, crop and seed. Any other name,
  // including an empty one, gets the vineyard scene with seed 37. The fixed seeds make each
  // edition's file the same on every run.
  if (edition == QLatin1String("TARNELO")) {
    s = {QColor(120, 170, 220), QColor(250, 228, 180), QColor(255, 246, 214), QColor(120, 150, 110),
         QColor(104, 140, 70), QColor(214, 170, 70), QColor(170, 120, 40), QColor(),
         0.22, 0.30, 0.42, Scene::Wheat};
    seed = 11;
  } else if (edition == QLatin1String("QUINDAR")) {
    s = {QColor(66, 133, 214), QColor(200, 228, 245), QColor(255, 252, 235), QColor(110, 150, 140),
         QColor(96, 150, 80), QColor(128, 178, 80), QColor(56, 120, 50), QColor(),
         0.78, 0.18, 0.40, Scene::Orchard};
    seed = 23;
  } else {
    s = {QColor(70, 80, 140), QColor(250, 170, 110), QColor(255, 220, 160), QColor(110, 90, 110),
         QColor(110, 100, 70), QColor(150, 100, 70), QColor(70, 120, 50), QColor(),
         0.30, 0.38, 0.44, Scene::Vineyard};
    seed = 37;
  }
  // Every background is 1600 × 1000, whichever edition is drawn.
  return drawLandscape(s, 1600, 1000, seed);
}

QImage drawSplash() {
  // A wheat scene with its own colours, horizon at half height and sun at upper right, drawn at
  // 640 × 400 with seed 5.
  Scene s{QColor(90, 150, 215), QColor(235, 240, 210), QColor(255, 250, 225), QColor(120, 155, 120),
          QColor(100, 150, 80), QColor(150, 190, 80), QColor(80, 140, 50), QColor(), 0.75, 0.25, 0.5, Scene::Wheat};
  QImage img = drawLandscape(s, 640, 400, 5);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The dark green veil goes from alpha 215 at the left edge to 0 at the right. The text placed on
  // the left stays readable, and the landscape shows through on the right.
  QLinearGradient veil(0, 0, 640, 0);
  veil.setColorAt(0, QColor(20, 70, 30, 215));
  veil.setColorAt(0.65, QColor(20, 70, 30, 120));
  veil.setColorAt(1, QColor(20, 70, 30, 0));
  p.fillRect(QRect(0, 0, 640, 400), veil);
  // The 256-px application icon is scaled down into a 96 × 96 square at (40, 60).
  p.drawImage(QRectF(40, 60, 96, 96), drawAppIcon(true));
  QFont f(QStringLiteral("DejaVu Sans"));
  // Pixel sizes are used here, not point sizes, so the text keeps its size regardless of the
  // image's dots-per-inch setting.
  f.setPixelSize(40);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(40, 175, 560, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Agricultura sostenible"));
  f.setPixelSize(19);
  f.setBold(false);
  p.setFont(f);
  p.setPen(QColor(232, 245, 233));
  p.drawText(QRectF(42, 232, 560, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("Explotaciones, cuaderno de campo y productos fitosanitarios"));
  f.setPixelSize(15);
  p.setFont(f);
  p.setPen(QColor(255, 255, 255, 200));
  p.drawText(QRectF(42, 340, 560, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Versión 6.2  ·  03-01-2022"));
  p.end();
  return img;
}

// --- sounds ----------------------------------------------------------------------------------

// A short two-note chime: soft attack, exponential decay.
QByteArray chime(double f1, double f2, int ms) {
  // Mono, 16-bit, 22050 Hz. A 120 ms chime gives 120 × 22050 / 1000 = 2646 samples, or 5292 data
  // bytes.
  const int rate = 22050;
  const int samples = ms * rate / 1000;
  QByteArray pcm;
  pcm.resize(samples * 2);
  for (int i = 0; i < samples; ++i) {
    const double t = double(i) / rate;
    // The first half of the samples plays f1 and the second half f2. The phase keeps running from
    // t, so the switch happens at the same time point for both notes.
    const double f = i < samples / 2 ? f1 : f2;
    // The attack rises linearly to 1 in 2.5 ms (t·400), while exp(−28t) decays it. At 120 ms the
    // envelope has fallen to about 0.035.
    const double env = std::min(1.0, t * 400) * std::exp(-t * 28);
    const double v = std::sin(2 * std::numbers::pi * f * t) * env * 0.3;
    // The 0.3 peak, scaled by 32767, stays well inside the qint16 range. Each sample is written as
    // two little-endian bytes at offset 2i.
    qToLittleEndian<qint16>(static_cast<qint16>(std::lround(v * 32767)), pcm.data() + i * 2);
  }
  QByteArray wav;
  auto le32 = [&](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    wav.append(b, 4);
  };
  auto le16 = [&](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    wav.append(b, 2);
  };
  // A standard 44-byte PCM WAV header. The RIFF size is 36 plus the data size. The fmt chunk is 16
  // bytes: format 1 (PCM), 1 channel, the sample rate, byte rate rate × 2, block align 2 and 16
  // bits. It is followed by the data chunk length and the samples.
  wav.append("RIFF", 4);
  le32(36 + pcm.size());
  wav.append("WAVEfmt ", 8);
  le32(16);
  le16(1);
  le16(1);
  le32(rate);
  le32(rate * 2);
  le16(2);
  le16(16);
  wav.append("data", 4);
  le32(pcm.size());
  wav.append(pcm);
  return wav;
}

// --- writing ---------------------------------------------------------------------------------

bool save(const QImage& img, const QString& path, const char* format, int quality = -1) {
  // A null image is treated as a write failure. `quality` −1 leaves the format's default, and the
  // JPEG pictures pass 88. Failures are reported on stderr and the bool is and-ed into main's
  // result, so one bad file does not stop the others.
  if (img.isNull() || !img.save(path, format, quality)) {
    std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// --- small flat pictures of the holdings windows (24-unit grid) ------------------------------

namespace flat {

// Drawn on a 24-unit square.
using Draw = void (*)(QPainter&);

// Builds a colour from a hex string. A string QColor cannot parse gives an invalid colour, not an
// error.
QColor c(const char* hex) { return QColor(QString::fromLatin1(hex)); }

// The round caps and joins match the larger pictures' outline pen.
void outlinePen(QPainter& p, const QColor& col, double w = 1.2) {
  p.setPen(QPen(col, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The folded corner is drawn by cutting the outline at (15, 3)–(19, 7) and adding the two fold
// lines. The three text lines use a 1-unit pen.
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

// notes, printerSetup, sheet and the other arguments-free functions fit the Draw pointer type.
// Drawings that need colours or flags are wrapped in such one-argument functions.
void notes(QPainter& p) { note(p, c("#fff3a8"), c("#9a7d0a")); }

// The lower paper tray is drawn after the body so the output sheet sits in front of it.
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

// The printer with a blue plus badge at the lower right.
void printerSetup(QPainter& p) {
  printer(p);
  outlinePen(p, c("#1d4f91"));
  p.setBrush(c("#4c8de0"));
  p.drawEllipse(QPointF(18.5, 18.5), 4, 4);
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(18.5, 16.3), QPointF(18.5, 20.7));
  p.drawLine(QPointF(16.3, 18.5), QPointF(20.7, 18.5));
}

// A grid with a solid header band 4.5 units tall, three rows below it and two column lines.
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

// The white strip at the right edge shows the page block.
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

// Used directly and, scaled down, inside advice(). The vein runs from the stem tip towards the
// upper right.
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
  // Scaling by 0.66 after moving the origin to (4, 4) maps the leaf's 4–20 span to about 6.6–17.2,
  // so it fits inside the shield. save/restore undoes the transform.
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
  p.setBrush(Qt::NoBrush);
  // A narrow ellipse and the equator line give the globe its meridian lines. The brush is cleared
  // so they do not fill over the land.
  p.drawEllipse(QRectF(8, 3, 8, 18));
  p.drawLine(QPointF(3, 12), QPointF(21, 12));
}

void selectionMark(QPainter& p) {
  outlinePen(p, c("#8e1b12"));
  p.setBrush(c("#e53935"));
  p.drawPolygon(QPolygonF({QPointF(6, 5), QPointF(19, 12), QPointF(6, 19)}));
}

// Two ticked boxes, at dy 0 and 7, and a third empty box below, each with a grey line to its
// right.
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

// Active uses a dark ink and a yellow lens, inactive grey ink and a light grey lens. The shapes
// are identical.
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

// viewSelection1 and viewSelection2 are the active and inactive states as Draw-compatible
// functions.
void viewSelection1(QPainter& p) { viewSelection(p, true); }
void viewSelection2(QPainter& p) { viewSelection(p, false); }

// A folded map of three panels. The fold lines run from the upper peaks down to the lower corners.
void mapSheet(QPainter& p) {
  outlinePen(p, c("#4e5b31"));
  p.setBrush(c("#dcebb4"));
  p.drawPolygon(QPolygonF({QPointF(2.5, 6), QPointF(8.5, 4), QPointF(15.5, 6), QPointF(21.5, 4), QPointF(21.5, 19),
                           QPointF(15.5, 21), QPointF(8.5, 19), QPointF(2.5, 21)}));
  outlinePen(p, c("#8aa65c"), 0.9);
  p.drawLine(QPointF(8.5, 4), QPointF(8.5, 19));
  p.drawLine(QPointF(15.5, 6), QPointF(15.5, 21));
}

// A map pin. The white dot is drawn last so it sits inside the pin head.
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
  // Starts from the painter's current font and only changes the pixel size and weight. The pixel
  // size is in the 24-unit grid, so 9 units is 36 px in the final image.
  QFont f = p.font();
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(6.5, 7, 11, 11), Qt::AlignCenter, QStringLiteral("i"));
}

// The eye outline is two quadratic curves meeting at the corners (2.5, 12) and (21.5, 12), with an
// iris and a pupil.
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

// The back panel with its tab is drawn first, and the lighter front flap, slanted to the right,
// covers it.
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

void field(QPainter& p) {
  outlinePen(p, c("#4a3419"));
  p.setBrush(c("#8bc34a"));
  p.drawPolygon(QPolygonF({QPointF(2, 20), QPointF(7, 7), QPointF(17, 7), QPointF(22, 20)}));
  outlinePen(p, c("#558b2f"), 1.2);
  // Four furrows at t = 0.2…0.8 join the top edge (7 + 10t) to the bottom edge (2 + 20t), so they
  // spread towards the viewer like the field's sides.
  for (int i = 1; i < 5; ++i) {
    const double t = i / 5.0;
    p.drawLine(QPointF(7 + 10 * t, 7), QPointF(2 + 20 * t, 20));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c("#fdd835"));
  p.drawEllipse(QPointF(18.5, 4), 2.5, 2.5);
}

// Four plots sharing the corner (12, 12), each in its own colour.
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

// The value and a euro sign are centred in the left part of the note, with a circle on the right.
void banknote(QPainter& p, const QColor& fill, const QColor& edge, const QString& value) {
  outlinePen(p, edge);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(1.5, 6, 21, 12), 1.5, 1.5);
  outlinePen(p, edge, 0.8);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(17.5, 12), 3, 3);
  p.setPen(edge.darker(130));
  QFont f = p.font();
  // Three-digit values like "100" get 6-unit type and shorter ones 7, so the text fits the 12-unit
  // box.
  f.setPixelSize(value.size() > 2 ? 6 : 7);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(2.5, 7, 12, 10), Qt::AlignCenter, value + QStringLiteral("€"));
}

void euro50(QPainter& p) { banknote(p, c("#f6b26b"), c("#b45f06"), QStringLiteral("50")); }
void euro100(QPainter& p) { banknote(p, c("#93c47d"), c("#38761d"), QStringLiteral("100")); }

// The stems are drawn first, and the cherries after them cover the stem ends. The small white
// spots are highlights.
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

// Each pod is drawn in its own translated and rotated frame around its centre. save/restore before
// the next pass makes the second transform start from the untransformed painter, not from the
// first pod's.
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

// A dark tile with a faint line across the middle and the digit centred in a bold monospace font.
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

// Making the digit a template argument turns each value into a separate plain function that
// matches the Draw pointer type, so digit<0> … digit<9> can be passed to image() without a
// capturing lambda.
template <int D>
void digit(QPainter& p) {
  digitTile(p, D);
}

// The balance over campaigns: a sheet with bars of eight campaigns; pressed in warmer colours.
void balanceSheet(QPainter& p, const QColor& bars, const QColor& edge) {
  outlinePen(p, c("#5f6b76"));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(3, 2.5, 18, 19), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(bars);
  // Eight bars, 1.3 wide and 1.8 apart from x = 5, standing on y = 18.5. The last one spans
  // 17.6–18.9 and the tallest (12) reaches y 6.5, all inside the 3–21 sheet.
  const double heights[] = {6, 9, 5, 11, 8, 12, 7, 10};
  for (int i = 0; i < 8; ++i) p.drawRect(QRectF(5 + i * 1.8, 18.5 - heights[i], 1.3, heights[i]));
  outlinePen(p, edge, 1);
  p.drawLine(QPointF(4.5, 18.8), QPointF(19.5, 18.8));
}
// balance1 and balance2 are the green and orange versions as Draw-compatible functions.
void balance1(QPainter& p) { balanceSheet(p, c("#43a047"), c("#1b5e20")); }
void balance2(QPainter& p) { balanceSheet(p, c("#fb8c00"), c("#e65100")); }


// A 24-unit drawing at the library's bitmap size.
QImage image(Draw draw) {
  // 96 pixels over 24 units gives 4 px per unit, so these drawings come out the same size as the
  // 48-unit ones.
  Canvas c(96, 24);
  draw(c.p);
  return c.done();
}

}  // namespace flat

// "PAGADO.BMP": the paid stamp of the invoices, a red rubber stamp slightly turned on white
// (5.2 x 4 cm as printed).
QImage drawPaidStamp() {
  // An opaque white 624 × 480 picture. At 5.2 × 4 cm that is 120 px per cm, about 305 dpi.
  QImage img(624, 480, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Moving the origin to the centre before rotating turns the stamp about the picture's middle.
  // All coordinates that follow are relative to that centre.
  p.translate(312, 240);
  p.rotate(-12);
  const QColor ink(200, 30, 40);
  p.setPen(QPen(ink, 14));
  p.setBrush(Qt::NoBrush);
  // Turned, the stamp keeps inside the picture: 470 x 180 turned by 12 degrees spans 497 x 274.
  p.drawRoundedRect(QRectF(-235, -90, 470, 180), 26, 26);
  // The thin inner frame and the text share one rect, so "PAGADO" is centred inside the inner
  // frame.
  p.setPen(QPen(ink, 5));
  p.drawRoundedRect(QRectF(-212, -68, 424, 136), 16, 16);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(86);
  f.setBold(true);
  f.setLetterSpacing(QFont::PercentageSpacing, 106);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRectF(-212, -68, 424, 136), Qt::AlignCenter, QStringLiteral("PAGADO"));
  p.end();
  return img;
}

// "LOGOTIPO.BMP": the sample logo of an installation (5.2 x 1.6 cm as printed): a green
// emblem of an olive branch and the words of a generic farm.
QImage drawSampleLogo() {
  // 780 × 240 over 5.2 × 1.6 cm is 150 px per cm in both directions. The emblem is a 100-px circle
  // on the left, with two text lines to its right from x 245.
  QImage img(780, 240, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QPen(kGreenDeep, 8));
  p.setBrush(kGreen);
  p.drawEllipse(QPointF(120, 120), 100, 100);
  p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(70, 180), QPointF(170, 60));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int i = 0; i < 4; ++i) {
    // The four pairs of leaves step 24 px right and 29 up, close to the stem's slope of 120/100,
    // so they follow the branch. Each pair is turned −50° about its point.
    const QPointF at(85 + i * 24, 162 - i * 29);
    p.save();
    p.translate(at);
    p.rotate(-50);
    p.drawEllipse(QPointF(-22, 0), 20, 8);
    p.drawEllipse(QPointF(22, 0), 20, 8);
    p.restore();
  }
  p.setBrush(kGreenLight);
  p.drawEllipse(QPointF(150, 110), 11, 14);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(64);
  f.setBold(true);
  p.setFont(f);
  p.setPen(kGreenDeep);
  p.drawText(QRectF(245, 30, 530, 100), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AGRARIA"));
  f.setPixelSize(34);
  f.setBold(false);
  p.setFont(f);
  p.setPen(kBrownDark);
  p.drawText(QRectF(248, 125, 530, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Explotación familiar"));
  p.end();
  return img;
}

// Passes the length explicitly, so the text need not end in a null character.
QString str(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

int main(int argc, char** argv) {
  // The GUI application object is created before any painting, because QPainter text and fonts
  // need it.
  QGuiApplication app(argc, argv);
  // Exit code 2 for a missing folder argument. Later failures return 1.
  if (argc < 2) {
    std::fprintf(stderr, "usage: resgen <folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // Creates the five subfolders the file paths below write into. mkpath accepts folders that
  // already exist.
  for (const char* sub : {"bitmaps", "icons", "cursors", "pictures", "sounds"}) out.mkpath(QString::fromLatin1(sub));

  // std::function lets plain drawing functions and lambdas that bind a parameter share one map.
  // Lookups are exact and case-sensitive: only names listed in names::kBitmaps are drawn, and a
  // listed name with no entry here is reported as missing. Several keys reuse one drawing (PRINT
  // and IMPRIMIR, VER and VER3, FOLDER and OPEN), and each still gets its own file.
  const std::map<QString, std::function<QImage()>> bitmaps = {
      {QStringLiteral("EXPLOTA"), drawExplota},
      {QStringLiteral("RECIBOS"), drawRecibos},
      {QStringLiteral("SOCIOS"), drawSocios},
      {QStringLiteral("ALERTAS"), drawAlertas},
      {QStringLiteral("ORGANIZA"), drawOrganiza},
      {QStringLiteral("CANDADO"), [] { return drawCandado(0); }},
      {QStringLiteral("CANDADO2"), [] { return drawCandado(1); }},
      {QStringLiteral("CANDADO3"), [] { return drawCandado(2); }},
      {QStringLiteral("AGENDA2"), drawAgenda},
      {QStringLiteral("AGENDA1"), [] { return pressed(drawAgenda()); }},
      {QStringLiteral("AYUDA"), [] { return drawAyuda(kGreen); }},
      {QStringLiteral("ALERT2"), drawInfo},
      {QStringLiteral("SALIDA"), [] { return drawSalida(false); }},
      {QStringLiteral("USUA2"), drawUsuarios},
      {QStringLiteral("ACCESOS"), drawAccesos},
      {QStringLiteral("ALERTASH"), drawAlertasHoy},
      {QStringLiteral("PCALCULA"), drawCalculadora},
      {QStringLiteral("PCALENDA"), drawCalendario},
      {QStringLiteral("EDITOR"), drawEditor},
      {QStringLiteral("PRINT"), drawPrinter},
      {QStringLiteral("NUEVO"), drawNuevo},
      {QStringLiteral("MODIFICAR"), drawModificar},
      {QStringLiteral("BORRAR"), drawBorrar},
      {QStringLiteral("BUSCAR"), drawBuscar},
      {QStringLiteral("ACEPTAR"), drawAceptar},
      {QStringLiteral("CANCELAR"), drawCancelar},
      {QStringLiteral("SALIR"), [] { return drawSalida(true); }},
      {QStringLiteral("IMPRIMIR"), drawPrinter},
      {QStringLiteral("LLAVES2"), drawLlaves},
      {QStringLiteral("ARBOL"), drawArbol},
      {QStringLiteral("CASA"), drawCasa},
      {QStringLiteral("TITULOVERDE"), drawTituloVerde},
      {QStringLiteral("FONDO"), drawFondo},
      {QStringLiteral("LevelV"), [] { return drawLevel(kGreen); }},
      {QStringLiteral("LevelR"), [] { return drawLevel(kRed); }},
      {QStringLiteral("LevelA"), [] { return drawLevel(kYellow); }},
      {QStringLiteral("LevelM"), [] { return drawLevel(kPurple); }},
      {QStringLiteral("LevelAZ"), [] { return drawLevel(kBlue); }},
      {QStringLiteral("LevelT"), [] { return drawLevel(kTeal); }},
      {QStringLiteral("LevelN"), [] { return drawLevel(kOrange); }},
      {QStringLiteral("LevelC"), [] { return drawLevel(kGrey); }},
      {QStringLiteral("LEVELBL"), [] { return drawLevel(kBlueDark); }},
      {QStringLiteral("LEVELC"), drawLevelC},
      {QStringLiteral("CONCEP"), drawConcep},
      {QStringLiteral("USUA"), drawUsua},
      {QStringLiteral("TRACTOR"), drawTractor},
      {QStringLiteral("ALMACEN"), drawAlmacen},
      {QStringLiteral("FITOSA1"), drawFitosa1},
      {QStringLiteral("FITOSA"), [] { return pressed(drawFitosa1()); }},
      {QStringLiteral("LEVELA"), [] { return drawLevel(kYellow); }},
      {QStringLiteral("LEVELV"), [] { return drawLevel(kGreen); }},
      {QStringLiteral("PDF2"), [] { return drawLabelledSheet(kRed, QStringLiteral("PDF"), 3); }},
      {QStringLiteral("IMPRET"), [] { return drawLabelledSheet(kRedDark, QStringLiteral("TODO"), 3); }},
      {QStringLiteral("FITOSA2"), [] { return drawLabelledSheet(kGreenDark, QStringLiteral("FITO"), 3); }},
      {QStringLiteral("GIP"), drawGip},
      {QStringLiteral("LIBROT"), [] { return drawLibro(kGreenDark, QStringLiteral("T")); }},
      {QStringLiteral("LIBROA"), [] { return drawLibro(kBlueDark, QStringLiteral("A")); }},
      {QStringLiteral("LIBROC"), [] { return drawLibro(kAmberDark, QStringLiteral("C")); }},
      {QStringLiteral("LIBROF"), [] { return drawLibro(kBrown, QStringLiteral("F")); }},
      {QStringLiteral("LIBROL"), [] { return drawLibro(kEarth, QStringLiteral("L")); }},
      {QStringLiteral("LIBROR"), [] { return drawLibro(kBlue, QStringLiteral("R")); }},
      {QStringLiteral("LIBROCP"), [] { return drawLibro(kTeal, QStringLiteral("P")); }},
      {QStringLiteral("FERTILI2"), [] { return drawLabelledSheet(kBrown, QStringLiteral("NPK"), 3); }},
      {QStringLiteral("FERTILI"), [] { return pressed(drawLabelledSheet(kBrown, QStringLiteral("NPK"), 3)); }},
      {QStringLiteral("EXPLOTAS"), [] { return drawLabelledSheet(kGreen, QStringLiteral("XLS"), 3); }},
      // the official register's window
      {QStringLiteral("OFICIAL"), drawOficial},
      {QStringLiteral("CLASIFI"), drawClasifi},
      {QStringLiteral("FRIESGO"), drawFriesgo},
      {QStringLiteral("FPRUDEN"), drawFpruden},
      {QStringLiteral("ANDROID"), drawAndroid},
      {QStringLiteral("MARIPOSA"), drawMariposa},
      {QStringLiteral("EXCEL2"), drawExcel2},
      // the holdings windows
      {QStringLiteral("NOTAS"), [] { return flat::image(flat::notes); }},
      {QStringLiteral("IMPRE"), [] { return flat::image(flat::printerSetup); }},
      {QStringLiteral("EXCEL"), [] { return flat::image(flat::sheet); }},
      {QStringLiteral("CONTABLE"), [] { return flat::image(flat::book); }},
      {QStringLiteral("GIP2"), [] { return flat::image(flat::advice); }},
      {QStringLiteral("MUNDO"), [] { return flat::image(flat::globe); }},
      {QStringLiteral("LEVELR"), [] { return flat::image(flat::selectionMark); }},
      {QStringLiteral("LEVELT"), [] { return flat::image(flat::selectAll); }},
      {QStringLiteral("VERSELE1"), [] { return flat::image(flat::viewSelection1); }},
      {QStringLiteral("VERSELE2"), [] { return flat::image(flat::viewSelection2); }},
      {QStringLiteral("SIGPAC"), [] { return flat::image(flat::sigpacPrint); }},
      {QStringLiteral("SIGPAC2"), [] { return flat::image(flat::sigpacInfo); }},
      {QStringLiteral("VER"), [] { return flat::image(flat::eye); }},
      {QStringLiteral("VER3"), [] { return flat::image(flat::eye); }},
      {QStringLiteral("FOLDER"), [] { return flat::image(flat::folder); }},
      {QStringLiteral("ZOOM"), drawZoom},
      {QStringLiteral("MAYUDA"), [] { return drawAyuda(kBlue); }},
      {QStringLiteral("CONTRATO"), [] { return drawLabelledSheet(kBlueDark, QStringLiteral("CONT"), 4); }},
      {QStringLiteral("ACTA"), [] { return drawLabelledSheet(kTeal, QStringLiteral("ACTA"), 4); }},
      {QStringLiteral("GUIA"), [] { return drawLibro(kGreen, QStringLiteral("G")); }},
      {QStringLiteral("COOLER"), [] { return drawLabelledSheet(kOrange, QStringLiteral("APL"), 3); }},
      {QStringLiteral("OPEN"), [] { return flat::image(flat::folder); }},
      {QStringLiteral("PARCELA"), [] { return flat::image(flat::field); }},
      {QStringLiteral("RECINTOS"), [] { return flat::image(flat::parcels); }},
      {QStringLiteral("50EU"), [] { return flat::image(flat::euro50); }},
      {QStringLiteral("100EU"), [] { return flat::image(flat::euro100); }},
      {QStringLiteral("CEREZAS"), [] { return flat::image(flat::cherries); }},
      {QStringLiteral("JUDIAS"), [] { return flat::image(flat::beans); }},
      {QStringLiteral("N0"), [] { return flat::image(flat::digit<0>); }},
      {QStringLiteral("N1"), [] { return flat::image(flat::digit<1>); }},
      {QStringLiteral("N2"), [] { return flat::image(flat::digit<2>); }},
      {QStringLiteral("N3"), [] { return flat::image(flat::digit<3>); }},
      {QStringLiteral("N4"), [] { return flat::image(flat::digit<4>); }},
      {QStringLiteral("N5"), [] { return flat::image(flat::digit<5>); }},
      {QStringLiteral("N6"), [] { return flat::image(flat::digit<6>); }},
      {QStringLiteral("N7"), [] { return flat::image(flat::digit<7>); }},
      {QStringLiteral("N8"), [] { return flat::image(flat::digit<8>); }},
      {QStringLiteral("N9"), [] { return flat::image(flat::digit<9>); }},
      // the report options of the economics panes
      {QStringLiteral("RESU1"), [] { return flat::image(flat::balance1); }},
      {QStringLiteral("RESU2"), [] { return flat::image(flat::balance2); }},
  };

  // The resource list is built in memory through a text stream and written out only at the end.
  QString qrc;
  QTextStream q(&qrc);
  q << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n";
  bool ok = true;
  QString bitmapEntries;
  QSet<QString> bitmapFiles;
  // The names come from the shared list, so the generated resources and the names the program asks
  // for are the same list.
  for (std::string_view n : names::kBitmaps) {
    const QString name = str(n);
    const auto draw = bitmaps.find(name);
    // A missing drawing is reported and marks the run as failed, but the loop goes on, so one run
    // lists every missing name and still writes the rest.
    if (draw == bitmaps.end()) {
      std::fprintf(stderr, "resgen: no drawing for bitmap %s\n", qPrintable(name));
      ok = false;
      continue;
    }
    // Names that differ only in case ("LevelC", "LEVELC") get files that differ on every file system.
    QString file = name;
    while (bitmapFiles.contains(file.toLower())) file += QLatin1Char('_');
    // The loop above appends underscores until the lower-cased name is new. If LevelC comes first
    // it keeps LevelC.png, and LEVELC, whose lower case "levelc" is already taken, becomes
    // LEVELC_.png. A third clash would get two underscores. Storing the lower-cased form is what
    // makes the check ignore case.
    bitmapFiles.insert(file.toLower());
    ok &= save(draw->second(), out.filePath(QStringLiteral("bitmaps/%1.png").arg(file)), "PNG");
    // The alias keeps the exact name, so the program finds the bitmap by its name even when the
    // file on disk has underscores added.
    bitmapEntries += QStringLiteral("  <file alias=\"%1\">bitmaps/%2.png</file>\n").arg(name, file);
  }
  // Every bitmap at ":/bitmaps/NAME" and at ":/NAME".
  q << "<qresource prefix=\"/bitmaps\">\n" << bitmapEntries << "</qresource>\n";
  q << "<qresource prefix=\"/\">\n" << bitmapEntries << "</qresource>\n";

  q << "<qresource prefix=\"/icons\">\n";
  for (std::string_view n : names::kIcons) {
    const QString name = str(n);
    // Only the icon named TARNELO gets the sprout design. Every other icon name gets the
    // leaf-and-drop design.
    ok &= save(drawAppIcon(name == QLatin1String("TARNELO")), out.filePath(QStringLiteral("icons/%1.png").arg(name)), "PNG");
    q << QStringLiteral("  <file alias=\"%1\">icons/%1.png</file>\n").arg(name);
  }
  q << "</qresource>\n<qresource prefix=\"/cursors\">\n";
  // A single cursor file, written directly under the cursors prefix with the alias Hand.
  ok &= save(drawHand(), out.filePath(QStringLiteral("cursors/Hand.png")), "PNG");
  q << "  <file alias=\"Hand\">cursors/Hand.png</file>\n";
  q << "</qresource>\n<qresource prefix=\"/pictures\">\n";
  for (std::string_view n : names::kPictures) {
    const QString name = str(n);
    // The ".BMP" test is case-sensitive. PAGADO.BMP becomes the stamp, and any other name ending
    // in .BMP gets the sample logo.
    if (name.endsWith(QLatin1String(".BMP"))) {
      ok &= save(name == QLatin1String("PAGADO.BMP") ? drawPaidStamp() : drawSampleLogo(), out.filePath(QStringLiteral("pictures/") + name), "BMP");
    } else {
      // Names starting "Sostenible" get the splash. Every other picture is a landscape picked by
      // the text before the first dot, so a name like "X.jpg" asks drawBackground for "X". All of
      // these are saved as JPEG at quality 88.
      const QImage img = name.startsWith(QLatin1String("Sostenible")) ? drawSplash() : drawBackground(name.section(QLatin1Char('.'), 0, 0));
      ok &= save(img, out.filePath(QStringLiteral("pictures/") + name), "JPG", 88);
    }
    q << QStringLiteral("  <file alias=\"%1\">pictures/%1</file>\n").arg(name);
  }
  q << "</qresource>\n<qresource prefix=\"/sounds\">\n";
  // Keys must match the names in names::kSounds exactly, including case. sounds.at throws
  // std::out_of_range for a listed name with no entry. The third argument is the length in
  // milliseconds.
  const std::map<QString, QByteArray> sounds = {
      {QStringLiteral("Select.Wav"), chime(880, 1318.5, 120)},
      {QStringLiteral("Deselect.wav"), chime(659.3, 523.3, 110)},
      {QStringLiteral("Deselec.wav"), chime(587.3, 440, 110)},
  };
  for (std::string_view n : names::kSounds) {
    const QString name = str(n);
    QFile f(out.filePath(QStringLiteral("sounds/") + name));
    // A file that cannot be opened or written is reported and fails the run, but the remaining
    // sounds are still written.
    if (!f.open(QIODevice::WriteOnly) || f.write(sounds.at(name)) < 0) {
      std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(f.fileName()));
      ok = false;
    }
    q << QStringLiteral("  <file alias=\"%1\">sounds/%1</file>\n").arg(name);
  }
  q << "</qresource>\n</RCC>\n";
  // Flushes the text stream so `qrc` holds the whole list before it is encoded and written.
  q.flush();

  // The list is written even if some pictures or sounds failed. Only a failure to write this file
  // itself makes the program return at once.
  QFile list(out.filePath(QStringLiteral("TARNELO.qrc")));
  if (!list.open(QIODevice::WriteOnly) || list.write(qrc.toUtf8()) < 0) {
    std::fprintf(stderr, "resgen: cannot write the resource list\n");
    return 1;
  }
  // 1 if any picture, sound or name failed along the way, otherwise 0.
  return ok ? 0 : 1;
}
