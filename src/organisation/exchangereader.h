#pragma once

#include "organisation/exchangecontext.h"
#include "organisation/exchangeline.h"
#include "organisation/formselection.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>

namespace kds {

class UserPrompt;

namespace exchange {

// The largest figure a file may carry: beyond it a value means nothing a report can count, and
// sums of such values overflow.
inline constexpr double kMaxFigure = 1e15;

// One line of a file that has passed the check: its text fields and its numbers.
struct ParsedLine {
    QString year;
    QString form;
    QString table;
    double value = 0;
    int column = 0;
    int row = 0;
};

// Reads and checks the whole file: every non-empty line must have six quoted fields, a number
// no larger than kMaxFigure as value and whole numbers as column and row; a byte-order mark,
// UTF-16 or UTF-8 refuses the file. Throws KdsError naming the file, the line
// number and what is wrong, before any reader has touched the database.
QList<ParsedLine> readExchangeFile(const QString& path);

// Finds forms and tables of exchange lines in the table catalogue, remembering what it found.
class TableResolver {
public:
    explicit TableResolver(const Catalogues& catalogues);

    // The upper-cased name of the form a line's form field names; empty when none.
    QString formName(const QString& field, bool idKeyed) const;
    // The catalogue index of the first table of the form whose number begins with the field
    // (letter case ignored); -1 when none.
    int tableIndex(const QString& formName, const QString& tableField);
    int ident(int index) const;
    // The data area: column and row (storage coordinates) inside the table's working cells.
    bool insideDataArea(int index, int column, int row) const;
    // The idents of a form's tables.
    QList<int> tablesOfForm(const QString& formName) const;

private:
    const Catalogues& m_catalogues;
    QHash<QString, int> m_formIdByName;
    QHash<QString, int> m_tableCache;
};

struct LoadResult {
    int inserted = 0;
    int ignored = 0; // lines of the file that were not inserted
    QString message; // the closing message the window shows
};

struct GroupLoadResult {
    int loadedFiles = 0;
    int inserted = 0;
    // "Пропущенные ЛПУ": names not found, "<name> (код <id>)" when the id of the name is not
    // one of that name, "<name> (коды <id>, <id>)" when the name is shared and has no id.
    QStringList skipped;
    QString message;
};

// Administrative structure window, one institution: replaces the institution's figures of the
// year (or, with "Выбранные формы", those of the selected forms) by the file's cells that fall
// into a table's data area.
LoadResult loadInstitution(const ExchangeContext& ctx, const QString& path, int unitId,
                           const QString& unitName, const FormSelection& selection = {});

// Both readers below refuse a file of which no line would load (no lines, none of the working
// year, not in Windows-1251, no table of the structure) before anything is deleted, with a
// message that says which.

// Summary reports window: replaces the report's figures of the year by every line of the year.
LoadResult loadReport(const ExchangeContext& ctx, const QString& path, int reportId,
                      const QString& reportName);

// Forms list: replaces the figures of one form of the current institution or report.
LoadResult loadForm(const ExchangeContext& ctx, const QString& path, const QString& figuresTable,
                    int unit, int formId);

// Table editor: replaces the figures of one table of the current institution or report.
LoadResult loadTable(const ExchangeContext& ctx, const QString& path, const QString& figuresTable,
                     int unit, int formId, const QString& tableNumber);

// Administrative structure window, group: each file goes to the institution named by its file
// name (InstitutionFinder); a name that several institutions share goes by the id after the
// year, and without one the file is not loaded. Every file is checked before anything is deleted,
// and the whole group loads in one transaction. Institutions not found are told through the prompt
// (when given) and listed.
GroupLoadResult loadGroup(const ExchangeContext& ctx, const QStringList& paths,
                          const FormSelection& selection = {}, UserPrompt* prompt = nullptr);

// Forms list, "Групповая подгрузка таблицы": one table of many institutions.
GroupLoadResult loadTableGroup(const ExchangeContext& ctx, const QStringList& paths, int formId,
                               const QString& tableNumber, UserPrompt* prompt = nullptr);

// "Справка" -> "По входным файлам": for one institution file, the number of lines of the working
// year per table ident. Tables resolve as the readers resolve them, except that the table
// number is compared with letter case; lines whose table does not resolve are not counted.
QMap<int, int> countLinesPerTable(const ExchangeContext& ctx, const QString& path);

} // namespace exchange
} // namespace kds
