/*
 * Reads a workbook through openpyxl in a Python child process. The script collects the page setup
 * and cells of each worksheet and prints them as one JSON object, which PythonReader parses and
 * this function returns.
 */
#include "support/openpyxlsheets.h"

namespace kds::test {

QJsonObject readWithOpenpyxl(const PythonReader& openpyxl, const QString& path)
{
    // Cells with neither value nor style are left out; a styled empty cell stays, with a null
    // value. Values that are not numbers or text, such as dates, also become null, but keep their
    // type and format. Formulas arrive as their text, because the workbook is loaded without
    // data_only.
    static const char* script = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for ws in book.worksheets:
    ps = ws.page_setup
    m = ws.page_margins
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            cells[c.coordinate] = {
                'value': c.value if isinstance(c.value, (int, float, str)) else None,
                'type': c.data_type, 'format': c.number_format, 'font': c.font.name,
                'bold': bool(c.font.b), 'border': c.border.left.style or ''}
    area = ws.print_area or ''
    if isinstance(area, (list, tuple)):
        area = ','.join(area)
    sheets.append({
        'name': ws.title, 'orientation': ps.orientation or '', 'paper': int(ps.paperSize or 0),
        'fitToPage': bool(ws.sheet_properties.pageSetUpPr
                          and ws.sheet_properties.pageSetUpPr.fitToPage),
        'fitToWidth': int(ps.fitToWidth if ps.fitToWidth is not None else 1),
        'fitToHeight': int(ps.fitToHeight if ps.fitToHeight is not None else 1),
        'titleRows': ws.print_title_rows or '', 'printArea': area,
        'margins': [m.left, m.right, m.top, m.bottom],
        'header': ws.oddHeader.center.text or '', 'footer': ws.oddFooter.center.text or '',
        'widths': {k: d.width for k, d in ws.column_dimensions.items() if d.width},
        'cells': cells})
print(json.dumps({'sheets': sheets}, ensure_ascii=False))
)";
    return openpyxl.run(QString::fromUtf8(script), {path}).toObject();
}

} // namespace kds::test
