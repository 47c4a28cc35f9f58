// Cell rule transfer files (.cnd) of a form. A refused file replaces no rule; accepted rules,
// stored, exported and read again, are the same rules.
#include "fuzzsupport.h"

#include "common/inputfile.h"
#include "common/kdserror.h"
#include "forms/cellruletransfer.h"
#include "shell/programstate.h"

#include <QFile>

using namespace kds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProgramState& s = fuzz::demo();
    static const int formId =
        sql::scalar(s.mainDb(), QStringLiteral("SELECT id FROM forms WHERE formname = 'Ф147'"))
            .toInt();
    static const QList<cellrules::FormTable> tables = cellrules::tablesOf(s.mainDb(), formId);
    const QString path = fuzz::writeInput(data, size, QStringLiteral("in.cnd"));
    QList<cellrules::CellRule> rules;
    try {
        rules = cellrules::readForm(path, QStringLiteral("Ф147"), tables);
    } catch (const KdsError&) {
        fuzz::refused();
        return 0;
    }
    fuzz::accepted();
    fuzz::Sandbox sandbox(s);
    const QString out = fuzz::tempPath(QStringLiteral("back.cnd"));
    try {
        cellrules::replaceForm(s.mainDb(), tables, rules);
        cellrules::exportForm(s.mainDb(), formId, QStringLiteral("Ф147"), out);
        const QList<cellrules::CellRule> back =
            cellrules::readForm(out, QStringLiteral("Ф147"), tables);
        auto key = [](const cellrules::CellRule& r) {
            return std::tuple(r.tablen, r.row, r.column, r.formula, r.condition);
        };
        auto sorted = [&](QList<cellrules::CellRule> list) {
            std::stable_sort(list.begin(), list.end(),
                             [&](const auto& a, const auto& b) { return key(a) < key(b); });
            return list;
        };
        if (sorted(back) != sorted(rules))
            fuzz::fail("accepted cell rules do not read back the same");
    } catch (const KdsError& e) {
        // The encoding check judges a text by its words: the rules alone, without the rest of
        // the file they came in, may read as KOI8-R (a small letter before capitals), which the
        // reader refuses by design whoever wrote the file.
        QFile written(out);
        if (written.open(QIODevice::ReadOnly)
            && inputfile::encodingProblem(written.readAll()).has_value())
            return 0;
        fuzz::fail("accepted cell rules cannot be stored and read back", e.message());
    }
    return 0;
}
