// The ministry's control lists through the importer over the demo's Links.mdb. A refused or
// failed import (a line with "!" makes the write fail) leaves the previous import in
// epokaz_controls; an accepted one stores exactly the rows it reports, and importing the same
// file again stores the same rows.
#include "fuzzsupport.h"

#include "common/kdserror.h"
#include "ministry/linksdatabase.h"
#include "ministry/ministrycontrolimporter.h"
#include "shell/programstate.h"

#include <QDir>

using namespace kds;
using namespace kds::ministry;

namespace {

QList<EpokazRow> storedRows(const QSqlDatabase& main)
{
    QList<EpokazRow> rows;
    QSqlQuery q = sql::exec(main, "SELECT original_line, epokaz_id, book_number, "
                                  "condition_number, error_type, form_code, table_num, lft, "
                                  "rght, reltion, cycl, project_formid, project_tble, "
                                  "control_type FROM epokaz_controls ORDER BY rowid");
    while (sql::next(q)) {
        EpokazRow r;
        r.original = q.value(0).toString();
        r.epokazId = q.value(1).toString();
        r.book = q.value(2).toString();
        r.condition = q.value(3).toString();
        r.errorType = q.value(4).toString();
        r.formCode = q.value(5).toString();
        r.tableNum = q.value(6).toString();
        r.left = q.value(7).toString();
        r.right = q.value(8).toString();
        r.relation = q.value(9).toString();
        r.cycle = q.value(10).toString();
        r.projectFormId = q.value(11).toInt();
        r.projectTable = q.value(12).toString();
        r.controlType = q.value(13).toInt();
        rows << r;
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProgramState& s = fuzz::demo();
    static LinksDatabase links(s.home, s.store(), s.workingYear);
    static MinistryControlImporter importer = [&] {
        // The demo's own list stays imported, so that a failed import has rows to keep.
        MinistryControlImporter first(s.mainDb(), links.db());
        first.importFile(QDir(s.baseDir).filePath(QStringLiteral("demo-ministry-controls.txt")));
        if (sql::scalar(s.mainDb(), "SELECT count(*) FROM epokaz_controls").toInt() == 0)
            fuzz::fail("the demo's ministry controls import nothing");
        // A write that fails part way (a full disk, say), for lines that hold a "!": the
        // import must then keep the rows it was replacing.
        sql::exec(s.mainDb(), "CREATE TEMP TRIGGER fuzz_failing_write BEFORE INSERT ON "
                              "main.epokaz_controls WHEN instr(NEW.original_line, '!') > 0 "
                              "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        return first;
    }();
    const QString path = fuzz::writeInput(data, size, QStringLiteral("in.txt"));
    fuzz::Sandbox sandbox(s);
    const QString before = fuzz::fingerprint(s.mainDb(), QStringLiteral("epokaz_controls"));
    MinistryImportResult result;
    try {
        result = importer.importFile(path);
    } catch (const KdsError&) {
        if (fuzz::fingerprint(s.mainDb(), QStringLiteral("epokaz_controls")) != before)
            fuzz::fail("a failed ministry control import changed epokaz_controls");
        fuzz::refused();
        return 0;
    }
    fuzz::accepted();
    if (storedRows(s.mainDb()) != result.rows)
        fuzz::fail("the imported ministry controls are not the rows the import reports");
    try {
        if (importer.importFile(path).rows != result.rows)
            fuzz::fail("a second import of the same ministry control list differs");
    } catch (const KdsError& e) {
        fuzz::fail("a ministry control list imported once is refused the second time", e.message());
    }
    if (storedRows(s.mainDb()) != result.rows)
        fuzz::fail("a second import of the same ministry control list stored other rows");
    return 0;
}
