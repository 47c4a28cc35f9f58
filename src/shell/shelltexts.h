#pragma once

#include <QString>

// The captions and questions of start-up, year and report level handling, exactly as the user
// sees them.
namespace kds::shelltext {

inline const QString kProduct = QStringLiteral("Система формирования и контроля статистических "
                                               "отчетных форм");
inline const QString kAttachCaption =
    QStringLiteral("Укажите путь к присоединяемой базе данных и ее название");
inline const QString kChooseYearCaption = QStringLiteral("Выберите отчетный год");
inline const QString kKeepLevelsQuestion =
    QStringLiteral("Переносить в новый год промежуточные отчеты?");

// "<product> - <configuration> - <year> г."
QString windowCaption(const QString& configName, int year);
// "<year> - <configuration> - <level>:"
QString applicationTitle(int year, const QString& configName, const QString& levelName);
// "Информация за <year> год не определена.\n\rСоздать?"
QString yearMissingQuestion(int year);
// "Вы действительно хотите создать базу данных для <year> года?"
QString createYearQuestion(int year);
// "Вы действительно желаете удалить \"<name>\"?"
QString deleteLevelQuestion(const QString& levelName);

} // namespace kds::shelltext
