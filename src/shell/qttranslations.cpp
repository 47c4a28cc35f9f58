/*
 * Makes Qt's own texts and file dialog dates Russian, through a translator and the environment
 * respectively.
 */
#include "shell/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kds {

QTranslator* installQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Tries qtbase_ru_RU before the plainer qtbase_ru.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), dir)) {
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}

void useRussianDatesInQtDialogs()
{
    // An empty LC_ALL counts as unset, so LC_TIME still takes effect.
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_TIME", "ru_RU.UTF-8");
}

} // namespace kds
