/*
 * Turns a workbook file into maps of cell values in memory. Opening follows the package's
 * relationships from the root to the workbook part, and from there to the shared strings and each
 * worksheet. The shared strings are loaded first, because sheet cells may refer to them by index
 * alone. Each sheet is then read in one forward pass that tracks the current row and column.
 * Malformed XML ends in a KdsError, while a single odd cell value falls back to text.
 */
#include "office/xlsxreader.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "office/officeconverter.h"
#include "office/zippackage.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>

namespace kds {

namespace {

// Namespace of the id attribute by which a sheet element names its relationship. Matching on the
// namespace leaves the prefix used in the file irrelevant.
const QString kOfficeRel =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Joins a relationship target to its folder and folds the dots: "xl/worksheets/" with
// "../media/a.png" drops "worksheets" and gives "xl/media/a.png". A target with a leading slash
// counts from the package root and only loses that slash.
QString resolvePart(const QString& folder, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList out;
    for (const QString& p : (folder + target).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            // A ".." at the root has nothing to remove and is ignored.
            if (!out.isEmpty())
                out.removeLast();
        } else if (p != QLatin1String("."))
            out << p;
    }
    return out.join(QLatin1Char('/'));
}

// Called after a parse loop, since atEnd() is also true once the reader has hit an error; without
// this check a damaged part would pass for a short one.
void failIfBroken(const QXmlStreamReader& xml, const QString& part)
{
    if (xml.hasError())
        throw KdsError(
            QStringLiteral("Часть %1 книги повреждена: %2").arg(part, xml.errorString()));
}

// Relationship id -> (type, part path) of the relationships file of a part ("" = the package).
QMap<QString, std::pair<QString, QString>> readRelationships(const ZipPackage& package,
                                                             const QString& part)
{
    QMap<QString, std::pair<QString, QString>> result;
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString folder = part.left(slash + 1);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part has no slash, so the
    // index is -1, folder and file name are both empty, and the result is "_rels/.rels".
    const QString rels =
        folder + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
    // A part without relationships need not have this file, so its absence gives an empty map, not
    // an error.
    if (!package.contains(rels))
        return result;
    QXmlStreamReader xml(package.entry(rels));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            result.insert(
                a.value("Id").toString(),
                {a.value("Type").toString(), resolvePart(folder, a.value("Target").toString())});
        }
    }
    failIfBroken(xml, rels);
    return result;
}

// Characters XML cannot carry are written as _xHHHH_ (a carriage return as _x000D_).
QString decodeEscapes(const QString& text)
{
    // Most texts hold no escape, and this cheap test spares them the regular expression.
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    // Matches do not overlap, which keeps an escaped underscore literal: in "_x005F_x000D_" the
    // first seven characters become "_", the rest no longer matches, and the result is "_x000D_".
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

// The text of an <si> or <is>: its <t> elements, rich-text runs included, phonetic runs not.
QString readStringItem(QXmlStreamReader& xml)
{
    // Expects the reader on the start element and leaves it on the matching end element. The name
    // is copied because the view returned by name() does not outlive the next readNext().
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return decodeEscapes(text);
}

// The position in the list is the index that cells refer to, so an item without text must still
// add an empty entry.
QStringList readSharedStrings(const ZipPackage& package, const QString& part)
{
    QStringList strings;
    if (part.isEmpty() || !package.contains(part))
        return strings;
    QXmlStreamReader xml(package.entry(part));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings << readStringItem(xml);
    }
    failIfBroken(xml, part);
    return strings;
}

// Turns the raw text of a cell into a typed value according to its "t" attribute. An invalid
// QVariant means that the cell holds nothing to store.
QVariant cellValue(const QString& type, const QString& raw, const QString& inlineText,
                   const QStringList& shared)
{
    if (type == QLatin1String("inlineStr"))
        return inlineText;
    if (raw.isNull())
        return {};
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = raw.toInt(&ok);
        // An index that is not a number or lies outside the table gives an empty text and does not
        // stop the reading.
        return ok && index >= 0 && index < shared.size() ? QVariant(shared.at(index))
                                                         : QVariant(QString());
    }
    // Formula texts, error codes such as "#N/A" and ISO dates are kept as they are written.
    if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d"))
        return raw;
    if (type == QLatin1String("b"))
        return raw.trimmed() == QLatin1String("1");
    // What remains is numeric. The C locale makes "1.5" parse alike under any system language, and
    // text that does not parse is kept as text.
    bool ok = false;
    const double number = QLocale::c().toDouble(raw.trimmed(), &ok);
    return ok ? QVariant(number) : QVariant(raw);
}

bool isTrue(QStringView value) { return value == u"1" || value == u"true"; }

// A missing attribute arrives as empty text, which does not parse, so callers get nullopt for it
// too.
std::optional<double> number(QStringView text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

void readSheet(const ZipPackage& package, const QString& part, const QStringList& shared,
               XlsxSheetValues& sheet)
{
    QXmlStreamReader xml(package.entry(part));
    int row = 0;
    int column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("row")) {
            bool ok = false;
            const auto a = xml.attributes();
            const int r = a.value("r").toInt(&ok);
            // The "r" attribute is optional: a row without it follows the previous one, so after
            // row 5 comes 6. The column restarts at 0 because a cell without a reference adds one
            // before it is stored.
            row = ok ? r : row + 1;
            column = 0;
            // A height without the customHeight flag was worked out by the application and is not
            // recorded.
            if (isTrue(a.value("customHeight")))
                if (const auto height = number(a.value("ht")))
                    sheet.rowHeights.insert(row, *height);
        } else if (name == QLatin1String("col")) {
            const auto a = xml.attributes();
            const auto first = number(a.value("min"));
            const auto last = number(a.value("max"));
            const auto width = number(a.value("width"));
            // One col element may span up to the last column of the sheet. With min 3 and max
            // 16384 the loop stores columns 3 to 1024, which keeps the map small.
            if (first && last && width)
                for (int c = std::max(1, int(*first)); c <= std::min(int(*last), 1024); ++c)
                    sheet.columnWidths.insert(c, *width);
        } else if (name == QLatin1String("c")) {
            const auto a = xml.attributes();
            // A reference sets both coordinates, so a cell without one that comes after C5 lands
            // in D5.
            if (const auto ref = parseCellReference(a.value("r").toString())) {
                row = ref->first;
                column = ref->second;
            } else {
                ++column;
            }
            const QString type = a.value("t").toString();
            QString raw;
            QString inlineText;
            // Consumes everything up to the end of the cell. A formula element is passed over, so
            // the value stored is the saved result, not the formula.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("v"))
                    raw = xml.readElementText();
                else if (xml.name() == QLatin1String("is"))
                    inlineText = readStringItem(xml);
            }
            const QVariant value = cellValue(type, raw, inlineText, shared);
            // Cells that carry only a style yield an invalid value and stay out of the map.
            if (value.isValid())
                sheet.cells.insert({row, column}, value);
        } else if (name == QLatin1String("mergeCell")) {
            // "A1:C3" gives two corners. A lone "B2" serves as both, and a reference that does not
            // parse is skipped.
            const QStringList ends = xml.attributes().value("ref").toString().split(':');
            const auto first = parseCellReference(ends.value(0));
            const auto last = parseCellReference(ends.value(1, ends.value(0)));
            if (first && last)
                sheet.merges.push_back({first->first, first->second, last->first, last->second});
        } else if (name == QLatin1String("pane")) {
            const auto a = xml.attributes();
            // A pane may also be merely split, with a divider but nothing frozen; that state is
            // ignored.
            if (a.value("state") == QLatin1String("frozen")
                || a.value("state") == QLatin1String("frozenSplit"))
                if (const auto at = parseCellReference(a.value("topLeftCell").toString()))
                    sheet.frozenAt = at;
        }
    }
    failIfBroken(xml, part);
}

} // namespace

std::optional<std::pair<int, int>> parseCellReference(const QString& reference)
{
    qsizetype i = 0;
    qint64 column = 0;
    const QString ref = reference.trimmed().toUpper().remove(QLatin1Char('$'));
    while (i < ref.size() && ref.at(i) >= 'A' && ref.at(i) <= 'Z') {
        // Letters are base-26 digits from 1 to 26: for "AB" the value goes from 1 to 1 * 26 + 2 =
        // 28. The limit, column XFD, is tested inside the loop so that a long run of letters
        // cannot overflow.
        column = column * 26 + (ref.at(i).unicode() - 'A' + 1);
        if (column > 16384)
            return std::nullopt;
        ++i;
    }
    // Either no letters came first or nothing follows them; both parts are required.
    if (i == 0 || i == ref.size())
        return std::nullopt;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    if (!ok || row < 1)
        return std::nullopt;
    return std::pair<int, int>{row, int(column)};
}

QString XlsxSheetValues::text(int row, int column) const
{
    // An empty cell gives an invalid QVariant, which passes both type tests and ends as an empty
    // string.
    const QVariant v = value(row, column);
    if (v.typeId() == QMetaType::Double)
        return formatNumber(v.toDouble());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    return v.toString();
}

XlsxReader XlsxReader::open(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw KdsError(QStringLiteral("Файл не найден: %1").arg(path));
    ZipPackage package;
    if (isZipFile(path)) {
        package = ZipPackage::read(path);
    } else {
        // The directory and the converted file in it vanish at the end of this block, so the
        // package has to be read inside it.
        QTemporaryDir temp;
        package =
            ZipPackage::read(OfficeConverter().convert(path, QStringLiteral("xlsx"), temp.path()));
    }

    QString workbookPart;
    // Relationship types are compared by their last segment, so the namespace in front of it does
    // not matter.
    for (const auto& [type, target] : readRelationships(package, QString()))
        if (type.endsWith(QLatin1String("/officeDocument")))
            workbookPart = target;
    if (workbookPart.isEmpty() || !package.contains(workbookPart))
        throw KdsError(QStringLiteral("Файл %1 не является книгой").arg(path));

    const auto rels = readRelationships(package, workbookPart);
    QString sharedPart;
    for (const auto& [type, target] : rels)
        if (type.endsWith(QLatin1String("/sharedStrings")))
            sharedPart = target;
    const QStringList shared = readSharedStrings(package, sharedPart);

    XlsxReader reader;
    QXmlStreamReader xml(package.entry(workbookPart));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
            continue;
        const auto a = xml.attributes();
        XlsxSheetValues sheet;
        sheet.name = a.value("name").toString();
        const QString id = a.value(kOfficeRel, "id").toString();
        const auto rel = rels.value(id);
        // An unknown id yields an empty pair and fails the first test. Skipped sheets take no
        // slot, so an index in the reader can be lower than the sheet's position in the workbook.
        if (!rel.first.endsWith(QLatin1String("/worksheet")) || !package.contains(rel.second))
            continue; // chart sheets and dialog sheets hold no cells
        readSheet(package, rel.second, shared, sheet);
        reader.m_sheets.push_back(std::move(sheet));
    }
    failIfBroken(xml, workbookPart);
    return reader;
}

QStringList XlsxReader::sheetNames() const
{
    QStringList names;
    for (const XlsxSheetValues& s : m_sheets)
        names << s.name;
    return names;
}

// The index counts from 0, while the message counts from 1 as users do.
const XlsxSheetValues& XlsxReader::sheet(int index) const
{
    if (index < 0 || index >= sheetCount())
        throw KdsError(QStringLiteral("В книге нет листа %1").arg(index + 1));
    return m_sheets.at(size_t(index));
}

// The pointer leads into the reader's own list and must not outlive it.
const XlsxSheetValues* XlsxReader::findSheet(const QString& name) const
{
    for (const XlsxSheetValues& s : m_sheets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

} // namespace kds
