#pragma once
// TGet: the one-line edit field of every data window. It edits one variable, reached through a
// get/set accessor, in an edit buffer shaped by a picture (platform/text/picture.h), and shows
// the focused field black on yellow.
//
// Forms are drawn in Qt Designer with plain line edits promoted to ui::TGet ("ui/tget.h"); the
// window then binds each one (setAccessor, setPicture, handlers). Designer's readOnly and
// password echo mode are honoured.
//
// Positions (caret, selection) are 0-based buffer indexes, as in the picture engine.
//
// The value reaches the variable when the focus leaves the field, after these checks in order:
// an impossible date is refused with a beep; a value that does not fit the picture, or the
// table field the field was tied to (setTableField), is refused with a message through the
// Prompter; then the window's validation decides. The validation reads the typed value with
// bufferValue() while the variable still holds the one before it, so a check can tell what
// changed; only a value it passed is stored, and a refused one never reaches the variable (one
// the check stored itself is put back). A validation that works on the variables themselves
// stores the value first with assign(). A refusal keeps the focus in the field and
// keeps what was typed. Keyboard moves (Tab, Enter, arrows, a field typed full) check before
// the focus moves; a mouse click elsewhere takes the focus back afterwards, and the button it
// pressed does not act. Every way out goes through these same checks: a field hidden with its
// tab page or switched off while edited, and a button pressed without taking the focus (a tool
// button, a mnemonic), which acts only once the field has passed them. Cut and paste while
// editing are typing; a spin step or a chosen file is a whole value, checked at once.
//
// Enter, once it has moved the focus on, goes on to the dialog, which presses its default
// button (in a QDialog also a push button that has just taken the focus, unless the form
// turns its autoDefault off). Esc always goes to the dialog. Leaving a dialog by Esc, its close
// box, or a click on Cancelar or Salir never runs the field's checks.
//
// Every check the field makes is remembered with the text it judged. A value the window set
// (binding, varPut, refresh) counts as checked, except that a date's validation still runs on
// Aceptar (a proposed date of another year is refused there). The window's validation does not run again on
// a text it has already passed (a look-up that copies values into other fields would
// overwrite what the user corrected since); a refused text is checked again, since what it
// depends on may have changed. A refused value marks the field (red frame, pale red when it
// has no focus) until a check passes: not every machine sounds a beep. Dialogs accept through
// ui/accept.h, which asks every field with checkForAccept().
//
// Text stored by other programs may hold control bytes (NUL padding, TAB, 0x81): NUL shows and
// reads as a blank, and a text the user has not touched can always be left as it is. A typed
// character the file cannot store (outside Windows-1252) is said by name, so that a text is
// never stored quietly without it.
//
// A key the field cannot take because it is full, or a character its picture refuses (a letter
// in a number, a date or a digits-only code), is refused in the field itself: it beeps, turns
// red and its tooltip says why. No message box opens, so the keys typed next still reach the
// field. The refusal is then forgotten: the field keeps what it holds, and Tab, Enter or a
// click elsewhere leave it as usual when that content is right. Only a content that is itself
// wrong (an impossible date, a failed check) holds the focus.
#include <QColor>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/db/workspace.h"
#include "platform/text/picture.h"

class QDialog;

namespace ui {

class TGet : public QLineEdit {
  Q_OBJECT

 public:
  using Value = platform::expr::Value;

  // How the field reaches its variable. A missing getter reads Nil; a missing setter makes
  // the field store nothing. The variables must outlive the field.
  struct Accessor {
    std::function<Value()> get;
    std::function<void(const Value&)> set;
  };
  // Change handler: the key (a character's code, or a Qt::Key for Tab, Return, Delete,
  // Backspace; 0 for a cut, paste or spin step), its modifiers and the field. true lets Tab and
  // Enter move on; false also skips the post-key function; nullopt ("nothing") neither moves
  // on nor skips it.
  using ChangeFn = std::function<std::optional<bool>(int key, Qt::KeyboardModifiers, TGet&)>;
  using ValidFn = std::function<bool(TGet&)>;
  using WhenFn = std::function<bool()>;
  using ActionFn = std::function<void(TGet&)>;
  using LimitFn = std::function<Value()>;
  // Run after each accepted key with the buffer; its result becomes the buffer.
  using PostKeyFn = std::function<QString(TGet&, const QString& buffer)>;
  // Chooses a file for selFile: (mask, title) -> path, empty when cancelled.
  using FileChooser = std::function<QString(const QString& mask, const QString& title)>;

  // Without an accessor the field edits a 50-blank text of its own.
  explicit TGet(QWidget* parent = nullptr);
  TGet(Accessor accessor, const QString& picture, QWidget* parent = nullptr);
  ~TGet() override;

  // Binding. A variable holding nothing (Nil) is first set to 30 blanks.
  void setAccessor(Accessor accessor);
  void setPicture(const QString& picture);
  QString picture() const { return pictureText_; }
  // The table field the value is written to later: values it could not hold are refused when
  // the focus leaves, with the table's own message. Without a picture its width and decimals
  // shape the buffer.
  void setTableField(platform::db::Alias table, std::string field);
  // The width a text is stored in, for a field tied to no table field: it takes no more.
  void setWidth(int chars);
  // The name of the table field the field was tied to, empty when none.
  QString tableFieldName() const { return QString::fromStdString(tableField_); }

  void setValid(ValidFn f) { valid_ = std::move(f); }
  void setChange(ChangeFn f) { change_ = std::move(f); }
  void setPostKey(PostKeyFn f) { postKey_ = std::move(f); }
  void setWhen(WhenFn f);
  void setRightClick(ActionFn f) { rightClick_ = std::move(f); }
  // The colours the window gives (invalid: the standard edit colours). They show whenever the
  // field has no focus.
  void setColors(const QColor& text, const QColor& pane);
  void setReadOnly(bool on);  // hides QLineEdit::setReadOnly so Designer's flag comes here
  bool isReadOnly() const { return readOnly_; }
  void setPassword(bool on);  // without a font of its own: Arial 14 px bold
  bool isPassword() const;
  // Spin arrows inside the right edge (never on a read-only field). Without actions the arrows
  // step the value; the limit functions bound the steps.
  void setSpinner(bool on, ActionFn up = {}, ActionFn down = {}, LimitFn min = {}, LimitFn max = {});
  void setLimits(LimitFn min, LimitFn max);
  bool hasSpinner() const { return spinner_ != nullptr; }

  // Value and display
  Value value() const;                    // the variable's value
  void varPut(const Value& v);            // stores it; its type becomes the field's type
  char type() const { return type_; }
  const platform::text::Picture& pictureEngine() const { return pic_; }
  void refresh();     // re-reads the variable; caret on the first editable position
  void editUpdate();  // re-reads the variable, keeping the caret
  QString cText() const;  // the text shown (the edit buffer while focused)
  void setCText(const QString& text);  // stores the text read by the field's type, refreshes
  // The edit buffer read as a value (nullopt: not readable, e.g. an impossible date).
  std::optional<Value> bufferValue() const;
  QString buffer() const { return edit_.buffer; }
  bool isEditing() const { return editing_; }
  bool hasBadDate() const { return badDate_; }  // the buffer holds an impossible date
  // Stores the buffer into the variable now (a change handler that needs it before the focus
  // leaves). False when the buffer does not read or does not fit (nothing stored, message shown).
  bool assign();

  // Caret and selection
  int caret() const;
  void setPos(int start, int end = -1);
  void setSel(int start, int end = -1) { setPos(start, end); }
  void selectAll();
  void hideSel();
  QString getSel() const;
  std::pair<int, int> getSelPos() const;
  void goHome();
  void unDo();  // back to the value at focus time

  // Clipboard and file. Pasted text goes in at the caret of a text field; a number, date or
  // logical is replaced as a whole. selFile asks the installed chooser, else the Prompter's
  // open-file dialog; a path the field or its file cannot hold is refused with a message.
  void copy();
  void cut();
  void paste();
  void paste(const QString& text);
  void selFile(const QString& mask = QStringLiteral("*.*"),
               const QString& title = QStringLiteral("Seleccione un archivo"));
  static void setFileChooser(FileChooser chooser);

  // Spin steps (the arrows, or code). False when refused (beep) or not possible.
  bool spinUp() { return spin(+1); }
  bool spinDown() { return spin(-1); }

  // The window's validation and the field's checks, as when the focus leaves.
  bool validate();
  // Aceptar's question: may the dialog take this field's value? A value checked already is
  // answered from memory (true: nothing runs again); a changed one is checked now, with its
  // messages. Disabled and read-only fields always may. False leaves the field marked.
  bool checkForAccept();
  // Whether the field's last check refused its value, or it dropped a key for want of room (the
  // field is marked, and its tooltip says why).
  bool isRefused() const { return refused_; }
  // Forgets that the current value was checked: the next Aceptar runs the validation even if
  // the user leaves the field untouched (a required field of a new record).
  void uncheck();

  // The when-condition enables or disables the field; dialogs run it when they open and when a
  // window asks them to.
  void evalWhen();
  static void evalWhenAll(QWidget* dialog);

  // Program-wide insert mode (Insert toggles it; overwrite at start).
  static bool insertMode();
  static void setInsertMode(bool on);
  // The last key a field of this dialog took (0 after a refused validation).
  static int lastKey(const QWidget* dialog);

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  enum class Move { Next, Previous };

  Value read() const;
  void write(const Value& v);
  bool writeChecked(const Value& v);
  void adopt(const Value& v);
  void reparse();
  void beginEdit();
  void endEdit();
  void showBuffer();
  void showIdle();
  void takeCaretFromView();
  void afterTheText();
  void selectRange(int from, int to);  // caret ends at `to`
  bool hasSelection() const;
  std::pair<int, int> selection() const;  // [from, to) in buffer positions
  void typeChar(QChar c, int key, Qt::KeyboardModifiers mods);
  void afterKey(int key, Qt::KeyboardModifiers mods);
  std::optional<bool> runChange(int key, Qt::KeyboardModifiers mods);
  bool changedSinceFocus() const;
  bool leaveTo(Move m);
  bool checkAndStore(bool runValid, bool forAccept = false);
  bool storePassed(const std::optional<Value>& typed, const Value& before);
  QString candidate() const;  // the text a check judges: the buffer, or the variable as edited
  void markChecked(bool ok, bool validated);
  void setRefused(bool on);
  void baseline();  // the variable's value as the window set it counts as checked
  bool takeWhole(const Value& v);
  // Whether the tied table field can hold `v`; the reason goes to `why`, or is said.
  bool fitsTable(const Value& v, QString* why = nullptr);
  // Refuses a value that does not fit: in the field itself (mark, tip, beep) when the user typed
  // it, by a message when the window set it.
  void refuseTyped(const QString& why);
  void say(const QString& text);
  void beep();
  bool spin(int direction);
  void pasteText(const QString& text);
  std::optional<Value> readText(const QString& candidate, const QString& given);
  QString tooWide(const Value& v) const;
  QString roomText() const;
  void refuseForRoom();
  void refuseCharacter(QChar c, int pos);
  QString refusedCharText() const;
  void edited();  // the user changed the buffer: a refusal for room is answered
  void showTip(const QString& text);  // empty: the field's own tooltip again
  void applyPalette(bool focused);
  void placeSpinner();
  void fitShortField();
  void moveCaret(int pos, bool extend);
  int wordLeft(int pos) const;
  int wordRight(int pos) const;
  void recordKey(int key);
  void reclaimFocus();

  Accessor acc_;
  Value own_;  // the variable of a field without accessor
  QString pictureText_;
  platform::text::Picture pic_;
  char type_ = 'C';
  int textWidth_ = 0;        // a text's buffer width: never shrinks while bound
  int contentWidth_ = 0;     // the longest text the variable held, trailing blanks aside
  int maxWidth_ = 0;         // the stored width given by the window (setWidth)
  int defaultDecimals_ = 0;  // a number without picture or table field shows these
  std::optional<platform::db::Alias> table_;
  std::string tableField_;

  platform::text::Picture::Edit edit_;
  Value atFocus_;
  bool editing_ = false;
  bool firstKey_ = false;  // the next key clears the buffer first (numbers, "@K")
  bool badDate_ = false;
  int rememberedPos_ = -1;
  bool leaving_ = false;   // a keyboard move has checked the value already

  ValidFn valid_;
  ChangeFn change_;
  PostKeyFn postKey_;
  WhenFn when_;
  ActionFn rightClick_;
  ActionFn upAction_, downAction_;
  LimitFn min_, max_;

  // The last check: the text it judged, its answer, and whether the window's validation ran.
  struct Checked {
    QString text;
    bool ok = true;
    bool validated = false;
  };
  std::optional<Checked> checked_;
  bool refused_ = false;
  bool refusedLeaving_ = false;  // refused as the focus left, and not reclaimed since
  bool roomRefused_ = false;     // a key was dropped for want of room and not corrected since
  QChar charRefused_;            // a character the picture refused, typed and not corrected since
  bool refusedSlotDigits_ = false;  // it was refused where only digits go
  bool tipShown_ = false;        // the tooltip says why the value was refused
  QString ownTip_;

  QColor textColor_, paneColor_;
  bool readOnly_ = false;
  bool password_ = false;
  QWidget* spinner_ = nullptr;
  int fittedWidth_ = 0;  // the maximum width fitShortField gave, 0 when none
};

// Escape on a dialog whose fields were changed asks "¿Desea salir sin guardar los cambios?"
// before the dialog closes. A dialog that Escape never closes (the login) says so here, so that
// nothing is asked.
void escapeNeverCloses(QDialog* dialog);
// A window that saves nothing itself (a browser whose year field only chooses what it shows, a
// list's dates) closes on Escape without the question, whatever its fields hold.
void nothingToSave(QDialog* dialog);

// Accessors over plain variables. A QString binding stores text without trailing blanks.
TGet::Accessor bindTo(platform::expr::Value& v);
TGet::Accessor bindTo(QString& s);
TGet::Accessor bindTo(double& n);
TGet::Accessor bindTo(platform::text::Date& d);
TGet::Accessor bindTo(bool& b);

}  // namespace ui
