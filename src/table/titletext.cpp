/*
 * Turns a title's text and layout code into lines with positions inside a box. placeTitleText
 * drives the work: breakTitleLines fills lines with the words that tokenize cuts, then each line
 * is shifted by the alignment letters and the indent. Text is measured only through the caller's
 * width function, so no font is needed here. Lengths run along the text, which is why renderTitle
 * swaps the box's width and height for a turned title.
 */
#include "table/titletext.h"

namespace kds {

// A code that is too short leaves the alignment and indent at the struct's defaults. "cr13" reads
// as vertical C, horizontal R, turned, indent 3.
TitleTextCode TitleTextCode::parse(const QString& tchars)
{
    TitleTextCode code;
    const QString c = tchars.toUpper();
    if (c.size() > 0)
        code.vertical = c.at(0);
    if (c.size() > 1)
        code.horizontal = c.at(1);
    code.turned = c.size() > 2 && c.at(2) == QLatin1Char('1');
    if (c.size() > 3 && c.at(3).isDigit())
        code.indentSteps = c.at(3).digitValue();
    return code;
}

namespace {

// A word, or a line break when isBreak is set.
struct Token {
    QString text;
    // Tells breakTitleLines to put one blank before the word when it joins a line.
    bool afterBlank = false;
    bool isBreak = false;
};

// Runs of blanks count as one, and a hyphen ends a word but stays with it: "a  b-c" gives "a",
// "b-" after a blank, and "c" without one, so "b-c" can break after the hyphen or join again
// unchanged.
QList<Token> tokenize(const QString& text)
{
    QList<Token> tokens;
    Token word;
    bool blankSeen = false;
    auto finishWord = [&] {
        if (!word.text.isEmpty())
            tokens << word;
        word = Token();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            finishWord();
            // CR LF is one break, not two.
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            tokens << Token{QString(), false, true};
            blankSeen = false;
            continue;
        }
        if (ch == QLatin1Char(' ')) {
            finishWord();
            blankSeen = true;
            continue;
        }
        if (word.text.isEmpty()) {
            word.afterBlank = blankSeen;
            blankSeen = false;
        }
        word.text += ch;
        if (ch == QLatin1Char('-'))
            finishWord();
    }
    finishWord();
    return tokens;
}

} // namespace

QStringList breakTitleLines(const QString& text, int lineLength, int indent, const TextWidth& width)
{
    QStringList lines;
    QString line;
    for (const Token& token : tokenize(text)) {
        if (token.isBreak) {
            lines << line;
            line.clear();
            continue;
        }
        const QString joined = line.isEmpty() || !token.afterBlank
                                   ? line + token.text
                                   : line + QLatin1Char(' ') + token.text;
        // The comparison is strict: with a length of 100 and an indent of 12 a line may be at most
        // 87 wide. Words themselves are not split.
        if (width(joined) < lineLength - indent) {
            line = joined;
        } else {
            lines << line;
            line = token.text;
        }
    }
    // The last line is added even when empty, so an empty text gives one empty line.
    lines << line;
    return lines;
}

QList<PlacedLine> placeTitleText(const QString& text, const TitleTextCode& code, int lineLength,
                                 int textHeight, int lineHeight, int blankWidth,
                                 const TextWidth& width)
{
    const int indent = 3 * blankWidth * code.indentSteps;
    const QStringList lines = breakTitleLines(text, lineLength, indent, width);
    const int block = static_cast<int>(lines.size()) * lineHeight;
    int top = 0;
    // With a height of 50 and two lines of 15, 'C' starts at 10 and 'B' at 20; other letters start
    // at 0. A block taller than the box gets a negative top, and paintTitle clips it.
    if (code.vertical == QLatin1Char('C'))
        top = (textHeight - block) / 2;
    else if (code.vertical == QLatin1Char('B'))
        top = textHeight - block;
    QList<PlacedLine> placed;
    for (const QString& line : lines) {
        const int lineWidth = width(line);
        int left = 0;
        if (code.horizontal == QLatin1Char('C'))
            left = (lineLength - lineWidth) / 2;
        else if (code.horizontal == QLatin1Char('R'))
            left = lineLength - lineWidth;
        placed << PlacedLine{line, left + indent, top};
        top += lineHeight;
    }
    return placed;
}

} // namespace kds
