// Indicator set files (.stt) as the indicator tree imports them into a set. A refused file
// changes neither the tree nor its titles and formulas; an accepted one, exported with its
// set, imported as a new set and exported again, gives the same file.
#include "fuzzsupport.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "indicators/indicatorset.h"
#include "indicators/sttfile.h"
#include "shell/programstate.h"

using namespace kds;

namespace {

const QStringList kTables{QStringLiteral("tree"), QStringLiteral("col_titles"),
                          QStringLiteral("row_titles"), QStringLiteral("formulas")};

QString indicatorTree(const QSqlDatabase& main)
{
    QString all;
    for (const QString& table : kTables)
        all += fuzz::fingerprint(main, table) + u'\n';
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProgramState& s = fuzz::demo();
    static const int into = [&] {
        const QList<IndicatorSetNode> tree = readIndicatorTree(s.mainDb());
        if (tree.isEmpty())
            fuzz::fail("the demo has no indicator set");
        return tree.first().ident;
    }();
    const QString path = fuzz::writeInput(data, size, QStringLiteral("in.stt"));
    fuzz::Sandbox sandbox(s);
    const QString before = indicatorTree(s.mainDb());
    try {
        importSttFile(s.mainDb(), path, into);
    } catch (const KdsError&) {
        if (indicatorTree(s.mainDb()) != before)
            fuzz::fail("a refused indicator set file changed the indicator tree");
        fuzz::refused();
        return 0;
    }
    fuzz::accepted();
    const QString first = fuzz::tempPath(QStringLiteral("back1.stt"));
    const QString second = fuzz::tempPath(QStringLiteral("back2.stt"));
    try {
        exportSttFile(s.mainDb(), into, first);
        const SttFile file = parseSttLines(textfile::readLines(first), QStringLiteral("back1.stt"));
        const int copy = importSttAsNewSet(s.mainDb(), file, QStringLiteral("Копия"));
        exportSttFile(s.mainDb(), copy, second);
    } catch (const KdsError& e) {
        fuzz::fail("the file exported from an accepted indicator set is refused", e.message());
    }
    if (fuzz::readFile(first) != fuzz::readFile(second))
        fuzz::fail("an accepted indicator set does not read back the same",
                   fuzz::difference(first, second));
    return 0;
}
