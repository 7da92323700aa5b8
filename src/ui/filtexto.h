#pragma once
// The type-ahead filter of the grids over tables with a `Texto` search field (FILTEXTO and its
// typing rule), and the picture-file chooser of the image controls (GETIMAGE).
#include <QKeySequence>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/workspace.h"
#include "platform/gui/data_grid.h"

class QKeyEvent;

namespace ui {

// FILTEXTO: a non-blank text (trimmed) keeps the rows whose `Texto` holds it, upper and lower
// case alike; a blank one removes the filter. Then the table goes to its first row, the grid
// (when given) is refreshed onto it and the dialog's counters are re-evaluated. Returns true.
// DbError NoField when the table has no `Texto` field.
bool FILTEXTO(const QString& text, platform::db::Cursor& table, platform::gui::DataGrid* grid,
              const std::function<void()>& updateDialog = {});

// The typing rule of a type-ahead grid, on the filter text: a letter A-Z or a-z, a digit or a
// space is added upper-cased; Backspace drops the last character; Delete empties the text.
// Anything else (another character, a key with Ctrl or Alt) is Other and leaves the text.
enum class TypeAheadKey { Other, Added, Removed, Cleared };
TypeAheadKey typeAheadKey(const QKeyEvent& key, QString& filterText);

// A grid's type-ahead: watches the grid's keys, applies the rule, shows the text in the label
// and runs FILTEXTO on the table. The text starts empty (one object per opening of a window).
class TypeAheadFilter : public QObject {
  Q_OBJECT
 public:
  TypeAheadFilter(platform::gui::DataGrid* grid, platform::db::Alias table, QLabel* label,
                  std::function<void()> updateDialog = {}, QObject* parent = nullptr);

  const QString& text() const { return text_; }
  // Keys swallowed without effect on this grid.
  void setIgnoredKeys(QList<QKeySequence> keys) { ignored_ = std::move(keys); }

 signals:
  void filtered(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  platform::gui::DataGrid* grid_;
  platform::db::Alias table_;
  QLabel* label_;
  std::function<void()> updateDialog_;
  QString text_;
  QList<QKeySequence> ignored_;
};

// The key handler of the official product register's grid (table FITOSA): the typing rule,
// and Enter, Insert and Ctrl+F do nothing.
TypeAheadFilter* installProductRegisterKeys(platform::gui::DataGrid* grid, platform::db::Alias fitosa, QLabel* label,
                                            std::function<void()> updateDialog = {});

// An open-file dialog as GETIMAGE asks for it; the chooser returns the chosen path, or an
// empty text when the user cancelled.
struct OpenFileRequest {
  QString title;
  QStringList filters;     // in order, each "Name (mask)"
  QString selectedFilter;  // one of filters
};
using OpenFileChooser = std::function<QString(const OpenFileRequest&)>;

// The system's open-file dialog.
QString openFileDialog(const OpenFileRequest& request);

// GETIMAGE: asks for a picture file; when one was chosen and it exists the image control shows
// it (a file that is not a readable picture shows nothing and fails nothing). Returns the chosen
// name in any case, empty when cancelled.
QString GETIMAGE(QLabel* imageControl, const OpenFileChooser& choose = openFileDialog);

}  // namespace ui
