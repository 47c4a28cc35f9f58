/*
 * Works out from an exchange file's name alone which institution it belongs to. The finder reads
 * the administration table once, in its constructor, and later lookups use only its two hashes.
 * foreignInstitutionFile builds a finder for each call, compares the file's institution with the
 * load target and returns a ForeignFile, which words the question or the refusal, only when the
 * two differ.
 */
#include "organisation/institutionfinder.h"

#include "common/safefilename.h"
#include "organisation/exchangeline.h"
#include "storage/sql.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace kds::exchange {

int FileInstitution::unit() const
{
    // An id in the name is decisive: with 24 as the only candidate, an id of 30 gives -1 and does
    // not fall back to 24.
    if (idInName)
        return candidates.contains(*idInName) ? *idInName : -1;
    return candidates.size() == 1 ? candidates.first() : -1;
}

InstitutionFinder::InstitutionFinder(const QSqlDatabase& main)
{
    QSqlQuery q =
        sql::exec(main, QStringLiteral("SELECT id, unit FROM administration ORDER BY id"));
    while (sql::next(q)) {
        const int id = q.value(0).toInt();
        const QString name = q.value(1).toString();
        m_names.insert(id, name);
        // The name as stored, made safe for a file name, and cut as a long name is cut.
        for (const QString& key :
             {name.toUpper(), safeFileName(name).toUpper(), fileNamePart(name).toUpper()}) {
            QList<int>& ids = m_byKey[key];
            // The three spellings often give the same key. Without this test one institution would
            // be listed several times under it, and unit() would take it for a shared name.
            if (!ids.contains(id))
                ids.append(id);
        }
    }
}

QList<int> InstitutionFinder::candidates(const QString& name) const
{
    return m_byKey.value(name.toUpper());
}

FileInstitution InstitutionFinder::ofFile(const QString& path) const
{
    FileInstitution found;
    found.name = institutionNameFromFile(path);
    found.idInName = institutionIdFromFile(path);
    found.candidates = candidates(found.name);
    return found;
}

QString ForeignFile::question() const
{
    // The arg() overload with several strings fills all places in one pass, so a "%2" inside a
    // file name stays as it is.
    return QStringLiteral("Имя файла \"%1\" указывает на учреждение \"%2\", а данные "
                          "загружаются в \"%3\".\nЗагрузить файл в \"%3\"?")
        .arg(fileName, fileInstitution, target);
}

QString ForeignFile::refusal() const
{
    return QStringLiteral("Имя файла \"%1\" указывает на учреждение \"%2\", а не на \"%3\". "
                          "Данные не загружены; загрузить их в \"%3\" всё же можно с --force")
        .arg(fileName, fileInstitution, target);
}

std::optional<ForeignFile> foreignInstitutionFile(const QSqlDatabase& main, const QString& path,
                                                  int targetUnit)
{
    const InstitutionFinder finder(main);
    const FileInstitution found = finder.ofFile(path);
    if (found.candidates.isEmpty())
        return std::nullopt;
    // The id of a shared name tells which of them the file is; without one, any institution
    // of the name is the file's own.
    int other = found.candidates.first();
    // An id that is not among the candidates is ignored here, unlike in unit(): the name alone
    // then decides.
    if (found.idInName && found.candidates.contains(*found.idInName)) {
        if (*found.idInName == targetUnit)
            return std::nullopt;
        other = *found.idInName;
    } else if (found.candidates.contains(targetUnit)) {
        return std::nullopt;
    }
    QString fileInstitution = finder.nameOf(other);
    QString target = finder.nameOf(targetUnit);
    // Namesakes are told apart by their ids.
    if (fileInstitution.compare(target, Qt::CaseInsensitive) == 0) {
        fileInstitution += QStringLiteral(" (код %1)").arg(other);
        target += QStringLiteral(" (код %1)").arg(targetUnit);
    }
    return ForeignFile{QFileInfo(path).fileName(), fileInstitution, target};
}

} // namespace kds::exchange
