#include "platform/text/picture.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/core/date.h"
#include "platform/text/codepage.h"
#include "platform/text/rounding.h"

namespace platform::text {

namespace {

constexpr int kDefaultIntegerDigits = 10;
constexpr QChar kBlank = u' ';

bool inCp1252(QChar c) {
  std::string out;
  return encode(QStringView(&c, 1), CodePage::Win1252, out);
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Text as a field shows it: the NUL bytes other programs pad their fields with read as blanks.
QString shownText(const std::string& bytes) {
  QString s = decode(bytes, CodePage::Win1252);
  s.replace(QChar(u'\0'), kBlank);
  return s;
}

// A control character the file can hold (TAB, the C1 bytes such as 0x81): never typed, but a
// text read from a table may carry it and must read back as it was.
bool isStoredControl(QChar c) {
  const char16_t u = c.unicode();
  return (u < 0x20 || (u >= 0x7F && u <= 0x9F)) && u != 0 && inCp1252(c);
}

// Upper case that stays inside Windows-1252 ('µ' has no upper-case form there).
QChar upperOf(QChar c) {
  QChar u = c.toUpper();
  return u != c && inCp1252(u) ? u : c;
}

bool isLogicalChar(QChar c) {
  switch (upperOf(c).unicode()) {
    case u'T': case u'F': case u'Y': case u'N': case u'S': return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

Picture Picture::parse(QStringView picture, char type, int width, int decimals) {
  Picture p;
  p.type_ = (type == 'N' || type == 'D' || type == 'L') ? type : 'C';

  QStringView tmpl;
  if (picture.startsWith(u'@')) {
    qsizetype blank = picture.indexOf(u' ');
    QStringView functions = picture.mid(1, blank < 0 ? -1 : blank - 1);
    if (blank >= 0) tmpl = picture.mid(blank + 1);
    for (QChar f : functions) {
      switch (f.toUpper().unicode()) {
        case u'E': p.european_ = true; break;
        case u'!': p.upper_ = true; break;
        case u'K': p.clearFirst_ = true; break;
        case u'R': p.raw_ = true; break;
        case u'Z': p.blankZero_ = true; break;
        case u'B': p.left_ = true; break;
        default: break;  // D, S<n>, digits...: nothing to do here
      }
    }
  } else {
    tmpl = picture;
  }

  auto cell = [](Slot s, QChar c) { return Cell{s, c}; };

  switch (p.type_) {
    case 'D':
      // One date form for the whole program, whatever the picture says.
      for (QChar c : QStringView(u"99-99-9999"))
        p.show_.push_back(cell(c == u'9' ? Slot::Digit : Slot::Literal, c));
      break;

    case 'L': {
      bool yesNo = tmpl.size() == 1 && tmpl[0] == u'Y';
      p.show_.push_back(cell(yesNo ? Slot::YesNo : Slot::Logical, yesNo ? u'Y' : u'L'));
      break;
    }

    case 'N': {
      bool point = false;
      bool digits = false;
      for (QChar c : tmpl) {
        Slot s = Slot::Literal;
        if (c == u'9') s = Slot::Digit;
        else if (c == u'#') s = Slot::DigitSign;
        else if (c == u',' && !point) s = Slot::Group;
        else if (c == u'.' && !point) s = Slot::Point, point = true;
        digits = digits || s == Slot::Digit || s == Slot::DigitSign;
        p.show_.push_back(cell(s, c));
      }
      p.template_ = digits;
      if (!digits) {
        // The default form: the variable's width and decimals.
        p.show_.clear();
        decimals = std::clamp(decimals, 0, 15);
        int integers = width > 0 ? width - (decimals > 0 ? decimals + 1 : 0) : kDefaultIntegerDigits;
        for (int i = 0; i < std::max(integers, 1); ++i) p.show_.push_back(cell(Slot::Digit, u'9'));
        if (decimals > 0) {
          p.show_.push_back(cell(Slot::Point, u'.'));
          for (int i = 0; i < decimals; ++i) p.show_.push_back(cell(Slot::Digit, u'9'));
        }
      }
      break;
    }

    default:  // 'C'
      for (QChar c : tmpl) {
        Slot s = Slot::Literal;
        switch (c.unicode()) {
          case u'9': s = Slot::Digit; break;
          case u'#': s = Slot::DigitSign; break;
          case u'A': s = Slot::Letter; break;
          case u'N': s = Slot::AlNum; break;
          case u'X': s = Slot::Any; break;
          case u'!': s = Slot::Upper; break;
          case u'L': s = Slot::Logical; break;
          case u'Y': s = Slot::YesNo; break;
          default: break;
        }
        p.show_.push_back(cell(s, c));
      }
      p.template_ = std::any_of(p.show_.begin(), p.show_.end(),
                                [](const Cell& c) { return c.slot != Slot::Literal; });
      if (!p.template_) {
        p.show_.clear();
        for (int i = 0; i < std::max(width, 0); ++i) p.show_.push_back(cell(Slot::Any, u'X'));
      }
      break;
  }

  for (const Cell& c : p.show_) {
    if (c.slot == Slot::Group) continue;  // numbers are typed without thousands separators
    const bool digit = c.slot == Slot::Digit || c.slot == Slot::DigitSign;
    // The sign gets a place of its own in front of the first digit (or of the point): typed
    // first, it must not take the place of a digit.
    if (p.type_ == 'N' && p.sign_ < 0 && p.point_ < 0 && (digit || c.slot == Slot::Point)) {
      p.sign_ = static_cast<int>(p.edit_.size());
      p.edit_.push_back(cell(Slot::Sign, kBlank));
    }
    if (c.slot == Slot::Point) p.point_ = static_cast<int>(p.edit_.size());
    else if (p.point_ >= 0 && digit) ++p.decimals_;
    p.edit_.push_back(c);
  }
  return p;
}

// ---------------------------------------------------------------------------------------------
// Formatting

// Fills the integer cells from the right (the sign just left of the first digit, possibly on
// an unused ',' cell), then the decimals from the left. *overflow when digits or the sign are
// left over.
int Picture::placesOf(const std::vector<Cell>& cells) {
  int point = -1, places = 0;
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    const Slot s = cells[static_cast<size_t>(i)].slot;
    if (s == Slot::Point && point < 0) point = i;
    if ((s == Slot::Digit || s == Slot::DigitSign) && point >= 0) ++places;
  }
  return places;
}

// The digits in a buffer of the caller's: a grid formats a number for every cell it shows. A
// value that does not fit it (never one a field holds) goes through Qt.
Picture::Digits Picture::digitsOf(double rounded, int places, char (&buf)[512], QByteArray& spill) {
  Digits d;
  d.negative = rounded < 0;
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(rounded), std::chars_format::fixed, places);
  if (ec == std::errc()) {
    d.integers = std::string_view(buf, static_cast<size_t>(end - buf));
  } else {
    spill = QByteArray::number(std::fabs(rounded), 'f', places);
    d.integers = std::string_view(spill.constData(), static_cast<size_t>(spill.size()));
  }
  if (const size_t dot = d.integers.find('.'); dot != std::string_view::npos) {
    d.fraction = d.integers.substr(dot + 1);
    d.integers = d.integers.substr(0, dot);
  }
  return d;
}

QString Picture::formatNumber(double v, const std::vector<Cell>& cells, bool* overflow) const {
  const int places = placesOf(cells);
  char buf[512];
  QByteArray spill;
  return placeDigits(digitsOf(roundHalfAway(v, places), places, buf, spill), cells, overflow);
}

QString Picture::placeDigits(Digits d, const std::vector<Cell>& cells, bool* overflow) const {
  int point = -1;
  int lastDigit = -1;
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    Slot s = cells[static_cast<size_t>(i)].slot;
    if (s == Slot::Point && point < 0) point = i;
    if ((s == Slot::Digit || s == Slot::DigitSign) && point < 0) lastDigit = i;
  }
  std::string_view integers = d.integers;
  const std::string_view fraction = d.fraction;
  bool negative = d.negative;
  if (integers == "0" && lastDigit < 0) integers = {};  // ".99" shows ".50"

  QString out(static_cast<qsizetype>(cells.size()), kBlank);
  const QChar group = european_ ? u'.' : u',';
  const QChar mark = european_ ? u',' : u'.';

  int integerEnd = point >= 0 ? point : lastDigit + 1;
  qsizetype next = static_cast<qsizetype>(integers.size()) - 1;  // next integer digit to place, from the units up
  for (int i = integerEnd - 1; i >= 0; --i) {
    const Cell& c = cells[static_cast<size_t>(i)];
    QChar& o = out[i];
    if (c.slot == Slot::Sign) {
      // Never a digit; the sign when the digits left room for it nowhere closer.
      if (next < 0 && negative) {
        o = u'-';
        negative = false;
      }
    } else if (c.slot == Slot::Digit || c.slot == Slot::DigitSign || c.slot == Slot::Group) {
      if (next >= 0) {
        o = c.slot == Slot::Group ? group : QLatin1Char(integers[static_cast<size_t>(next--)]);
      } else if (negative) {
        o = u'-';
        negative = false;
      }
    } else {
      o = c.ch;
    }
  }
  *overflow = next >= 0 || negative;

  size_t f = 0;
  for (int i = integerEnd; i < static_cast<int>(cells.size()); ++i) {
    const Cell& c = cells[static_cast<size_t>(i)];
    if (i == point) out[i] = mark;
    else if (i > point && point >= 0 && (c.slot == Slot::Digit || c.slot == Slot::DigitSign))
      out[i] = f < fraction.size() ? QChar(QLatin1Char(fraction[f++])) : QChar(u'0');
    else out[i] = c.ch;
  }
  return out;
}

QString Picture::formatText(const QString& s, bool forEdit) const {
  auto shown = [this](Slot slot, QChar c) {
    return upper_ || slot == Slot::Upper || slot == Slot::Logical || slot == Slot::YesNo ? upperOf(c)
                                                                                          : c;
  };
  if (!template_) {
    QString out = s;
    if (upper_)
      for (QChar& c : out) c = upperOf(c);
    if (forEdit && out.size() < length()) out += QString(length() - out.size(), kBlank);
    return out;
  }

  QString out;
  qsizetype next = 0;
  for (const Cell& c : show_) {
    if (c.slot == Slot::Literal) {
      out += c.ch;
      if (!raw_) ++next;  // without @R the literal stands in the value too
    } else {
      out += next < s.size() ? shown(c.slot, s[next]) : kBlank;
      ++next;
    }
  }
  // Never cut: what the template cannot hold follows it.
  if (next < s.size()) {
    QString rest = s.mid(next);
    while (!rest.isEmpty() && rest.back() == kBlank) rest.chop(1);
    out += rest;
  }
  return out;
}

QString Picture::display(const expr::Value& v) const {
  using expr::Type;
  switch (v.type) {
    case Type::Nil:
      return QString(static_cast<qsizetype>(show_.size()), kBlank);
    case Type::Date:
      return v.date.toText();
    case Type::Logical:
      if (type_ == 'L' && show_.front().slot == Slot::YesNo) return QString(v.log ? u'Y' : u'N');
      return QString(v.log ? u'T' : u'F');
    case Type::Char: {
      QString s = shownText(v.str);
      return type_ == 'C' ? formatText(s, false) : s;
    }
    case Type::Num:
      break;
  }
  if (type_ != 'N' || !std::isfinite(v.num)) return QString::number(v.num, 'f', -1);

  const int places = placesOf(show_);
  char buf[512];
  QByteArray spill;
  return displayNumber(digitsOf(roundHalfAway(v.num, places), places, buf, spill),
                       blankZero_ && roundHalfAway(v.num, decimals_) == 0);
}

std::optional<StoredNumber> readStoredNumber(std::string_view text, int places) {
  StoredNumber d;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  d.negative = i < text.size() && text[i] == '-';
  if (d.negative) ++i;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && digit(text[i])) ++i;
    return text.substr(from, i - from);
  };
  d.integers = digits();
  if (places > 0) {
    if (i >= text.size() || text[i] != '.') return std::nullopt;
    ++i;
    d.fraction = digits();
  }
  auto zeros = [](std::string_view s) { return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; }); };
  if (i != text.size() || d.integers.empty() || (d.integers.size() > 1 && d.integers.front() == '0') ||
      static_cast<int>(d.fraction.size()) != places || (d.negative && zeros(d.integers) && zeros(d.fraction)))
    return std::nullopt;
  return d;
}

std::optional<QString> Picture::displayStored(std::string_view stored) const {
  if (type_ != 'N') return std::nullopt;
  const std::optional<StoredNumber> d = readStoredNumber(stored, placesOf(show_));
  if (!d) return std::nullopt;
  bool blank = false;
  if (blankZero_) {
    double v = 0;
    const size_t from = stored.find_first_not_of(' ');
    std::from_chars(stored.data() + from, stored.data() + stored.size(), v);
    blank = roundHalfAway(v, decimals_) == 0;
  }
  return displayNumber(*d, blank);
}

QString Picture::displayNumber(const Digits& d, bool blank) const {
  bool overflow = false;
  QString out = placeDigits(d, show_, &overflow);
  if (overflow) {
    // Widen to the left, keeping the template's grouping, until everything shows.
    std::vector<Cell> wide = show_;
    bool grouped = std::any_of(wide.begin(), wide.end(),
                               [](const Cell& c) { return c.slot == Slot::Group; });
    while (overflow) {
      auto at = std::find_if(wide.begin(), wide.end(),
                             [](const Cell& c) { return c.slot != Slot::Literal; });
      int leading = 0;
      for (auto it = at; it != wide.end() && it->slot == Slot::Digit; ++it) ++leading;
      bool group = grouped && leading == 3 && (at + 3) != wide.end() && (at + 3)->slot == Slot::Group;
      wide.insert(at, group ? Cell{Slot::Group, u','} : Cell{Slot::Digit, u'9'});
      out = placeDigits(d, wide, &overflow);
    }
  }
  if (blank) return QString(out.size(), kBlank);
  if (left_) {
    qsizetype lead = 0;
    while (lead < out.size() && out[lead] == kBlank) ++lead;
    out = out.mid(lead) + QString(lead, kBlank);
  }
  return out;
}

QString Picture::editText(const expr::Value& v) const {
  using expr::Type;
  if (v.type == Type::Nil) return QString(length(), kBlank);
  switch (type_) {
    case 'N': {
      if (v.type != Type::Num) return QString(length(), kBlank);
      if (blankZero_ && roundHalfAway(v.num, decimals_) == 0) return QString(length(), kBlank);
      bool overflow = false;
      QString out = formatNumber(v.num, edit_, &overflow);
      return overflow ? display(v) : out;  // the caller refuses it; at least it is not lost
    }
    case 'D':
    case 'L':
      return display(v);
    default:
      return v.type == Type::Char ? formatText(shownText(v.str), true) : display(v);
  }
}

bool Picture::fits(const expr::Value& v) const {
  using expr::Type;
  switch (v.type) {
    case Type::Num: {
      if (!std::isfinite(v.num)) return false;
      if (type_ != 'N') return true;
      bool overflow = false;
      formatNumber(v.num, show_, &overflow);
      return !overflow;
    }
    case Type::Char: {
      qsizetype n = static_cast<qsizetype>(v.str.size());
      while (n > 0 && v.str[static_cast<size_t>(n - 1)] == ' ') --n;
      if (type_ != 'C' || (!template_ && show_.empty())) return true;  // no length known
      qsizetype room = static_cast<qsizetype>(show_.size());
      if (template_ && raw_)
        room = std::count_if(show_.begin(), show_.end(),
                             [](const Cell& c) { return c.slot != Slot::Literal; });
      return n <= room;
    }
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading back

std::optional<expr::Value> Picture::numberValue(QStringView text) const {
  // A buffer or shown text of the picture's shape loses its literals (" pts", " €") first.
  QString s = text.toString();
  for (const std::vector<Cell>* cells : {&edit_, &show_}) {
    if (s.size() != static_cast<qsizetype>(cells->size())) continue;
    bool match = true;
    for (qsizetype i = 0; i < s.size() && match; ++i) {
      const Cell& c = (*cells)[static_cast<size_t>(i)];
      if (c.slot == Slot::Literal) match = s[i] == c.ch || s[i] == kBlank;
    }
    if (!match) continue;
    for (qsizetype i = 0; i < s.size(); ++i)
      if ((*cells)[static_cast<size_t>(i)].slot == Slot::Literal) s[i] = kBlank;
    break;
  }

  QString t;
  for (QChar c : s)
    if (c != kBlank) t += c;
  if (t.isEmpty()) return expr::Value::ofNum(0);

  bool negative = false;
  if (t.front() == u'-' || t.front() == u'+') {
    negative = t.front() == u'-';
    t.remove(0, 1);
  }

  // Which mark is the decimal one: the picture's own when it is there; otherwise the other
  // mark too, unless every group after it has three digits (then it separates thousands).
  const QChar mark = european_ ? u',' : u'.';
  const QChar other = european_ ? u'.' : u',';
  QChar decimal = mark;
  if (!t.contains(mark) && t.count(other) == 1) {
    qsizetype at = t.indexOf(other);
    if (t.size() - at - 1 != 3) decimal = other;
  }
  QString integers, fraction;
  bool seenPoint = false;
  for (QChar c : t) {
    if (c == decimal) {
      if (seenPoint) return std::nullopt;
      seenPoint = true;
    } else if (c == u'.' || c == u',') {
      if (seenPoint) return std::nullopt;  // thousands marks only in the integer part
    } else if (isDigit(c)) {
      (seenPoint ? fraction : integers) += c;
    } else {
      return std::nullopt;
    }
  }
  if (integers.isEmpty() && fraction.isEmpty()) return std::nullopt;
  QString number = (integers.isEmpty() ? QStringLiteral("0") : integers) + u'.' +
                   (fraction.isEmpty() ? QStringLiteral("0") : fraction);
  bool ok = false;
  double n = number.toDouble(&ok);
  if (!ok || !std::isfinite(n)) return std::nullopt;
  n = roundHalfAway(negative ? -n : n, decimals_);
  return expr::Value::ofNum(n == 0 ? 0.0 : n);
}

std::optional<expr::Value> Picture::textValue(QStringView text) const {
  QString s = text.toString();
  const qsizetype len = length();
  if (s.size() > len) {
    // Only blanks may run past the buffer; anything else would be cut.
    for (qsizetype i = len; i < s.size(); ++i)
      if (s[i] != kBlank) return std::nullopt;
    s.truncate(len);
  } else if (s.size() < len) {
    s += QString(len - s.size(), kBlank);
  }

  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const Cell& c = edit_[static_cast<size_t>(i)];
    if (c.slot == Slot::Literal) {
      if (s[i] != c.ch && s[i] != kBlank) return std::nullopt;
      if (!raw_) out += c.ch;
      continue;
    }
    QChar ch = transform(static_cast<int>(i), s[i]);
    const bool kept = isStoredControl(ch) && (c.slot == Slot::Any || c.slot == Slot::Upper);
    if (ch != kBlank && !kept && !slotAccepts(c.slot, ch)) return std::nullopt;
    out += ch;
  }
  std::string bytes;
  if (!encode(out, CodePage::Win1252, bytes)) return std::nullopt;
  return expr::Value::ofChar(std::move(bytes));
}

std::optional<expr::Value> Picture::value(QStringView text) const {
  switch (type_) {
    case 'N':
      return numberValue(text);
    case 'D': {
      std::optional<Date> d = Date::parse(text);
      if (!d) return std::nullopt;
      return expr::Value::ofDate(*d);
    }
    case 'L': {
      QStringView t = text.trimmed();
      if (t.isEmpty()) return expr::Value::ofLogical(false);
      if (t.size() != 1 || !isLogicalChar(t[0])) return std::nullopt;
      QChar c = upperOf(t[0]);
      return expr::Value::ofLogical(c == u'T' || c == u'Y' || c == u'S');
    }
    default:
      return textValue(text);
  }
}

// ---------------------------------------------------------------------------------------------
// Positions and keys

bool Picture::isEditable(int pos) const {
  if (pos < 0 || pos >= length()) return false;
  const Slot s = edit_[static_cast<size_t>(pos)].slot;
  return s != Slot::Literal && s != Slot::Point && s != Slot::Sign;
}

bool Picture::inIntegerPart(int pos) const {
  return type_ == 'N' && isEditable(pos) && (point_ < 0 || pos < point_);
}

bool Picture::slotAccepts(Slot s, QChar c) const {
  if (c.unicode() < 0x20 || !inCp1252(c) || !c.isPrint()) return false;
  if (type_ == 'N') return isDigit(c);
  switch (s) {
    case Slot::Digit: return isDigit(c);
    case Slot::DigitSign: return isDigit(c) || c == kBlank || c == u'-' || c == u'+';
    case Slot::Letter: return c.isLetter();
    case Slot::AlNum: return c.isLetterOrNumber();
    case Slot::Logical: return isLogicalChar(c);
    case Slot::YesNo: return c == u'Y' || c == u'N' || c == u'S';
    case Slot::Any:
    case Slot::Upper: return true;
    default: return false;
  }
}

bool Picture::accepts(int pos, QChar c) const {
  if (!isEditable(pos)) return false;
  if (type_ == 'N' && c == u'-') return inIntegerPart(pos);
  return slotAccepts(edit_[static_cast<size_t>(pos)].slot, c);
}

QChar Picture::transform(int pos, QChar c) const {
  if (!isEditable(pos)) return c;
  Slot s = edit_[static_cast<size_t>(pos)].slot;
  if (upper_ || s == Slot::Upper || s == Slot::Logical || s == Slot::YesNo) return upperOf(c);
  return c;
}

int Picture::firstEditable() const { return nextEditable(-1); }
int Picture::lastEditable() const { return prevEditable(length()); }

int Picture::nextEditable(int pos) const {
  for (int i = std::max(pos + 1, 0); i < length(); ++i)
    if (isEditable(i)) return i;
  return -1;
}

int Picture::prevEditable(int pos) const {
  for (int i = std::min(pos, length()) - 1; i >= 0; --i)
    if (isEditable(i)) return i;
  return -1;
}

std::pair<int, int> Picture::runAt(int pos) const {
  int b = pos, e = pos;
  while (b > 0 && isEditable(b - 1)) --b;
  while (e < length() && isEditable(e)) ++e;
  return {b, e};
}

namespace {
// Keeps buffers from outside at the picture's length so positions mean the same cells.
void fitBuffer(QString& b, int len) {
  if (b.size() < len) b += QString(len - b.size(), kBlank);
}
}  // namespace

// A number is edited as what it holds, not cell by cell: the integer part is its sign and
// digits without the blanks around them, always shown right-aligned against the point; the
// decimals are the digits typed after the point, left-aligned without gaps. Blanks are never
// part of the number, so a key can never join digits that were apart on screen (a Delete on a
// leading blank takes the first digit, a digit typed after the last one goes next to it).
struct Picture::Number {
  QString integer;   // "-123"
  QString fraction;  // "5"
  bool inFraction = false;
  int caret = 0;     // index into integer or fraction
};

void Picture::numberCells(std::vector<int>& integers, std::vector<int>& decimals) const {
  for (int i = 0; i < length(); ++i) {
    if (!isEditable(i)) continue;
    (point_ >= 0 && i > point_ ? decimals : integers).push_back(i);
  }
}

Picture::Number Picture::splitNumber(const Edit& e) const {
  std::vector<int> ints, decs;
  numberCells(ints, decs);
  Number n;
  int before = 0;  // integer characters left of the caret
  auto take = [&](int cell) {
    if (cell < 0 || cell >= e.buffer.size() || e.buffer[cell] == kBlank) return;
    n.integer += e.buffer[cell];
    if (cell < e.pos) ++before;
  };
  take(sign_);
  for (int cell : ints) take(cell);
  int fractionBefore = 0;
  for (int cell : decs) {
    if (cell >= e.buffer.size() || e.buffer[cell] == kBlank) continue;
    n.fraction += e.buffer[cell];
    if (cell < e.pos) ++fractionBefore;
  }
  n.inFraction = point_ >= 0 && !decs.empty() && e.pos > point_;
  n.caret = n.inFraction ? fractionBefore : before;
  return n;
}

void Picture::joinNumber(const Number& n, Edit& e) const {
  std::vector<int> ints, decs;
  numberCells(ints, decs);
  std::vector<int> places;  // where the integer part may stand: the sign's place, then the digits
  if (sign_ >= 0) places.push_back(sign_);
  places.insert(places.end(), ints.begin(), ints.end());
  for (int cell : places) e.buffer[cell] = kBlank;
  for (int cell : decs) e.buffer[cell] = kBlank;
  const qsizetype len = n.integer.size();
  const qsizetype offset = static_cast<qsizetype>(places.size()) - len;  // right-aligned
  for (qsizetype i = 0; i < len && offset + i >= 0; ++i) e.buffer[places[static_cast<size_t>(offset + i)]] = n.integer[i];
  for (qsizetype i = 0; i < n.fraction.size() && i < static_cast<qsizetype>(decs.size()); ++i)
    e.buffer[decs[static_cast<size_t>(i)]] = n.fraction[i];

  const int integerEnd = point_ >= 0 ? point_ : (ints.empty() ? 0 : ints.back() + 1);
  if (n.inFraction) {
    e.pos = n.caret < static_cast<int>(decs.size()) ? decs[static_cast<size_t>(n.caret)]
                                                   : (decs.empty() ? length() : decs.back() + 1);
  } else if (n.caret < len && offset + n.caret >= 0) {
    e.pos = places[static_cast<size_t>(offset + n.caret)];
  } else {
    e.pos = integerEnd;  // after the last digit: on the point when there are decimals
  }
}

namespace {
int digitCount(const QString& s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](QChar c) { return isDigit(c); }));
}
}  // namespace

int Picture::integerRoom() const {
  std::vector<int> ints, decs;
  numberCells(ints, decs);
  return static_cast<int>(ints.size());
}

Picture::Outcome Picture::numberKey(Edit& e, QChar c, bool insert) const {
  if (c == u'.' || c == u',') return toDecimals(e) ? Outcome::Accepted : Outcome::Refused;
  Number n = splitNumber(e);
  if (c == u'-') {
    // The sign goes in front of the digits (in the sign's own place when they fill the integer
    // part), or comes off again; the caret stays with the digit it was on.
    const bool shift = !n.inFraction;
    if (n.integer.startsWith(u'-')) {
      n.integer.remove(0, 1);
      if (shift && n.caret > 0) --n.caret;
    } else {
      if (sign_ < 0 && digitCount(n.integer) >= integerRoom()) return Outcome::NoRoom;
      n.integer.prepend(u'-');
      if (shift) ++n.caret;
    }
    joinNumber(n, e);
    return Outcome::Accepted;
  }
  if (!isDigit(c)) return Outcome::Refused;
  const int room = integerRoom();
  // Everything deleted: a digit starts the number again, wherever the caret was left.
  if (n.inFraction && n.fraction.isEmpty() && digitCount(n.integer) == 0) {
    n.inFraction = false;
    n.caret = static_cast<int>(n.integer.size());
  }
  if (n.inFraction) {
    const int places = decimals_;
    int j = std::min(n.caret, static_cast<int>(n.fraction.size()));
    if (j >= places) return Outcome::NoRoom;
    if (!insert && j < n.fraction.size()) {
      n.fraction[j] = c;
    } else {
      if (n.fraction.size() >= places) return Outcome::NoRoom;
      n.fraction.insert(j, c);
    }
    n.caret = j + 1;
    joinNumber(n, e);
    if (n.caret >= places) {
      e.pos = length();
      return Outcome::TypedOut;
    }
    return Outcome::Accepted;
  }
  int k = std::min(n.caret, static_cast<int>(n.integer.size()));
  if (k == 0 && n.integer.startsWith(u'-')) k = 1;  // digits go after the sign
  if (!insert && k < n.integer.size()) {
    n.integer[k] = c;
  } else {
    if (digitCount(n.integer) >= room) return Outcome::NoRoom;
    n.integer.insert(k, c);
  }
  n.caret = k + 1;
  joinNumber(n, e);
  if (digitCount(n.integer) >= room && n.caret >= n.integer.size() && decimals_ == 0) {
    e.pos = length();
    return Outcome::TypedOut;  // typed full: the field hands the focus on
  }
  return Outcome::Accepted;  // a full integer part waits on the point
}

Picture::Outcome Picture::key(Edit& e, QChar c, bool insert) const {
  fitBuffer(e.buffer, length());
  if (type_ == 'N') return numberKey(e, c, insert);

  int pos = isEditable(e.pos) ? e.pos : nextEditable(e.pos);
  if (pos < 0) return type_ == 'C' && e.pos >= lastEditable() ? Outcome::NoRoom : Outcome::Refused;

  QChar ch = transform(pos, c);
  if (!accepts(pos, ch)) return Outcome::Refused;
  if (insert) {
    int end = runAt(pos).second;
    if (e.buffer[end - 1] != kBlank) return Outcome::NoRoom;
    for (int i = end - 1; i > pos; --i) e.buffer[i] = e.buffer[i - 1];
  }
  e.buffer[pos] = ch;
  int next = nextEditable(pos);
  if (next < 0) {
    e.pos = length();
    // A text typed full stays where it is; a date or a logical hands the focus on.
    return type_ == 'C' ? Outcome::Accepted : Outcome::TypedOut;
  }
  e.pos = next;
  return Outcome::Accepted;
}

bool Picture::toDecimals(Edit& e) const {
  if (type_ != 'N' || point_ < 0 || decimals_ == 0) return false;
  fitBuffer(e.buffer, length());
  Number n = splitNumber(e);
  n.inFraction = true;
  n.caret = 0;
  joinNumber(n, e);
  return true;
}

void Picture::deleteRange(Edit& e, int from, int to) const {
  fitBuffer(e.buffer, length());
  from = std::clamp(from, 0, length());
  to = std::clamp(to, from, length());
  if (type_ == 'N') {
    // The characters of the number inside the selection go; the rest closes up.
    Edit kept = e;
    for (int i = from; i < to; ++i)
      if (isEditable(i) || i == sign_) kept.buffer[i] = kBlank;
    kept.pos = from;
    Number n = splitNumber(kept);
    n.inFraction = point_ >= 0 && decimals_ > 0 && from > point_;
    joinNumber(n, e);
    return;
  }
  for (int i = from; i < to;) {
    if (!isEditable(i)) {
      ++i;
      continue;
    }
    auto [b, end] = runAt(i);
    int stop = std::min(end, to);
    int gone = stop - i;
    for (int k = i; k < end; ++k) e.buffer[k] = k + gone < end ? e.buffer[k + gone] : kBlank;
    i = end;
  }
  e.pos = isEditable(from) || nextEditable(from) < 0 ? from : nextEditable(from);
}

void Picture::deleteChar(Edit& e) const {
  if (type_ == 'N') {
    fitBuffer(e.buffer, length());
    Number n = splitNumber(e);
    if (n.inFraction) {
      if (n.caret < n.fraction.size()) n.fraction.remove(n.caret, 1);
    } else if (n.caret < n.integer.size()) {
      n.integer.remove(n.caret, 1);
    } else if (!n.fraction.isEmpty()) {
      n.fraction.remove(0, 1);  // after the last digit the next character is the first decimal
    }
    joinNumber(n, e);
    return;
  }
  if (!isEditable(e.pos)) return;
  int pos = e.pos;
  deleteRange(e, pos, pos + 1);
  e.pos = pos;
}

void Picture::backspace(Edit& e) const {
  if (type_ == 'N') {
    fitBuffer(e.buffer, length());
    Number n = splitNumber(e);
    if (n.inFraction && n.caret == 0) {
      // Right after the point: the last digit of the integer part goes.
      n.inFraction = false;
      n.caret = static_cast<int>(n.integer.size());
    }
    QString& part = n.inFraction ? n.fraction : n.integer;
    if (n.caret > 0 && n.caret <= part.size()) {
      part.remove(n.caret - 1, 1);
      --n.caret;
    }
    joinNumber(n, e);
    return;
  }
  int prev = prevEditable(e.pos);
  if (prev < 0) return;
  e.pos = prev;
  deleteChar(e);
}

void Picture::clear(Edit& e) const {
  fitBuffer(e.buffer, length());
  for (int i = 0; i < length(); ++i)
    if (isEditable(i) || i == sign_) e.buffer[i] = kBlank;
  e.pos = std::max(firstEditable(), 0);
}

double Picture::largest() const {
  if (type_ != 'N') return 0;
  const int integers = integerRoom();
  return (integers > 0 ? std::pow(10.0, integers) : 1.0) - std::pow(10.0, -decimals_);
}

QString Picture::widened(const QString& picture, int integers) {
  QString functions, tmpl = picture;
  if (picture.startsWith(u'@')) {
    const qsizetype blank = picture.indexOf(u' ');
    if (blank < 0) return picture;  // no template: the field's own width serves already
    functions = picture.left(blank + 1);
    tmpl = picture.mid(blank + 1);
  }
  qsizetype point = tmpl.indexOf(u'.');
  if (point < 0) point = tmpl.size();
  const qsizetype first = tmpl.indexOf(QRegularExpression(QStringLiteral("[9#]")));
  if (first < 0 || first > point) return picture;
  const QString integer = tmpl.mid(first, point - first);
  int have = 0;
  for (QChar c : integer) have += c == u'9' || c == u'#';
  if (have >= integers || integer.contains(QRegularExpression(QStringLiteral("[^9#,]")))) return picture;
  QString wide;
  const bool grouped = integer.contains(u',');
  for (int i = 0; i < integers; ++i) {
    if (grouped && i > 0 && (integers - i) % 3 == 0) wide += u',';
    wide += u'9';
  }
  return functions + tmpl.left(first) + wide + tmpl.mid(point);
}

int Picture::startPos(const QString& buffer) const {
  if (type_ != 'N') return std::max(firstEditable(), 0);
  Edit e{buffer, 0};
  fitBuffer(e.buffer, length());
  Number n = splitNumber(e);
  n.inFraction = false;
  n.caret = 0;
  joinNumber(n, e);
  return e.pos;
}

int Picture::endPos() const {
  if (type_ != 'N') return std::max(lastEditable(), 0);
  return lastEditable() + 1;  // after the last digit, so that Backspace takes it
}

// ---------------------------------------------------------------------------------------------
// Spin arrows

double Picture::spinStep(int pos) const {
  if (type_ != 'N' || point_ < 0 || decimals_ == 0 || pos < point_) return 1;
  int k = std::clamp(pos - point_, 1, decimals_);
  return std::pow(10.0, -k);
}

Picture::DatePart Picture::datePartAt(int pos) {
  if (pos <= 2) return DatePart::Day;
  if (pos <= 5) return DatePart::Month;
  return DatePart::Year;
}

std::pair<int, int> Picture::datePartRange(DatePart part) {
  switch (part) {
    case DatePart::Day: return {0, 2};
    case DatePart::Month: return {3, 2};
    case DatePart::Year: return {6, 4};
  }
  return {0, 2};
}

std::optional<expr::Value> Picture::spin(const expr::Value& v, int pos, int direction) const {
  int dir = direction > 0 ? 1 : -1;
  if (type_ == 'N' && v.type == expr::Type::Num) {
    double n = roundHalfAway(v.num + dir * spinStep(pos), decimals_);
    return expr::Value::ofNum(n == 0 ? 0.0 : n);
  }
  if (type_ == 'D' && v.type == expr::Type::Date && !v.date.isEmpty()) {
    Date d;
    switch (datePartAt(pos)) {
      case DatePart::Day: d = v.date.addDays(dir); break;
      case DatePart::Month: d = v.date.addMonths(dir); break;
      case DatePart::Year: d = v.date.addMonths(12 * dir); break;
    }
    if (d.isEmpty() || d.year() < 1 || d.year() > 9999) return std::nullopt;
    return expr::Value::ofDate(d);
  }
  return std::nullopt;
}

}  // namespace platform::text
