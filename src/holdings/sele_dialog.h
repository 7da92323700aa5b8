#pragma once
// VERSELEFI: the selection dialog "SELE", listing the texts of a selection under a title that
// counts them ("3 Fincas seleccionadas").
#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class SELE;
}

namespace holdings {

class SelectionDialog : public QDialog {
  Q_OBJECT
 public:
  SelectionDialog(const QString& kind, const QStringList& texts, QWidget* parent = nullptr);
  ~SelectionDialog() override;

 private:
  std::unique_ptr<Ui::SELE> ui_;
};

void VERSELEFI(const QString& kind, const QStringList& texts, QWidget* parent);

}  // namespace holdings
