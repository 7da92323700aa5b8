#pragma once
// The windows of higher layers that a lower layer's window opens (the holdings window opens the
// register and the economics entries, the register window the codes window, the products hub
// the treatment orders, the codes window and the products hub the maintenance browser). The
// layer that owns a window fills its entry (each subsystem's registerOpeners(), which the shell
// calls at start; tests call the ones their windows need). An entry nobody filled tells the user
// that the option is not available rather than doing nothing.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace data {
class Store;
}

namespace ui {

struct Openers {
  // BROWCUADERNO: the register window of the positioned holding; the selected CUADERNO rows.
  std::function<std::vector<uint32_t>(data::Store&, int startYear, int year, const QString& mode, QWidget* parent)>
      openRegister;
  // GASTOS and PRODU: an expense or production entry; true when something was written.
  std::function<bool(data::Store&, const QString& title, bool isNew, int campaign, QWidget* parent)> openExpense;
  std::function<bool(data::Store&, const QString& title, bool isNew, int campaign, QWidget* parent)> openProduction;
  // LISTAGASTOS and LISTAPRODU: the expense and the production reports of the positioned
  // holding and plot.
  std::function<void(data::Store&, int campaign, QWidget* parent)> openExpenseReports;
  std::function<void(data::Store&, int campaign, QWidget* parent)> openProductionReports;
  // FACTURA: the sale invoice of the positioned PRODU row.
  std::function<void(data::Store&, QWidget* parent)> openInvoice;
  // BROWCODIGAS: the codes window.
  std::function<void(data::Store&, int campaign, QWidget* parent)> openCodes;
  // BRWDATO: the maintenance browser of a table ("USUARIOS", "ACCESOS", "ALERTAS", "FITOSA").
  std::function<void(data::Store&, const QString& table, QWidget* parent)> openBrwdato;
  // ORDENTRATAMIENTO: the wizard of a new order or application; true when a record was saved.
  std::function<bool(data::Store&, const QString& title, const std::vector<uint32_t>& lots,
                     const std::vector<uint32_t>& catalogue, int startYear, int year, const QString& table,
                     QWidget* parent)>
      openTreatmentWizard;
  // CONFECCIONORDENTRATAMIENTO on the current row of `table`; true when it saved.
  std::function<bool(data::Store&, const QString& title, bool isNew, int year, const QString& table, QWidget* parent)>
      openTreatmentEditor;
  // IMPRIMIRORDEN: the current order to the preview.
  std::function<void(data::Store&)> printOrder;
  // ELIGEPATRON: the template chooser; the active template is the PATRON row it leaves current.
  std::function<void(data::Store&, QWidget* parent)> chooseTemplate;
  // CONFIGURACONTRATO: the contract settings of the current operator.
  std::function<void(data::Store&, QWidget* parent)> contractSettings;
  // IMPRIMIRCONTRATO and IMPRIMIRACTA: the current application's contract and certificate.
  std::function<void(data::Store&)> printContract;
  std::function<void(data::Store&)> printCertificate;
  // ORDENESTODAS and APLICADESGLOSE: the current operator's yearly orders and applications.
  std::function<void(data::Store&, int year, QWidget* parent)> openOrderList;
  std::function<void(data::Store&, int year, QWidget* parent)> openApplicationBreakdown;
  // DOCUGIP: the pest-management documents of the active holding and operator for a year.
  std::function<void(data::Store&, int year, QWidget* parent)> openIpmDocuments;
  // LISTAGUIAS: the crop guides and other documents delivered with the program.
  std::function<void(data::Store&, QWidget* parent)> openGuides;
};
Openers& openers();

// Calls the opener, or tells the user the option is not available when nobody filled it.
template <class R, class... P, class... A>
R open(data::Store& store, const std::function<R(data::Store&, P...)>& opener, A&&... args);

// The notice for an opener nobody filled (through the store's prompter).
void openerMissing(data::Store& store);

template <class R, class... P, class... A>
R open(data::Store& store, const std::function<R(data::Store&, P...)>& opener, A&&... args) {
  if (opener) return opener(store, std::forward<A>(args)...);
  openerMissing(store);
  if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace ui
