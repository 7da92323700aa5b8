#pragma once
// DOCUGIP: the documents of integrated pest management of the positioned holding and the
// current operator (its adviser) for a campaign: the advice contract (CONTRATOGIP), the
// description of the holding, its plots, the three rich-text notebooks and the register of
// plant-protection actions.
#include <QDialog>
#include <memory>

#include "platform/core/date.h"
#include "platform/report/page_model.h"

namespace Ui {
class DOCUGIP;
}
namespace data {
class Store;
}

namespace register_output {

// The advice contract of the positioned holding (EXPLOTA) and operator (OPERADOR), dated `date`.
platform::report::Document contractDocument(data::Store& store, platform::text::Date date);

// CONTRATOGIP: the contract to a modal preview, then `date` (an empty one too) stored in the
// holding's FechaCon under a record lock; a failed lock sounds and says so.
void CONTRATOGIP(data::Store& store, platform::text::Date date);

class DocuGipWindow : public QDialog {
  Q_OBJECT
 public:
  DocuGipWindow(data::Store& store, int year, QWidget* parent);
  ~DocuGipWindow() override;

 private:
  void openDocument(int index);
  void printPlots();
  QString holdingNif() const;
  QString operatorNif() const;

  data::Store& store_;
  std::unique_ptr<Ui::DOCUGIP> ui_;
  int year_;
  platform::text::Date date_;
};

// DOCUGIP: the window, modal, for the campaign `year`.
void DOCUGIP(data::Store& store, int year, QWidget* parent);

}  // namespace register_output
