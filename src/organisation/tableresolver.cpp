/*
 * Translates form and table references into catalogue indexes, idents and cell limits. Form names
 * are upper-cased once and used in that shape as keys, so a name from formName() is what
 * tableIndex() expects. A negative index means "no such table" and is accepted by ident() and
 * insideDataArea().
 */
#include "organisation/exchangereader.h"

#include "shell/catalogues.h"

namespace kds::exchange {

TableResolver::TableResolver(const Catalogues& catalogues) : m_catalogues(catalogues)
{
    for (const int id : catalogues.formIds) {
        const QString name = catalogues.formNameOfId(id).toUpper();
        // If two ids share a name, the first in formIds is kept.
        if (!m_formIdByName.contains(name))
            m_formIdByName.insert(name, id);
    }
}

QString TableResolver::formName(const QString& field, bool idKeyed) const
{
    if (!idKeyed) {
        const QString name = field.toUpper();
        return m_formIdByName.contains(name) ? name : QString();
    }
    bool ok = false;
    const int id = field.toInt(&ok);
    // An id field that is not a number gives an empty name, which tableIndex() turns into -1.
    return ok ? m_catalogues.formNameOfId(id).toUpper() : QString();
}

int TableResolver::tableIndex(const QString& formName, const QString& tableField)
{
    if (formName.isEmpty())
        return -1;
    // The line break keeps the parts apart, so "A" with "BC" and "AB" with "C" get different keys.
    const QString key = formName + u'\n' + tableField;
    const auto found = m_tableCache.constFind(key);
    if (found != m_tableCache.constEnd())
        return *found;
    const int index = m_catalogues.tableIndex(formName, tableField);
    // Negative results are cached too, so an unknown table is looked up once.
    m_tableCache.insert(key, index);
    return index;
}

int TableResolver::ident(int index) const
{
    return index < 0 ? -1 : m_catalogues.tableMatrix.at(index)[Catalogues::Ident];
}

bool TableResolver::insideDataArea(int index, int column, int row) const
{
    if (index < 0)
        return false;
    const auto& m = m_catalogues.tableMatrix.at(index);
    // With ColCount 5 and FixCols 1, lastColumn is 6 and columns 3 to 6 are inside; rows follow
    // the same pattern.
    const int lastColumn = m[Catalogues::ColCount] + 1;
    const int lastRow = m[Catalogues::RowCount] + 1;
    return lastColumn > 0 && m[Catalogues::FixCols] + 1 < column && column <= lastColumn
           && m[Catalogues::FixRows] + 1 < row && row <= lastRow;
}

QList<int> TableResolver::tablesOfForm(const QString& formName) const
{
    QList<int> idents;
    const QString prefix = Catalogues::tableKey(formName, QString());
    for (qsizetype i = 0; i < m_catalogues.tables.size(); ++i)
        if (m_catalogues.tables.at(i).startsWith(prefix, Qt::CaseInsensitive))
            idents << m_catalogues.tableMatrix.at(i)[Catalogues::Ident];
    return idents;
}

} // namespace kds::exchange
