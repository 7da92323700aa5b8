#pragma once
// The yearly lists of one operator that lots, supplies, orders and applications share:
// FILTRADO, the holdings pick-list, the window on template "ORDENESTO" with its year, date and
// party filters, the cover page of a yearly list, and the registers of acquisitions and
// supplies (ADQUISITODAS with its printouts).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/report/column_report.h"
#include "platform/report/page_model.h"

namespace Ui {
class ORDENESTO;
}
namespace data {
class Store;
}
namespace platform::db {
class Cursor;
}
namespace platform::gui {
class DataGrid;
}

namespace products {

// The scope key of an operator's rows of one year: the tax number as the tags hold it (ten
// characters) followed by the year in four digits.
platform::expr::Value operatorYearKey(const QString& nif, int year);

// FILTRADO: scopes the table's current tag to the current operator's tax number and the year,
// goes to the top and shows the grid from its top.
void FILTRADO(data::Store& store, int year, platform::gui::DataGrid* grid, platform::db::Cursor& table);

// FILTRAEXPLOTACIONES: 170 blanks, then per holding (EXPLOTA's current order) its name in 70
// columns and its tax number in 10, so the tax number is in columns 71-80.
QStringList FILTRAEXPLOTACIONES(data::Store& store);

// What the printouts of a yearly list select besides the operator.
struct ListFilters {
  int year = 0;
  platform::text::Date from, to;  // both or they do not count
  QString party;                   // a tax number (seller, buyer, holding); empty: all
  QString partyEntry;              // the pick-list entry chosen for it
  bool withAmounts = false;
  bool datesGiven() const { return !from.isEmpty() && !to.isEmpty(); }
  // Whether a row of that date and party tax number is selected (the year is the caller's).
  bool selects(platform::text::Date date, const QString& partyNif) const;
};

// The window of template "ORDENESTO": heading, year with spin arrows (only the arrows re-scope
// the grid), read-only grid, the "with amounts" box, the dates, the party list and field, the
// print, export and exit buttons. Its users fill the grid and the buttons.
class YearListWindow : public QDialog {
  Q_OBJECT
 public:
  YearListWindow(data::Store& store, int year, QWidget* parent = nullptr);
  ~YearListWindow() override;

  Ui::ORDENESTO& form() { return *ui_; }
  void setHeading(const QString& text);
  // A panel below the window's own (the breakdown of the applications).
  void addPanel(QWidget* panel);
  platform::gui::DataGrid* grid();
  // The year the printouts use: the one shown, typed or stepped.
  int year() const;
  ListFilters filters() const;
  // The party pick-list; choosing an entry puts its columns first..first+width-1 in the field.
  void setParties(const QStringList& entries, int first, int width);
  // Runs after an arrow changed the year, once the grid was re-scoped with FILTRADO.
  void onYearStepped(std::function<void()> fn) { stepped_ = std::move(fn); }
  // FILTRADO on `table` for the year shown.
  void rescope(platform::db::Cursor& table);
  // Exports the grid to a spreadsheet chosen by the user.
  void exportGrid(platform::gui::DataGrid* grid, const QString& name);

 private:
  void step(int by);

  data::Store& store_;
  std::unique_ptr<Ui::ORDENESTO> ui_;
  platform::expr::Value year_, from_, to_, party_;
  std::function<void()> stepped_;
  platform::db::Cursor* table_ = nullptr;
};

// IMPRIMEPORTADALISTAORDENES: the cover page of the yearly list of "ORDENES", "APLICA",
// "ADQUISI" or "SUMINIS" for the current operator.
platform::report::Document listCoverDocument(data::Store& store, int year, const QString& table);
void IMPRIMEPORTADALISTAORDENES(data::Store& store, int year, const QString& table);

// IMPRIMELISTAADQUISI: the register of the year's lots or supplies (by product and lot: the
// supplies grouped by registration number and lot, each group with its total quantity).
platform::report::Document acquisitionRegisterDocument(data::Store& store, int year, const QString& table, bool byProduct);
void IMPRIMELISTAADQUISI(data::Store& store, int year, const QString& table, bool byProduct);
// IMPRIMELISTAADQUISI2: the list with amounts, running totals and the boxed grand total.
platform::report::Document acquisitionAmountsDocument(data::Store& store, const QString& table, const ListFilters& f);
void IMPRIMELISTAADQUISI2(data::Store& store, const QString& table, const ListFilters& f);

// ADQUISITODAS: the modal yearly window of the current operator's lots ("ADQUISI") or supplies
// ("SUMINIS"). On closing the table is back in its order, on its row, scoped to the operator.
void ADQUISITODAS(data::Store& store, int year, const QString& table, QWidget* parent);

// What the printouts of the yearly lists share.
namespace yearlist {
// The year in four digits.
QString yearText(int year);
// " a " + the seller's name and tax number of a lot's group line, each only when given;
// nothing for a lot without either.
QString seller(const QString& name, const QString& nif);
// Group lines: Arial 12 bold, blue.
platform::report::Font groupFont();
// A list with cell grid lines: heading and title lines in Arial 16 bold, the page footer, the body
// font of `dataSize` points; `name` is the preview's caption.
platform::report::ColumnReport report(const QString& heading, const QString& title, const QString& name, double dataSize = 10);
// A column with two heading lines (a single text has an empty first line) and one or two data lines.
platform::report::Column column(const QString& first, const QString& second, platform::report::CellFn fn, int width,
                                platform::report::Align a = platform::report::Align::Left, const QString& picture = {},
                                bool total = false);
platform::report::Column column2(const QString& first, const QString& second, platform::report::CellFn a,
                                 platform::report::CellFn b, int width, platform::report::Align align = platform::report::Align::Left);
// To the modal preview.
void preview(data::Store& store, const platform::report::Document& doc);
// The positioned operator, as the lists' headings and covers print it (names and tax number trimmed).
struct OperatorData {
  QString nombre, nif, tipo, ropo, domicilio, cpostal, localidad, provincia, telefono1, telefono2, mail;
};
OperatorData currentOperator(data::Store& store);
}  // namespace yearlist

// The printed form of an order or application number: sequence "/" year ("0012/2022").
QString printedOrderNumber(const QString& norden);
// The operator line of the yearly lists' headings.
QString operatorHeading(const QString& label, const QString& name, const QString& numberLabel, const QString& number);

}  // namespace products
