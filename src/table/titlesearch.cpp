/*
 * Searches the layout's title boxes in a circle, comparing texts whose line breaks and runs of
 * blanks have become single blanks.
 */
#include "table/titlesearch.h"

namespace kds {

namespace {

QString comparable(QString text)
{
    return text.replace(u'\n', u' ').replace(u'\r', u' ').simplified();
}

} // namespace

int findTitleBox(const TableLayout& layout, const QString& text, int after)
{
    const QString wanted = comparable(text);
    const qsizetype n = layout.boxes.size();
    if (wanted.isEmpty() || n == 0)
        return -1;
    for (qsizetype step = 1; step <= n; ++step) {
        // With n = 5 and after = 3 the order is 4, 0, 1, 2 and lastly box 3 itself.
        const int i = int((after + step) % n + n) % int(n);
        const TitleBox& box = layout.boxes.at(i);
        if (box.block == TitleBlock::Corner)
            continue;
        if (comparable(box.title.text).contains(wanted, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace kds
