#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kds::exchange {

// The institutions an exchange file's name points to. A file carries no institution of its
// own: its name is the only sign, read as the group load reads it ("<name> - <level> -
// <year>.kdd", "<name>.kdd"), with the id that the group unload adds for namesakes
// ("<name> - <level> - <year> - <id>.kdd").
struct FileInstitution {
    QString name;                // the institution name read from the file name
    std::optional<int> idInName; // the id after the year, when the name carries one
    QList<int> candidates;       // the institutions of that name, in id order
    // The institution the file belongs to: the id of the name when it is one of the
    // candidates, else the only candidate of a name without an id; -1 when there is none or
    // the choice is not the file's to make.
    int unit() const;
};

class InstitutionFinder {
public:
    explicit InstitutionFinder(const QSqlDatabase& main);

    // The institutions whose name, or whose name as the writers put it into a file name,
    // equals the name, letter case ignored; in id order.
    QList<int> candidates(const QString& name) const;
    FileInstitution ofFile(const QString& path) const;
    QString nameOf(int id) const { return m_names.value(id); }

private:
    QHash<QString, QList<int>> m_byKey;
    QHash<int, QString> m_names;
};

// A file whose name reads as another institution of the structure than the one it is about
// to be loaded into.
struct ForeignFile {
    QString fileName;        // without its folder
    QString fileInstitution; // the institution the name reads as
    QString target;          // the institution it is loaded into
    // The question the windows ask before loading (their answer defaults to No).
    QString question() const;
    // kdsctl load's refusal without --force.
    QString refusal() const;
};

// nullopt when the file's name reads as the target itself, or as no institution at all (a
// name of one's own choosing loads as it always has).
std::optional<ForeignFile> foreignInstitutionFile(const QSqlDatabase& main, const QString& path,
                                                  int targetUnit);

} // namespace kds::exchange
