#include "ui/otroscal.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/otroscal_logic.h"
#include "ui/tget.h"

namespace ui {

namespace {

const QColor kResultText(0, 0, 255);
const QColor kResultPane(255, 255, 0);

void paintResult(QLabel* label) {
  label->setAutoFillBackground(true);
  label->setStyleSheet(QStringLiteral("QLabel { color: #0000ff; background-color: #ffff00; font-weight: bold; padding: 2px 8px; }"));
  label->setMinimumWidth(48);
}

}  // namespace

bool VALIDANIF(const QString& dni, QLabel* label) {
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
  const DateSpan s = completeDateSpan({first, second, static_cast<int>(days)});
  first = s.first;
  second = s.second;
  days = s.days;
  for (TGet* e : edits)
    if (e) e->refresh();
  return true;
}

OtrosCalDialog::OtrosCalDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OTROSCAL"));
  setWindowTitle(QStringLiteral("Otros cálculos"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  auto make = [this](int id, QString& var, const QString& picture) {
    auto* g = new TGet(bindTo(var), picture, this);
    g->setObjectName(QStringLiteral("c%1").arg(id));
    return g;
  };
  auto label = [this](int id) {
    auto* l = new QLabel(this);
    l->setObjectName(QStringLiteral("c%1").arg(id));
    paintResult(l);
    return l;
  };
  dni_ = QString(10, QLatin1Char(' '));
  nafProvince_ = QString(2, QLatin1Char(' '));
  nafNumber_ = QString(8, QLatin1Char(' '));
  cccProvince_ = QString(2, QLatin1Char(' '));
  cccNumber_ = QString(7, QLatin1Char(' '));
  TGet* dni = make(301, dni_, QStringLiteral("@!"));
  TGet* nafP = make(302, nafProvince_, QStringLiteral("99"));
  TGet* nafN = make(303, nafNumber_, QStringLiteral("99999999"));
  TGet* cccP = make(304, cccProvince_, QStringLiteral("99"));
  TGet* cccN = make(305, cccNumber_, QStringLiteral("9999999"));
  auto* first = new TGet(bindTo(first_), QString(), this);
  first->setObjectName(QStringLiteral("c306"));
  auto* second = new TGet(bindTo(second_), QString(), this);
  second->setObjectName(QStringLiteral("c307"));
  auto* days = new TGet(bindTo(days_), QStringLiteral("999999"), this);
  days->setObjectName(QStringLiteral("c308"));
  days->setColors(kResultText, kResultPane);
  QLabel* letter = label(201);
  QLabel* naf = label(202);
  QLabel* ccc = label(203);

  dni->setValid([this, letter](TGet&) { return VALIDANIF(dni_, letter); });
  nafN->setValid([this, naf](TGet&) { return VALIDANAF(nafProvince_, nafNumber_, naf); });
  cccN->setValid([this, ccc](TGet&) { return VALIDACCC(cccProvince_, cccNumber_, ccc); });
  const std::array<TGet*, 3> dateEdits = {first, second, days};
  for (TGet* g : dateEdits)
    g->setValid([this, dateEdits](TGet&) { return CALCUFECHAS(first_, second_, days_, dateEdits); });

  auto* root = new QVBoxLayout(this);
  auto group = [&](const QString& title) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    root->addWidget(box);
    return grid;
  };
  QGridLayout* g1 = group(QStringLiteral("Letra del N.I.F."));
  g1->addWidget(new QLabel(QStringLiteral("D.N.I.:"), this), 0, 0);
  g1->addWidget(dni, 0, 1);
  g1->addWidget(new QLabel(QStringLiteral("Letra:"), this), 0, 2);
  g1->addWidget(letter, 0, 3);
  QGridLayout* g2 = group(QStringLiteral("Dígitos de control de la Seguridad Social"));
  g2->addWidget(new QLabel(QStringLiteral("Núm. afiliación (N.A.F.):"), this), 0, 0);
  g2->addWidget(nafP, 0, 1);
  g2->addWidget(nafN, 0, 2);
  g2->addWidget(naf, 0, 3);
  g2->addWidget(new QLabel(QStringLiteral("Código cuenta cotización (C.C.C.):"), this), 1, 0);
  g2->addWidget(cccP, 1, 1);
  g2->addWidget(cccN, 1, 2);
  g2->addWidget(ccc, 1, 3);
  QGridLayout* g3 = group(QStringLiteral("Días entre fechas"));
  g3->addWidget(new QLabel(QStringLiteral("Primera fecha:"), this), 0, 0);
  g3->addWidget(first, 0, 1);
  g3->addWidget(new QLabel(QStringLiteral("Segunda fecha:"), this), 1, 0);
  g3->addWidget(second, 1, 1);
  g3->addWidget(new QLabel(QStringLiteral("Días:"), this), 2, 0);
  g3->addWidget(days, 2, 1);
}

OtrosCalDialog::~OtrosCalDialog() = default;

TGet* OtrosCalDialog::edit(int id) const { return findChild<TGet*>(QStringLiteral("c%1").arg(id)); }
QLabel* OtrosCalDialog::result(int id) const { return findChild<QLabel*>(QStringLiteral("c%1").arg(id)); }

OtrosCalDialog* OTROSCAL(QWidget* parent) {
  auto* dialog = new OtrosCalDialog(parent);
  dialog->adjustSize();
  if (parent) {
    const QRect r = parent->frameGeometry();
    dialog->move(r.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
  dialog->show();
  return dialog;
}

}  // namespace ui
