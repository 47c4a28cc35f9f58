/*
 * Holds a workbook in memory as sheets of cells, looks, merges, sizes and page setup, and hands it
 * to libxlsxwriter only when it is saved. Positions in the model are 1-based and become zero-based
 * in the calls to the library. Setters check positions and throw, so a wrong one surfaces where it
 * is made rather than at saving. The writer owns its sheets through pointers, so a reference to
 * one sheet survives adding or removing others. Saving fills a temporary file and then puts it in
 * the place of the target.
 */
#include "office/xlsxworkbookwriter.h"

#include "common/kdserror.h"
#include "office/documentfonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <algorithm>
#include <xlsxwriter.h>

namespace kds {

namespace {

// The longest text a cell holds.
constexpr qsizetype kMaxCellText = 32767;

uint8_t horizontalCode(XlsxHorizontal h)
{
    // Without a default label a compiler can warn about an enumerator left out; the return below
    // the switch serves values outside the listed ones.
    switch (h) {
    case XlsxHorizontal::Left:
        return LXW_ALIGN_LEFT;
    case XlsxHorizontal::Center:
        return LXW_ALIGN_CENTER;
    case XlsxHorizontal::Right:
        return LXW_ALIGN_RIGHT;
    case XlsxHorizontal::Justify:
        return LXW_ALIGN_JUSTIFY;
    }
    return LXW_ALIGN_NONE;
}

uint8_t verticalCode(XlsxVertical v)
{
    switch (v) {
    case XlsxVertical::Top:
        return LXW_ALIGN_VERTICAL_TOP;
    case XlsxVertical::Center:
        return LXW_ALIGN_VERTICAL_CENTER;
    case XlsxVertical::Bottom:
        return LXW_ALIGN_VERTICAL_BOTTOM;
    case XlsxVertical::Justify:
        return LXW_ALIGN_VERTICAL_JUSTIFY;
    }
    return LXW_ALIGN_VERTICAL_BOTTOM;
}

void checkPosition(int row, int column)
{
    // The two library limits are counts of rows and columns, so a 1-based position may equal them.
    if (row < 1 || column < 1 || row > LXW_ROW_MAX || column > LXW_COL_MAX)
        throw KdsError(QStringLiteral("Ячейка (%1, %2) вне листа").arg(row).arg(column));
}

// Formats made once per distinct look and shared by the cells.
class FormatCache {
public:
    // The cache borrows the workbook. The formats it adds belong to that workbook and are freed
    // when it closes, so they must not be used after that.
    explicit FormatCache(lxw_workbook* workbook) : m_workbook(workbook) {}

    lxw_format* get(const XlsxFormat& f)
    {
        // The default look gets no format object. save() relies on this null to leave out blank
        // cells that have nothing to show.
        if (f == XlsxFormat())
            return nullptr;
        const QString key = f.key();
        if (lxw_format* found = m_formats.value(key))
            return found;
        lxw_format* format = workbook_add_format(m_workbook);
        if (!f.fontName.isEmpty()) {
            m_strings.push_back(documentFontName(f.fontName).toUtf8());
            format_set_font_name(format, m_strings.back().constData());
        }
        if (f.fontSize > 0)
            format_set_font_size(format, f.fontSize);
        if (f.bold)
            format_set_bold(format);
        if (f.italic)
            format_set_italic(format);
        // Unset differs from Left: no alignment is written, and the spreadsheet aligns by content,
        // text to the left and numbers to the right.
        if (f.horizontal)
            format_set_align(format, horizontalCode(*f.horizontal));
        if (f.vertical)
            format_set_align(format, verticalCode(*f.vertical));
        if (f.rotation != 0)
            format_set_rotation(format, int16_t(f.rotation));
        // Clamping before the cast keeps a large indent from wrapping: 260 as uint8_t would be 4,
        // here it becomes 15.
        if (f.indent > 0)
            format_set_indent(format, uint8_t(std::min(f.indent, 15)));
        if (!f.numberFormat.isEmpty()) {
            m_strings.push_back(f.numberFormat.toUtf8());
            format_set_num_format(format, m_strings.back().constData());
        }
        if (f.wrap)
            format_set_text_wrap(format);
        if (f.borders)
            format_set_border(format, LXW_BORDER_THIN);
        if (f.fill)
            format_set_bg_color(format, lxw_color_t(*f.fill));
        m_formats.insert(key, format);
        return format;
    }

private:
    lxw_workbook* m_workbook;
    QHash<QString, lxw_format*> m_formats;
    std::vector<QByteArray> m_strings;
};

} // namespace

// Identifies a look for the format cache. The separator keeps neighbouring numbers apart, so
// rotation 1 with indent 12 differs from rotation 11 with indent 2, and an unset option gives an
// empty piece, distinct from the "0" of a first enumerator. A property added to the format has to
// be added here too, or looks differing only in it would share one cached format.
QString XlsxFormat::key() const
{
    return QStringList{fontName,
                       QString::number(fontSize),
                       QString::number(bold),
                       QString::number(italic),
                       horizontal ? QString::number(int(*horizontal)) : QString(),
                       vertical ? QString::number(int(*vertical)) : QString(),
                       QString::number(rotation),
                       QString::number(indent),
                       numberFormat,
                       QString::number(wrap),
                       QString::number(borders),
                       fill ? QString::number(*fill) : QString()}
        .join(QChar(1));
}

// Returns the first rule the name breaks, worded to follow the colon in renameSheet()'s message,
// or an empty string when it breaks none. Whether the name is already taken is not tested here, as
// that needs the workbook.
QString sheetNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("имя листа не может быть пустым");
    // The size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // counts as two.
    if (name.size() > 31)
        return QStringLiteral("имя листа длиннее 31 символа");
    for (const QChar c : QStringLiteral(":\\/?*[]"))
        if (name.contains(c))
            return QStringLiteral("имя листа не может содержать символ %1").arg(c);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("имя листа не может начинаться или кончаться апострофом");
    return {};
}

// Checks the position and creates the cell when it is missing. Even a caller that only looks at
// the result therefore leaves an entry behind, which is why usedRange() and save() pass over blank
// cells of the default look.
XlsxSheet::Cell& XlsxSheet::cell(int row, int column)
{
    checkPosition(row, column);
    return m_cells[{row, column}];
}

// Only the kind and the text change, so a look set earlier survives. A number stored before stays
// in the cell unused, because save() goes by the kind.
void XlsxSheet::setText(int row, int column, const QString& text)
{
    Cell& c = cell(row, column);
    c.kind = Cell::Text;
    c.text = text;
}

void XlsxSheet::setNumber(int row, int column, double value)
{
    Cell& c = cell(row, column);
    c.kind = Cell::Number;
    c.number = value;
}

// The reference leads into the sheet itself, so changes made through it need no further call, and
// a cell can be given its look before or without any content.
XlsxFormat& XlsxSheet::format(int row, int column) { return cell(row, column).format; }

void XlsxSheet::setFormat(const XlsxRange& range, const XlsxFormat& f)
{
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
            // The new look replaces the old one except for borders, which stay on once set.
            // setBorders() and setFormat() can therefore be called in either order; to take
            // borders off, change the cell through format().
            const bool borders = cell(r, c).format.borders;
            cell(r, c).format = f;
            cell(r, c).format.borders = f.borders || borders;
        }
}

void XlsxSheet::setBorders(const XlsxRange& range)
{
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            cell(r, c).format.borders = true;
}

void XlsxSheet::merge(const XlsxRange& range)
{
    // Both corners and their order are checked before anything is changed, so a refused merge
    // leaves the older ones in place.
    checkPosition(range.firstRow, range.firstColumn);
    checkPosition(range.lastRow, range.lastColumn);
    if (range.lastRow < range.firstRow || range.lastColumn < range.firstColumn)
        throw KdsError(QStringLiteral("Неверная область объединения ячеек"));
    // Ranges overlap when each starts no later than the other ends, in rows and in columns alike:
    // rows 1-3 and 3-5 share row 3, rows 1-3 and 4-5 share nothing.
    const auto overlaps = [&](const XlsxRange& m) {
        return m.firstRow <= range.lastRow && range.firstRow <= m.lastRow
               && m.firstColumn <= range.lastColumn && range.firstColumn <= m.lastColumn;
    };
    // Merging again over merged cells replaces the older merge, as the spreadsheet does.
    std::erase_if(m_merges, overlaps);
    // A range of one cell is not stored, since the library refuses to merge a single cell, but
    // older merges over it are already gone. Merging one cell thus undoes the merge it lies in.
    if (range.firstRow != range.lastRow || range.firstColumn != range.lastColumn)
        m_merges.push_back(range);
    cell(range.firstRow, range.firstColumn);
}

void XlsxSheet::setColumnWidth(int column, double width)
{
    // Row 1 only fills the other argument, so the column alone decides whether this throws.
    checkPosition(1, column);
    m_widths[column] = std::max(0.0, width);
}

void XlsxSheet::setRowHeight(int row, double height)
{
    checkPosition(row, 1);
    m_heights[row] = std::max(0.0, height);
}

void XlsxSheet::freezePanes(int row, int column)
{
    checkPosition(row, column);
    // The position names the first cell that scrolls: (3, 2) holds rows 1 and 2 and column 1 in
    // place. The selection moves there as well, so a select() meant to put it elsewhere has to
    // come after this call.
    m_freeze = {row, column};
    m_selection = {row, column};
}

void XlsxSheet::select(int row, int column)
{
    checkPosition(row, column);
    m_selection = {row, column};
}

void XlsxSheet::setPageSetup(const XlsxPageSetup& setup)
{
    // The checks run before the assignment, so a refused setup leaves the previous one in force.
    if (setup.printArea) {
        checkPosition(setup.printArea->firstRow, setup.printArea->firstColumn);
        checkPosition(setup.printArea->lastRow, setup.printArea->lastColumn);
    }
    if (setup.repeatedRows) {
        checkPosition(setup.repeatedRows->first, 1);
        checkPosition(setup.repeatedRows->second, 1);
    }
    m_pageSetup = setup;
}

XlsxRange XlsxSheet::usedRange() const
{
    // The range starts at the sheet's first cell wherever the content begins: a single text at (5,
    // 3) gives rows 1-5 and columns 1-3. An unused sheet returns the initial value, whose last row
    // and column lie before the first, and callers have to test for that.
    XlsxRange used{1, 1, 0, 0};
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        if (it->kind == Cell::Blank && it->format == XlsxFormat())
            continue;
        used.lastRow = std::max(used.lastRow, it.key().first);
        used.lastColumn = std::max(used.lastColumn, it.key().second);
    }
    // Cells covered by a merge need not exist in m_cells, so the merges extend the range on their
    // own.
    for (const XlsxRange& m : m_merges) {
        used.lastRow = std::max(used.lastRow, m.lastRow);
        used.lastColumn = std::max(used.lastColumn, m.lastColumn);
    }
    return used;
}

XlsxWorkbookWriter::XlsxWorkbookWriter() = default;
XlsxWorkbookWriter::~XlsxWorkbookWriter() = default;
XlsxWorkbookWriter::XlsxWorkbookWriter(XlsxWorkbookWriter&&) noexcept = default;
XlsxWorkbookWriter& XlsxWorkbookWriter::operator=(XlsxWorkbookWriter&&) noexcept = default;

// Returns the lowest free number: with Лист1 and лист3 present it gives Лист2. Letter case is
// ignored, because a spreadsheet does not accept two names that differ only in case.
QString XlsxWorkbookWriter::freeSheetName() const
{
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Лист%1").arg(n);
        const bool taken = std::any_of(m_sheets.begin(), m_sheets.end(), [&](const auto& s) {
            return s->name().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!taken)
            return name;
    }
}

XlsxSheet& XlsxWorkbookWriter::addSheet() { return insertSheet(sheetCount()); }

XlsxSheet& XlsxWorkbookWriter::insertSheet(int position)
{
    // A position outside the book is moved to the nearest end instead of being refused.
    position = std::clamp(position, 0, sheetCount());
    auto sheet = std::unique_ptr<XlsxSheet>(new XlsxSheet(freeSheetName()));
    // The reference is taken before the pointer is moved into the list; the sheet itself stays
    // where it was allocated.
    XlsxSheet& ref = *sheet;
    m_sheets.insert(m_sheets.begin() + position, std::move(sheet));
    // Keeps the same sheet active when the new one lands at or before it: with sheet 1 active,
    // inserting at 0 makes the active index 2. The first sheet of an empty book displaces nothing.
    if (position <= m_active && sheetCount() > 1)
        ++m_active;
    return ref;
}

XlsxSheet& XlsxWorkbookWriter::sheet(int index)
{
    if (index < 0 || index >= sheetCount())
        throw KdsError(QStringLiteral("В книге нет листа %1").arg(index + 1));
    return *m_sheets.at(size_t(index));
}

// Compares addresses, not names, so a sheet of another workbook gives -1 even when its name
// matches.
int XlsxWorkbookWriter::indexOf(const XlsxSheet& sheet) const
{
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].get() == &sheet)
            return int(i);
    return -1;
}

XlsxSheet* XlsxWorkbookWriter::findSheet(const QString& name)
{
    for (const auto& s : m_sheets)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

void XlsxWorkbookWriter::removeSheet(int index)
{
    if (index < 0 || index >= sheetCount())
        throw KdsError(QStringLiteral("В книге нет листа %1").arg(index + 1));
    // This destroys the sheet, so references and pointers to it end here.
    m_sheets.erase(m_sheets.begin() + index);
    // Removing a sheet before the active one shifts the index: active 3 becomes 2 when sheet 1
    // goes. When the active sheet itself goes, its successor takes over, or the new last sheet if
    // it was the last. An emptied book ends at 0.
    if (m_active >= sheetCount() || (m_active > index))
        m_active = std::max(0, m_active - 1);
}

void XlsxWorkbookWriter::renameSheet(XlsxSheet& sheet, const QString& name)
{
    QString problem = sheetNameProblem(name);
    // The sheet itself is skipped, so a rename that changes only letter case is accepted. A rule
    // broken by the name takes precedence over the clash.
    for (const auto& other : m_sheets)
        if (problem.isEmpty() && other.get() != &sheet
            && other->name().compare(name, Qt::CaseInsensitive) == 0)
            problem = QStringLiteral("лист с таким именем уже есть");
    if (!problem.isEmpty())
        throw KdsError(QStringLiteral("Лист нельзя назвать \"%1\": %2").arg(name, problem));
    sheet.m_name = name;
}

void XlsxWorkbookWriter::setActiveSheet(const XlsxSheet& sheet)
{
    // A sheet that does not belong to this workbook leaves the active one unchanged.
    const int index = indexOf(sheet);
    if (index >= 0)
        m_active = index;
}

namespace {

void check(lxw_error error, const QString& path)
{
    if (error != LXW_NO_ERROR)
        throw KdsError(QStringLiteral("Не удалось записать книгу %1: %2")
                           .arg(path, QString::fromLatin1(lxw_strerror(error))));
}

// The spreadsheet refuses a header or footer longer than this many bytes of UTF-8.
QByteArray headerFooterText(const QString& text)
{
    QString shown = text;
    // The limit counts bytes while chop() removes UTF-16 units, and a Cyrillic letter takes two
    // bytes, so the text is encoded again after each cut.
    while (shown.toUtf8().size() > LXW_HEADER_FOOTER_MAX) {
        shown.chop(1);
        // An ampersand code cut in half would swallow the next character.
        if (shown.endsWith(u'&'))
            shown.chop(1);
    }
    return shown.toUtf8();
}

void writePageSetup(lxw_worksheet* ws, const XlsxPageSetup& setup, const QString& path)
{
    worksheet_set_paper(ws, 9); // A4
    if (setup.landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    // The 0 for the height leaves the number of pages downwards open, so only the width is forced
    // to fit.
    if (setup.fitToPagesWide > 0)
        worksheet_fit_to_pages(ws, uint16_t(setup.fitToPagesWide), 0);
    if (setup.repeatedRows)
        check(worksheet_repeat_rows(ws, lxw_row_t(setup.repeatedRows->first - 1),
                                    lxw_row_t(setup.repeatedRows->second - 1)),
              path);
    if (const auto& a = setup.printArea)
        check(worksheet_print_area(ws, lxw_row_t(a->firstRow - 1), lxw_col_t(a->firstColumn - 1),
                                   lxw_row_t(a->lastRow - 1), lxw_col_t(a->lastColumn - 1)),
              path);
    worksheet_set_margins(ws, setup.marginLeft, setup.marginRight, setup.marginTop,
                          setup.marginBottom);
    if (setup.centredHorizontally)
        worksheet_center_horizontally(ws);
    if (!setup.header.isEmpty()) {
        // The options start zeroed, so the margin is the only one set.
        lxw_header_footer_options options{};
        options.margin = setup.marginHeader;
        check(worksheet_set_header_opt(ws, headerFooterText(setup.header).constData(), &options),
              path);
    }
    if (!setup.footer.isEmpty()) {
        lxw_header_footer_options options{};
        options.margin = setup.marginFooter;
        check(worksheet_set_footer_opt(ws, headerFooterText(setup.footer).constData(), &options),
              path);
    }
}

QByteArray cellText(const QString& text, const QString& path)
{
    // A text that is too long stops the save instead of being cut, so the book does not lose
    // content unnoticed. Exactly 32767 units still pass.
    if (text.size() > kMaxCellText)
        throw KdsError(QStringLiteral("Не удалось записать книгу %1: текст ячейки длиннее %2 "
                                      "символов")
                           .arg(path)
                           .arg(kMaxCellText));
    return text.toUtf8();
}

} // namespace

// Builds the whole book in a temporary file and swaps it in at the end. Any failure before the
// swap throws KdsError and leaves an existing book at the path as it was.
void XlsxWorkbookWriter::save(const QString& path) const
{
    const QFileInfo target(path);
    // The temporary file lies in the target's folder so that the final rename stays within one
    // file system. The random identifier keeps simultaneous saves apart: book.xlsx is built as
    // .book.xlsx. followed by 32 hexadecimal digits and .tmp.xlsx.
    const QString temp = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.tmp.xlsx")
            .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook* workbook = workbook_new(tempName.constData());
    if (!workbook)
        throw KdsError(QStringLiteral("Не удалось записать книгу %1").arg(path));
    try {
        FormatCache formats(workbook);
        std::vector<QByteArray> names;
        // Declared outside the loop because order holds a plain pointer to it when the book has no
        // sheets.
        const XlsxSheet fallback(QStringLiteral("Лист1"));
        std::vector<const XlsxSheet*> order;
        for (const auto& s : m_sheets)
            order.push_back(s.get());
        if (order.empty())
            order.push_back(&fallback); // a workbook has at least one sheet
        for (size_t i = 0; i < order.size(); ++i) {
            const XlsxSheet& s = *order[i];
            names.push_back(s.name().toUtf8());
            lxw_worksheet* ws = workbook_add_worksheet(workbook, names.back().constData());
            if (!ws)
                throw KdsError(QStringLiteral("Не удалось записать книгу %1: лист \"%2\"")
                                   .arg(path, s.name()));
            for (auto it = s.m_widths.cbegin(); it != s.m_widths.cend(); ++it)
                check(worksheet_set_column(ws, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1),
                                           it.value(), nullptr),
                      path);
            for (auto it = s.m_heights.cbegin(); it != s.m_heights.cend(); ++it)
                check(worksheet_set_row(ws, lxw_row_t(it.key() - 1), it.value(), nullptr), path);
            // Merges have to be written before the cells. worksheet_merge_range() puts its own
            // empty text into the top left cell and blanks into the rest, and the cell loop then
            // writes the real content over them; the other way round the content would be lost.
            for (const XlsxRange& m : s.m_merges) {
                const auto top = s.m_cells.value({m.firstRow, m.firstColumn});
                check(worksheet_merge_range(ws, lxw_row_t(m.firstRow - 1),
                                            lxw_col_t(m.firstColumn - 1), lxw_row_t(m.lastRow - 1),
                                            lxw_col_t(m.lastColumn - 1), "",
                                            formats.get(top.format)),
                      path);
            }
            for (auto it = s.m_cells.cbegin(); it != s.m_cells.cend(); ++it) {
                const lxw_row_t row = lxw_row_t(it.key().first - 1);
                const lxw_col_t col = lxw_col_t(it.key().second - 1);
                lxw_format* format = formats.get(it->format);
                switch (it->kind) {
                case XlsxSheet::Cell::Text: {
                    const QByteArray text = cellText(it->text, path);
                    // An empty text is written as a blank cell, which still carries the look.
                    check(text.isEmpty()
                              ? worksheet_write_blank(ws, row, col, format)
                              : worksheet_write_string(ws, row, col, text.constData(), format),
                          path);
                    break;
                }
                case XlsxSheet::Cell::Number:
                    check(worksheet_write_number(ws, row, col, it->number, format), path);
                    break;
                case XlsxSheet::Cell::Blank:
                    if (format)
                        check(worksheet_write_blank(ws, row, col, format), path);
                    break;
                }
            }
            if (s.m_freeze)
                worksheet_freeze_panes(ws, lxw_row_t(s.m_freeze->first - 1),
                                       lxw_col_t(s.m_freeze->second - 1));
            if (s.m_selection) {
                const lxw_row_t r = lxw_row_t(s.m_selection->first - 1);
                const lxw_col_t c = lxw_col_t(s.m_selection->second - 1);
                worksheet_set_selection(ws, r, c, r, c);
            }
            if (s.m_pageSetup)
                writePageSetup(ws, *s.m_pageSetup, path);
            // order follows m_sheets, so the indices can be compared directly.
            if (int(i) == m_active)
                worksheet_activate(ws);
        }
    } catch (...) {
        // Closing is what frees the workbook, so it is needed on failure too. It may also write
        // the file, which is why the removal comes after it.
        workbook_close(workbook);
        QFile::remove(temp);
        throw;
    }
    // The library assembles the file on closing, so a full disk or an unwritable folder shows up
    // here. The workbook is freed whatever the result and must not be closed again.
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        // The temporary file is removed first because check() throws.
        QFile::remove(temp);
        check(closed, path);
    }
    // QFile::rename() does not replace an existing file, so the old book has to go first. When it
    // cannot be removed, the new one is discarded and the old one stays.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        QFile::remove(temp);
        throw KdsError(QStringLiteral("Не удалось записать книгу %1: файл занят").arg(path));
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw KdsError(QStringLiteral("Не удалось записать книгу %1").arg(path));
    }
}

} // namespace kds
