#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kds {

// The four-character text layout code of a title: vertical and horizontal alignment, turned
// text, indent digit. Unknown letters fall back to centre; a missing digit to 0.
struct TitleTextCode {
    QChar vertical = QLatin1Char('C');
    QChar horizontal = QLatin1Char('C');
    bool turned = false;
    int indentSteps = 0;
    static TitleTextCode parse(const QString& tchars);
};

using TextWidth = std::function<int(const QString&)>;

// Breaks a title text into lines the way the paper form does: words end at a blank, a line
// break or after a hyphen; a word joins the current line while the line stays narrower than
// lineLength - indent, otherwise the line is closed (even when empty) and the word starts the
// next one.
QStringList breakTitleLines(const QString& text, int lineLength, int indent,
                            const TextWidth& width);

// Where one line of a title goes, in the box's own (unturned) text coordinates.
struct PlacedLine {
    QString text;
    int left = 0;
    int top = 0;
};

// The whole text of a box laid out: lineLength and textHeight are the box width and height,
// swapped for turned text; lineHeight is the height of the digit "9"; blankWidth that of one
// blank.
QList<PlacedLine> placeTitleText(const QString& text, const TitleTextCode& code, int lineLength,
                                 int textHeight, int lineHeight, int blankWidth,
                                 const TextWidth& width);

} // namespace kds
