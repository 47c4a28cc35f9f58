#pragma once

#include <QByteArray>
#include <QString>

namespace kds {

class ProgramHome;

// The administrator password of the installation. Only a salted PBKDF2-HMAC-SHA256 digest is
// kept, in the file "admin.pwd" of the program home, one line:
//   pbkdf2-sha256$<iterations>$<salt, hex>$<digest, hex>
// A home without the file gets the installation's default record on first use.
class AdminPassword {
public:
    static inline const QString kFileName = QStringLiteral("admin.pwd");

    explicit AdminPassword(const ProgramHome& home);

    // Exact, case-sensitive comparison with the stored password.
    bool check(const QString& password) const;
    // Stores a new password with a fresh salt. The password must be non-empty.
    void set(const QString& password) const;
    QString filePath() const { return m_path; }

    // The record line for a password and salt (exposed for the tests).
    static QString makeRecord(const QString& password, const QByteArray& salt, int iterations);
    static QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                   int iterations, int length);

private:
    QString record() const;

    QString m_path;
};

} // namespace kds
