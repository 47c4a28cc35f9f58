// Writes the seed corpora of the fuzz targets from files the program itself writes, over the
// demo region: makeseeds DIR puts them into DIR/<target>/.
#include "fuzzsupport.h"

#include "common/codec.h"
#include "common/inifile.h"
#include "controls/controlfile.h"
#include "forms/cellruletransfer.h"
#include "indicators/indicatorset.h"
#include "indicators/sttfile.h"
#include "office/docxdocument.h"
#include "office/xlsxworkbookwriter.h"
#include "organisation/exchangewriter.h"
#include "shell/programstate.h"
#include "storage/programhome.h"
#include "structure/formdefinitionfile.h"
#include "updates/updatearchive.h"
#include "updates/updatemanifest.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <cstdio>

using namespace kds;

namespace {

// Creates the folder if needed and returns it with a trailing slash, so callers append a bare file
// name. Calling it again for the same target is harmless, which the loops below rely on.
QString target(const QString& root, const char* name)
{
    const QString dir = QDir(root).filePath(QString::fromLatin1(name));
    QDir().mkpath(dir);
    return dir + u'/';
}

// Expressions in the code page the target reads them in.
void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(codec::toCp1251(text));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "makeseeds DIR\n");
        return 2;
    }
    // Must come first: the exporters below read the databases it opens and the settings it fills
    // in.
    ProgramState& s = fuzz::demo();
    const QString root = QString::fromLocal8Bit(argv[1]);
    const auto ctx = exchange::ExchangeContext::fromState(s);

    // The variable has the name of the namespace. The calls below still compile, because a name
    // before :: is looked up among namespaces and types only.
    const QString exchange = target(root, "exchange");
    exchange::writeInstitutionFile(ctx, exchange + "institution.kdd", 4, "ЛПУ");
    exchange::writeReportFile(ctx, exchange + "report.rpd", 1, "Свод");

    const QString forms = target(root, "formdefinition");
    QSqlQuery q = sql::exec(s.mainDb(), "SELECT id, formname FROM forms ORDER BY id");
    // One pass writes two seeds for each form, a .frs and a .cnd file, with the form's id in both
    // names to keep the forms apart.
    while (sql::next(q)) {
        const int id = q.value(0).toInt();
        formdef::exportForm(s.mainDb(), id, forms + QString("form%1.frs").arg(id));
        cellrules::exportForm(s.mainDb(), id, q.value(1).toString(),
                              target(root, "cellrules") + QString("form%1.cnd").arg(id));
    }

    controls::writeAllControls(s.mainDb(), target(root, "controlfile") + "controls.kds");

    const QString expressions = target(root, "expression");
    // Shared by both loops, so the numbers run on: after control0 to control39 the first rule file
    // is rule40.
    int n = 0;
    // The left join keeps controls whose formid matches no form; their form name is then NULL and
    // gives an empty second line.
    QSqlQuery c = sql::exec(s.mainDb(), "SELECT c.lft, f.formname, c.tble, c.cycl, c.rght FROM "
                                        "int_control c LEFT JOIN forms f ON f.id = c.formid");
    // The limit is tested once per control and each control writes two files, so at most 20
    // controls give 40 seeds.
    while (sql::next(c) && n < 40) {
        // Columns 0 and 4 are the left and right sides. Each side becomes its own seed: the
        // expression, then the form name, tble and cycl on a line each.
        for (int side : {0, 4})
            writeText(expressions + QString("control%1.txt").arg(n++),
                      (c.value(side).toString() + '\n' + c.value(1).toString() + '\n'
                       + c.value(2).toString() + '\n' + c.value(3).toString()));
    }
    // These seeds have two lines, the formula and its condition, with no form or table after them.
    QSqlQuery r = sql::exec(s.mainDb(), "SELECT formula, condition FROM conditions LIMIT 20");
    while (sql::next(r))
        writeText(expressions + QString("rule%1.txt").arg(n++),
                  (r.value(0).toString() + '\n' + r.value(1).toString()));

    const QString office = target(root, "office");
    // The workbook and the document are built here and not taken from the demo; they hold text, a
    // number, a merged range, frozen panes, a paragraph and a table.
    XlsxWorkbookWriter book;
    XlsxSheet& sheet = book.addSheet();
    sheet.setText(1, 1, QStringLiteral("Наименование"));
    sheet.setNumber(2, 2, 12.5);
    sheet.merge({1, 1, 1, 3});
    sheet.freezePanes(2, 2);
    book.save(office + "book.xlsx");
    DocxDocument doc = DocxDocument::createBlank();
    doc.appendParagraph(QStringLiteral("Сведения о медицинских кадрах"));
    doc.appendTable({{"Показатель", "№ строки", "Всего"}, {"Врачи", "1", "12"}});
    doc.saveAs(office + "document.docx");

    // Goes through IniFile and is not copied, so the seed is in the form that the program's own
    // writer gives.
    IniFile::load(s.home.settingsFile()).saveAs(target(root, "inifile") + "kds.ini");

    const QString stt = target(root, "sttfile");
    exportSttFile(s.mainDb(), 0, stt + "all.stt");
    // The ident in the file name keeps sets with equal names apart.
    for (const IndicatorSetNode& set : readIndicatorTree(s.mainDb()))
        exportSttFile(s.mainDb(), set.ident, stt + QString("set%1.stt").arg(set.ident));

    // QFile::copy() does not replace an existing file, so a second run into the same DIR keeps the
    // copy already there.
    QFile::copy(QDir(s.baseDir).filePath("demo-ministry-controls.txt"),
                target(root, "ministrycontrols") + "demo-ministry-controls.txt");

    const QString formsDir = layout::formsDir(s.baseDir, s.workingYear);
    const QString mapping = target(root, "printmapping");
    // Sorting by name makes the choice of the first three repeatable; with fewer files mid()
    // returns those there are. entryList() gives bare names, so the folder is put in front again
    // for the copy.
    for (const QString& file :
         QDir(formsDir).entryList({"*.txt"}, QDir::Files, QDir::Name).mid(0, 3))
        QFile::copy(QDir(formsDir).filePath(file), mapping + file);

    // The manifest and the update list as make-update and publish-update write them.
    updates::ManifestInput in;
    in.version = "2024.2";
    in.releaseDate = "2024-12-01";
    in.year = "2024";
    // The quotation marks must be escaped in JSON, and the Cyrillic text takes more than one byte
    // per letter in UTF-8.
    in.description = "Исправлены контроли \"формы\" Ф101";
    // The first form has all three components and both versions; the second has only its structure
    // and leaves the versions empty.
    in.forms = {{"Ф101", true, true, true, "3", "4"}, {"Ф30", true, false, false, {}, {}}};
    in.globalControls = true;
    in.globalVersion = "7";
    // The manifest and the update list share one folder because their target gives each input to
    // both readers.
    const QString manifests = target(root, "updatemanifest");
    const QByteArray manifest = updates::writeManifest(in);
    QFile m(manifests + "manifest.json");
    if (m.open(QIODevice::WriteOnly))
        m.write(manifest);
    updates::UpdatesList list;
    list.year = "2024";
    list.lastUpdate = "2024-12-01";
    list.updates = {{"2024.2",
                     "2024.2",
                     "2024-12-01",
                     in.description,
                     {"Ф101", "Ф30"},
                     2048,
                     "update_2024.2.zip",
                     QString(64, u'a')}};
    QFile l(manifests + "updates_list.json");
    if (l.open(QIODevice::WriteOnly))
        l.write(updates::writeUpdatesList(list));

    // A package as the builder packs one: the manifest, a form file and its controls.
    const QString package = fuzz::tempPath("package");
    // QFile::copy() does not create folders, so the form's folder has to exist before its file is
    // copied.
    QDir().mkpath(package + "/Ф101");
    QFile::copy(manifests + "manifest.json", package + "/manifest.json");
    // Uses a file written by the loop over the forms, so this must stay after that loop.
    QFile::copy(forms + "form1.frs", package + "/Ф101/Ф101.frs");
    controls::writeAllControls(s.mainDb(), package + "/controls_all.kds");
    // Packing comes last, since the archive takes what the folder holds at this moment. The folder
    // lies in the temporary folder and goes with it; only the archive stays in DIR.
    updates::createArchive(package, target(root, "updatearchive") + "package.zip");
    return 0;
}
