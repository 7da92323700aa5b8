#pragma once
// The resource library: the external file TARNELO.rcc of the program folder, registered at
// start and released at exit. Bitmaps, icons, the "Hand" cursor, the installation's pictures and
// the hover sounds are asked for by name; a name the library lacks gives an empty picture (a
// window never fails because a picture is missing).
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace platform::gui {

inline const QString kResourceLibrary = QStringLiteral("TARNELO.rcc");

// Registers the library of `programFolder` (file name found whatever its case); false when it
// is missing or unreadable. Loading again first releases the library loaded before.
bool loadResourceLibrary(const QString& programFolder);
void releaseResourceLibrary();
bool resourceLibraryLoaded();

// ":/bitmaps/NAME" (the library holds each bitmap at ":/NAME" as well); a name the library holds
// in another case only is found in that case.
QPixmap bitmap(const QString& name);
// Every name bitmap() was asked for in this run, sorted: what the windows ask the library for.
QStringList askedBitmaps();
// ":/icons/NAME".
QIcon windowIcon(const QString& name);
// The "Hand" cursor over buttons and links (the kit's pointing hand without the library).
QCursor handCursor();
// A picture delivered with the installation: the file of that name in the program folder when
// there is one, else the library's copy.
QPixmap picture(const QString& programFolder, const QString& fileName);

}  // namespace platform::gui
