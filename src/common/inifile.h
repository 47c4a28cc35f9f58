#pragma once

#include "common/textfile.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kds {

// An INI file read and written keeping the order of its sections and keys, in Windows-1251.
// Lines that are not "[section]" or "key=value" (comments, garbage) are kept as they stand
// and written back in their place. Section and key names compare case-insensitively, as the
// Windows profile functions did.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& path) : m_path(path) {}

    // Reads the file; a missing file gives an empty document. Throws KdsError when unreadable.
    static IniFile load(const QString& path);
    void save(textfile::Access access = textfile::Access::Default) const;
    void saveAs(const QString& path) const;

    const QString& path() const { return m_path; }
    bool hasSection(const QString& section) const;
    QStringList sections() const;
    // Keys in file order; "key=" is a key with an empty value.
    QStringList keys(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    int intValue(const QString& section, const QString& key, int fallback) const;

    // Changes the value in place, or appends the key at the end of its section (the section at
    // the end of the file when new).
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);

    QString toText() const;
    static IniFile fromText(const QString& text, const QString& path = {});

private:
    struct Line {
        enum Kind { Section, Entry, Other } kind = Other;
        QString name;  // section name or key
        QString value; // value of an entry
        QString raw;   // the line as read; written back unless modified
        bool modified = false;
    };
    // Index of the section header line, -1 when absent.
    int findSection(const QString& section) const;
    // Index of the entry line within the section, -1 when absent.
    int findKey(int sectionLine, const QString& key) const;
    int sectionEnd(int sectionLine) const;

    QString m_path;
    std::vector<Line> m_lines;
};

} // namespace kds
