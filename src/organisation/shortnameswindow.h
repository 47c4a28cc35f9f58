#pragma once

#include "organisation/shortnames.h"
#include "storage/programhome.h"

#include <QDialog>
#include <QSqlDatabase>

class QTableWidget;

namespace kds {

// "Пожалуйста, введите сокращенные наименования для ЛПУ": the short names the forms list
// shows, kept in ShortNames.txt of the program home.
class ShortNamesWindow : public QDialog {
    Q_OBJECT
public:
    ShortNamesWindow(const ProgramHome& home, const QSqlDatabase& main, QWidget* parent = nullptr);

    QTableWidget* grid() const { return m_grid; }
    QList<shortnames::Entry> entries() const;

    // "Обновить список ЛПУ".
    void RefreshClick();
    // OK: every row back into the file, short names cut to 30 characters.
    void OkClick();

private:
    void showEntries(const QList<shortnames::Entry>& entries);

    ProgramHome m_home;
    QSqlDatabase m_main;
    QTableWidget* m_grid;
};

} // namespace kds
