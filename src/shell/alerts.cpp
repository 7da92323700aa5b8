/*
 * Reads the logged user's alerts, picks those due today and shows them, and edits one alert row.
 * scopedUserAlerts scopes the ALERTAS cursor to the login and copies each row into an AlertRow.
 * ALERTAME hands those rows, with the services' date, to dueAlertLines and shows the lines either
 * as information boxes or in TodayAlertsDialog. AlertDialog copies the current row, or a blank
 * one, into members its editors are bound to, and save writes them back through data::saveNew or
 * data::saveChange.
 */
#include "shell/alerts.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include "data/locks.h"
#include "data/tables.h"
#include "platform/db/cursor.h"
#include "shell/login_field.h"
#include "shell/session.h"
#include "ui/tget.h"
#include "ui_ALERTAS.h"
#include "ui_SELEALER.h"
#include "ui/accept.h"

namespace shell {

namespace {

using platform::db::Cursor;
using platform::text::Date;

using A = tables::ALERTAS;
// Tag 1 keys the user's login, then the due date newest first.
constexpr platform::db::TagRef kUserTag = A::Tag::FECHA;

// The login as tag 1 keys it: padded to the width of Usuario.
std::string loginKey(const QString& login) {
  // Cut to the field's width, then padded with spaces, so the key has the stored width: with a
  // width of 10, "ana" becomes "ana" and seven spaces.
  constexpr int width = A::Usuario.width;
  return platform::text::encode(login.left(width).leftJustified(width));
}

Date today(const platform::Services& s) {
  // Today comes from the services' clock, rebuilt as a Date from its year, month and day.
  const QDate d = s.now().date();
  return Date::fromYmd(d.year(), d.month(), d.day());
}

}  // namespace

std::vector<AlertRow> scopedUserAlerts(Cursor& c, const QString& login) {
  c.setOrder(kUserTag);
  c.setScope(platform::expr::Value::ofChar(loginKey(login)));
  std::vector<AlertRow> rows;
  // One read session for the walk: a user's alerts are read as one state of the table, and
  // quickly enough that the window needs no events meanwhile (running them here would let a
  // timer move this same cursor under the walk).
  const platform::db::ReadSession reading(c.tablePtr());
  for (c.goTop(); !c.eof(); c.skip()) {
    AlertRow r;
    r.fecha = c.get(A::Fecha);
    r.texto = c.get(A::Texto);
    // Dias is read as a number and truncated to an int.
    r.dias = static_cast<int>(c.get(A::Dias));
    r.avisarD = c.get(A::AvisarD);
    r.avisarM = c.get(A::AvisarM);
    r.avisarA = c.get(A::AvisarA);
    rows.push_back(std::move(r));
  }
  // Back on the first row with the scope still set, as the caller finds it.
  c.goTop();
  return rows;
}

void ALERTAME(Cursor& alerts, const platform::Services& s, int mode, QWidget* parent) {
  const Date day = today(s);
  QStringList lines;
  try {
    // Reading the rows and building the lines both sit inside the try.
    lines = dueAlertLines(scopedUserAlerts(alerts, currentSession().login), day);
  } catch (const std::exception& e) {
    // A damaged alerts table must not stop the login or the ribbon.
    if (s.prompter) s.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return;
  }
  // Mode 1 opens one box per due line, none when nothing is due; any other mode opens the list,
  // empty or not.
  if (mode == 1) {
    if (s.prompter)
      for (const QString& line : lines) s.prompter->info(line, kAlertBoxTitle);
    return;
  }
  VERALERTASHOY(lines, day, parent);
}

TodayAlertsDialog::TodayAlertsDialog(const QStringList& lines, Date today, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SELEALER>()) {
  ui_->setupUi(this);
  setWindowTitle(todayAlertsTitle(static_cast<int>(lines.size()), today));
  list_ = ui_->c200;
  list_->addItems(lines);
  setButtonBitmap(ui_->c101, QStringLiteral("ACEPTAR"));
  connect(ui_->c101, &QPushButton::clicked, this, &QDialog::accept);
}

TodayAlertsDialog::~TodayAlertsDialog() = default;

void VERALERTASHOY(const QStringList& lines, Date today, QWidget* parent) {
  TodayAlertsDialog dialog(lines, today, parent);
  dialog.exec();
}

AlertDialog::AlertDialog(Cursor& alerts, const platform::Services& services, const QString& title, bool isNew,
                         QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ALERTAS>()), alerts_(alerts), services_(services), isNew_(isNew) {
  ui_->setupUi(this);
  setWindowTitle(title);
  Cursor& c = alerts_;
  bool ahead = false, monthly = false, yearly = false;
  if (isNew_) {
    owner_ = currentSession().login;
    // A new alert belongs to the logged login; its text starts as spaces filling the field's
    // width, its date at its default and its days at 0.
    texto_ = QString(A::Texto.width, QLatin1Char(' '));
  } else {
    // The row as read is kept for saveChange, which gets it together with the new values.
    shown_ = data::ShownRow(c);
    owner_ = c.get(A::Usuario);
    fecha_ = c.get(A::Fecha);
    texto_ = c.get(A::Texto);
    dias_ = c.get(A::Dias);
    ahead = c.get(A::AvisarD);
    monthly = c.get(A::AvisarM);
    yearly = c.get(A::AvisarA);
  }

  date_ = ui_->c103;
  text_ = ui_->c104;
  days_ = ui_->c105;
  ahead_ = ui_->c106;
  monthly_ = ui_->c107;
  yearly_ = ui_->c108;
  // The editors read and write these members; assign copies what is typed back into them.
  date_->setAccessor(ui::bindTo(fecha_));
  text_->setAccessor(ui::bindTo(texto_));
  days_->setAccessor(ui::bindTo(dias_));
  days_->setPicture(QStringLiteral("99"));
  ahead_->setChecked(ahead);
  monthly_->setChecked(monthly);
  yearly_->setChecked(yearly);
  // The days field is active only while warning ahead is checked; each toggle re-evaluates it.
  days_->setWhen([this] { return ahead_->isChecked(); });
  connect(ahead_, &QCheckBox::toggled, this, [this] { days_->evalWhen(); });

  setButtonBitmap(ui_->c101, QStringLiteral("ACEPTAR"));
  setButtonBitmap(ui_->c102, QStringLiteral("CANCELAR"));
  connect(ui_->c101, &QPushButton::clicked, this, [this] {
    // The dialog closes only when the fields pass their checks and the row is written.
    if (ui::checkFields(this) && save()) accept();
  });
  connect(ui_->c102, &QPushButton::clicked, this, &QDialog::reject);
  // Run once at the end so the fields start enabled to match the loaded boxes.
  date_->evalWhen();
  days_->evalWhen();
}

AlertDialog::~AlertDialog() = default;

bool AlertDialog::save() {
  // What is typed in the field with the focus counts too.
  for (ui::TGet* g : {date_, text_, days_}) g->assign();
  try {
    const auto row = platform::db::RowValues()
                         .set(A::Usuario, owner_)
                         .set(A::Fecha, fecha_)
                         .set(A::Texto, texto_)
                         .set(A::Dias, dias_)
                         .set(A::AvisarD, ahead_->isChecked())
                         .set(A::AvisarM, monthly_->isChecked())
                         .set(A::AvisarA, yearly_->isChecked());
    // A new alert is inserted; a changed one is written over the row the dialog read.
    if (isNew_) return data::saveNew(services_, alerts_, row);
    return data::saveChange(services_, alerts_, shown_, row);
  } catch (const std::exception& e) {
    // The error is shown and false keeps the dialog open.
    if (services_.prompter) services_.prompter->stop(QString::fromUtf8(e.what()), data::kAttentionTitle);
    return false;
  }
}

bool ALERTAS(Cursor& alerts, const platform::Services& services, const QString& title, bool isNew, QWidget* parent) {
  AlertDialog dialog(alerts, services, title, isNew, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace shell
