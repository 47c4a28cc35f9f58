/*
 * Prepares a form with two tables, two institutions and a print template in a temporary home, for
 * the printing and workbook tests. SetUp fills the databases before calling rebuild() and creates
 * the forms folder before writing the template into it. Program home and office settings are
 * swapped for the duration of a case and put back in TearDown.
 */
#pragma once

#include "enginefixture.h"

#include "common/textfile.h"
#include "office/docxdocument.h"
#include "office/officesettings.h"
#include "storage/programhome.h"

#include <QDir>

namespace kds::test {

// Institution A filling Ф30 with table (1000): one title column and row, graphs 2..5, rows
// 1..3. The print template's first table is 5 x 6 cells of "т"; the mapping file is written
// by each case.
class PrintFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        savedHome = state.home;
        // Office settings are shared beyond this object, so the old ones are kept, and the changed
        // copy differs only in its output folder.
        savedOffice = officeSettings();
        OfficeSettings office = savedOffice;
        office.outputDir = tmp.path("out");
        setOfficeSettings(office);
        state.home = tmp.home();
        state.baseDir = tmp.base();
        state.mode = QStringLiteral("Input");
        state.dataTable = QStringLiteral("data");
        f30 = addForm("Ф30");
        t1 = addTable(f30, "(1000)", 5, 4);
        t2 = addTable(f30, "(2000)", 3, 3);
        a = addUnit("A", 1);
        b = addUnit("B", 1);
        state.currentUnit = a;
        rebuild();
        QDir().mkpath(formsDir());
        writeTemplate(5, 6);
    }
    void TearDown() override
    {
        state.home = savedHome;
        setOfficeSettings(savedOffice);
        EngineFixture::TearDown();
    }

    QString formsDir() const { return layout::formsDir(state.baseDir, kYear); }
    // Template and mapping share the form's name and folder and differ only in extension.
    QString templatePath() const { return QDir(formsDir()).filePath("Ф30.docx"); }
    QString mappingPath() const { return QDir(formsDir()).filePath("Ф30.txt"); }
    void writeMapping(const QStringList& lines) { textfile::writeLines(mappingPath(), lines); }

    // Replaces the template that SetUp wrote, for a case that needs another table size.
    void writeTemplate(int rows, int columns)
    {
        DocxDocument doc = DocxDocument::createBlank();
        doc.appendParagraph(QStringLiteral("Форма Ф30"));
        QList<QStringList> grid;
        for (int r = 0; r < rows; ++r)
            grid << QStringList(columns, QStringLiteral("т"));
        DocxTableLook look;
        look.headingRow = false;
        doc.appendTable(grid, look);
        doc.saveAs(templatePath());
    }

    // A path directly in the temporary folder, not in the office output folder, which is its
    // subfolder "out".
    QString out(const QString& name) const { return tmp.path(name); }

    ProgramHome savedHome{QString()};
    OfficeSettings savedOffice;
    int f30 = 0, t1 = 0, t2 = 0, a = 0, b = 0;
};

} // namespace kds::test
