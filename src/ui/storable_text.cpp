/*
 * Finds the characters a text cannot keep in Windows-1252 by encoding its composed form one
 * character at a time, and turns them into a Spanish message for the user. An empty result from
 * either function means the whole text can be stored.
 */
#include "ui/storable_text.h"

#include <QStringList>
#include <string>

#include "platform/text/codepage.h"

namespace ui {

QString unstorableCharacters(QStringView text) {
  using platform::text::CodePage;
  // Decomposed accents (A + U+0301) are stored as their composed letter: judge that form.
  const QString composed = text.toString().normalized(QString::NormalizationForm_C);
  QString found;
  for (qsizetype i = 0; i < composed.size(); ++i) {
    qsizetype len = 1;
    // A surrogate pair is one character: encoding its halves apart would fail for both, and the
    // message must quote the pair whole.
    if (composed[i].isHighSurrogate() && i + 1 < composed.size() && composed[i + 1].isLowSurrogate()) len = 2;
    const QStringView one = QStringView(composed).mid(i, len);
    std::string bytes;
    // A failed encode marks the character; the contains test keeps each one once, in order of
    // first appearance.
    if (!platform::text::encode(one, CodePage::Win1252, bytes) && !found.contains(one)) found += one;
    i += len - 1;
  }
  return found;
}

QString renameFileAdvice() {
  return QStringLiteral("Cambie el nombre del archivo (o de su carpeta) por otro sin esos caracteres y elíjalo de nuevo.");
}

QString unstorableMessage(const QString& what, QStringView text, const QString& advice) {
  const QString chars = unstorableCharacters(text);
  if (chars.isEmpty()) return {};
  QStringList named;
  for (qsizetype i = 0; i < chars.size(); ++i) {
    // Takes two code units after a high surrogate so a pair is quoted whole, as
    // unstorableCharacters added it.
    qsizetype len = chars[i].isHighSurrogate() && i + 1 < chars.size() ? 2 : 1;
    named << QStringLiteral("«%1»").arg(chars.mid(i, len));
    i += len - 1;
  }
  // The third part is the caller's advice, or the general advice to replace the characters when
  // none is given.
  return QStringLiteral("%1 tiene caracteres que no se pueden guardar: %2.\n%3")
      .arg(what, named.join(QStringLiteral(", ")),
           advice.isEmpty() ? QStringLiteral("Cámbielos por otros (por ejemplo, la letra sin acento) y vuelva a intentarlo.")
                            : advice);
}

}  // namespace ui
