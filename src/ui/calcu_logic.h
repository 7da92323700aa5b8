#pragma once
// The desk calculator's state and buttons, worked out without a window. Numbers travel as
// decimal text and every operation is exact decimal arithmetic on that text: a sum keeps the
// larger decimal count of its operands, a product the sum of both, a quotient two decimals
// rounded half away from zero (a division by zero gives 0), so 10 / 3 = 3.33 and × 3 = 9.99.
#include <QString>
#include <optional>

namespace ui {

inline constexpr int kCalcuPesetas = 1;
inline constexpr int kCalcuEuros = 2;

// DECIMALES: the digits after the point of a number's text, trailing zeros included; -1 when
// no digit follows a point.
int DECIMALES(const QString& text);

// 128-bit units: products of two eleven-digit numbers with their decimals fit with room to spare.
__extension__ typedef __int128 CalcuInt;

// A decimal number: units scaled by 10^scale.
struct CalcuNumber {
  CalcuInt units = 0;
  int scale = 0;
};
// Reads a number's text ("-12.5", "12.", "", "  1664"); a blank text is 0. nullopt for a text
// that is no number (two points, a letter) or too long to compute with.
std::optional<CalcuNumber> parseCalcuNumber(const QString& text);
// The text of a number with its own decimals ("-3.30", "5").
QString calcuText(const CalcuNumber& n);
// acc op operand by the rules above; nullopt when a text is no number or the result has more
// integer digits than the display's eleven.
std::optional<QString> calcuEvaluate(const QString& left, QChar op, const QString& right);

struct CalcuState {
  QString display = QStringLiteral("0");
  QString operand = QStringLiteral("0");
  QString accumulator = QStringLiteral("0");
  QString pending;   // "+", "-", "*", "/", "=" or empty
  QString last;      // what a repeated "=" applies again
  bool newNumber = false;
  int currency = kCalcuEuros;
  // Kept for the whole run, not reset by an opening.
  int percentMode = 1;
  QString percent = QStringLiteral("0");
};

class Calcu {
 public:
  // The state of an opening: everything but the percentage settings back to the start, euros.
  void reset();

  // The buttons. Each returns false when it refused the key (the window beeps).
  bool DISPLAY(QChar c);
  bool OPERA(const QString& op);
  bool IGUAL();
  bool SIGNO();
  void BORRAR();
  void clear();
  // The percentage dialog closed with this mode (1..3) and percentage (0..99.99).
  bool PORCIEN(int mode, const QString& percent);
  // The currency radio changed to n (kCalcuPesetas or kCalcuEuros).
  void CAMBIO(int n);

  // The two lines: the active currency's value and its equivalent in the other one.
  QString pesetaLine() const;
  QString euroLine() const;

  const CalcuState& state() const { return s_; }
  CalcuState& state() { return s_; }

 private:
  CalcuState s_;
};

// One calculator state for the whole run.
Calcu& calcuState();

}  // namespace ui
