// Reading and checking the lines of an exchange file.
#include "organisation/exchangereader.h"

#include "common/codec.h"
#include "common/inputfile.h"
#include "common/kdserror.h"

#include <QDir>
#include <QFile>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kds::exchange {

namespace {

QString lineError(const QString& path, int lineNumber, const QString& what)
{
    return QStringLiteral("Файл %1, строка %2: %3")
        .arg(QDir::toNativeSeparators(path))
        .arg(lineNumber)
        .arg(what);
}

} // namespace

namespace {

// Text fields repeat from line to line (the same year, form and table for a whole table), so
// each is decoded once and shared while it stays the same.
class FieldText {
public:
    const QString& text(const char* begin, const char* end)
    {
        const QByteArrayView raw(begin, end - begin);
        if (!m_valid || raw != QByteArrayView(m_raw)) {
            m_raw = raw.toByteArray();
            m_text = codec::fromCp1251(m_raw);
            m_valid = true;
        }
        return m_text;
    }

private:
    bool m_valid = false;
    QByteArray m_raw;
    QString m_text;
};

template <typename T> bool parseWhole(const char* begin, const char* end, T& value)
{
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && begin != end;
}

// The line format read straight from the file's bytes: the files of a group load run to
// hundreds of thousands of lines.
class LineParser {
public:
    explicit LineParser(const QString& path) : m_path(path) {}

    void parse(const char* begin, const char* end, int number, QList<ParsedLine>& out)
    {
        const char* fields[6][2];
        const char* start = begin;
        for (int i = 0; i < 6; ++i) {
            const char* stop = end;
            if (i < 5) {
                stop = static_cast<const char*>(std::memchr(start, ',', end - start));
                if (!stop)
                    fail(number, QStringLiteral("в строке меньше шести полей"));
            }
            if (stop - start < 2 || *start != '"' || stop[-1] != '"')
                fail(number, QStringLiteral("поле %1 не заключено в кавычки").arg(i + 1));
            fields[i][0] = start + 1;
            fields[i][1] = stop - 1;
            start = stop + 1;
        }
        ParsedLine line;
        if (!parseWhole(fields[0][0], fields[0][1], line.value) || !std::isfinite(line.value))
            fail(number, QStringLiteral("значение \"%1\" не число").arg(raw(fields[0])));
        if (std::fabs(line.value) > kMaxFigure)
            fail(number, QStringLiteral("значение \"%1\" вне допустимых пределов (не более %2 "
                                        "по модулю)")
                             .arg(raw(fields[0]))
                             .arg(kMaxFigure, 0, 'g'));
        if (!parseWhole(fields[4][0], fields[4][1], line.column))
            fail(number, QStringLiteral("номер графы \"%1\" не целое число").arg(raw(fields[4])));
        if (!parseWhole(fields[5][0], fields[5][1], line.row))
            fail(number, QStringLiteral("номер строки \"%1\" не целое число").arg(raw(fields[5])));
        line.year = m_year.text(fields[1][0], fields[1][1]);
        line.form = m_form.text(fields[2][0], fields[2][1]);
        line.table = m_table.text(fields[3][0], fields[3][1]);
        out << line;
    }

private:
    static QString raw(const char* const field[2])
    {
        return inputfile::shortened(codec::fromCp1251(QByteArray(field[0], field[1] - field[0])));
    }
    [[noreturn]] void fail(int number, const QString& what) const
    {
        throw KdsError(lineError(m_path, number, what));
    }

    QString m_path;
    FieldText m_year, m_form, m_table;
};

} // namespace

QList<ParsedLine> readExchangeFile(const QString& path)
{
    const QByteArray bytes = inputfile::read(path);
    // Field texts in another encoding would match no form and no table: every line would be
    // left out, and the unit's figures deleted for nothing.
    inputfile::refuseUnlessCp1251(path, bytes, inputfile::Depth::Quick);
    QList<ParsedLine> parsed;
    LineParser parser(path);
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    int number = 0;
    while (p < end) {
        // CR LF, and also a lone LF or CR, end a line, as the text files of the system do.
        const char* eol = p;
        while (eol < end && *eol != '\r' && *eol != '\n')
            ++eol;
        ++number;
        if (eol > p)
            parser.parse(p, eol, number, parsed);
        p = eol + ((eol + 1 < end && eol[0] == '\r' && eol[1] == '\n') ? 2 : 1);
    }
    return parsed;
}

} // namespace kds::exchange
