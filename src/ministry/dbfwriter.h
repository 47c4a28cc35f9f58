#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace kds {

// A dBASE III table (no memo file): header, field descriptors, fixed-length records, the end
// mark. CHAR fields are written in Windows-1251 and the header's language driver byte says so.
struct DbfField {
    QString name;    // at most 10 ASCII characters
    char type = 'C'; // 'C' text, 'N' number
    int length = 1;
    int decimals = 0;
};

class DbfWriter {
public:
    static constexpr char kLanguageCp1251 = char(0xC9);

    explicit DbfWriter(QList<DbfField> fields);

    // One value per field; throws KdsError naming the field when a value does not fit, and then
    // the record is not added.
    void addRecord(const QVariantList& values);
    int recordCount() const { return m_records; }

    QByteArray bytes(const QDate& updated = QDate::currentDate()) const;
    // Writes a temporary file beside the target and renames it over the target, so a failure
    // never leaves half a table in place of a good one.
    void save(const QString& path) const;

private:
    QByteArray encode(const DbfField& field, const QVariant& value) const;

    QList<DbfField> m_fields;
    QByteArray m_data;
    int m_records = 0;
};

} // namespace kds
