#pragma once

class QCoreApplication;
class QTranslator;

namespace kds {

// Installs Qt's own Russian texts (file dialogs, standard buttons, context menus of edits)
// from the system's Qt translations (Debian qt6-translations-l10n) and returns the translator
// (owned by the application). Returns nullptr when they are not installed: Qt's texts then
// stay English and the program works on.
QTranslator* installQtTranslations(QCoreApplication& app);

// Qt's file dialogs show dates in the system locale's time format: before the application is
// made, the time category becomes Russian unless LC_ALL fixes every category. Numbers keep
// their category (files are written with "." whatever it is).
void useRussianDatesInQtDialogs();

} // namespace kds
