/*
 * Shows the reporting year and the configured databases from the settings file, read once when the
 * window is built, so later changes to the file do not appear in it.
 */
#include "app/startwindow.h"

#include "shell/settingsfile.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

StartWindow::StartWindow(const ProgramHome& home, QWidget* parent) : QWidget(parent)
{
    const SettingsFile settings = SettingsFile::load(home.settingsFile());
    const int year = settings.year(QDate::currentDate().year());
    const QStringList names = settings.configurationNames();
    const int last = settings.last();
    // last is an index into names and may not fit them: with 2 names, -1 or 5 leaves the title's
    // database part empty.
    const QString current = last >= 0 && last < names.size() ? names.at(last) : QString();

    setWindowTitle(
        QStringLiteral("Система формирования и контроля статистических отчетных форм - %1 - %2 г.")
            .arg(current)
            .arg(year));
    // The layout belongs to the window and hands it every widget added, so Qt deletes them all
    // together with the window.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("<b>Система формирования и контроля статистических отчетных форм</b>")));
    layout->addWidget(new QLabel(QStringLiteral("Отчетный год: %1").arg(year)));
    layout->addWidget(new QLabel(QStringLiteral("База данных:")));
    auto* list = new QListWidget;
    for (const QString& n : names)
        list->addItem(n + QStringLiteral(" — ")
                      + QDir::toNativeSeparators(settings.configurationDir(n)));
    // Rows follow the order of names, so the same index serves here. It is set after the items are
    // added, since a row must exist to be selected.
    list->setCurrentRow(last);
    layout->addWidget(list);
    auto* quit = new QPushButton(QStringLiteral("Завершение работы"));
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(quit);
    resize(640, 360);
}

} // namespace kds
