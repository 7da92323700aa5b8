#pragma once
// xBase pictures: the one formatter and validator behind edit fields, grid columns and report
// columns ("@E 99,999,999.99", "@K!", "99999", "!!!").
//
// A picture is an optional function part ("@" and letters up to the first blank) followed by a
// template. Functions: E European number form (',' decimal, '.' thousands), ! upper case,
// K the first key replaces the old value, R template literals are not part of a text value,
// Z a zero number shows blank, B numbers shown left-aligned; others (D, S<n>, digits...) are
// ignored. Template characters: 9 digit, # digit/blank/sign, A letter, N letter or digit,
// X anything, ! anything upper-cased, L T/F/Y/N/S, Y Y/N/S; in numbers ',' groups thousands and
// the first '.' is the decimal point. Everything else is a literal shown as written. A picture
// that cannot be read (a number template without digits, unknown function letters) falls back
// to the plain form, never an error.
//
// Values are expr::Value (character values as Windows-1252 bytes); shown text and edit buffers
// are QString. Positions are 0-based indexes into the edit buffer; the caret "at" a position
// stands on that character, and length() means past the last one.
//
// Numbers: the edit buffer is the template without its ',' (numbers are typed without
// thousands separators) and with one sign position in front of the digits. A number is edited
// as what it holds: its sign and integer digits, always right-aligned against the point with
// no blank among them, and the decimals typed, left-aligned without gaps. A digit goes in at the
// caret (after the last one when the caret stands on blanks), Delete and Backspace take the
// digit at or before the caret and the rest closes up, so what the screen shows is what the
// buffer reads and no key joins digits that were apart. '.' or ',' moves to the decimals; '-'
// toggles the sign in front of the digits, never taking a digit's place. Once the integer part
// is full the caret waits on the decimal point: a further digit is refused as NoRoom (it never
// slides into the decimals, so "1234" in "999.9999" cannot become 123.4). A value beyond the
// picture ("-999.9999" in "999.9999") is left for fits() to report. A number whose integer part
// does not fit the template is never shown with asterisks: display() widens to the left.
// Text: a field typed full keeps the caret after its last position; a further character is
// refused as NoRoom, never carried into the next field.
// Dates always edit and show as "dd-mm-yyyy" whatever the template says.
#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/value.h"

namespace platform::text {

// A number as STR() writes it into a field of its width and `places` decimals: blanks, an
// optional minus, digits without leading zeros, then the point and the decimals (none for 0
// places); never "-0". Anything else (blank, written by another program in another form) is
// nullopt: read its value instead.
struct StoredNumber {
  std::string_view integers, fraction;
  bool negative = false;
};
std::optional<StoredNumber> readStoredNumber(std::string_view text, int places);

class Picture {
 public:
  // What became of a typed key.
  // Refused: the picture takes no such character there. NoRoom: it would, but the field is full
  // (the caller says so: a digit or letter dropped for width must never pass unseen).
  enum class Outcome { Refused, NoRoom, Accepted, TypedOut /* accepted, and the caret ran past the end */ };
  // An edit buffer with its caret.
  struct Edit {
    QString buffer;
    int pos = 0;
  };
  enum class DatePart { Day, Month, Year };

  Picture() = default;  // a text field of width 0
  // type: 'C', 'N', 'D' or 'L'. width and decimals are the variable's and serve when the
  // picture has no template (a text field's buffer length, a number's default form); a width of
  // 0 for a number means ten integer digits. Never throws.
  static Picture parse(QStringView picture, char type, int width = 0, int decimals = 0);

  char type() const { return type_; }
  bool european() const { return european_; }
  bool upper() const { return upper_; }
  // The first key typed after the field gets the focus replaces the old value (clear() then
  // key()), unless the caret was moved first. True for "@K" and for every number.
  bool clearsOnFirstKey() const { return clearFirst_ || type_ == 'N'; }
  int length() const { return static_cast<int>(edit_.size()); }  // edit buffer length
  int decimals() const { return decimals_; }
  int pointPos() const { return point_; }  // edit-buffer index of the decimal point, -1 none

  // Text shown when the field has no focus, in grid cells and in reports.
  QString display(const expr::Value& v) const;
  // display() of a number picture for the number a field stores as `stored` (blanks, an
  // optional minus, digits and the picture's own places: "  -12.50"), made from those digits;
  // nullopt when the text is not in that form or the places differ (display() the value then).
  std::optional<QString> displayStored(std::string_view stored) const;
  // The edit buffer: length() characters with the template's literals in place.
  QString editText(const expr::Value& v) const;
  // Reads an edit buffer (or a shown or pasted text) back: a blank number is 0, a blank date
  // the empty date. nullopt when it does not read as a value of the field's type (a letter in a
  // number, 31-02-2024, a digit field holding a letter, text beyond the buffer's length).
  // Numbers are rounded to the picture's decimals; their integer part may exceed the template,
  // which fits() then reports.
  std::optional<expr::Value> value(QStringView text) const;
  // Whether the value shows within the picture (numbers: integer digits and sign; text: its
  // trimmed length). Values that do not fit must be refused by the caller.
  bool fits(const expr::Value& v) const;

  bool isEditable(int pos) const;
  // May c (after transform()) stand at that buffer position.
  bool accepts(int pos, QChar c) const;
  // The character as it enters the buffer ("!" and "@!" upper-case).
  QChar transform(int pos, QChar c) const;
  int firstEditable() const;
  int lastEditable() const;
  int nextEditable(int pos) const;  // first editable position after pos, -1 when none
  int prevEditable(int pos) const;  // last editable position before pos, -1 when none

  // A typed character at the caret (insert or overwrite); the caret moves on over literals.
  // Insert mode refuses a key that would push a character out of its run of positions.
  Outcome key(Edit& e, QChar c, bool insert) const;
  // '.' or ',' in a number: integer digits right-aligned, caret to the first decimal. False
  // when the picture has no decimals.
  bool toDecimals(Edit& e) const;
  void deleteChar(Edit& e) const;  // Delete: the rest of the run closes up, a blank fills its end
  void backspace(Edit& e) const;   // the character before the caret
  // Removes the selection [from, to): each run closes up; the caret goes to from.
  void deleteRange(Edit& e, int from, int to) const;
  // Blanks every editable position and puts the caret on the first one.
  void clear(Edit& e) const;
  // Integer digits of a number's template (its edit buffer, without the sign's place).
  int integerDigits() const { return type_ == 'N' ? integerRoom() : 0; }
  // A number picture whose integer part takes `integers` digits (more 9s in front, grouped like
  // the template when it groups thousands); the picture itself when it takes as many already.
  static QString widened(const QString& picture, int integers);
  // Where Home and the focus put the caret: a text's first position; a number's first digit
  // (the blanks in front of it are no part of it).
  int startPos(const QString& buffer) const;
  // Where End puts the caret: a text's last position; after a number's last digit.
  int endPos() const;
  // The largest number the picture shows (9999.99 for "@E 9,999.99"), for the message that says
  // why a digit was refused.
  double largest() const;

  // Spin arrows. A number steps by one unit of the decimal digit left of the caret when the
  // caret stands at or after the decimal point (0.1 on the point or the first decimal), else
  // by 1. A date steps the part under the caret (a separator belongs to the part before it).
  double spinStep(int pos) const;
  static DatePart datePartAt(int pos);
  static std::pair<int, int> datePartRange(DatePart part);  // start index and length
  // The value one step up (direction > 0) or down; nullopt for an empty date, a date leaving
  // years 1-9999, or a type without steps.
  std::optional<expr::Value> spin(const expr::Value& v, int pos, int direction) const;

 private:
  enum class Slot : unsigned char {
    Literal, Digit, DigitSign, Letter, AlNum, Any, Upper, Logical, YesNo, Group, Point,
    Sign  // a number's edit buffer: the place of the '-' in front of the digits
  };
  struct Cell {
    Slot slot;
    QChar ch;  // the literal, or the template character
  };

  struct Number;
  void numberCells(std::vector<int>& integers, std::vector<int>& decimals) const;
  Number splitNumber(const Edit& e) const;
  void joinNumber(const Number& n, Edit& e) const;
  int integerRoom() const;
  Outcome numberKey(Edit& e, QChar c, bool insert) const;
  QString formatNumber(double v, const std::vector<Cell>& cells, bool* overflow) const;
  // A number as the digits it shows: a value rounded to its places, or a stored text.
  using Digits = StoredNumber;
  static int placesOf(const std::vector<Cell>& cells);
  static Digits digitsOf(double rounded, int places, char (&buf)[512], QByteArray& spill);
  QString placeDigits(Digits d, const std::vector<Cell>& cells, bool* overflow) const;
  QString displayNumber(const Digits& d, bool blank) const;
  QString formatText(const QString& s, bool forEdit) const;
  std::optional<expr::Value> numberValue(QStringView text) const;
  std::optional<expr::Value> textValue(QStringView text) const;
  bool slotAccepts(Slot s, QChar c) const;
  std::pair<int, int> runAt(int pos) const;  // [begin, end) of the editable run holding pos
  bool inIntegerPart(int pos) const;

  char type_ = 'C';
  bool european_ = false;
  bool upper_ = false;
  bool clearFirst_ = false;
  bool raw_ = false;        // @R
  bool blankZero_ = false;  // @Z
  bool left_ = false;       // @B
  bool template_ = false;   // a template was given and is used
  std::vector<Cell> show_;  // display template
  std::vector<Cell> edit_;  // edit template (numbers: without the ',' groups)
  int decimals_ = 0;
  int point_ = -1;
  int sign_ = -1;  // edit-buffer index of the sign position of a number, -1 none
};

}  // namespace platform::text
