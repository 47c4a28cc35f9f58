#pragma once

#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kds {

enum class XlsxHorizontal { Left, Center, Right, Justify };
enum class XlsxVertical { Top, Center, Bottom, Justify };

// The formatting of one cell; unset members keep the spreadsheet's default.
struct XlsxFormat {
    QString fontName;
    double fontSize = 0; // points
    bool bold = false;
    bool italic = false;
    std::optional<XlsxHorizontal> horizontal;
    std::optional<XlsxVertical> vertical;
    int rotation = 0;     // degrees, 90 turns the text to read upwards
    int indent = 0;       // indent level
    QString numberFormat; // "@" text, "0", "0.00", ...
    bool wrap = false;
    bool borders = false;        // thin continuous lines on all four edges
    std::optional<quint32> fill; // background colour 0xRRGGBB
    bool operator==(const XlsxFormat&) const = default;
    QString key() const;
};

struct XlsxRange {
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    bool operator==(const XlsxRange&) const = default;
};

// How a sheet goes onto paper (A4). Header and footer texts take the spreadsheet's codes
// ("&C" centres, "&P" the page number, "&N" the page count, "&&" an ampersand).
struct XlsxPageSetup {
    bool landscape = false;
    int fitToPagesWide = 0;                          // 0: printed at its own scale
    std::optional<std::pair<int, int>> repeatedRows; // first and last row on every page
    std::optional<XlsxRange> printArea;
    // Inches.
    double marginLeft = 0.7;
    double marginRight = 0.7;
    double marginTop = 0.75;
    double marginBottom = 0.75;
    double marginHeader = 0.3;
    double marginFooter = 0.3;
    bool centredHorizontally = false;
    QString header;
    QString footer;
    bool operator==(const XlsxPageSetup&) const = default;
};

// One worksheet being built. Rows and columns count from 1, as the spreadsheet shows them.
// Text is always written as text, never as a formula, whatever it begins with.
class XlsxSheet {
public:
    const QString& name() const { return m_name; }

    void setText(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);
    // The cell's format, to change in place.
    XlsxFormat& format(int row, int column);
    void setFormat(const XlsxRange& range, const XlsxFormat& format);
    // Draws thin lines on the edges and the inner lines of the range.
    void setBorders(const XlsxRange& range);
    void merge(const XlsxRange& range);

    // Width in the spreadsheet's character units, height in points.
    void setColumnWidth(int column, double width);
    void setRowHeight(int row, double height);
    // Freezes the rows above and the columns left of the cell, which becomes the selection.
    void freezePanes(int row, int column);
    void select(int row, int column);
    void setPageSetup(const XlsxPageSetup& setup);
    const std::optional<XlsxPageSetup>& pageSetup() const { return m_pageSetup; }

    // As set, else the spreadsheet's defaults (8.43 characters, 15 points).
    double columnWidth(int column) const { return m_widths.value(column, kDefaultColumnWidth); }
    double rowHeight(int row) const { return m_heights.value(row, kDefaultRowHeight); }
    static constexpr double kDefaultColumnWidth = 8.43;
    static constexpr double kDefaultRowHeight = 15;

    // From (1, 1) to the last cell that holds a value or a format; empty sheet: (1, 1, 0, 0).
    XlsxRange usedRange() const;

private:
    friend class XlsxWorkbookWriter;
    explicit XlsxSheet(const QString& name) : m_name(name) {}

    struct Cell {
        enum Kind { Blank, Text, Number } kind = Blank;
        QString text;
        double number = 0;
        XlsxFormat format;
    };
    Cell& cell(int row, int column);

    QString m_name;
    QMap<std::pair<int, int>, Cell> m_cells;
    std::vector<XlsxRange> m_merges;
    QMap<int, double> m_widths;
    QMap<int, double> m_heights;
    std::optional<std::pair<int, int>> m_freeze;
    std::optional<std::pair<int, int>> m_selection;
    std::optional<XlsxPageSetup> m_pageSetup;
};

// A workbook (.xlsx) built in memory and written at once by save().
class XlsxWorkbookWriter {
public:
    XlsxWorkbookWriter();
    ~XlsxWorkbookWriter();
    XlsxWorkbookWriter(XlsxWorkbookWriter&&) noexcept;
    XlsxWorkbookWriter& operator=(XlsxWorkbookWriter&&) noexcept;

    // A new sheet at the end (or at the 0-based position) named as the spreadsheet names new
    // sheets ("Лист1", "Лист2", ...). The reference stays valid while the workbook lives.
    XlsxSheet& addSheet();
    XlsxSheet& insertSheet(int position);
    int sheetCount() const { return int(m_sheets.size()); }
    XlsxSheet& sheet(int index);
    int indexOf(const XlsxSheet& sheet) const;
    // The sheet whose name equals the text ignoring letter case, or nullptr.
    XlsxSheet* findSheet(const QString& name);
    void removeSheet(int index);

    // Throws KdsError when the format refuses the name (empty, longer than 31 characters,
    // holding one of : \ / ? * [ ], starting or ending with an apostrophe, or the name of
    // another sheet); the sheet keeps its name then, and the caller may go on.
    void renameSheet(XlsxSheet& sheet, const QString& name);
    // The sheet shown when the workbook opens.
    void setActiveSheet(const XlsxSheet& sheet);

    // Writes the file through a temporary beside it. Throws KdsError naming the file.
    void save(const QString& path) const;

private:
    QString freeSheetName() const;

    std::vector<std::unique_ptr<XlsxSheet>> m_sheets;
    int m_active = 0;
};

// The reason the format refuses a sheet name, or empty when it takes it.
QString sheetNameProblem(const QString& name);

} // namespace kds
