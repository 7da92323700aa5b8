#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/text/picture.h"
#include "platform/text/rounding.h"

namespace {

using platform::expr::Type;
using platform::expr::Value;
using platform::text::Date;
using platform::text::Picture;
using Outcome = Picture::Outcome;

Value N(double n) { return Value::ofNum(n); }
Value C(const char* s) { return Value::ofChar(s); }  // Windows-1252 bytes
Value D(int y, int m, int d) { return Value::ofDate(Date::fromYmd(y, m, d)); }
Value L(bool b) { return Value::ofLogical(b); }

// One readable line per value so that a failing row shows what came out.
std::string describe(const std::optional<Value>& v) {
  if (!v) return "none";
  switch (v->type) {
    case Type::Nil: return "nil";
    case Type::Char: return "C[" + v->str + "]";
    case Type::Date: return "D" + v->date.dtos();
    case Type::Logical: return v->log ? "L.T." : "L.F.";
    case Type::Num: {
      char buf[64];
      auto end = std::to_chars(buf, buf + sizeof buf, v->num).ptr;
      return "N" + std::string(buf, end);
    }
  }
  return "?";
}

struct Shape {
  const char* picture;
  char type;
  int width = 0;
  int decimals = 0;
  Picture get() const { return Picture::parse(QString::fromUtf8(picture), type, width, decimals); }
  std::string name() const { return std::string("\"") + picture + "\" " + type; }
};

// ---------------------------------------------------------------------------------------------
// Display and edit forms of every picture the windows, grids and reports give.

struct FormatCase {
  Shape shape;
  Value value;
  const char* display;
  const char* edit;  // nullptr: same as display
};

TEST(Picture, DisplayAndEditFormsOfThePicturesInUse) {
  const std::vector<FormatCase> cases = {
      // European numbers: groups while shown, none while edited.
      {{"@E 99,999,999.99", 'N'}, N(1234.5), "     1.234,50", "    1234,50"},
      {{"@E 99,999,999.99", 'N'}, N(-1234.5), "    -1.234,50", "   -1234,50"},
      {{"@E 99,999,999.99", 'N'}, N(0), "         0,00", "       0,00"},
      {{"@E 99,999,999.99", 'N'}, N(12345678.9), "12.345.678,90", "12345678,90"},
      {{"@E 99999.99", 'N'}, N(12.5), "   12,50", nullptr},
      {{"@E 999.9999", 'N'}, N(1.23456), "  1,2346", nullptr},
      {{"@E 999.999", 'N'}, N(0.125), "  0,125", nullptr},
      {{"@E 999999", 'N'}, N(1500), "  1500", nullptr},
      {{"@E 999.99", 'N'}, N(99.995), "100,00", nullptr},
      {{"@E 9,999.99", 'N'}, N(1234.5), "1.234,50", "1234,50"},
      {{"@E 9,999.99", 'N'}, N(999), "  999,00", " 999,00"},
      {{"@E 99.99", 'N'}, N(21), "21,00", nullptr},
      {{"@E 9999", 'N'}, N(2024), "2024", nullptr},
      {{"@E 999999.99", 'N'}, N(1234.5), "  1234,50", nullptr},
      {{"@E 99999999", 'N'}, N(0), "       0", nullptr},
      {{"@E 9,999,999.9999", 'N'}, N(1234567.5), "1.234.567,5000", "1234567,5000"},
      {{"@E 9,999,999.9999 ", 'N'}, N(-2.25), "       -2,2500 ", "     -2,2500 "},
      {{"@KE 9,999.999999", 'N'}, N(40.416775), "   40,416775", "  40,416775"},
      {{"@KE 9,999.999999", 'N'}, N(-3.7038), "   -3,703800", "  -3,703800"},
      {{"@E 99,999", 'N'}, N(12345), "12.345", "12345"},
      {{"@E 9,999,999", 'N'}, N(1234567), "1.234.567", "1234567"},
      {{"@E 999,999", 'N'}, N(1234), "  1.234", "  1234"},
      {{"@E 999", 'N'}, N(5), "  5", nullptr},
      {{"@E 9,999", 'N'}, N(12.6), "   13", "  13"},
      {{"@E 999,999,999.99", 'N'}, N(0.5), "          0,50", "        0,50"},
      {{"@E 99,999,999,999.99", 'N'}, N(166386), "       166.386,00", "     166386,00"},
      {{"@E 99,999,999.9999", 'N'}, N(0.0001), "         0,0001", "       0,0001"},
      {{"@E 999,999,999,999.99 ", 'N'}, N(1234.5), "          1.234,50 ", "        1234,50 "},
      {{"@E 999,999,999,999      ", 'N'}, N(1500), "          1.500      ",
       "        1500      "},
      {{"@E 999,999,999,999 pts", 'N'}, N(2500), "          2.500 pts", "        2500 pts"},
      {{"@E 999,999,999,999.99 €", 'N'}, N(7.5), "              7,50 €", "           7,50 €"},
      // Plain numbers.
      {{"99999.99", 'N'}, N(12.5), "   12.50", nullptr},
      {{"999.999", 'N'}, N(2.5), "  2.500", nullptr},
      {{"999.9999", 'N'}, N(1.00005), "  1.0001", nullptr},
      {{"9999", 'N'}, N(1234), "1234", nullptr},
      {{"999999", 'N'}, N(0), "     0", nullptr},
      {{"999", 'N'}, N(-12), "-12", nullptr},
      {{"99999", 'N'}, N(7), "    7", nullptr},
      {{"99.99", 'N'}, N(12.34), "12.34", nullptr},
      {{"99999999", 'N'}, N(12345678), "12345678", nullptr},
      {{"99", 'N'}, N(7), " 7", nullptr},
      {{"9999.999999", 'N'}, N(-3.7), "  -3.700000", nullptr},
      {{"9999999", 'N'}, N(1234567), "1234567", nullptr},
      {{"9999.99", 'N'}, N(12.5), "  12.50", nullptr},
      // Pictures that give no template: the variable's own width and decimals.
      {{"", 'N', 8, 4}, N(12.5), " 12.5000", nullptr},
      {{"", 'N', 5, 0}, N(42), "   42", nullptr},
      {{"@99999", 'N'}, N(1), "         1", nullptr},
      {{"@E", 'N', 7, 2}, N(1234.5), "1234,50", nullptr},
      // Functions on numbers.
      {{"@Z 9999", 'N'}, N(0), "    ", nullptr},
      {{"@EZ 99.99", 'N'}, N(0.001), "     ", nullptr},
      {{"@B 9999", 'N'}, N(12), "12  ", "  12"},
      // Text.
      {{"@!", 'C', 10}, C("x1234567a "), "X1234567A ", nullptr},
      {{"@!", 'C', 6}, C("\xf1" "and\xfa"), "\xc3\x91" "AND\xc3\x9a", "\xc3\x91" "AND\xc3\x9a "},
      {{"@K!", 'C', 6}, C("  es"), "  ES", "  ES  "},
      {{"!!!", 'C', 3}, C("ab1"), "AB1", nullptr},
      {{"!!!!!!", 'C', 6}, C("abc   "), "ABC   ", nullptr},
      {{"99999", 'C', 5}, C("28001"), "28001", nullptr},
      {{"999", 'C', 3}, C("0"), "0  ", nullptr},
      {{"", 'C', 5}, C("ab"), "ab", "ab   "},
      {{"@", 'C', 3}, C("ab "), "ab ", nullptr},
      {{"@R 99-99", 'C', 4}, C("1234"), "12-34", nullptr},
      {{"99-99", 'C', 5}, C("12-34"), "12-34", nullptr},
      // Dates always dd-mm-yyyy; logicals.
      {{"", 'D'}, D(2024, 3, 5), "05-03-2024", nullptr},
      {{"@D", 'D'}, Value::ofDate(Date()), "  -  -    ", nullptr},
      {{"", 'L'}, L(true), "T", nullptr},
      {{"Y", 'L'}, L(false), "N", nullptr},
      // Nothing bound yet: blanks of the picture's width.
      {{"@E 9,999.99", 'N'}, Value(), "        ", "       "},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.shape.name() + " " + describe(c.value));
    Picture p = c.shape.get();
    EXPECT_EQ(p.display(c.value).toStdString(), c.display);
    QString edit = p.editText(c.value);
    std::string expectedEdit = c.edit ? c.edit : c.display;
    // A number's edit buffer has the sign's own place in front of its digits.
    if (c.shape.type == 'N') expectedEdit = " " + expectedEdit;
    EXPECT_EQ(edit.toStdString(), expectedEdit);
    EXPECT_EQ(edit.size(), p.length());
    EXPECT_TRUE(p.fits(c.value));
    // Numbers read back from what was shown and from the edit buffer alike.
    if (c.value.type == Type::Num) {
      Value rounded = N(platform::text::roundHalfAway(c.value.num, p.decimals()));
      EXPECT_EQ(describe(p.value(p.display(c.value))), describe(rounded));
      EXPECT_EQ(describe(p.value(edit)), describe(rounded));
    }
  }
}

// A value beyond the picture is reported, and shown whole rather than cut or starred.
TEST(Picture, ValuesThatDoNotFitAreReportedAndShownWhole) {
  struct Case {
    Shape shape;
    Value value;
    bool fits;
    const char* display;
  };
  const std::vector<Case> cases = {
      {{"9999", 'N'}, N(9999), true, "9999"},
      {{"9999", 'N'}, N(10000), false, "10000"},
      {{"9999", 'N'}, N(-999), true, "-999"},
      {{"9999", 'N'}, N(-1000), false, "-1000"},
      {{"99.99", 'N'}, N(99.994), true, "99.99"},
      {{"99.99", 'N'}, N(99.995), false, "100.00"},
      {{"@E 999.99", 'N'}, N(1000), false, "1000,00"},
      {{"9,999", 'N'}, N(-123), true, " -123"},  // the sign takes the unused ',' place
      {{"9,999", 'N'}, N(-1234), false, "-1,234"},
      {{"@E 9,999.99", 'N'}, N(12345.6), false, "12.345,60"},
      {{"@E 99,999,999.99", 'N'}, N(1234567890.5), false, "1.234.567.890,50"},
      {{"!!!", 'C', 3}, C("ABCD"), false, "ABCD"},
      {{"!!!", 'C', 3}, C("ABC   "), true, "ABC"},
      {{"@R 99-99", 'C', 4}, C("1234"), true, "12-34"},
      {{"@R 99-99", 'C', 4}, C("12345"), false, "12-345"},
      {{"@!", 'C', 3}, C("abcd"), false, "ABCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.name() + " " + describe(c.value));
    Picture p = c.shape.get();
    EXPECT_EQ(p.fits(c.value), c.fits);
    EXPECT_EQ(p.display(c.value).toStdString(), c.display);
    EXPECT_FALSE(p.display(c.value).contains(u'*'));
  }
}

// A number shown from the text a field stores it as comes out as its value shown; a stored
// text in any other form is left to the value.
TEST(Picture, StoredDigitsShowAsTheirValue) {
  const std::pair<Shape, int> shapes[] = {{{"@E 99,999,999.99", 'N', 12, 2}, 2}, {{"@E 9,999.99", 'N'}, 2},
                                          {{"99.99", 'N'}, 2},  {{"@Z 9,999.99", 'N'}, 2},
                                          {{"@B 999", 'N'}, 0}, {{"9999", 'N'}, 0},
                                          {{"@E 9999.9999", 'N', 9, 4}, 4}, {{"$999.99", 'N'}, 2}};
  const double values[] = {0, 1.5, -1.5, 0.25, -0.07, 99.99, 100, 1234.5, -1234.56, 12345678.9, 1234567890.12};
  for (const auto& [shape, places] : shapes) {
    const Picture p = shape.get();
    for (double v : values) {
      const double r = platform::text::roundHalfAway(v, places);
      if (r == 0 && std::signbit(r)) continue;  // a field never stores "-0"
      char stored[64];
      std::snprintf(stored, sizeof stored, "%14.*f", places, r);
      SCOPED_TRACE(shape.name() + " [" + stored + "]");
      const std::optional<QString> shown = p.displayStored(stored);
      ASSERT_TRUE(shown.has_value());
      EXPECT_EQ(shown->toStdString(), p.display(N(v)).toStdString());
    }
  }
  const Picture amount = Shape{"@E 99,999,999.99", 'N', 12, 2}.get();
  for (const char* odd : {"", "        ", "   01.50", "   -0.00", "    1.5", "  1.500", "  1,50", "  +1.50", " 1.50 ",
                          "1e3", "  .50"}) {
    SCOPED_TRACE(std::string("[") + odd + "]");
    EXPECT_FALSE(amount.displayStored(odd).has_value());
  }
}

// Pictures nobody should write, and values no field should hold, still format and read back.
TEST(Picture, OddPicturesAndValuesNeverBreak) {
  const char* pictures[] = {"",     "@",        "@@",   "@E",   "@E ",   "...",  ",,,",  "9.9.9",
                            "@E ,9", "@S10 XXX", "@R",   "#####", "$999", "(999)", "@Z",   "@B 9,9"};
  const Value values[] = {N(0), N(-1.5), N(123456.789), N(1e300), N(std::nan("")), C("abc"),
                          D(2024, 2, 29), L(true), Value()};
  for (const char* pic : pictures) {
    for (char type : {'C', 'N', 'D', 'L'}) {
      Picture p = Picture::parse(QString::fromUtf8(pic), type, 6, 2);
      for (const Value& v : values) {
        SCOPED_TRACE(std::string("\"") + pic + "\" " + type + " " + describe(v));
        QString shown = p.display(v);
        QString edit = p.editText(v);
        EXPECT_FALSE(shown.contains(u'*'));
        (void)p.value(shown);
        (void)p.value(edit);
        if (type == 'N' && v.type == Type::Num && p.fits(v)) {
          Value rounded = N(platform::text::roundHalfAway(v.num, p.decimals()));
          EXPECT_EQ(describe(p.value(shown)), describe(rounded));
          EXPECT_EQ(describe(p.value(edit)), describe(rounded));
        }
        Picture::Edit e{edit, p.firstEditable()};
        for (QChar k : QStringLiteral("1a-.,\u00f1 "))
          if (p.key(e, k, true) == Outcome::Refused) p.key(e, k, false);
        p.backspace(e);
        p.deleteRange(e, -3, 99);
        p.clear(e);
        EXPECT_GE(e.buffer.size(), p.length());
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Typed characters.

TEST(Picture, AcceptsAndTransformsTypedCharacters) {
  struct Case {
    Shape shape;
    int pos;
    char16_t typed;
    bool accepted;
    char16_t entered;  // after transform()
  };
  const std::vector<Case> cases = {
      // A number's edit buffer starts with the sign's own place, which takes no digit.
      {{"9999", 'N'}, 0, u'5', false, u'5'},
      {{"9999", 'N'}, 1, u'5', true, u'5'},
      {{"9999", 'N'}, 1, u'a', false, u'a'},
      {{"9999", 'N'}, 1, u' ', false, u' '},
      {{"9999", 'N'}, 4, u'-', true, u'-'},
      {{"99.99", 'N'}, 3, u'5', false, u'5'},  // the decimal point is no position
      {{"99.99", 'N'}, 4, u'-', false, u'-'},  // no sign among the decimals
      {{"@E 99,999,999.99", 'N'}, 9, u'1', false, u'1'},
      {{"@E 99,999,999.99", 'N'}, 10, u'1', true, u'1'},
      {{"@!", 'C', 5}, 0, u'a', true, u'A'},
      {{"@!", 'C', 5}, 4, u'\u00f1', true, u'\u00d1'},  // ñ -> Ñ
      {{"@!", 'C', 5}, 1, u'\u20ac', true, u'\u20ac'},  // € is in Windows-1252
      {{"@!", 'C', 5}, 1, u'\u03a9', false, u'\u03a9'},  // Ω is not
      {{"@!", 'C', 5}, 1, u'\t', false, u'\t'},
      {{"@!", 'C', 5}, 5, u'a', false, u'a'},  // past the end
      {{"!!!", 'C', 3}, 2, u'b', true, u'B'},
      {{"!!!", 'C', 3}, 2, u'\u00b5', true, u'\u00b5'},  // µ has no upper case in 1252
      {{"@K!", 'C', 4}, 0, u'z', true, u'Z'},
      {{"", 'C', 4}, 0, u'z', true, u'z'},
      {{"99999", 'C', 5}, 0, u'1', true, u'1'},
      {{"99999", 'C', 5}, 0, u'A', false, u'A'},
      {{"99999", 'C', 5}, 0, u' ', false, u' '},
      {{"AAA", 'C', 3}, 0, u'\u00e9', true, u'\u00e9'},
      {{"AAA", 'C', 3}, 0, u'1', false, u'1'},
      {{"NNN", 'C', 3}, 0, u'1', true, u'1'},
      {{"NNN", 'C', 3}, 0, u'-', false, u'-'},
      {{"@R 99-99", 'C', 4}, 2, u'-', false, u'-'},
      {{"", 'D'}, 0, u'3', true, u'3'},
      {{"", 'D'}, 2, u'3', false, u'3'},
      {{"", 'D'}, 3, u'a', false, u'a'},
      {{"", 'L'}, 0, u's', true, u'S'},
      {{"", 'L'}, 0, u'x', false, u'X'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.name() + " pos " + std::to_string(c.pos) + " char " +
                 std::to_string(c.typed));
    Picture p = c.shape.get();
    QChar entered = p.transform(c.pos, QChar(c.typed));
    EXPECT_EQ(entered.unicode(), c.entered);
    EXPECT_EQ(p.accepts(c.pos, entered), c.accepted);
  }
}

// ---------------------------------------------------------------------------------------------
// Reading values back.

TEST(Picture, ReadsValuesBack) {
  struct Case {
    Shape shape;
    const char* text;  // UTF-8
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"@E 99,999,999.99", 'N'}, "    1234,50", "N1234.5"},
      {{"@E 99,999,999.99", 'N'}, "     1.234,50", "N1234.5"},
      {{"@E 99,999,999.99", 'N'}, "1.234", "N1234"},      // a point before three digits groups
      {{"@E 99,999,999.99", 'N'}, "12.5", "N12.5"},       // otherwise it is the decimal point
      {{"@E 99,999,999.99", 'N'}, "1234,567", "N1234.57"},  // rounded to the picture
      {{"@E 99,999,999.99", 'N'}, "   -1234,50", "N-1234.5"},
      {{"@E 99,999,999.99", 'N'}, "12      ,  ", "N12"},  // typed, then left
      {{"@E 99,999,999.99", 'N'}, "           ", "N0"},
      {{"@E 99,999,999.99", 'N'}, "", "N0"},
      {{"@E 99,999,999.99", 'N'}, "12a", "none"},
      {{"@E 99,999,999.99", 'N'}, "1,2,3", "none"},
      {{"@E 99,999,999.99", 'N'}, "1-2", "none"},
      {{"@E 99,999,999.99", 'N'}, "-", "none"},
      {{"@E 99,999,999.99", 'N'}, "-0,00", "N0"},
      {{"@E 99,999,999.99", 'N'}, "123456789,00", "N123456789"},  // fits() refuses it
      {{"99999.99", 'N'}, "   12.50", "N12.5"},
      {{"99999.99", 'N'}, "12,5", "N12.5"},
      {{"99999.99", 'N'}, "1,234.5", "N1234.5"},
      {{"99999.99", 'N'}, "1,234", "N1234"},
      {{"9999", 'N'}, "12  ", "N12"},
      {{"9999", 'N'}, "1 2 ", "N12"},
      {{"9999", 'N'}, " -12", "N-12"},
      {{"@E 999,999,999,999 pts", 'N'}, "          2.500 pts", "N2500"},
      {{"@E 999,999,999,999 pts", 'N'}, "         2500 pts", "N2500"},  // the edit buffer
      {{"999.9999", 'N'}, "-999.9999", "N-999.9999"},  // fits() refuses it; never -99.9999
      {{"", 'D'}, "05-03-2024", "D20240305"},
      {{"", 'D'}, "  -  -    ", "D        "},
      {{"", 'D'}, "05-03-24  ", "D20240305"},
      {{"", 'D'}, "31-02-2024", "none"},
      {{"", 'D'}, "00-00-0000", "none"},
      {{"", 'D'}, "05-  -2024", "none"},
      {{"!!!", 'C', 3}, "abc", "C[ABC]"},
      {{"!!!", 'C', 3}, "a", "C[A  ]"},
      {{"99999", 'C', 5}, "280  ", "C[280  ]"},
      {{"99999", 'C', 5}, "2800A", "none"},
      {{"@R 99-99", 'C', 4}, "12-34", "C[1234]"},
      {{"99-99", 'C', 5}, "12-34", "C[12-34]"},
      {{"@!", 'C', 5}, "ñandú", "C[\xd1" "AND\xda]"},
      {{"@!", 'C', 3}, "abcd", "none"},  // would be cut
      {{"@!", 'C', 3}, "ab  ", "C[AB ]"},
      {{"", 'C', 3}, "a\xce\xa9", "none"},  // Ω cannot be stored
      {{"", 'L'}, "T", "L.T."},
      {{"", 'L'}, "s", "L.T."},
      {{"", 'L'}, "n", "L.F."},
      {{"", 'L'}, " ", "L.F."},
      {{"", 'L'}, "x", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.name() + " [" + c.text + "]");
    EXPECT_EQ(describe(c.shape.get().value(QString::fromUtf8(c.text))), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Caret moves skip the template's fixed characters.

TEST(Picture, CaretMovesSkipLiterals) {
  Picture date = Picture::parse(u"", 'D');
  EXPECT_EQ(date.firstEditable(), 0);
  EXPECT_EQ(date.nextEditable(1), 3);
  EXPECT_EQ(date.nextEditable(4), 6);
  EXPECT_EQ(date.prevEditable(3), 1);
  EXPECT_EQ(date.prevEditable(6), 4);
  EXPECT_EQ(date.lastEditable(), 9);
  EXPECT_EQ(date.nextEditable(9), -1);
  EXPECT_EQ(date.prevEditable(0), -1);
  EXPECT_EQ(date.prevEditable(date.length()), 9);

  // Numbers: the sign's place in front of the digits is no caret position.
  Picture money = Picture::parse(u"@E 99,999,999.99", 'N');
  EXPECT_EQ(money.length(), 12);
  EXPECT_FALSE(money.isEditable(0));
  EXPECT_EQ(money.firstEditable(), 1);
  EXPECT_EQ(money.pointPos(), 9);
  EXPECT_EQ(money.nextEditable(8), 10);
  EXPECT_EQ(money.prevEditable(10), 8);
  EXPECT_EQ(money.prevEditable(1), -1);
  EXPECT_EQ(money.lastEditable(), 11);

  Picture pesetas = Picture::parse(u"@E 999,999,999,999 pts", 'N');
  EXPECT_EQ(pesetas.lastEditable(), 12);
  EXPECT_EQ(pesetas.nextEditable(12), -1);

  Picture code = Picture::parse(u"@R 99-99", 'C', 4);
  EXPECT_EQ(code.nextEditable(1), 3);
  EXPECT_FALSE(code.isEditable(2));

  Picture none = Picture::parse(u"", 'C', 0);
  EXPECT_EQ(none.firstEditable(), -1);
  EXPECT_EQ(none.lastEditable(), -1);
}

// ---------------------------------------------------------------------------------------------
// Key sequences as the edit control sends them.

TEST(Picture, TypingFillsTheBuffer) {
  struct Case {
    Shape shape;
    Value start;
    int pos;          // caret; -1: the first key clears (the field just got the focus)
    const char* keys;  // UTF-8
    bool insert;
    const char* buffer;
    int endPos;
    Outcome last;
    std::string value;
  };
  const std::vector<Case> cases = {
      // Typed full: the caret runs past the end and the field hands the focus on.
      {{"9999", 'N'}, N(0), -1, "1234", false, " 1234", 5, Outcome::TypedOut, "N1234"},
      {{"9999", 'N'}, N(0), -1, "12", false, "   12", 5, Outcome::Accepted, "N12"},
      {{"@E 99,999,999.99", 'N'}, N(1234.5), -1, "12,5", false, "       12,5 ", 11,
       Outcome::Accepted, "N12.5"},
      {{"@E 99999.99", 'N'}, N(0), -1, "7.", false, "     7,  ", 7, Outcome::Accepted, "N7"},
      // The sign typed first takes its own place, not a digit's.
      {{"99.99", 'N'}, N(0), -1, "-5", false, " -5.  ", 3, Outcome::Accepted, "N-5"},
      {{"9999.999999", 'N'}, N(0), -1, "-3.7", false, "   -3.7     ", 7, Outcome::Accepted, "N-3.7"},
      // What is read is what was typed. A digit the integer part cannot hold is refused (the
      // caret waits on the point) instead of sliding into the decimals; a value beyond the
      // picture reads whole, for fits() to report, instead of losing a digit or spilling one.
      {{"999.9999", 'N'}, N(0), -1, "1234", false, " 123.    ", 4, Outcome::NoRoom, "N123"},
      {{"999.9999", 'N'}, N(0), -1, "1234.5", false, " 123.5   ", 6, Outcome::Accepted, "N123.5"},
      {{"999.9999", 'N'}, N(0), -1, "-999.9999", false, "-999.9999", 9, Outcome::TypedOut, "N-999.9999"},
      {{"99999999", 'N'}, N(0), -1, "-12345678", false, "-12345678", 9, Outcome::TypedOut, "N-12345678"},
      {{"99999999", 'N'}, N(0), -1, "123456789", false, " 12345678", 9, Outcome::NoRoom, "N12345678"},
      // '-' toggles the sign in front of the digits; the caret stays on its digit.
      {{"9999", 'N'}, N(12), 0, "-", false, "  -12", 3, Outcome::Accepted, "N-12"},
      {{"9999", 'N'}, N(12), 0, "--", false, "   12", 3, Outcome::Accepted, "N12"},
      {{"99", 'N'}, N(12), 0, "-", false, "-12", 1, Outcome::Accepted, "N-12"},  // fits() refuses it
      // The blanks in front of a number are no part of it: a caret on them stands on its first
      // digit, and a digit typed after the last one goes next to it, never apart.
      {{"99999", 'N'}, N(1000), 1, "8", false, "  8000", 3, Outcome::Accepted, "N8000"},
      {{"99999", 'N'}, N(1000), 6, "8", false, " 10008", 6, Outcome::TypedOut, "N10008"},
      {{"99999", 'N'}, N(10000), 6, "8", false, " 10000", 6, Outcome::NoRoom, "N10000"},
      // Overwriting in place after moving the caret.
      {{"9999", 'N'}, N(12), 3, "3", false, "   32", 4, Outcome::Accepted, "N32"},
      {{"9999", 'N'}, N(12), 1, "a", false, "   12", 1, Outcome::Refused, "N12"},
      {{"9999", 'N'}, N(12), 1, ".", false, "   12", 1, Outcome::Refused, "N12"},
      // "@K": the first key replaces the old text.
      {{"@K!", 'C', 6}, C("abcdef"), -1, "x", false, "X     ", 1, Outcome::Accepted, "C[X     ]"},
      {{"!!!", 'C', 3}, C("AB "), 0, "x", true, "XAB", 1, Outcome::Accepted, "C[XAB]"},
      // Insert never pushes a character out.
      {{"!!!", 'C', 3}, C("ABC"), 0, "y", true, "ABC", 0, Outcome::NoRoom, "C[ABC]"},
      {{"!!!", 'C', 3}, C("AB "), 1, "xy", true, "AXB", 2, Outcome::NoRoom, "C[AXB]"},
      // A text typed full stays: the next character is refused for room, not carried on.
      {{"", 'C', 3}, C("   "), 0, "abcd", false, "abc", 3, Outcome::NoRoom, "C[abc]"},
      // A caret on a literal types into the next position.
      {{"", 'D'}, D(2024, 3, 5), 2, "1", false, "05-13-2024", 4, Outcome::Accepted, "none"},
      {{"", 'D'}, Value::ofDate(Date()), 0, "3112", false, "31-12-    ", 6, Outcome::Accepted,
       "none"},
      {{"", 'D'}, Value::ofDate(Date()), 0, "311224", false, "31-12-24  ", 8, Outcome::Accepted,
       "D20241231"},
      {{"", 'D'}, Value::ofDate(Date()), 0, "29022023", false, "29-02-2023", 10,
       Outcome::TypedOut, "none"},
      {{"99999", 'C', 5}, C("28001"), 5, "1", false, "28001", 5, Outcome::NoRoom, "C[28001]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.name() + " keys [" + c.keys + "]");
    Picture p = c.shape.get();
    Picture::Edit e{p.editText(c.start), c.pos < 0 ? p.firstEditable() : c.pos};
    if (c.pos < 0) {
      ASSERT_TRUE(p.clearsOnFirstKey());
      p.clear(e);
    }
    Outcome last = Outcome::Refused;
    for (QChar k : QString::fromUtf8(c.keys)) last = p.key(e, k, c.insert);
    EXPECT_EQ(e.buffer.toStdString(), c.buffer);
    EXPECT_EQ(e.pos, c.endPos);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(describe(p.value(e.buffer)), c.value);
  }
}

TEST(Picture, DeletingClosesUpWithinARun) {
  struct Case {
    Shape shape;
    const char* buffer;
    int pos;
    enum { Delete, Backspace, Range } op;
    int to;  // end of the selection for Range
    const char* after;
    int endPos;
  };
  const std::vector<Case> cases = {
      {{"", 'D'}, "05-03-2024", 0, Case::Delete, 0, "5 -03-2024", 0},
      {{"", 'D'}, "05-03-2024", 2, Case::Delete, 0, "05-03-2024", 2},  // on a literal
      {{"", 'D'}, "05-03-2024", 3, Case::Backspace, 0, "0 -03-2024", 1},
      {{"", 'D'}, "05-03-2024", 0, Case::Backspace, 0, "05-03-2024", 0},
      {{"", 'D'}, "05-03-2024", 1, Case::Range, 7, "0 -  -024 ", 1},
      {{"!!!!!!", 'C', 6}, "ABCDEF", 1, Case::Range, 3, "ADEF  ", 1},
      {{"!!!!!!", 'C', 6}, "ABCDEF", 0, Case::Range, 6, "      ", 0},
      // A number's integer part stays right-aligned: it closes up toward the point, and a key
      // on the blanks in front of it reaches its first digit.
      {{"9999", 'N'}, "   12", 3, Case::Delete, 0, "    2", 4},
      {{"9999", 'N'}, " 1000", 1, Case::Delete, 0, "  000", 2},
      {{"9999", 'N'}, " 1000", 5, Case::Backspace, 0, "  100", 5},
      {{"9999", 'N'}, " 1000", 1, Case::Backspace, 0, " 1000", 1},
      {{"@E 99999.99", 'N'}, "    12,50", 7, Case::Backspace, 0, "     1,50", 6},
      {{"@E 99999.99", 'N'}, "    12,50", 9, Case::Backspace, 0, "    12,5 ", 8},
      {{"@E 99999.99", 'N'}, "    12,50", 4, Case::Range, 8, "      ,0 ", 6},
      // The sign: Backspace right after it takes the sign, and so does a selection.
      {{"9999", 'N'}, "  -12", 3, Case::Backspace, 0, "   12", 3},
      {{"9999", 'N'}, "  -12", 0, Case::Range, 4, "    2", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.name() + " [" + c.buffer + "] at " + std::to_string(c.pos));
    Picture p = c.shape.get();
    Picture::Edit e{QString::fromUtf8(c.buffer), c.pos};
    switch (c.op) {
      case Case::Delete: p.deleteChar(e); break;
      case Case::Backspace: p.backspace(e); break;
      case Case::Range: p.deleteRange(e, c.pos, c.to); break;
    }
    EXPECT_EQ(e.buffer.toStdString(), c.after);
    EXPECT_EQ(e.pos, c.endPos);
  }
}

// ---------------------------------------------------------------------------------------------
// Spin arrows.

TEST(Picture, SpinStepsNumbersByTheDigitLeftOfTheCaret) {
  Picture p = Picture::parse(u"99.99", 'N');
  struct Case {
    int pos;
    int direction;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Positions of the edit buffer " 12.34" (the sign's place first).
      {6, +1, "N12.35"},  // after the second decimal
      {5, +1, "N12.35"},
      {4, +1, "N12.44"},  // right after the point
      {3, +1, "N12.44"},  // on the point
      {1, +1, "N13.34"},  // before the point
      {2, -1, "N11.34"},
      {6, -1, "N12.33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(describe(p.spin(N(12.34), c.pos, c.direction)), c.expected);
  }
  EXPECT_EQ(describe(Picture::parse(u"@E 9999", 'N').spin(N(2024), 2, -1)), "N2023");
  EXPECT_EQ(describe(Picture::parse(u"99.99", 'N').spin(N(0.01), 5, -1)), "N0");
  EXPECT_EQ(describe(Picture::parse(u"!!!", 'C', 3).spin(C("ABC"), 0, 1)), "none");
}

TEST(Picture, SpinStepsThePartOfTheDateUnderTheCaret) {
  Picture p = Picture::parse(u"", 'D');
  struct Case {
    Value start;
    int pos;
    int direction;
    std::string expected;
    Picture::DatePart part;
  };
  const std::vector<Case> cases = {
      {D(2024, 1, 31), 3, +1, "D20240229", Picture::DatePart::Month},  // day clamped
      {D(2024, 1, 31), 5, +1, "D20240229", Picture::DatePart::Month},  // separator: month
      {D(2024, 1, 31), 0, +1, "D20240201", Picture::DatePart::Day},
      {D(2024, 1, 31), 2, -1, "D20240130", Picture::DatePart::Day},
      {D(2024, 12, 15), 4, +1, "D20250115", Picture::DatePart::Month},
      {D(2024, 1, 15), 4, -1, "D20231215", Picture::DatePart::Month},
      {D(2024, 2, 29), 6, +1, "D20250228", Picture::DatePart::Year},
      {D(2024, 2, 29), 10, -1, "D20230228", Picture::DatePart::Year},
      {Value::ofDate(Date()), 0, +1, "none", Picture::DatePart::Day},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.start) + " at " + std::to_string(c.pos));
    EXPECT_EQ(describe(p.spin(c.start, c.pos, c.direction)), c.expected);
    EXPECT_EQ(Picture::datePartAt(c.pos), c.part);
  }
  EXPECT_EQ(Picture::datePartRange(Picture::DatePart::Day), std::make_pair(0, 2));
  EXPECT_EQ(Picture::datePartRange(Picture::DatePart::Month), std::make_pair(3, 2));
  EXPECT_EQ(Picture::datePartRange(Picture::DatePart::Year), std::make_pair(6, 4));
}

}  // namespace

// A picture narrower than its field is widened to what the field holds.
TEST(Picture, WidenedToTheIntegerDigitsOfItsField) {
  const std::vector<std::tuple<QString, int, QString>> cases = {
      {"@E 999.99", 4, "@E 9999.99"},
      {"99.99", 3, "999.99"},
      {"@E 9,999.99", 7, "@E 9,999,999.99"},
      {"@E 99,999,999.99", 5, "@E 99,999,999.99"},  // wide enough already
      {"9999", 6, "999999"},
      {"@!", 6, "@!"},                                // no template
  };
  for (const auto& [picture, integers, expected] : cases) {
    EXPECT_EQ(Picture::widened(picture, integers), expected) << picture.toStdString();
    if (picture != u"@!") {
      EXPECT_GE(Picture::parse(Picture::widened(picture, integers), 'N').integerDigits(), integers);
    }
  }
}
