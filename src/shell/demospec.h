#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The demo region's forms described as data: the structure writer turns them into tables,
// titles, sizes, rules and controls, the figure generator into consistent figures.
namespace kds::demo {

// Institution types of the demo, in the order of medicaltypes leaves.
enum TypeKey { kHospital = 0, kRuralHospital = 1, kPolyclinic = 2, kFeldsher = 3, kTypeCount };

// One node of a column header: a leaf is one data column; a group spans its leaves.
struct HeaderNode {
    QString text;
    QList<HeaderNode> children;
    bool turned = false;
};

// How a data column's figures come about, so that the controls over it hold.
enum class ColKind { Base, PartOf, SumOf };
struct ColumnSpec {
    ColKind kind = ColKind::Base;
    int lo = 0, hi = 0;           // Base: range before the institution's scale
    int of = -1;                  // PartOf: the column it is a part of
    int fracLo = 0, fracHi = 100; // PartOf: percent of that column
    QList<int> sum;               // SumOf: the columns added
};

// Total rows add the component rows; a part row is a share of a component row.
enum class RowKind { Component, Total, PartOf };
struct RowSpec {
    QString title;
    RowKind kind = RowKind::Component;
    int of = -1;
    int indent = 0;
    int fracLo = 10, fracHi = 60;
};

// A cell rule; rows and columns are zero-based data coordinates, -1 for a whole line.
struct RuleSpec {
    int row = -1;
    int column = -1;
    bool sums = true; // conditions.type
    QString formula = {};
    QString condition = {};
    QList<int> types = {}; // empty: every institution of the selection ("*")
    bool rural = false;
    bool average = false;
    int koeff = 1;
};

struct TableSpec {
    QString tablen;
    QString name;
    QList<HeaderNode> header;
    QList<RowSpec> rows;
    QList<ColumnSpec> columns;
    bool floating = false; // figures with two decimals
    int scan = 0;
    int fillPercent = 100; // share of institutions that fill the table; 0 leaves it empty
    bool autoControls = true;
    QList<RuleSpec> rules;
};

struct FormSpec {
    QString name;
    QString decipher;
    bool net = false;
    QList<int> types; // institution types that fill it in
    QList<TableSpec> tables;
};

// A figure of a later table bounded by a figure already generated: target <= source, as an
// inter-table or inter-form control checks it.
struct CellRef {
    int form = 0, table = 0, row = 0, column = 0; // indices into demoForms()
};
struct LinkSpec {
    CellRef target; // a base column of a component row
    CellRef source;
    int fracLo = 30, fracHi = 100;
};

struct ControlSpec {
    QString form; // empty: a control between forms
    QString tble; // empty: between the tables of the form
    QString lft, reltion, rght, cycl, commnt;
};

const QList<FormSpec>& demoForms();
const QList<LinkSpec>& demoLinks();
// The inter-table and inter-form controls, and the few intra-table ones written by hand;
// the intra-table controls of sums and parts come from the table specs (demoTableControls).
const QList<ControlSpec>& demoExtraControls();
QList<ControlSpec> demoTableControls(const FormSpec& form, const TableSpec& table);

// Layout sizes shared by the writer and the figure generator.
inline constexpr int kFixCols = 2;
int headerDepth(const QList<HeaderNode>& header);
int leafCount(const QList<HeaderNode>& header);
inline int fixRows(const TableSpec& t) { return headerDepth(t.header) + 1; } // + graph numbers

} // namespace kds::demo
