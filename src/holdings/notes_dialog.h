#pragma once
// The notes dialog "NOTAS" and NOTASPER, the notes of the active holding or plot.
#include <QDialog>
#include <QString>
#include <functional>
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
  // "Aceptar" refuses notes the file cannot store (naming the characters) and runs `save`;
  // the dialog stays open with the text whenever either fails.
  NotesDialog(const QString& titlePart, const QString& text, QWidget* parent = nullptr,
              std::function<bool()> save = {});
  ~NotesDialog() override;
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::NOTAS> ui_;
};

// NOTASPER: edits the notes of the positioned holding, or of the positioned plot. On "Aceptar" the file is written whole and the row's mark set (GRABANOTA).
// Returns whether the notes were written.
enum class NotesOf { Holding, Plot };
bool editNotes(data::Store& store, NotesOf whose, QWidget* parent);

}  // namespace holdings
