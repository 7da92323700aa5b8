#pragma once
// TCalc: the adding machine with a paper tape. One object lives for the whole run (OCALC), so
// the result and the tape survive between openings of its window; what is being typed belongs
// to one opening. Every button is a method here, so the sums are worked out without a window.
#include <QChar>
#include <QString>
#include <vector>

class QWidget;

namespace ui {

inline constexpr double kPesetasPerEuro = 166.386;
// Numbers on the tape and in the result line: dot for thousands, comma for decimals.
inline const QString kTapePattern = QStringLiteral("@E 999,999,999,999.99 ");

// The buttons of the window, by their control ids.
namespace calc {
inline constexpr int kDigit0 = 100;  // 100..109: digits 0..9
inline constexpr int kPoint = 110;
inline constexpr int kSign = 111;
inline constexpr int kSubtract = 401;
inline constexpr int kAdd = 402;
inline constexpr int kMultiply = 403;
inline constexpr int kDivide = 404;
inline constexpr int kEquals = 405;
inline constexpr int kToPesetas = 407;
inline constexpr int kToEuros = 408;
inline constexpr int kClearAll = 425;
inline constexpr int kDeleteLast = 426;
inline constexpr int kExit = 500;
}  // namespace calc

struct TapeRow {
  QString value;  // right-aligned number, or " " / "C"
  QString sign;   // "+", "-", "x", "/", "=", "pts", " €", " ", "C" or empty
  bool operator==(const TapeRow&) const = default;
};

class TCalc {
 public:
  TCalc() { New(); }

  // A fresh tape {"C", " "}, result 0, no last key or operation.
  void New();
  void End() { New(); }
  // Applies the last operation to the result with n (a division by zero gives 0).
  void nCalculadigual(double n);
  // Opens the window (modal, over `over`) and returns the result when it closes. `picture` is
  // taken for the callers' sake and not used; `clear` presses clear-all first. Implemented with
  // the window (tcalc.cpp).
  double calculadora(QWidget* over, const QString& picture, bool clear = false);
  // The button a typed character presses (Backspace as '\b'), or 0 for none. Letters count in
  // either case.
  static int TCalc_Teclas(QChar key);

  // The start of an opening: nothing typed, no saved operand; the picture set the first time.
  void beginOpening();
  // Presses the button with that id; false for an id that is no button of the sums (exit).
  bool press(int id);

  // The buttons.
  void digit(int d);
  void point();
  void changeSign();
  void deleteLast();
  void add() { addOrSubtract(false); }
  void subtract() { addOrSubtract(true); }
  void multiply() { multiplyOrDivide(false); }
  void divide() { multiplyOrDivide(true); }
  void equals();
  void clearAll();
  void toPesetas();
  void toEuros();

  double nResult() const { return nResult_; }
  const std::vector<TapeRow>& aRolloCalc() const { return aRolloCalc_; }
  const QString& cUltima() const { return cUltima_; }
  const QString& cUltimaop() const { return cUltimaop_; }
  const QString& cPatronSalida() const { return cPatronSalida_; }

  const QString& entryText() const { return entryText_; }
  double entryNumber() const { return entryNumber_; }
  double savedOperand() const { return saved_; }
  // The point can be typed while the entry has none yet.
  bool pointEnabled() const;
  // What the two lines of the window show (leading and trailing blanks of the picture trimmed).
  QString entryLine() const { return entryText_; }
  QString resultLine() const;

  bool windowOpen() const { return windowOpen_; }
  void setWindowOpen(bool open) { windowOpen_ = open; }

 private:
  void freshStart();
  void addOrSubtract(bool subtract);
  void multiplyOrDivide(bool divide);
  void endOperator();
  bool firstOfCalculation() const;
  void setEntry(const QString& text);
  QString onTape(double value) const;

  double nResult_ = 0;
  std::vector<TapeRow> aRolloCalc_;
  QString cUltima_;
  QString cUltimaop_;
  QString cPatronSalida_;

  QString entryText_;
  double entryNumber_ = 0;
  double saved_ = 0;
  bool windowOpen_ = false;
};

// A number through an xBase picture ("@E 999,999,999,999 pts").
QString calcFormat(double value, const QString& picture);

}  // namespace ui
