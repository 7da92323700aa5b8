#include "shell/alerts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/locks.h"
#include "data/store.h"
#include "platform/db/cursor.h"
#include "shell/login_field.h"
#include "shell/session.h"
#include "ui/tget.h"

namespace shell {

namespace {

using platform::db::Cursor;
using platform::text::Date;

constexpr std::string_view kAlerts = "ALERTAS";
namespace f {
constexpr std::string_view Fecha = "Fecha", Usuario = "Usuario", Texto = "Texto", Dias = "Dias", AvisarD = "AvisarD",
                           AvisarM = "AvisarM", AvisarA = "AvisarA";
}
constexpr int kUserTag = 1;

const QFont& dialogFont() {
  static const QFont font(QStringLiteral("MS Sans Serif"), 10);
  return font;
}

// The login as tag 1 keys it: padded to the width of Usuario.
std::string loginKey(Cursor& alerts, const QString& login) {
  const auto& fields = alerts.table().dbf().fields();
  const int width = fields[static_cast<size_t>(alerts.fieldIndex(f::Usuario))].length;
  return platform::text::encode(login.left(width).leftJustified(width));
}

Date today(const platform::Services& s) {
  const QDate d = s.clock ? s.clock->now().date() : QDate::currentDate();
  return Date::fromYmd(d.year(), d.month(), d.day());
}

QPushButton* button(const QString& caption, const QString& bitmap, const QString& tip, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  setButtonBitmap(b, bitmap);
  b->setToolTip(tip);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

std::vector<AlertRow> scopedUserAlerts(data::Store& store, const QString& login) {
  Cursor& c = store.cursor(kAlerts);
  c.setOrder(kUserTag);
  c.setScope(platform::expr::Value::ofChar(loginKey(c, login)));
  std::vector<AlertRow> rows;
  for (c.goTop(); !c.eof(); c.skip()) {
    AlertRow r;
    r.fecha = c.date(f::Fecha);
    r.texto = c.text(f::Texto);
    r.dias = static_cast<int>(c.num(f::Dias));
    r.avisarD = c.logical(f::AvisarD);
    r.avisarM = c.logical(f::AvisarM);
    r.avisarA = c.logical(f::AvisarA);
    rows.push_back(std::move(r));
    // A long list must not freeze the window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  c.goTop();
  return rows;
}

void ALERTAME(data::Store& store, int mode, QWidget* parent) {
  const platform::Services& s = store.services();
  const Date day = today(s);
  QStringList lines;
  try {
    lines = dueAlertLines(scopedUserAlerts(store, currentSession().login), day);
  } catch (const std::exception& e) {
    // A damaged alerts table must not stop the login or the ribbon.
    if (s.prompter) s.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return;
  }
  if (mode == 1) {
    if (s.prompter)
      for (const QString& line : lines) s.prompter->info(line, kAlertBoxTitle);
    return;
  }
  VERALERTASHOY(lines, day, parent);
}

TodayAlertsDialog::TodayAlertsDialog(const QStringList& lines, Date today, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SELEALER"));
  setFont(dialogFont());
  setWindowTitle(todayAlertsTitle(static_cast<int>(lines.size()), today));
  resize(560, 300);
  auto* root = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("c200"));
  list_->addItems(lines);
  root->addWidget(list_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* ok = button(QStringLiteral("    Aceptar"), QStringLiteral("ACEPTAR"), QString(), this);
  ok->setObjectName(QStringLiteral("c101"));
  ok->setDefault(true);
  row->addWidget(ok);
  root->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void VERALERTASHOY(const QStringList& lines, Date today, QWidget* parent) {
  TodayAlertsDialog dialog(lines, today, parent);
  dialog.exec();
}

AlertDialog::AlertDialog(data::Store& store, const QString& title, bool isNew, QWidget* parent)
    : QDialog(parent), store_(store), isNew_(isNew) {
  setObjectName(QStringLiteral("ALERTAS"));
  setFont(dialogFont());
  setWindowTitle(title);
  Cursor& c = store_.cursor(kAlerts);
  bool ahead = false, monthly = false, yearly = false;
  if (isNew_) {
    owner_ = currentSession().login;
    texto_ = QString(100, QLatin1Char(' '));
  } else {
    recno_ = c.recno();
    owner_ = c.text(f::Usuario);
    fecha_ = c.date(f::Fecha);
    texto_ = c.text(f::Texto);
    dias_ = c.num(f::Dias);
    ahead = c.logical(f::AvisarD);
    monthly = c.logical(f::AvisarM);
    yearly = c.logical(f::AvisarA);
  }

  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  date_ = new ui::TGet(ui::bindTo(fecha_), QString(), this);
  date_->setObjectName(QStringLiteral("c103"));
  text_ = new ui::TGet(ui::bindTo(texto_), QString(), this);
  text_->setObjectName(QStringLiteral("c104"));
  text_->setMinimumWidth(460);
  ahead_ = new QCheckBox(QStringLiteral("Avisar con antelación"), this);
  ahead_->setObjectName(QStringLiteral("c106"));
  days_ = new ui::TGet(ui::bindTo(dias_), QStringLiteral("99"), this);
  days_->setObjectName(QStringLiteral("c105"));
  monthly_ = new QCheckBox(QStringLiteral("Repetir todos los meses"), this);
  monthly_->setObjectName(QStringLiteral("c107"));
  yearly_ = new QCheckBox(QStringLiteral("Repetir todos los años"), this);
  yearly_->setObjectName(QStringLiteral("c108"));
  ahead_->setChecked(ahead);
  monthly_->setChecked(monthly);
  yearly_->setChecked(yearly);
  days_->setWhen([this] { return ahead_->isChecked(); });
  connect(ahead_, &QCheckBox::toggled, this, [this] { days_->evalWhen(); });

  form->addRow(QStringLiteral("Fecha:"), date_);
  form->addRow(QStringLiteral("Texto:"), text_);
  auto* daysRow = new QHBoxLayout;
  daysRow->addWidget(ahead_);
  daysRow->addWidget(days_);
  daysRow->addWidget(new QLabel(QStringLiteral("días antes"), this));
  daysRow->addStretch();
  form->addRow(QString(), daysRow);
  form->addRow(QString(), monthly_);
  form->addRow(QString(), yearly_);
  root->addLayout(form);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = button(QStringLiteral("    Aceptar"), QStringLiteral("ACEPTAR"), QStringLiteral(" Grabar los cambios "), this);
  ok->setObjectName(QStringLiteral("c101"));
  QPushButton* cancel =
      button(QStringLiteral("    Cancelar"), QStringLiteral("CANCELAR"), QStringLiteral(" Cancelar la edición "), this);
  cancel->setObjectName(QStringLiteral("c102"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (save()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  date_->evalWhen();
  days_->evalWhen();
}

AlertDialog::~AlertDialog() = default;

bool AlertDialog::save() {
  // What is typed in the field with the focus counts too.
  for (ui::TGet* g : {date_, text_, days_}) g->assign();
  data::Row row;
  row.set(std::string(f::Usuario), owner_)
      .set(std::string(f::Fecha), fecha_)
      .set(std::string(f::Texto), texto_)
      .set(std::string(f::Dias), dias_)
      .set(std::string(f::AvisarD), ahead_->isChecked())
      .set(std::string(f::AvisarM), monthly_->isChecked())
      .set(std::string(f::AvisarA), yearly_->isChecked());
  Cursor& c = store_.cursor(kAlerts);
  try {
    if (isNew_) return data::saveNew(store_.services(), c, row);
    c.go(recno_);
    return data::saveChange(store_.services(), c, row);
  } catch (const std::exception& e) {
    if (store_.services().prompter) store_.services().prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return false;
  }
}

bool ALERTAS(data::Store& store, const QString& title, bool isNew, QWidget* parent) {
  AlertDialog dialog(store, title, isNew, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace shell
