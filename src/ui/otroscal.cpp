/*
 * Ties the window of other calculations to the computations of otroscal_logic. Each edit is bound
 * to a member through a TGet accessor. Leaving an edit runs its check, which first assigns the
 * typed text to that member. The check then writes a result label or, for the date edits,
 * completes the span and refreshes all three edits. The window deletes itself on close, so the
 * pointer OTROSCAL returns lives only as long as the window.
 */
#include "ui/otroscal.h"

#include <QLabel>

#include "ui/otroscal_logic.h"
#include "ui/tget.h"
#include "ui_OTROSCAL.h"

namespace ui {

namespace {

const QColor kResultText(0, 0, 255);
const QColor kResultPane(255, 255, 0);

}  // namespace

bool VALIDANIF(const QString& dni, QLabel* label) {
  // With no label nothing is shown, and the check still accepts.
  if (label) label->setText(nifLetter(dni));
  return true;
}

bool VALIDANAF(const QString& province, const QString& number, QLabel* label) {
  if (label) label->setText(nafControl(province, number));
  return true;
}

bool VALIDACCC(const QString& province, const QString& number, QLabel* label) {
  if (label) label->setText(cccControl(province, number));
  return true;
}

bool CALCUFECHAS(platform::text::Date& first, platform::text::Date& second, double& days,
                 const std::array<TGet*, 3>& edits) {
  // days is truncated to int for the span; the completed values are written back so the bound
  // edits show them on refresh.
  const DateSpan s = completeDateSpan({first, second, static_cast<int>(days)});
  first = s.first;
  second = s.second;
  days = s.days;
  // All three edits are refreshed, since any one of them may have been filled or recomputed.
  for (TGet* e : edits)
    if (e) e->refresh();
  return true;
}

OtrosCalDialog::OtrosCalDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::OTROSCAL>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The window owns itself from here; the pointer returned by OTROSCAL must not be used after the
  // user closes it.
  setAttribute(Qt::WA_DeleteOnClose);
  nothingToSave(this);  // figures typed to compute with, kept nowhere

  // The texts start as blanks of each field's length, e.g. ten characters for the DNI.
  dni_ = QString(10, QLatin1Char(' '));
  nafProvince_ = QString(2, QLatin1Char(' '));
  nafNumber_ = QString(8, QLatin1Char(' '));
  cccProvince_ = QString(2, QLatin1Char(' '));
  cccNumber_ = QString(7, QLatin1Char(' '));
  auto bind = [](TGet* g, TGet::Accessor accessor, const QString& picture) {
    g->setAccessor(std::move(accessor));
    g->setPicture(picture);
    return g;
  };
  TGet* dni = bind(ui_->c301, bindTo(dni_), QStringLiteral("@!"));
  bind(ui_->c302, bindTo(nafProvince_), QStringLiteral("99"));
  TGet* nafN = bind(ui_->c303, bindTo(nafNumber_), QStringLiteral("99999999"));
  bind(ui_->c304, bindTo(cccProvince_), QStringLiteral("99"));
  TGet* cccN = bind(ui_->c305, bindTo(cccNumber_), QStringLiteral("9999999"));
  TGet* first = bind(ui_->c306, bindTo(first_), QString());
  TGet* second = bind(ui_->c307, bindTo(second_), QString());
  TGet* days = bind(ui_->c308, bindTo(days_), QStringLiteral("999999"));
  days->setColors(kResultText, kResultPane);
  QLabel* letter = ui_->c201;
  QLabel* naf = ui_->c202;
  QLabel* ccc = ui_->c203;

  // These checks never refuse: they compute from the variables, so the typed value goes there first.
  dni->setValid([this, letter](TGet& g) { return g.assign() && VALIDANIF(dni_, letter); });
  nafN->setValid([this, naf](TGet& g) { return g.assign() && VALIDANAF(nafProvince_, nafNumber_, naf); });
  cccN->setValid([this, ccc](TGet& g) { return g.assign() && VALIDACCC(cccProvince_, cccNumber_, ccc); });
  const std::array<TGet*, 3> dateEdits = {first, second, days};
  // Every date edit gets the same check over the same three edits, so leaving any of them
  // recomputes the span.
  for (TGet* g : dateEdits)
    g->setValid([this, dateEdits](TGet& e) { return e.assign() && CALCUFECHAS(first_, second_, days_, dateEdits); });
}

OtrosCalDialog::~OtrosCalDialog() = default;

TGet* OtrosCalDialog::edit(int id) const { return findChild<TGet*>(QStringLiteral("c%1").arg(id)); }
QLabel* OtrosCalDialog::result(int id) const { return findChild<QLabel*>(QStringLiteral("c%1").arg(id)); }

OtrosCalDialog* OTROSCAL(QWidget* parent) {
  auto* dialog = new OtrosCalDialog(parent);
  // Sized before centring so that width() and height() are final; without a parent the window
  // keeps its default place.
  dialog->adjustSize();
  if (parent) {
    const QRect r = parent->frameGeometry();
    dialog->move(r.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
  dialog->show();
  return dialog;
}

}  // namespace ui
