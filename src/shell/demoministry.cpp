#include "shell/demoministry.h"

#include "common/textfile.h"
#include "storage/localfile.h"
#include "storage/sql.h"
#include "storage/store.h"

#include <QDir>
#include <QSqlQuery>
#include <QUuid>

namespace kds {

namespace {

// Ministry form codes as the ministry writes them: "30" (short, looked up as 03000), "1200"
// (four characters, looked up as 12000) and "01400". Rows and columns are keyed by the
// five-character code, the ministry's table number and the number.
struct DemoTable {
    const char* msk;
    const char* kds;
    bool inverted;
    QList<std::pair<int, int>> rows; // ministry row -> our row (an inverted table: our graph)
    QList<std::pair<int, int>> cols; // ministry column -> our graph (inverted: our row)
};

QList<DemoTable> demoTables()
{
    auto range = [](int from, int to, int first) {
        QList<std::pair<int, int>> pairs;
        for (int i = from; i <= to; ++i)
            pairs.append({i, first + i - from});
        return pairs;
    };
    QList<std::pair<int, int>> tens;
    for (int i = 1; i <= 6; ++i)
        tens.append({i * 10, i});
    return {
        {"030001000", "Ф101(1000)", false, range(1, 7, 1), range(1, 6, 3)},
        // The ministry numbers this table 2100 and its rows by tens.
        {"030002100", "Ф101(2000)", false, tens, range(1, 6, 3)},
        // Inverted: the ministry's rows are our graphs, its columns our rows.
        {"030003000", "Ф101(3000)", true, range(1, 3, 3), range(1, 6, 1)},
        {"120001000", "Ф102(1000)", false, range(1, 5, 1), range(1, 4, 3)},
        {"014001000", "Ф103(1000)", false, range(1, 4, 1), range(1, 4, 3)},
    };
}

void writeLinks(const QString& path)
{
    const QString name = QStringLiteral("demo-links-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = localfile::create(name, path);
        Transaction tx(db);
        for (const char* statement : {"CREATE TABLE forms (mf TEXT, nf TEXT)",
                                      "CREATE TABLE tables (msk TEXT, kds TEXT, inv INTEGER)",
                                      "CREATE TABLE rows (mskrow TEXT, kdsrow TEXT)",
                                      "CREATE TABLE cols (mskcol TEXT, kdscol TEXT)",
                                      "CREATE TABLE raz (a1 TEXT, a2 TEXT, r3 INTEGER)",
                                      "CREATE TABLE kodif (a1 TEXT, a2 TEXT)"})
            sql::exec(db, QString::fromLatin1(statement));
        for (const auto& [mf, nf] :
             {std::pair{"03000", "Ф101"}, std::pair{"12000", "Ф102"}, std::pair{"01400", "Ф103"}})
            sql::exec(db, "INSERT INTO forms VALUES (?, ?)",
                      {QString::fromUtf8(mf), QString::fromUtf8(nf)});
        for (const DemoTable& t : demoTables()) {
            const QString msk = QString::fromLatin1(t.msk);
            sql::exec(db, "INSERT INTO tables VALUES (?, ?, ?)",
                      {msk, QString::fromUtf8(t.kds), t.inverted ? 1 : 0});
            for (const auto& [m, k] : t.rows)
                sql::exec(db, "INSERT INTO rows VALUES (?, ?)",
                          {msk + QString::number(m).rightJustified(3, u'0'), QString::number(k)});
            for (const auto& [m, k] : t.cols)
                sql::exec(db, "INSERT INTO cols VALUES (?, ?)",
                          {msk + QString::number(m).rightJustified(2, u'0'), QString::number(k)});
        }
        sql::exec(db, "INSERT INTO raz VALUES ('3000', 'Сведения о медицинских кадрах и коечном "
                      "фонде', 0), ('12000', 'Сведения о посещениях и заболеваемости', 0), "
                      "('1400', 'Сведения о дневных стационарах', 1)");
        sql::exec(db, "INSERT INTO kodif VALUES ('450000', 'Демо-регион (вся территория)'), "
                      "('450100', 'Первый район'), ('4502', 'Второй район')");
        tx.commit();
    }
    localfile::close(name);
}

// Lines that match demo controls, differ from them, reverse their relations, and use every
// header and splitting rule the import knows.
QStringList demoControlLines()
{
    return {
        QStringLiteral("0100000101(30,1000,1,1:6)=(30,1000,2:6,1:6)"), // as Ф101 (1000) has it
        QStringLiteral("0100000201(30,1000,6,1:6)>=(30,1000,7,1:6)"),  // the same, sides swapped
        QStringLiteral("0100000301(30,1000,1:7,2)>(30,1000,1:7,1)"),   // another relation
        QStringLiteral("0100000401(30,1000,7,1:6)<=(30,1000,1,1:6)"),  // ours has none
        QStringLiteral("(30,1000,2,1)>=(30,1000,3,1)"),                // no header at all
        QStringLiteral("010000070,(30,1000,5,1П6)<=(30,1000,4,1П6)"),  // a one-character error type
        QStringLiteral("0100000801(30,1000,3,1:6)<=(30,1000,2,1:6)*"), // a closing star
        QStringLiteral("0100000901 без ссылок и без запятых"),         // skipped: no comma
        QStringLiteral("0100001001(30,1000,1,1)+(30,1000,2,1)"),       // skipped: no relation
        QStringLiteral("0100001101(30,2100,10:60,1)>=(30,1000,1:6,1)"), // between tables
        QStringLiteral("0100001201(01400,1000,3,2)<=(1200,1000,2,1)"),  // between forms, as ours
        QStringLiteral("0100001301(47,1000,1,1)>=(47,1000,2,1)"),       // a form without mapping
        QStringLiteral("0100001401(30,1000,1,1.2)=(30,1000,2,3.4)"),    // split into two
        QStringLiteral("0100001501(30,1000,1,1)+(30,1000,1,2)+(30,1000,1,3)<=(30,1000,2,1:3)"),
        QStringLiteral("0100001601(30,1000,1,1)>=(30,1000,2-3,1)"), // rows 2 minus 3
        QStringLiteral("0100001701(30,1000,'1',1:6)>0"),            // a literal row list
        QStringLiteral("0100001801(30,1000,1,9)>=0"),               // an unmapped column
    };
}

} // namespace

void writeDemoMinistry(const QString& baseDir, int year)
{
    writeLinks(Store::folder(baseDir).linksFile(year));
    textfile::writeLines(QDir(baseDir).filePath(QStringLiteral("demo-ministry-controls.txt")),
                         demoControlLines());
}

} // namespace kds
