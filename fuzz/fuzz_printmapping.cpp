// Print mapping files (forms/<form>.txt) through the rough and the debug print of a demo
// form, as the forms list runs them. Every line is read the same when its fields are written
// out again; a line the print cannot use is named and skipped, the figures stay as they were.
#include "fuzzsupport.h"

#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "forms/formprinting.h"
#include "shell/programstate.h"
#include "storage/programhome.h"

#include <QFile>

using namespace kds;

namespace {

struct Target {
    int formId = 0;
    QString formName;
    QString mapping;
};

// A line written back from its fields reads as the same fields.
void checkLine(const QString& text)
{
    const ParsedMappingLine parsed = parseMappingLine(text, 1);
    if (!parsed.ok())
        return;
    const MappingLine& l = parsed.line;
    // Joined, not through arg(): the table field may hold "%1" itself.
    const QString again =
        QStringList{QString::number(l.documentTable), QString::number(l.documentColumn),
                    QString::number(l.documentRow),   l.tableField,
                    QString::number(l.firstGraph),    QString::number(l.firstRow),
                    QString::number(l.lastGraph),     QString::number(l.lastRow)}
            .join(u',');
    const ParsedMappingLine back = parseMappingLine(again, 1);
    if (!back.ok())
        kds::fuzz::fail("a mapping line written from its fields is not read", again);
    const MappingLine& b = back.line;
    if (b.documentTable != l.documentTable || b.documentColumn != l.documentColumn
        || b.documentRow != l.documentRow || b.tableNumber != l.tableNumber
        || b.firstGraph != l.firstGraph || b.firstRow != l.firstRow || b.lastGraph != l.lastGraph
        || b.lastRow != l.lastRow)
        kds::fuzz::fail("a mapping line does not read back the same", text + u'\n' + again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProgramState& s = fuzz::demo();
    static const Target target = [&] {
        Target t;
        QSqlQuery q = sql::exec(s.mainDb(), "SELECT id, formname FROM forms ORDER BY ind, id");
        const QString dir = layout::formsDir(s.baseDir, s.workingYear);
        while (sql::next(q) && t.mapping.isEmpty()) {
            const QString path = mappingFilePath(dir, q.value(1).toString());
            if (QFile::exists(path)) {
                t = {q.value(0).toInt(), q.value(1).toString(), path};
            }
        }
        if (t.mapping.isEmpty())
            fuzz::fail("the demo has no print mapping file");
        s.mode = QStringLiteral("Input");
        s.dataTable = QStringLiteral("data");
        s.currentUnit = sql::scalar(s.dataDb(), "SELECT min(hospital) FROM data").toInt();
        return t;
    }();
    {
        QFile file(target.mapping);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::fail("cannot write the mapping file", target.mapping);
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    for (const QString& line : readMappingFile(target.mapping))
        checkLine(line);

    const QString before = fuzz::fingerprint(s.dataDb(), QStringLiteral("data"));
    FormPrinter printer(s, target.formId, target.formName, QStringLiteral("Фаззинг"));
    PrintResult rough;
    try {
        rough = printer.roughPrint(fuzz::tempPath(QStringLiteral("rough.docx")));
        printer.debugPrint(fuzz::tempPath(QStringLiteral("debug.docx")));
    } catch (const KdsError& e) {
        fuzz::fail("a print over a readable template and mapping file failed", e.message());
    }
    if (auto* prompt = dynamic_cast<ScriptedPrompt*>(s.prompt))
        prompt->clear();
    if (fuzz::fingerprint(s.dataDb(), QStringLiteral("data")) != before)
        fuzz::fail("a print changed the figures");
    if (rough.skippedLines.isEmpty())
        fuzz::accepted();
    else
        fuzz::refused();
    return 0;
}
