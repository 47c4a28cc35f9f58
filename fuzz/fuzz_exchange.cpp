// Exchange files (.kdd name-keyed, .kds id-keyed) through the institution and report readers.
// A refused file changes no figure; an accepted one, written back and read again, writes the
// same file a second time.
#include "fuzzsupport.h"

#include "common/kdserror.h"
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "shell/programstate.h"

using namespace kds;

namespace {

// The same bytes are tried under three file extensions, twice as an institution file and once as a
// report. Each attempt opens its own Sandbox, fingerprints the figures table it may change and
// then loads the file. After a refusal the fingerprint is taken again while the Sandbox is still
// open, so that it sees what the loader left behind.
void institution(ProgramState& s, const QString& path)
{
    const auto ctx = exchange::ExchangeContext::fromState(s);
    fuzz::Sandbox sandbox(s);
    const QString before = fuzz::fingerprint(s.dataDb(), QStringLiteral("data"));
    try {
        exchange::loadInstitution(ctx, path, 4, QStringLiteral("ЛПУ"));
    } catch (const KdsError&) {
        if (fuzz::fingerprint(s.dataDb(), QStringLiteral("data")) != before)
            fuzz::fail("a refused exchange file changed the figures");
        fuzz::refused();
        return;
    }
    fuzz::accepted();
    // Both copies are written as .kdd, also when the input was .kds, so an id-keyed file is
    // checked through the name-keyed form.
    const QString first = fuzz::tempPath(QStringLiteral("back1.kdd"));
    const QString second = fuzz::tempPath(QStringLiteral("back2.kdd"));
    exchange::writeInstitutionFile(ctx, first, 4, QStringLiteral("ЛПУ"));
    try {
        exchange::loadInstitution(ctx, first, 4, QStringLiteral("ЛПУ"));
    } catch (const KdsError& e) {
        fuzz::fail("the file written from an accepted one is refused", e.message());
    }
    exchange::writeInstitutionFile(ctx, second, 4, QStringLiteral("ЛПУ"));
    // The two written files are compared with each other and not with the input, which may hold
    // the same figures in another layout.
    if (fuzz::readFile(first) != fuzz::readFile(second))
        fuzz::fail("an accepted exchange file does not read back the same",
                   fuzz::difference(first, second));
}

// Reports are stored in repdata, so that table is fingerprinted instead of data. An accepted
// report is only counted; it is not written back.
void report(ProgramState& s, const QString& path)
{
    const auto ctx = exchange::ExchangeContext::fromState(s);
    fuzz::Sandbox sandbox(s);
    const QString before = fuzz::fingerprint(s.dataDb(), QStringLiteral("repdata"));
    try {
        exchange::loadReport(ctx, path, 1, QStringLiteral("Свод"));
    } catch (const KdsError&) {
        if (fuzz::fingerprint(s.dataDb(), QStringLiteral("repdata")) != before)
            fuzz::fail("a refused report file changed the figures");
        fuzz::refused();
        return;
    }
    fuzz::accepted();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProgramState& s = fuzz::demo();
    institution(s, fuzz::writeInput(data, size, QStringLiteral("in.kdd")));
    institution(s, fuzz::writeInput(data, size, QStringLiteral("in.kds")));
    report(s, fuzz::writeInput(data, size, QStringLiteral("in.rps")));
    return 0;
}
