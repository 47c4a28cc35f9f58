/*
 * Builds a DBF table in memory and writes it out in one go. The constructor checks the field
 * layout, addRecord turns a row of values into fixed-width bytes through encode and appends them
 * to m_data, and bytes puts the header and field descriptors in front of that data. The header's
 * lengths come from the same m_fields that encode pads to, so the layout must not change once
 * records exist.
 */
#include "ministry/dbfwriter.h"

#include "common/codec.h"
#include "common/kdserror.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

namespace kds {

namespace {

void putUint16(QByteArray& b, int at, int value)
{
    b[at] = char(value & 0xFF);
    b[at + 1] = char((value >> 8) & 0xFF);
}

void putUint32(QByteArray& b, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

DbfWriter::DbfWriter(QList<DbfField> fields) : m_fields(std::move(fields))
{
    // A name of at most 10 characters leaves a zero byte after it in the descriptor's 11-byte name
    // area, and the length has to fit the single byte that bytes gives it.
    for (const DbfField& f : m_fields)
        if (f.name.isEmpty() || f.name.size() > 10 || f.length < 1 || f.length > 254)
            throw KdsError(QStringLiteral("Недопустимое поле DBF: %1").arg(f.name));
}

QByteArray DbfWriter::encode(const DbfField& field, const QVariant& value) const
{
    if (field.type == 'N') {
        // A null number becomes blanks, not 0. The C locale keeps the decimal mark a dot whatever
        // the user's settings: 12.5 with length 8 and 2 decimals is written as 12.50 behind three
        // blanks.
        const QString text = value.isNull()
                                 ? QString()
                                 : QLocale::c().toString(value.toDouble(), 'f', field.decimals);
        if (text.size() > field.length)
            throw KdsError(QStringLiteral("Значение %1 не помещается в поле %2 (N%3.%4)")
                               .arg(text, field.name)
                               .arg(field.length)
                               .arg(field.decimals));
        return text.rightJustified(field.length, u' ').toLatin1();
    }
    // The length is checked after the conversion because the field width counts bytes of
    // Windows-1251.
    const QByteArray text = codec::toCp1251(value.toString());
    if (text.size() > field.length)
        throw KdsError(QStringLiteral("Текст \"%1\" не помещается в поле %2 (C%3)")
                           .arg(value.toString(), field.name)
                           .arg(field.length));
    return text + QByteArray(field.length - text.size(), ' ');
}

void DbfWriter::addRecord(const QVariantList& values)
{
    if (values.size() != m_fields.size())
        throw KdsError(QStringLiteral("В записи DBF %1 значений, полей %2")
                           .arg(values.size())
                           .arg(m_fields.size()));
    QByteArray record(1, ' '); // not deleted
    // The record is built apart and joined to m_data only after encode has accepted its values, so
    // a throw leaves m_data and m_records as they were.
    for (int i = 0; i < m_fields.size(); ++i)
        record += encode(m_fields.at(i), values.at(i));
    m_data += record;
    ++m_records;
}

QByteArray DbfWriter::bytes(const QDate& updated) const
{
    int recordLength = 1;
    for (const DbfField& f : m_fields)
        recordLength += f.length;
    // Two fields of lengths 8 and 10 give a header of 32 + 64 + 1 = 97 bytes and records of 1 + 8
    // + 10 = 19.
    const int headerLength = 32 + 32 * int(m_fields.size()) + 1;
    QByteArray b(32, '\0');
    b[0] = char(0x03);
    b[1] = char(updated.year() - 1900);
    b[2] = char(updated.month());
    b[3] = char(updated.day());
    putUint32(b, 4, quint32(m_records));
    putUint16(b, 8, headerLength);
    putUint16(b, 10, recordLength);
    b[29] = kLanguageCp1251;
    for (const DbfField& f : m_fields) {
        QByteArray d(32, '\0');
        const QByteArray name = f.name.toLatin1().left(10);
        d.replace(0, name.size(), name);
        d[11] = f.type;
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        b += d;
    }
    b += char(0x0D);
    b += m_data;
    b += char(0x1A);
    return b;
}

void DbfWriter::save(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw KdsError(QStringLiteral("Не удается записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    file.write(bytes());
    if (!file.commit())
        throw KdsError(QStringLiteral("Не удается записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace kds
