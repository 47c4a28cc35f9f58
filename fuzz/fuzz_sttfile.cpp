// Indicator set files (.stt) as the indicator tree imports them into a set. A refused file
// changes neither the tree nor its titles and formulas; an accepted one, exported with its
// set, imported as a new set and exported again, reads back the same.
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
    // The writer turns tabs and line ends in set names into blanks, and the tree keeps the
    // sets of one parent in the order of their names: the first file written may list
    // siblings in another order than the next. So the first file must hold the same sets,
    // titles and formulas as the second, and from the second on the files are equal.
    const QString first = fuzz::tempPath(QStringLiteral("back1.stt"));
    const QString second = fuzz::tempPath(QStringLiteral("back2.stt"));
    const QString third = fuzz::tempPath(QStringLiteral("back3.stt"));
    SttFile read1, read2;
    try {
        exportSttFile(s.mainDb(), into, first);
        read1 = parseSttLines(textfile::readLines(first), QStringLiteral("back1.stt"));
        const int copy = importSttAsNewSet(s.mainDb(), read1, QStringLiteral("Копия"));
        exportSttFile(s.mainDb(), copy, second);
        read2 = parseSttLines(textfile::readLines(second), QStringLiteral("back2.stt"));
        const int again = importSttAsNewSet(s.mainDb(), read2, QStringLiteral("Копия"));
        exportSttFile(s.mainDb(), again, third);
    } catch (const KdsError& e) {
        fuzz::fail("the file exported from an accepted indicator set is refused", e.message());
    }
    const auto names = [](const SttFile& f) {
        QStringList out;
        for (const SttFile::Set& set : f.sets)
            out << set.name;
        out.sort();
        return out;
    };
    if (names(read1) != names(read2) || read1.columns.size() != read2.columns.size()
        || read1.rows.size() != read2.rows.size() || read1.formulas.size() != read2.formulas.size())
        fuzz::fail("an accepted indicator set does not read back with the same sets",
                   fuzz::difference(first, second));
    if (fuzz::readFile(second) != fuzz::readFile(third))
        fuzz::fail("an accepted indicator set does not read back the same",
                   fuzz::difference(second, third));
    return 0;
}
