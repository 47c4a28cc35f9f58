// Control files (.kds of controls) through the loader, appending and replacing. A refused file
// changes no control; accepted controls, written out, loaded in place of all and written
// again, give the same file.
#include "fuzzsupport.h"

#include "common/kdserror.h"
#include "controls/controlfile.h"
#include "shell/programstate.h"

using namespace kds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProgramState& s = fuzz::demo();
    const QString path = fuzz::writeInput(data, size, QStringLiteral("in.kds"));
    for (const auto mode : {controls::LoadMode::Append, controls::LoadMode::Replace}) {
        fuzz::Sandbox sandbox(s);
        const QString before = fuzz::fingerprint(s.mainDb(), QStringLiteral("int_control"));
        try {
            controls::loadControls(s.mainDb(), path, mode);
        } catch (const KdsError&) {
            if (fuzz::fingerprint(s.mainDb(), QStringLiteral("int_control")) != before)
                fuzz::fail("a refused control file changed the controls");
            fuzz::refused();
            continue;
        }
        fuzz::accepted();
        const QString first = fuzz::tempPath(QStringLiteral("back1.kds"));
        const QString second = fuzz::tempPath(QStringLiteral("back2.kds"));
        controls::writeAllControls(s.mainDb(), first);
        try {
            controls::loadControls(s.mainDb(), first, controls::LoadMode::Replace);
        } catch (const KdsError& e) {
            fuzz::fail("the control file written from accepted controls is refused", e.message());
        }
        controls::writeAllControls(s.mainDb(), second);
        if (fuzz::readFile(first) != fuzz::readFile(second))
            fuzz::fail("accepted controls do not read back the same",
                       fuzz::difference(first, second));
    }
    return 0;
}
