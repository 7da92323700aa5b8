/*
 * Implements type-ahead filtering of grids and the picture-file chooser. On the watched grid,
 * typeAheadKey turns a key press into a change of the filter text. FILTEXTO then sets or clears a
 * substring filter on the table's search field, moves to the first row and refreshes the grid and
 * dialog. TypeAheadFilter keeps that text and a list of swallowed keys for one grid, and
 * installProductRegisterKeys configures one for the product register. GETIMAGE builds a
 * picture-file request, passes it to a chooser and loads the chosen file into a label.
 */
#include "ui/filtexto.h"

#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPixmap>
#include <string>
#include <string_view>

#include "data/tables.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"
#include "ui/services.h"

namespace ui {

namespace {

std::string upper1252(std::string s) {
  // Upper-cases byte by byte through the code page's own mapping, so needle and field compare
  // case-blind in the same encoding.
  for (char& ch : s) ch = static_cast<char>(platform::text::upper1252(static_cast<uint8_t>(ch)));
  return s;
}

}  // namespace

// Every table with a search text names its field as the holdings table does.
constexpr std::string_view kSearchTextField = tables::EXPLOTA::Texto.name;

bool FILTEXTO(const QString& text, platform::db::Cursor& table, platform::gui::DataGrid* grid,
              const std::function<void()>& updateDialog) {
  const QString wanted = text.trimmed();
  const bool on = !wanted.isEmpty();
  if (on) {
    const int field = table.fieldIndex(kSearchTextField);
    // The needle is encoded and upper-cased once. The filter lambda captures it and the field
    // index by value, so the filter does not depend on this call's locals.
    const std::string needle = upper1252(platform::text::encode(wanted, platform::text::CodePage::Win1252));
    table.setFilter([field, needle](platform::db::Cursor& c) {
      // Each row's field is upper-cased the same way and searched anywhere, so "abono" matches
      // "Abono foliar".
      return upper1252(c.get(field).str).find(needle) != std::string::npos;
    });
  } else {
    table.clearFilter();
  }
  // The first row is sought after either branch, so the cursor lands on a row that passes the new
  // filter.
  table.goTop();
  if (grid) grid->refresh();
  if (updateDialog) updateDialog();
  return true;
}

TypeAheadKey typeAheadKey(const QKeyEvent& key, QString& filterText) {
  // Shift and keypad modifiers are dropped, so capitals and keypad digits still count; Ctrl, Alt
  // or Meta make the key Other.
  const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (mods != Qt::NoModifier) return TypeAheadKey::Other;
  if (key.key() == Qt::Key_Backspace) {
    filterText.chop(1);
    return TypeAheadKey::Removed;
  }
  if (key.key() == Qt::Key_Delete) {
    filterText.clear();
    return TypeAheadKey::Cleared;
  }
  const QString typed = key.text();
  // Keys that produce no text (arrows, function keys) or several characters are Other.
  if (typed.size() != 1) return TypeAheadKey::Other;
  const char16_t c = typed.at(0).unicode();
  const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  const bool digit = c >= u'0' && c <= u'9';
  if (!letter && !digit && c != u' ') return TypeAheadKey::Other;
  // A typed 'a' is stored as 'A'. Letters outside A-Z, accented ones included, were already turned
  // away as Other.
  filterText += typed.at(0).toUpper();
  return TypeAheadKey::Added;
}

TypeAheadFilter::TypeAheadFilter(platform::gui::DataGrid* grid, platform::db::Alias table, QLabel* label,
                                 std::function<void()> updateDialog, QObject* parent)
    : QObject(parent ? parent : grid),
      grid_(grid),
      table_(std::move(table)),
      label_(label),
      updateDialog_(std::move(updateDialog)) {
  // With no parent given, the grid is the QObject parent and deletes the filter along with itself.
  if (grid_) grid_->installEventFilter(this);
  if (label_) label_->setText(text_);
}

bool TypeAheadFilter::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the watched grid are handled; every other event goes to the base filter.
  if (watched != grid_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QKeySequence pressed(key->keyCombination());
  // Listed keys are consumed before the typing rule, so the grid never sees them.
  for (const QKeySequence& k : ignored_)
    if (k == pressed) return true;
  const TypeAheadKey what = typeAheadKey(*key, text_);
  // Returning false lets Other keys, such as arrows, reach the grid as usual.
  if (what == TypeAheadKey::Other) return false;
  if (label_) label_->setText(text_);
  // FILTEXTO runs on every change, Removed and Cleared included, so deleting back to an empty text
  // removes the filter.
  FILTEXTO(text_, *table_, grid_, updateDialog_);
  // Only an added character resynchronises the scroll bar and repaints.
  if (what == TypeAheadKey::Added && grid_) {
    grid_->syncToCursor();  // the scroll bar to the current record
    grid_->viewport()->update();
  }
  emit filtered(text_);
  return true;
}

TypeAheadFilter* installProductRegisterKeys(platform::gui::DataGrid* grid, platform::db::Alias fitosa, QLabel* label,
                                            std::function<void()> updateDialog) {
  auto* f = new TypeAheadFilter(grid, std::move(fitosa), label, std::move(updateDialog));
  f->setIgnoredKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                     QKeySequence(Qt::KeypadModifier | Qt::Key_Enter), QKeySequence(Qt::Key_Insert),
                     QKeySequence(Qt::CTRL | Qt::Key_F)});
  return f;
}

QString openFileDialog(const OpenFileRequest& request) {
  const QString filters = request.filters.join(QStringLiteral(";;"));
  // Through the program's prompter, like every other file dialog; with none wired nobody can
  // choose, so nothing is chosen.
  if (platform::Prompter* p = services().prompter) return p->openFile(request.title, QString(), filters, request.selectedFilter);
  return QString();
}

QString GETIMAGE(QLabel* imageControl, const OpenFileChooser& choose) {
  OpenFileRequest request;
  request.title = QStringLiteral("Seleccione un archivo de imagen");
  request.filters = {QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("DIB   (*.dib)"), QStringLiteral("PCX   (*.pcx)"),
                     QStringLiteral("JPEG  (*.jpg)"),  QStringLiteral("GIF   (*.gif)"), QStringLiteral("TARGA (*.tga)"),
                     QStringLiteral("RLE   (*.rle)"),  QStringLiteral("All Files (*.*)")};
  // JPEG is preselected; the filters appear in the order listed.
  request.selectedFilter = request.filters.at(3);
  const QString chosen = choose ? choose(request) : QString();
  // A cancel, a path that is not an existing file, or a missing control leaves the control
  // untouched. A file that is no readable picture clears it.
  if (!chosen.isEmpty() && imageControl && QFileInfo(chosen).isFile()) {
    QPixmap picture(chosen);
    if (picture.isNull())
      imageControl->clear();
    else
      imageControl->setPixmap(picture);
  }
  return chosen;
}

}  // namespace ui
