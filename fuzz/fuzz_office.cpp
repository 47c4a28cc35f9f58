// The .xlsx and .docx readers: ZIP archives of XML parts. A document that opens is saved and
// opened again with the same tables and paragraphs.
#include "fuzzsupport.h"

#include "common/kdserror.h"
#include "office/docxdocument.h"
#include "office/xlsxreader.h"

#include <cstring>

using namespace kds;

namespace {

QStringList docxTexts(const DocxDocument& doc)
{
    QStringList texts = doc.paragraphTexts();
    for (int t = 1; t <= doc.tableCount(); ++t) {
        const DocxTable table = doc.table(t);
        for (int r = 1; r <= table.rowCount(); ++r)
            for (int c = 1; c <= table.cellCount(r); ++c)
                texts << table.cellText(r, c);
        table.grid();
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::demo();
    // Anything but a ZIP archive is taken for a legacy .doc/.xls and handed to LibreOffice,
    // which is not ours to fuzz.
    if (size < 4 || std::memcmp(data, "PK\x03\x04", 4) != 0)
        return 0;
    try {
        const XlsxReader book = XlsxReader::open(fuzz::writeInput(data, size, "in.xlsx"));
        for (int i = 0; i < book.sheetCount(); ++i) {
            const XlsxSheetValues& sheet = book.sheet(i);
            for (auto it = sheet.cells.constBegin(); it != sheet.cells.constEnd(); ++it)
                sheet.text(it.key().first, it.key().second);
        }
        fuzz::accepted();
    } catch (const KdsError&) {
        fuzz::refused();
    }
    QStringList texts;
    try {
        DocxDocument doc = DocxDocument::open(fuzz::writeInput(data, size, "in.docx"));
        texts = docxTexts(doc);
        doc.saveAs(fuzz::tempPath("back.docx"));
    } catch (const KdsError&) {
        fuzz::refused();
        return 0;
    }
    fuzz::accepted();
    try {
        const DocxDocument back = DocxDocument::open(fuzz::tempPath("back.docx"));
        if (docxTexts(back) != texts)
            fuzz::fail("a document does not read back the same after a save");
    } catch (const KdsError& e) {
        fuzz::fail("a document that opened cannot be opened after a save", e.message());
    }
    return 0;
}
