#pragma once
// AGENDA: the modeless list of short notes every user shares, each with an optional link to a
// file, a web address or an e-mail address, and AGENDAALTAMODI, the note dialog.
#include <QDialog>
#include <QString>
#include <memory>

#include "platform/gui/hotkeys.h"
#include "platform/services.h"

class QLabel;
class QAbstractButton;
namespace Ui {
class AGENDA;
class AGENDAALTA;
}
namespace data {
class Store;
class ShownRow;
}
namespace platform::gui {
class DataGrid;
class CursorModel;
}

namespace ui {

class TypeAheadFilter;

// What opening a link does: the file it names, an address handed to the desktop, or nothing.
enum class LinkAction { OpenFile, Internet, Missing };
LinkAction linkAction(const QString& link, bool namesExistingFile);
// The address INTERNET hands over: "mailto:" in front of one with "@".
QString internetAddress(const QString& address);
// INTERNET: the address to the desktop's URL handler (never fetched by the program).
bool INTERNET(const platform::Services& services, const QString& address);
// Opens a note's link with the three steps above; the stop box when it leads nowhere.
void openLink(const platform::Services& services, const QString& link);
// PONNUMERO: the counter's five digits, leading zeros kept ("00012").
QString counterDigits(int count);
// The folder part of a link, empty when it has none.
QString linkFolder(const QString& link);

// A note as the note dialog accepts it: a new one when `shown` is no row, else the change of
// that row; the folder of its link remembered for the next choice (FRECU2->RutaAgen) in the same
// save. The agenda's cursor stands on the note afterwards. False after the failed save's message.
bool saveAgendaNote(data::Store& store, const data::ShownRow& shown, const QString& text, const QString& link);

class AgendaDialog : public QDialog {
  Q_OBJECT
 public:
  AgendaDialog(data::Store& store, QWidget* parent = nullptr);
  ~AgendaDialog() override;

  platform::gui::DataGrid* grid() const;
  QAbstractButton* button(int id) const;
  QString filterText() const;
  // The counter as the five pictures show it.
  QString counterText() const;

  // After a backup or restore reopened the table.
  void reload();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void edit(bool isNew, const QString& mode, const QString& title);
  void remove();
  void rowChanged();
  void refreshCounter();

  data::Store& store_;
  std::unique_ptr<Ui::AGENDA> ui_;
  platform::gui::CursorModel* model_ = nullptr;
  TypeAheadFilter* filter_ = nullptr;
  QString counter_;
  platform::gui::WipeSuspension shown_;  // a window of data: no maintenance beneath it
};

// AGENDAALTAMODI: the note dialog. isNew false edits the AGENDA cursor's current note; true with
// mode "1" adds an empty note, with mode "2" a note starting with the current note's text.
// True when a note was saved.
bool AGENDAALTAMODI(data::Store& store, const QString& title, bool isNew, const QString& mode, QWidget* parent);

// Opens the agenda (an open one is brought forward) and returns at once.
AgendaDialog* AGENDA(data::Store& store, QWidget* parent = nullptr);
// The open agenda, if any.
AgendaDialog* openAgenda();

}  // namespace ui
