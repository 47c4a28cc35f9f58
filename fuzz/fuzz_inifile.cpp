// INI files (the settings file, the update settings). What is read, saved and read again has
// the same sections, keys and values.
#include "fuzzsupport.h"

#include "common/codec.h"
#include "common/inifile.h"
#include "common/kdserror.h"

using namespace kds;

namespace {
QStringList contents(const IniFile& ini)
{
    QStringList out;
    for (const QString& section : ini.sections())
        for (const QString& key : ini.keys(section))
            out << section + u'|' + key + u'=' + ini.value(section, key);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::demo();
    const QString path = fuzz::writeInput(data, size, "in.ini");
    try {
        const IniFile ini = IniFile::load(path);
        const QString back = fuzz::tempPath("back.ini");
        ini.saveAs(back);
        if (contents(IniFile::load(back)) != contents(ini))
            fuzz::fail("an INI file does not read back the same after a save");
        fuzz::accepted();
    } catch (const KdsError&) {
        fuzz::refused();
    }
    return 0;
}
