#pragma once

#include <QList>
#include <QString>

// A form's structure as a form definition file (.frs) carries it: the form, its tables and
// for each table its rows, columns and header title cells. Idents never travel.
namespace kds::formdef {

struct RowDef {
    int row = 0;
    double height = 0;
    bool operator==(const RowDef&) const = default;
};

struct ColumnDef {
    int column = 0;
    double width = 0;
    bool operator==(const ColumnDef&) const = default;
};

struct TitleDef {
    int column = 0, row = 0;
    int unionSc = 0, unionSr = 0, unionEc = 0, unionEr = 0;
    QString fontName;
    int fontSize = 0;
    bool bold = false, italic = false;
    QString tchars;
    QString text; // as stored: colons as the character with code 3, line breaks as CR / LF
    bool operator==(const TitleDef&) const = default;
};

struct TableDef {
    QString number; // "(1000)"
    QString name;
    int colCount = 0, rowCount = 0, fixCols = 0, fixRows = 0;
    bool floatType = false;
    int scan = 0;
    QList<RowDef> rows;
    QList<ColumnDef> columns;
    QList<TitleDef> titles;
    int line = 0;         // the table line's number in the file it was read from
    QList<int> partLines; // the numbers of its row, column and title lines, in that order
    bool operator==(const TableDef& o) const
    {
        return number == o.number && name == o.name && colCount == o.colCount
               && rowCount == o.rowCount && fixCols == o.fixCols && fixRows == o.fixRows
               && floatType == o.floatType && scan == o.scan && rows == o.rows
               && columns == o.columns && titles == o.titles;
    }
};

struct FormDef {
    QString name;
    QString decipher;
    bool net = false;
    QList<TableDef> tables;
    bool operator==(const FormDef&) const = default;
};

} // namespace kds::formdef
