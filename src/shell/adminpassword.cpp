/*
 * Keeps the administrator password as a one-line record of scheme, iteration count, salt and
 * digest, and verifies entered passwords against it. check() gets the line from record(), derives
 * a digest with the salt and count found there and compares the two; set() replaces the line. An
 * unreadable or malformed record raises KdsError, so a false result means a mismatch. The object
 * holds only the path, so each check reads the file anew.
 */
#include "shell/adminpassword.h"

#include "common/kdserror.h"
#include "storage/programhome.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>

namespace kds {

namespace {

// Applies to records written by set(); check() takes the count from the record itself, so raising
// this leaves existing records usable.
constexpr int kIterations = 60000;
constexpr int kSaltBytes = 16;
// Equals one SHA-256 output, so one PBKDF2 block is enough. check() derives exactly this many
// bytes, so stored digests of another length stop matching.
constexpr int kDigestBytes = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

// The installation's default password, as a record: the word itself is written only in the
// administrators' README.
const QString kDefaultRecord =
    QStringLiteral("pbkdf2-sha256$60000$1ddd51e6e9c4f269c60d3550208847db$"
                   "ed460891fb1e836e5bcf97460f213a07ce01e5b18a21730de58c3efd0c199489");

// Compares two byte strings in time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differing bits pile up in diff, which stays 0 only when each pair of bytes is equal; there
    // is no early exit from the loop.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray randomSalt()
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    for (char& c : salt)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return salt;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes the record readable and writable by the owner alone, whatever the umask.
void writeRecord(const QString& path, const QByteArray& line)
{
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failure at
    // any step leaves the previous record in place. Permissions are narrowed before the content is
    // written.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(kOwnerOnly)
        || out.write(line) != line.size() || !out.commit())
        throw KdsError(QStringLiteral("Не удалось записать файл %1").arg(path));
}

} // namespace

AdminPassword::AdminPassword(const ProgramHome& home) : m_path(home.path(kFileName)) {}

QByteArray AdminPassword::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                       int iterations, int length)
{
    QByteArray out;
    // Blocks are numbered from 1 and give 32 bytes each: a length of 32 takes one pass, 40 takes
    // two and left() cuts the 64 bytes down.
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray index(4, '\0');
        // The block number goes in as four bytes, highest first, so block 1 is 00 00 00 01.
        index[0] = static_cast<char>(block >> 24);
        index[1] = static_cast<char>(block >> 16);
        index[2] = static_cast<char>(block >> 8);
        index[3] = static_cast<char>(block);
        QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
        mac.addData(salt);
        mac.addData(index);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the first HMAC is already in u; iterations is thus the total number
        // of HMAC runs per block. reset() drops the data but keeps the key.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype k = 0; k < t.size(); ++k)
                t[k] = static_cast<char>(t[k] ^ u[k]);
        }
        out += t;
    }
    return out.left(length);
}

QString AdminPassword::makeRecord(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray digest = pbkdf2Sha256(password.toUtf8(), salt, iterations, kDigestBytes);
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toHex()),
                       QString::fromLatin1(digest.toHex())}
        .join(QLatin1Char('$'));
}

QString AdminPassword::record() const
{
    QFile file(m_path);
    // Reading can therefore create the file, and a home where it cannot be written makes the first
    // check throw.
    if (!file.exists()) {
        writeRecord(m_path, kDefaultRecord.toLatin1() + '\n');
        return kDefaultRecord;
    }
    // Anyone who can write the file could put a password of their own into it.
    if (file.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        throw KdsError(QStringLiteral("Файл пароля администратора %1 доступен для записи другим "
                                      "пользователям; пароль не принимается. Оставьте право "
                                      "записи только владельцу (chmod 600)")
                           .arg(m_path));
    if (!file.open(QIODevice::ReadOnly))
        throw KdsError(QStringLiteral("Не удалось прочитать файл %1").arg(m_path));
    return QString::fromLatin1(file.readAll()).trimmed();
}

bool AdminPassword::check(const QString& password) const
{
    const QStringList parts = record().split(QLatin1Char('$'));
    bool ok = false;
    // With the wrong number of fields ok stays false and parts.at(1) is not touched; a count that
    // is not a positive number is rejected below as damage.
    const int iterations = parts.size() == 4 ? parts.at(1).toInt(&ok) : 0;
    if (parts.size() != 4 || parts.at(0) != kScheme || !ok || iterations <= 0)
        throw KdsError(QStringLiteral("Файл пароля администратора %1 поврежден").arg(m_path));
    const QByteArray salt = QByteArray::fromHex(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts.at(3).toLatin1());
    return sameBytes(pbkdf2Sha256(password.toUtf8(), salt, iterations, kDigestBytes), expected);
}

void AdminPassword::set(const QString& password) const
{
    if (password.isEmpty())
        throw KdsError(QStringLiteral("Пароль не может быть пустым"));
    // The new random salt makes two records of the same password differ.
    writeRecord(m_path, makeRecord(password, randomSalt(), kIterations).toLatin1() + '\n');
}

} // namespace kds
