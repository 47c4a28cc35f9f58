#pragma once

class QCoreApplication;
class QTranslator;

namespace kds {

// Installs Qt's own Russian texts (file dialogs, standard buttons, context menus of edits)
// from the system's Qt translations (Debian qt6-translations-l10n) and returns the translator
// (owned by the application). Returns nullptr when they are not installed: Qt's texts then
// stay English and the program works on.
QTranslator* installQtTranslations(QCoreApplication& app);

} // namespace kds
