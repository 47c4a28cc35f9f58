/*
 * Keeps an INI document as a flat list of lines, each marked as a section header, an entry or
 * other text. Sections have no object of their own: a section is its header's index plus the lines
 * up to the next header, and lookups scan the list anew on each call. Writing puts back the
 * original text of a line unless its value was changed, so an edit leaves the rest of the content
 * alone. Line indexes hold only until the next insertion or removal.
 */
#include "common/inifile.h"

#include "common/textfile.h"

#include <QFileInfo>

namespace kds {

namespace {
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
} // namespace

IniFile IniFile::fromText(const QString& text, const QString& path)
{
    IniFile ini(path);
    for (const QString& raw : textfile::splitLines(text)) {
        Line line;
        const QString t = raw.trimmed();
        // Spaces around and inside the brackets are dropped from the name, so "[ Main ]" is found
        // as "Main"; the raw line keeps them.
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            line.kind = Line::Section;
            line.name = t.mid(1, t.size() - 2).trimmed();
        } else if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) {
            line.kind = Line::Other;
        } else if (const qsizetype eq = raw.indexOf(u'='); eq > 0) {
            // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c". A
            // line that begins with "=" has no key and stays other text.
            line.kind = Line::Entry;
            line.name = raw.left(eq).trimmed();
            line.value = raw.mid(eq + 1).trimmed();
        }
        line.raw = raw;
        ini.m_lines.push_back(line);
    }
    return ini;
}

IniFile IniFile::load(const QString& path)
{
    // The path is kept even without a file, so a later save creates the document there.
    if (!QFileInfo::exists(path))
        return IniFile(path);
    return fromText(textfile::readText(path), path);
}

QString IniFile::toText() const
{
    QString text;
    for (const Line& line : m_lines) {
        switch (line.kind) {
        case Line::Section:
            text += line.raw;
            break;
        case Line::Entry:
            // A changed entry is rebuilt without its original spacing: "Key = 5" set to 7 is
            // written as "Key=7".
            text += line.modified ? line.name + u'=' + line.value : line.raw;
            break;
        case Line::Other:
            text += line.raw;
            break;
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

void IniFile::save(textfile::Access access) const
{
    textfile::writeText(m_path, toText(), textfile::Durability::Synced, access);
}

// Writes a copy elsewhere; the document's own path does not change, so save still goes to the old
// one.
void IniFile::saveAs(const QString& path) const { textfile::writeText(path, toText()); }

// With repeated headers the first one wins, so reads and changes touch only that section.
int IniFile::findSection(const QString& section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Section && sameName(m_lines[i].name, section))
            return static_cast<int>(i);
    return -1;
}

// Gives the index just past the section's last line, which is the list's size for the final
// section.
int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < static_cast<int>(m_lines.size()) && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findKey(int sectionLine, const QString& key) const
{
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry && sameName(m_lines[i].name, key))
            return i;
    return -1;
}

bool IniFile::hasSection(const QString& section) const { return findSection(section) >= 0; }

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Line& line : m_lines)
        if (line.kind == Line::Section)
            names << line.name;
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    const int s = findSection(section);
    if (s < 0)
        return names;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry)
            names << m_lines[i].name;
    return names;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    const int s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const
{
    const int s = findSection(section);
    if (s < 0)
        return fallback;
    const int k = findKey(s, key);
    // An entry with nothing after "=" returns an empty string; the fallback is for a missing
    // section or key only.
    return k < 0 ? fallback : m_lines[k].value;
}

int IniFile::intValue(const QString& section, const QString& key, int fallback) const
{
    bool ok = false;
    // A missing key gives empty text, which fails to convert just as "abc" does, so both end in
    // the fallback.
    const int v = value(section, key).toInt(&ok);
    return ok ? v : fallback;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    int s = findSection(section);
    if (s < 0) {
        Line header;
        header.kind = Line::Section;
        header.name = section;
        // Section lines are written from their raw text, so a new header must have it filled in.
        header.raw = u'[' + section + u']';
        m_lines.push_back(header);
        s = static_cast<int>(m_lines.size()) - 1;
    }
    if (const int k = findKey(s, key); k >= 0) {
        m_lines[k].value = value;
        m_lines[k].modified = true;
        return;
    }
    // Append after the section's last entry, before trailing blank lines and comments.
    int at = sectionEnd(s);
    // With the header at 3, entries at 4 and 5, a blank line at 6 and the next header at 7, this
    // moves from 7 to 6 and the new entry lands right after the last one. The bound stops it from
    // passing the header in a section without entries.
    while (at - 1 > s && m_lines[at - 1].kind == Line::Other)
        --at;
    Line entry;
    entry.kind = Line::Entry;
    entry.name = key;
    entry.value = value;
    // A new entry has no raw text; without this mark it would be written as an empty line.
    entry.modified = true;
    m_lines.insert(m_lines.begin() + at, entry);
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    // Removes the first matching entry only; comments around it stay, and a missing key changes
    // nothing.
    if (const int k = findKey(s, key); k >= 0)
        m_lines.erase(m_lines.begin() + k);
}

} // namespace kds
