#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The ministry's control list translated into this system's reference language through the
// mapping database Links.mdb and kept in `epokaz_controls` for the matching window.
namespace kds::ministry {

// A reference in the ministry's notation: form, table, rows, columns ("30,1000,1:5,3").
struct MinistryReference {
    QString formCode;
    QString table;
    QString rows;
    QString columns;
    bool quotedRows = false;
    bool quotedColumns = false;
    bool operator==(const MinistryReference&) const = default;
};

// One line after the header rule: nullopt for a line that is skipped (no comma, no relation).
struct MinistryLine {
    QString original;
    QString epokazId, book, condition, errorType;
    QString left, relation, right;
};
std::optional<MinistryLine> readMinistryLine(const QString& line);

// What one line becomes in `epokaz_controls` (one row per condition after splitting).
struct EpokazRow {
    QString original, epokazId, book, condition, errorType;
    QString formCode, tableNum;
    QString left, right, relation, cycle;
    int projectFormId = 0;
    QString projectTable;
    int controlType = 0;
    bool operator==(const EpokazRow&) const = default;
};

struct MinistryImportResult {
    int lines = 0;         // lines imported
    int skipped = 0;       // lines whose forms have no mapping
    QStringList formCodes; // the unmapped form codes, sorted, once each
    QList<EpokazRow> rows; // what was stored
    // "Пропущено контролей: ..." when lines were skipped, else empty.
    QString skippedMessage() const;
    QString closingMessage() const; // "Импорт завершен. Импортировано строк: N"
};

class MinistryControlImporter {
public:
    // `links` may be invalid: nothing then maps and every line is skipped.
    MinistryControlImporter(const QSqlDatabase& main, const QSqlDatabase& links);

    // The five-character form code of table and form lookups (30 -> 03000).
    static QString normalisedFormCode(const QString& code);
    // Splits "30,1000,1,3" (quoted fields taken as they are); nullopt for fewer than 4 fields.
    static std::optional<MinistryReference> parseReference(const QString& text);

    int systemFormId(const QString& ministryForm) const;
    QString systemFormName(const QString& ministryForm) const;
    // "(1000)", "(3.1000)" for an unmapped table of form 30, empty for no table.
    QString systemTableCode(const QString& ministryForm, const QString& ministryTable) const;
    // A row list (or, with columns, a column list) in our numbering.
    QString translateList(const QString& ministryForm, const QString& ministryTable, int formId,
                          const QString& tableCode, const QString& list, bool columns) const;
    QString translateReference(const MinistryReference& ref) const;

    // Translates one line into its rows; an empty list for a line without references; sets
    // `unmapped` to the codes of a line whose forms do not map.
    QList<EpokazRow> translateLine(const MinistryLine& line, QStringList* unmapped) const;

    // Reads and translates the whole file, then replaces `epokaz_controls` in one transaction:
    // a failure leaves the previous import in place. `progress` gets (line, total).
    MinistryImportResult importFile(const QString& path,
                                    const std::function<void(int, int)>& progress = {});

    // "Проставить описания для всех контролей": the number of descriptions stored.
    int writeDescriptions(const std::function<void(int, int)>& progress = {});

private:
    struct TableMap {
        bool inverted = false;
        QHash<QString, QString> numbers;
    };
    TableMap numberMap(const QString& prefix, bool columns) const;

    QSqlDatabase m_main;
    QSqlDatabase m_links;
    QHash<QString, QString> m_forms;  // mf -> nf
    QHash<QString, QString> m_tables; // msk -> kds
    QHash<QString, int> m_formIds;    // formname (upper) -> id
    mutable QHash<QString, TableMap> m_numberMaps;
};

// Finishing steps of one side (control type 0, 1 or 2).
QString finishSide(const QString& side, int controlType);

} // namespace kds::ministry
