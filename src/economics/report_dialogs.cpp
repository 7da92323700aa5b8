/*
 * Provides the options dialogs of the expense, production and general-list reports, and the entry
 * functions that run them. ReportOptionsDialog loads one of two generated forms and finds the
 * widgets both forms share by object name. It seeds the dates and the three print flags from the
 * first FRECU2 row. It then either prints in place (expenses) or closes on Imprimir so that
 * LISTAPRODU prints afterwards. Each list entry function runs the dialog inside ui::guarded and a
 * ReportVisit, which keeps the supplier table in code order while the dialog is open, then puts
 * back the user's order and the report cursor's row. The print flags are written back after every
 * exec, whether it was accepted or not.
 */
#include "economics/report_dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "data/locks.h"
#include "data/store.h"
#include "data/tables.h"
#include "economics/economics.h"
#include "platform/report/painter.h"
#include "ui/accept.h"
#include "ui/dialog_support.h"
#include "ui/printer_name.h"
#include "ui/tget.h"
#include "ui_LGASTOS.h"
#include "ui_LISTAGAS.h"
#include "ui_LISTAPRODU.h"

namespace economics {

namespace {

namespace al = tables::alias;
using F2 = tables::FRECU2;
using Value = platform::expr::Value;

template <class W>
W* child(QWidget* root, const char* name) {
  // Gives null when no child has that name; the shared widgets looked up this way are used without
  // a check, so both forms must contain them.
  return root->findChild<W*>(QString::fromLatin1(name));
}

void paintPlace(QLabel* label, const QString& text, const QColor& background) {
  label->setText(text);
  ui::paint(label, background);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(14);
  f.setBold(true);
  label->setFont(f);
}

void bindDate(ui::TGet* field, Value& v) {
  field->setAccessor(ui::bindTo(v));
  field->refresh();
}

}  // namespace

PrintFlags storedPrintFlags(data::Store& store) {
  platform::db::Cursor& c = store.cursor(al::FRECU2);
  c.goTop();
  // The flags live in FRECU2's first row; an empty table gives all three as false.
  if (c.eof()) return {};
  return {c.get(F2::LDoble), c.get(F2::LFila), c.get(F2::Previsu)};
}

bool storePrintFlags(data::Store& store, const PrintFlags& flags) {
  platform::db::Cursor& c = store.cursor(al::FRECU2);
  c.goTop();
  // With no row, nothing is written and the result is false.
  if (c.eof()) return false;
  return data::saveFields(store.services(), c,
                          platform::db::RowValues()
                              .set(F2::LDoble, flags.doubleLine)
                              .set(F2::LFila, flags.cellLines)
                              .set(F2::Previsu, flags.preview));
}

struct ReportOptionsDialog::Widgets {
  std::unique_ptr<Ui::LISTAGAS> expenses;
  std::unique_ptr<Ui::LISTAPRODU> production;
  // detailIncome, detailFrame and btnGeneral are set only for the expenses form and stay null for
  // production; the constructor, enable() and options() test for that.
  QRadioButton *bySupplier, *kindListing, *rangeDates, *detailIncome = nullptr;
  QGroupBox *dateFrame, *listingFrame, *detailFrame = nullptr;
  QCheckBox *allCampaigns, *allPlots, *doubleLine, *cellLines, *preview;
  ui::TGet *dateFrom, *dateTo;
  QAbstractButton *btnPrint, *btnCancel, *btnPrinter, *btnBalance, *btnGeneral = nullptr;
};

ReportOptionsDialog::ReportOptionsDialog(data::Store& store, int campaign, bool production, QWidget* parent)
    : QDialog(parent), store_(store), campaign_(campaign), production_(production), w_(std::make_unique<Widgets>()) {
  Widgets& w = *w_;
  // Production uses the LISTAPRODU form and the rest use LISTAGAS; only LISTAGAS supplies the
  // income detail, its frame and the general-list button.
  if (production) {
    w.production = std::make_unique<Ui::LISTAPRODU>();
    w.production->setupUi(this);
  } else {
    w.expenses = std::make_unique<Ui::LISTAGAS>();
    w.expenses->setupUi(this);
    w.detailIncome = w.expenses->detailIncome;
    w.detailFrame = w.expenses->detailFrame;
    w.btnGeneral = w.expenses->btnGeneral;
  }
  // These widgets are looked up by name because they sit in two different generated classes.
  w.bySupplier = child<QRadioButton>(this, "bySupplier");
  w.kindListing = child<QRadioButton>(this, "kindListing");
  w.rangeDates = child<QRadioButton>(this, "rangeDates");
  w.dateFrame = child<QGroupBox>(this, "dateFrame");
  w.listingFrame = child<QGroupBox>(this, "listingFrame");
  w.allCampaigns = child<QCheckBox>(this, "allCampaigns");
  w.allPlots = child<QCheckBox>(this, "allPlots");
  w.doubleLine = child<QCheckBox>(this, "doubleLine");
  w.cellLines = child<QCheckBox>(this, "cellLines");
  w.preview = child<QCheckBox>(this, "preview");
  w.dateFrom = child<ui::TGet>(this, "dateFrom");
  w.dateTo = child<ui::TGet>(this, "dateTo");
  w.btnPrint = child<QAbstractButton>(this, "btnPrint");
  w.btnCancel = child<QAbstractButton>(this, "btnCancel");
  w.btnPrinter = child<QAbstractButton>(this, "btnPrinter");
  w.btnBalance = child<QAbstractButton>(this, "btnBalance");

  const ReportPlace place = reportPlace(store, campaign);
  paintPlace(child<QLabel>(this, "holdingLabel"), place.holdingLabel, QColor(150, 250, 150));
  paintPlace(child<QLabel>(this, "plotLabel"), place.plotLabel, QColor(255, 255, 150));
  paintPlace(child<QLabel>(this, "campaignLabel"), place.campaignLabel(), QColor(255, 150, 50));

  // Production defaults to the campaign's calendar year. Expenses default to the quarter before
  // the current month's, placed in the campaign's year. Example: February with campaign 2023 gives
  // 1 Oct 2023 to 31 Dec 2023.
  const auto [from, to] = production ? campaignYear(campaign)
                                     : defaultQuarter(Date::fromYmd(store.services().now().date().year(),
                                                                    store.services().now().date().month(), 1),
                                                      campaign);
  // The date fields edit these members, and options() reads the dates back from them, so they live
  // as long as the dialog.
  from_ = Value::ofDate(from);
  to_ = Value::ofDate(to);
  bindDate(w.dateFrom, from_);
  bindDate(w.dateTo, to_);
  const PrintFlags stored = storedPrintFlags(store);
  w.doubleLine->setChecked(stored.doubleLine);
  w.cellLines->setChecked(stored.cellLines);
  w.preview->setChecked(stored.preview);

  ui::setPicture(w.btnPrint, QStringLiteral("IMPRIMIR"));
  ui::setPicture(w.btnCancel, QStringLiteral("CANCELAR"));
  ui::setPicture(w.btnPrinter, QStringLiteral("IMPRE"), {}, 28);
  ui::setPicture(w.btnBalance, QStringLiteral("RESU1"), QStringLiteral("RESU2"), 28);
  if (w.btnGeneral) ui::setPicture(w.btnGeneral, QStringLiteral("GIP"), QStringLiteral("GIP2"), 28);
  ui::useHandCursor(this);

  // Toggling any of these re-runs enable(); the call below sets the initial state before the
  // dialog is shown.
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(w.kindListing), static_cast<QAbstractButton*>(w.rangeDates),
                             static_cast<QAbstractButton*>(w.allCampaigns)})
    connect(b, &QAbstractButton::toggled, this, [this] { enable(); });
  enable();

  connect(w.btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
  // Its dates and ticks only say what is printed: Escape and the close box leave without asking.
  ui::nothingToSave(this);
  // The printer set-up runs only when a print output is present; the title is refreshed to the
  // printer's name either way.
  connect(w.btnPrinter, &QAbstractButton::clicked, this, [this] {
    if (platform::report::PrintOutput* out = store_.services().print) out->setUp(QStringLiteral("Configurar Impresión"));
    setWindowTitle(QStringLiteral("Imprimir en ") + ui::NOMBREIMPRESORA());
  });
  // Runs the campaign's production or expense totals, depending on which dialog this is.
  ui::onCheckedClick(w.btnBalance, [this] {
    if (production_) PRODUTOTAL(store_, campaign_);
    else SALDOTOTAL(store_, campaign_);
  });
  if (w.btnGeneral)
    ui::onCheckedClick(w.btnGeneral, [this] {
      // Reads this dialog's current dates and line ticks when clicked, not when the button was
      // connected.
      LISTADOGENERAL(store_, from_.date, to_.date, w_->cellLines->isChecked(), w_->doubleLine->isChecked(), this);
    });
  // For production, Acceptance makes Imprimir accept the dialog and LISTAPRODU prints after exec
  // returns. For expenses, the report runs with the dialog still open, so it can print several
  // times.
  if (production) {
    // Imprimir closes the dialog; the report runs once it is closed.
    new ui::Acceptance(this, w.btnPrint);
  } else {
    ui::onCheckedClick(w.btnPrint, [this] { print(); });
  }
}

ReportOptionsDialog::~ReportOptionsDialog() = default;

void ReportOptionsDialog::enable() {
  Widgets& w = *w_;
  // The listing frames are enabled only for a listing; the date frame and the all-campaigns box
  // only for a date range.
  const bool listing = w.kindListing->isChecked();
  w.listingFrame->setEnabled(listing);
  if (w.detailFrame) w.detailFrame->setEnabled(listing);
  const bool dates = w.rangeDates->isChecked();
  w.dateFrame->setEnabled(dates);
  w.allCampaigns->setEnabled(dates);
}

ReportOptions ReportOptionsDialog::options() const {
  const Widgets& w = *w_;
  ReportOptions o;
  o.bySupplier = w.bySupplier->isChecked();
  o.listing = w.kindListing->isChecked();
  // Income is false whenever the form has no income detail, which is the case for production.
  o.income = w.detailIncome && w.detailIncome->isChecked();
  o.betweenDates = w.rangeDates->isChecked();
  o.from = from_.date;
  o.to = to_.date;
  o.allCampaigns = w.allCampaigns->isChecked();
  o.allPlots = w.allPlots->isChecked();
  o.doubleLine = w.doubleLine->isChecked();
  o.cellLines = w.cellLines->isChecked();
  o.preview = w.preview->isChecked();
  return o;
}

PrintFlags ReportOptionsDialog::flags() const {
  return {w_->doubleLine->isChecked(), w_->cellLines->isChecked(), w_->preview->isChecked()};
}

void ReportOptionsDialog::print() {
  const ReportOptions o = options();
  // The place is read again on each print, so it reflects the store at click time.
  const ReportPlace place = reportPlace(store_, campaign_);
  if (production_) {
    if (o.bySupplier) REPORTEPROVEPRO(store_, o, place);
    else REPORTEPRODU(store_, o, place);
  } else {
    if (o.bySupplier) REPORTEPROVEEDO(store_, o, place);
    else REPORTEGAST(store_, o, place);
  }
}

// ---------------------------------------------------------------------------------------------

struct GeneralListDialog::Widgets {
  Ui::LGASTOS ui;
};

GeneralListDialog::GeneralListDialog(data::Store& store, const Date& from, const Date& to, bool cellLines, bool doubleLine,
                                     QWidget* parent)
    : QDialog(parent), store_(store), w_(std::make_unique<Widgets>()) {
  Ui::LGASTOS& u = w_->ui;
  u.setupUi(this);
  from_ = Value::ofDate(from);
  to_ = Value::ofDate(to);
  bindDate(u.dateFrom, from_);
  bindDate(u.dateTo, to_);
  u.cellLines->setChecked(cellLines);
  u.doubleLine->setChecked(doubleLine);
  u.preview->setChecked(true);
  ui::setPicture(u.btnPrint, QStringLiteral("IMPRIMIR"));
  ui::setPicture(u.btnCancel, QStringLiteral("CANCELAR"));
  ui::useHandCursor(this);
  connect(u.btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
  ui::nothingToSave(this);  // the dates only choose what is listed
  // The general list takes its report place with campaign 0.
  ui::onCheckedClick(u.btnPrint, [this] { REPORTELISTADOGENERAL(store_, options(), reportPlace(store_, 0)); });
}

GeneralListDialog::~GeneralListDialog() = default;

GeneralListOptions GeneralListDialog::options() const {
  const Ui::LGASTOS& u = w_->ui;
  GeneralListOptions o;
  o.from = from_.date;
  o.to = to_.date;
  // Choice 2 means expenses, 3 income, and 1 both when neither is ticked; generalListHeading uses
  // the same codes.
  o.choice = u.choiceExpenses->isChecked() ? 2 : u.choiceIncome->isChecked() ? 3 : 1;
  o.doubleLine = u.doubleLine->isChecked();
  o.cellLines = u.cellLines->isChecked();
  o.preview = u.preview->isChecked();
  return o;
}

// ---------------------------------------------------------------------------------------------

namespace {

// While an options dialog is open the supplier table is in code order and the reports move
// their cursor; the visit's end puts the supplier order the user chose back and the cursor on
// its row.
class ReportVisit {
 public:
  ReportVisit(data::Store& store, platform::db::Cursor& reportCursor) : store_(store), cursor_(reportCursor) {
    // 0 stands for "no row" when the cursor was at end of file; restore then leaves the cursor
    // where the report put it.
    recno_ = cursor_.eof() ? 0 : cursor_.recno();
    store_.cursor(al::PROVEEDO).setOrder(tables::PROVEEDO::Tag::CODIGO);
  }
  ReportVisit(const ReportVisit&) = delete;
  ReportVisit& operator=(const ReportVisit&) = delete;
  ~ReportVisit() {
    // Exceptions are kept inside the destructor, because a throw from a destructor would end the
    // program.
    try {
      restore();
    } catch (...) {
      // A table closed meanwhile (a restore of a backup) has no order to put back.
    }
  }

 private:
  void restore() {
    platform::db::Cursor& settings = store_.cursor(al::FRECU2);
    settings.goTop();
    // ProveOrd 1 means code order; any other value, or an empty FRECU2, gives name order.
    const bool byCode = !settings.eof() && settings.get(F2::ProveOrd) == 1;
    store_.cursor(al::PROVEEDO).setOrder(byCode ? tables::PROVEEDO::Tag::CODIGO : tables::PROVEEDO::Tag::NOMBRE);
    // The report cursor goes back to order 1 before returning to its saved row.
    cursor_.setOrder(1);
    if (recno_) cursor_.go(recno_);
  }

  data::Store& store_;
  platform::db::Cursor& cursor_;
  uint32_t recno_ = 0;
};

}  // namespace

void LISTAGASTOS(data::Store& store, int campaign, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    // The visit is built before the dialog, so the dialog is destroyed first and the restore runs
    // after it is gone.
    ReportVisit visit(store, store.cursor(al::GASTOS2));
    ReportOptionsDialog dialog(store, campaign, false, parent);
    dialog.exec();
    // The flags are stored whether the dialog was left by printing or by cancelling.
    storePrintFlags(store, dialog.flags());
  });
}

void LISTAPRODU(data::Store& store, int campaign, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    ReportVisit visit(store, store.cursor(al::PRODU2));
    ReportOptionsDialog dialog(store, campaign, true, parent);
    // Only an accepted dialog prints, after exec returns; the flags are saved before the cancel
    // check, and options are read from the dialog while it is still alive.
    const bool print = dialog.exec() == QDialog::Accepted;
    storePrintFlags(store, dialog.flags());
    if (!print) return;
    const ReportOptions o = dialog.options();
    const ReportPlace place = reportPlace(store, campaign);
    if (o.bySupplier) REPORTEPROVEPRO(store, o, place);
    else REPORTEPRODU(store, o, place);
  });
}

void LISTADOGENERAL(data::Store& store, const Date& from, const Date& to, bool cellLines, bool doubleLine, QWidget* parent) {
  ui::guarded(store.services(), [&] {
    GeneralListDialog dialog(store, from, to, cellLines, doubleLine, parent);
    dialog.exec();
  });
}

void printInvoice(data::Store& store, QWidget* parent) {
  (void)parent;  // the preview is modal over the active window
  FACTURA(store);
}

}  // namespace economics
