// Form definition files (.frs) through the import. A refused file changes no structure; an
// accepted one is written and read back as the same definition, and, exported from the
// database, imported again and exported once more, gives the same file.
#include "fuzzsupport.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "shell/programstate.h"
#include "structure/formdefinitionfile.h"

using namespace kds;

namespace {

// Joins the fingerprints of the five structure tables and of the figures into one string, which
// the entry point compares before and after a refused import. An accepted form takes the longer
// path of export, import and export. The input itself is never compared, only the two exports.
QString structure(ProgramState& s)
{
    QString all;
    for (const char* table : {"forms", "tables", "rows", "columns", "titles"})
        all += fuzz::fingerprint(s.mainDb(), QString::fromLatin1(table)) + u'/';
    // The figures are in the other database, which importForm is also given, so a refusal must
    // leave them alone too.
    return all + fuzz::fingerprint(s.dataDb(), QStringLiteral("data"));
}

// The definition as its own writer puts it and its own reader takes it back.
void writeThenReadBack(const formdef::FormDef& accepted)
{
    const QString written = fuzz::tempPath(QStringLiteral("written.frs"));
    formdef::FormDef again;
    try {
        textfile::writeLines(written, formdef::formatForm(accepted));
        again = formdef::parseForm(written, nullptr);
    } catch (const KdsError& e) {
        fuzz::fail("an accepted form file cannot be written and read back", e.message());
    }
    if (!(again == accepted))
        fuzz::fail("an accepted form file does not read back as the same definition",
                   QString::fromUtf8(fuzz::readFile(written)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProgramState& s = fuzz::demo();
    const QString path = fuzz::writeInput(data, size, QStringLiteral("in.frs"));
    fuzz::Sandbox sandbox(s);
    const QString before = structure(s);
    formdef::ImportResult imported;
    try {
        imported = formdef::importForm(s.mainDb(), s.dataDb(), path, s.ask(),
                                       formdef::IncompleteTables::Import);
    } catch (const KdsError&) {
        if (structure(s) != before)
            fuzz::fail("a refused form file changed the structure");
        fuzz::refused();
        return 0;
    }
    fuzz::accepted();
    writeThenReadBack(imported.form);
    const QString first = fuzz::tempPath(QStringLiteral("back1.frs"));
    const QString second = fuzz::tempPath(QStringLiteral("back2.frs"));
    try {
        formdef::exportForm(s.mainDb(), imported.formId, first);
        const formdef::ImportResult again = formdef::importForm(
            s.mainDb(), s.dataDb(), first, s.ask(), formdef::IncompleteTables::Import);
        formdef::exportForm(s.mainDb(), again.formId, second);
    } catch (const KdsError& e) {
        fuzz::fail("an accepted form file cannot be written and read back", e.message());
    }
    if (fuzz::readFile(first) != fuzz::readFile(second))
        fuzz::fail("an accepted form file does not read back the same",
                   fuzz::difference(first, second));
    return 0;
}
