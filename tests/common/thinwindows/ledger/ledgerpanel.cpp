#include "ledger/ledgerpanel.h"

#include "ledger/ledgerstore.h"
#include "storage/sql.h" // flagged
#include <QSqlQuery> // flagged
#include <QSqlDatabase>
#include <QtSql> // flagged

void LedgerPanel::fill(ProgramState& state)
{
    // A comment may speak of sql::exec and "SELECT" without being code.
    const QStringList names = ledgerNames(state.mainDb());
    LedgerImporter importer(state.mainDb(), QSqlDatabase());
    if (!state.mainDb().isValid() || !state.mainDb().isOpen())
        return;
    dialog.exec();
    saveFile.commit();
    QSqlQuery q(state.mainDb()); // flagged
    const QVariant n = kds::sql::scalar(state.mainDb(), statement); // flagged
    state.mainDb().exec(QStringLiteral("DELETE FROM ledger")); // flagged
    state.mainDb().exec(statement); // a statement in a variable is caught where its text is written
    state.mainDb().transaction(); // flagged
    state.mainDb().rollback(); // flagged
    Transaction tx(state.mainDb()); // flagged
    QSqlDatabase::database(QStringLiteral("dbmain")); // flagged
    const QString statement = QStringLiteral("UPDATE ledger SET name = ?"); // flagged
    const QString where = u" WHERE id = ?"_s; // flagged
    const QString order = "ORDER BY ind, id"; // flagged
    label->setText(QStringLiteral("Выберите форму"));
    label->setText(QStringLiteral("SELECTED")); // an English word that only starts like SQL
}
