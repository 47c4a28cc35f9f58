#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kds {

// The entries of a ZIP file held in memory, in their order. Office documents are small enough
// to read whole; saving writes a new archive beside the target and then replaces it, so a
// failed save never leaves half a document.
class ZipPackage {
public:
    // Throws KdsError naming the file when it is missing or not a ZIP archive.
    static ZipPackage read(const QString& path);
    void save(const QString& path) const;

    bool contains(const QString& name) const;
    // Throws KdsError when the entry is missing.
    QByteArray entry(const QString& name) const;
    void setEntry(const QString& name, const QByteArray& data);
    QStringList names() const;

private:
    struct Entry {
        QString name;
        QByteArray data;
    };
    std::vector<Entry> m_entries;
};

// True when the file starts like a ZIP archive.
bool isZipFile(const QString& path);

} // namespace kds
