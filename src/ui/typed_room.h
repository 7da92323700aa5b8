#pragma once
// An editable list (a combo box whose text may also be typed) stores its text in a table field
// that may be narrower than the list's longest entries. What the user types is held to the
// field's width in the field itself, as a TGet holds it: the key that would go past it is
// refused with a beep, the field turns pale red and its tooltip says the limit. An entry chosen
// from the list goes in whole and is stored cut to the field's width, as the catalogue's names
// always were; a text edited from such an entry that stays longer than the field is refused on
// Aceptar (typedTextTooLong), never cut unseen.
#include <QString>

class QComboBox;

namespace ui {

void limitTypedText(QComboBox* combo, int width);

// The message refusing the combo's text when it is longer than `width` and is not one of its
// entries, naming the field as `what` ("El concepto"); empty when it may be stored.
QString typedTextTooLong(const QComboBox* combo, int width, const QString& what);

}  // namespace ui
