/*
 * Builds the window texts and questions that contain a year, a configuration name or a level name,
 * leaving it to the callers to show them.
 */
#include "shell/shelltexts.h"

namespace kds::shelltext {

QString windowCaption(const QString& configName, int year)
{
    return kProduct + QStringLiteral(" - ") + configName + QStringLiteral(" - ")
           + QString::number(year) + QStringLiteral(" г.");
}

QString applicationTitle(int year, const QString& configName, const QString& levelName)
{
    return QString::number(year) + QStringLiteral(" - ") + configName + QStringLiteral(" - ")
           + levelName + u':';
}

QString yearMissingQuestion(int year)
{
    return QStringLiteral("Информация за %1 год не определена.").arg(year) + QStringLiteral("\n\r")
           + QStringLiteral("Создать?");
}

QString createYearQuestion(int year)
{
    return QStringLiteral("Вы действительно хотите создать базу данных для %1 года?").arg(year);
}

QString deleteLevelQuestion(const QString& levelName)
{
    // One arg() call fills the name in a single pass, so a level named "%1" appears literally.
    return QStringLiteral("Вы действительно желаете удалить \"%1\"?").arg(levelName);
}

} // namespace kds::shelltext
