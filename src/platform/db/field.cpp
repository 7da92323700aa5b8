/*
 * Builds the engine's text values for typed row writes and checks that every field given to one
 * row comes from the same layout. When Windows-1252 encoding fails, textValue encodes each
 * character alone and lists those refused, once each, before throwing TooWide.
 */
#include "platform/db/field.h"

#include "platform/db/error.h"
#include "platform/text/codepage.h"

namespace platform::db {

expr::Value RowValues::textValue(const QString& text, std::string_view field) {
  expr::Value v;
  v.type = expr::Type::Char;
  if (text::encode(text, text::CodePage::Win1252, v.str)) return v;
  // Name the characters, so the user knows what to change; nothing is replaced unseen.
  QString refused;
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate pair is probed as one character; its halves apart would both fail.
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const QStringView ch = QStringView(text).mid(i, n);
    std::string probe;
    if (!text::encode(ch, text::CodePage::Win1252, probe) && !refused.contains(ch)) refused += ch;
    i += n;
  }
  throw DbError(DbError::Kind::TooWide, "El texto del campo " + std::string(field) +
                                            " tiene caracteres que no se pueden guardar: " + refused.toStdString() + ".");
}

void RowValues::adopt(const Layout* layout, std::string_view field) {
  if (!layout_) {
    layout_ = layout;
    return;
  }
  // Layouts are compared by address: the first field fixes the row's table, and a field of any
  // other layout throws Usage.
  if (layout != layout_)
    throw DbError(DbError::Kind::Usage, "El campo " + std::string(field) + " no es de la tabla " +
                                            std::string(layout_->table) + " de la fila que se escribe.");
}

}  // namespace platform::db
