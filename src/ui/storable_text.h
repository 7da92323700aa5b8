#pragma once
// Text the user gives (typed, pasted, a chosen file's path, notes) is kept in files written in
// Windows-1252. A character that code page has no byte for would come back as "?", so every
// place that stores user text asks here first and refuses the text with a message naming the
// characters, keeping what the user typed.
#include <QString>
#include <QStringView>

namespace ui {

// The characters of `text` that Windows-1252 cannot store, each once, in order of appearance
// (decomposed accents count as their composed letter). Empty when the whole text can be stored.
QString unstorableCharacters(QStringView text);

// "<what> tiene caracteres que no se pueden guardar: «ł», «ő». ..." for the characters of
// `text`; empty when the text can be stored. `what` names the text for the user ("La ruta del
// archivo", "Las notas").
// `advice` (optional) says what to do instead of the general advice to change the characters.
QString unstorableMessage(const QString& what, QStringView text, const QString& advice = {});

// The advice for a chosen file's path: rename the file or its folder.
QString renameFileAdvice();

}  // namespace ui
