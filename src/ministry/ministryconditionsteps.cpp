#include "ministry/ministryconditionsteps.h"

#include "common/kdserror.h"
#include "engine/formulaparser.h"
#include "ministry/ministrycontrolimporter.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace kds::ministry {

namespace steps {

QString tidy(QString s)
{
    // One pass turns four blanks into two, so it repeats until no pair is left.
    while (s.contains(QStringLiteral("  ")))
        s.replace(QStringLiteral("  "), QStringLiteral(" "));
    s.replace(QStringLiteral("] ГР"), QStringLiteral("]ГР"));
    s.replace(QStringLiteral("] СТР"), QStringLiteral("]СТР"));
    return s.trimmed();
}

namespace {

struct Group {
    qsizetype start = -1, end = -1; // marker start, position after the list
    QString marker, list;           // the marker as written, without "["
};

// The marker ("СТР" or "ГР", letter case ignored) that begins at i, as written, or nothing.
QString markerAt(const QString& text, qsizetype i)
{
    for (const QString& marker : {QStringLiteral("СТР"), QStringLiteral("ГР")})
        if (QStringView(text).mid(i, marker.size()).compare(marker, Qt::CaseInsensitive) == 0)
            return text.mid(i, marker.size());
    return {};
}

// The groups of one marker, bracketed or not: the translation writes its lists bare and the
// cycle its list in brackets, and both are split alike.
QList<Group> groupsOf(const QString& side, const QString& marker)
{
    QList<Group> groups;
    for (qsizetype i = 0; i < side.size(); ++i) {
        const QString m = markerAt(side, i);
        if (m.isEmpty())
            continue;
        const FormulaParser::ListSpan span = FormulaParser::listAt(side, i + m.size());
        // "ГР" never begins inside "СТР", so a row marker is skipped whole.
        if (m.size() == marker.size() && !span.list.isEmpty())
            groups.append({i, span.end, m, span.list});
        i = std::max(i, span.end - 1);
    }
    return groups;
}

// The group a side is split by: a "ГР" (else "СТР") list of single items.
Group splittingGroup(const QString& side)
{
    for (const QString& marker : {QStringLiteral("ГР"), QStringLiteral("СТР")})
        for (const Group& g : groupsOf(side, marker))
            if ((g.list.contains(u',') || g.list.contains(u'.'))
                && !g.list.contains(QStringLiteral("..")))
                return g;
    return {};
}

QStringList groupItems(const Group& g, bool collapseEqual)
{
    QStringList items;
    try {
        // Lists the parser rejects with KdsError, such as ones with letters in them, are split at
        // the commas as plain text.
        for (const int n : FormulaParser::expandToNumbers(QString(g.list).replace(u'.', u',')))
            items << QString::number(n);
    } catch (const KdsError&) {
        items = QString(g.list).replace(u'.', u',').split(u',', Qt::SkipEmptyParts);
    }
    // Only the left side asks for this. If its items are all the same, one is enough, and the
    // cross product in splitConditions does not repeat its pairs.
    if (collapseEqual && !items.isEmpty() && items.count(items.first()) == items.size())
        items = QStringList{items.first()};
    return items;
}

QString withItem(const QString& rest, const QString& marker, const QString& item)
{
    const QString group = marker + QLatin1Char('[') + item + QLatin1Char(']');
    return rest.trimmed().isEmpty() ? group : rest.trimmed() + QLatin1Char(' ') + group;
}

} // namespace

QList<std::pair<QString, QString>> splitConditions(const QString& left, const QString& right)
{
    const Group lg = splittingGroup(left), rg = splittingGroup(right);
    if (lg.start < 0 && rg.start < 0)
        return {{left, right}};
    auto sides = [](const QString& side, const Group& g, bool collapse) {
        QStringList out;
        if (g.start < 0)
            return QStringList{side};
        const QString rest = side.left(g.start) + side.mid(g.end);
        for (const QString& item : groupItems(g, collapse))
            out << withItem(rest, g.marker, item);
        return out;
    };
    const QStringList ls = sides(left, lg, true), rs = sides(right, rg, false);
    QList<std::pair<QString, QString>> pairs;
    if (ls.size() == rs.size()) {
        for (int i = 0; i < ls.size(); ++i)
            pairs.append({ls[i], rs[i]});
    } else {
        for (const QString& l : ls)
            for (const QString& r : rs)
                pairs.append({l, r});
    }
    return pairs;
}

QString bracketedLists(const QString& text, bool multipleOnly)
{
    QString out;
    qsizetype last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString m = markerAt(text, i);
        if (m.isEmpty())
            continue;
        const FormulaParser::ListSpan span = FormulaParser::listAt(text, i + m.size());
        const bool multiple = span.list.contains(u',') || span.list.contains(u'.');
        if (!span.bracketed && !span.list.isEmpty() && (multiple || !multipleOnly)) {
            out += text.mid(last, i - last) + m + QLatin1Char('[') + span.list + QLatin1Char(']');
            last = span.end;
        }
        i = std::max(i, span.end - 1);
    }
    return out + text.mid(last);
}

} // namespace steps

namespace {

QString mergeColumnRuns(const QString& side)
{
    if (!side.contains(u'+'))
        return side;
    QStringList pieces;
    for (const QString& p : side.split(u'+'))
        if (!p.trimmed().isEmpty())
            pieces << p.trimmed();
    if (pieces.size() < 2)
        return side;
    // The graph as the translation writes it ("ГР3") or as the splitting does ("ГР[3]").
    static const QRegularExpression make(QStringLiteral("^(.*)ГР(?:\\[(\\d+)\\]|(\\d+))$"));
    struct Run {
        QString base;
        QList<int> members; // indexes of pieces
        QList<int> numbers;
    };
    QList<Run> runs;
    QList<int> runOf(pieces.size(), -1);
    for (int i = 0; i < pieces.size(); ++i) {
        const QRegularExpressionMatch m = make.match(pieces[i]);
        if (!m.hasMatch())
            continue;
        const QString base = m.captured(1).trimmed();
        auto it =
            std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return r.base == base; });
        if (it == runs.end()) {
            runs.append({base, {}, {}});
            it = runs.end() - 1;
        }
        it->members << i;
        it->numbers << (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toInt();
    }
    QStringList out = pieces;
    QList<bool> drop(pieces.size(), false);
    for (const Run& r : runs) {
        if (r.members.size() < 2)
            continue;
        QList<int> sorted = r.numbers;
        std::sort(sorted.begin(), sorted.end());
        bool consecutive = true;
        for (int i = 1; i < sorted.size(); ++i)
            consecutive = consecutive && sorted[i] == sorted[i - 1] + 1;
        if (!consecutive)
            continue;
        out[r.members.first()] =
            QStringLiteral("%1ГР[%2..%3]").arg(r.base).arg(sorted.first()).arg(sorted.last());
        for (int i = 1; i < r.members.size(); ++i)
            drop[r.members[i]] = true;
    }
    QStringList kept;
    for (int i = 0; i < out.size(); ++i)
        if (!drop[i])
            kept << out[i];
    return kept.join(u'+');
}

} // namespace

QString finishSide(const QString& input, int controlType)
{
    QString side = input;
    // a. Inside the row and column groups "П" is a range and "+" a list separator.
    static const QRegularExpression group(QStringLiteral("(СТР\\[|ГР\\[)([^\\]]*)\\]"),
                                          QRegularExpression::CaseInsensitiveOption);
    {
        QString out;
        qsizetype last = 0;
        for (auto it = group.globalMatch(side); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += side.mid(last, m.capturedStart() - last);
            QString list = m.captured(2);
            list.replace(QStringLiteral("П"), QStringLiteral(".."));
            list.replace(u'+', u',');
            out += m.captured(1) + list + QLatin1Char(']');
            last = m.capturedEnd();
        }
        side = out + side.mid(last);
    }
    // b. Sums of one cell's neighbouring graphs become one range.
    side = mergeColumnRuns(side);
    // c. The parts every term of the kind shares go.
    static const QRegularExpression formPart(QStringLiteral("Ф[^\\sТ+\\-*/<>=]*"));
    static const QRegularExpression tablePart(QStringLiteral("(?<!С)Т[\\[(][^\\])]*[\\])]"));
    // Forms first: a form part ends where its table part begins.
    if (controlType == 0 || controlType == 1)
        side.remove(formPart);
    if (controlType == 0)
        side.remove(tablePart);
    // d.
    while (side.contains(QStringLiteral("  ")))
        side.replace(QStringLiteral("  "), QStringLiteral(" "));
    side = side.trimmed();
    // e. A column group repeated at once is said once.
    static const QRegularExpression repeated(
        QStringLiteral("(ГР(?:\\[[^\\]]*\\]|[\\d.,]+))\\1(?![\\d.,])"));
    while (side.contains(repeated))
        side.replace(repeated, QStringLiteral("\\1"));
    // f. Tables in the stored form, single items without brackets.
    static const QRegularExpression bracketTable(QStringLiteral("(?<!С)Т\\[([^\\]]*)\\]"));
    side.replace(bracketTable, QStringLiteral("Т(\\1)"));
    static const QRegularExpression single(QStringLiteral("(СТР|ГР)\\[([^\\],.]*)\\]"));
    side.replace(single, QStringLiteral("\\1\\2"));
    return side;
}

} // namespace kds::ministry
