#pragma once
// The notes dialog "NOTAS" and NOTASPER, the notes of the active holding or plot.
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class NOTAS;
}

namespace data {
class Store;
}

namespace holdings {

class NotesDialog : public QDialog {
  Q_OBJECT
 public:
  NotesDialog(const QString& titlePart, const QString& text, QWidget* parent = nullptr);
  ~NotesDialog() override;
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::NOTAS> ui_;
};

// NOTASPER: "EXPLOTA" edits the notes of the positioned holding, "PARCELAS" those of the
// positioned plot. On "Aceptar" the file is written whole and the row's mark set (GRABANOTA).
// Returns whether the notes were written.
bool editNotes(data::Store& store, const QString& table, QWidget* parent);

}  // namespace holdings
