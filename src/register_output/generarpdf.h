#pragma once
// GENERARPDF: the options of the complete register (open it, copy it to the holding's
// documents folder, send it by e-mail), each starting from the value stored in FRECU2.
#include <QDialog>
#include <memory>

#include "register_output/register_output.h"

namespace Ui {
class GENERARPDF;
}

namespace register_output {

class GenerarPdfDialog : public QDialog {
  Q_OBJECT
 public:
  GenerarPdfDialog(data::Store& store, QWidget* parent);
  ~GenerarPdfDialog() override;
  Choices choices() const;

 private:
  bool save();

  data::Store& store_;
  std::unique_ptr<Ui::GENERARPDF> ui_;
};

// Stores the choices in FRECU2 under a record lock; a failed lock sounds, says so and
// returns false (the register is built all the same).
bool storeChoices(data::Store& store, const Choices& choices);
Choices storedChoices(data::Store& store);

}  // namespace register_output
