#pragma once
// OTROSCAL: the modeless window of other calculations (DNI letter, Social Security control
// digits, date span), and the checks its edits run when the user leaves them. Each check only
// writes its result and always accepts, so the focus always moves on.
#include <QDialog>
#include <QString>
#include <array>
#include <memory>

#include "platform/core/date.h"

class QLabel;
namespace Ui {
class OTROSCAL;
}

namespace ui {

class TGet;

// VALIDANIF: the control letter of `dni` into the label. Always true.
bool VALIDANIF(const QString& dni, QLabel* label);
// VALIDANAF / VALIDACCC: the control digits into the label. Always true.
bool VALIDANAF(const QString& province, const QString& number, QLabel* label);
bool VALIDACCC(const QString& province, const QString& number, QLabel* label);
// CALCUFECHAS: completes the span and writes the three values back (first, second, days).
// Always true.
bool CALCUFECHAS(platform::text::Date& first, platform::text::Date& second, double& days,
                 const std::array<TGet*, 3>& edits);

class OtrosCalDialog : public QDialog {
  Q_OBJECT
 public:
  explicit OtrosCalDialog(QWidget* parent = nullptr);
  ~OtrosCalDialog() override;

  TGet* edit(int id) const;    // 301..308
  QLabel* result(int id) const;  // 201..203

 private:
  std::unique_ptr<Ui::OTROSCAL> ui_;
  QString dni_, nafProvince_, nafNumber_, cccProvince_, cccNumber_;
  platform::text::Date first_, second_;
  double days_ = 0;
};

// Opens the window modeless and centred over `parent`, and returns at once.
OtrosCalDialog* OTROSCAL(QWidget* parent = nullptr);

}  // namespace ui
