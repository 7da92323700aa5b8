#pragma once
// Qt's own texts (file and print dialogs, standard buttons, context menus) in Spanish, from
// the translations the system ships with Qt (Debian: qt6-translations-l10n).
class QCoreApplication;

namespace platform::gui {

// Installs the Spanish translation of Qt's own texts on the application; false when the system
// has none (the dialogs then stay in English, nothing else changes).
bool installSpanishQtTranslations(QCoreApplication& app);

}  // namespace platform::gui
