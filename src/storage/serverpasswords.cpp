/*
 * Keeps typed passwords in memory for the run, in one hash keyed by the address as shown, which
 * every function here reaches under the same mutex; an unknown address gives an empty string.
 */
#include "storage/serverpasswords.h"

#include <QHash>
#include <QMutex>

namespace kds::server {

namespace {
QMutex& lock()
{
    // Made on first use, so no other file's static initialisation can come too early for it.
    static QMutex mutex;
    return mutex;
}
QHash<QString, QString>& passwords()
{
    static QHash<QString, QString> byServer;
    return byServer;
}
} // namespace

void rememberPassword(const QString& shownUri, const QString& password)
{
    const QMutexLocker locker(&lock());
    passwords().insert(shownUri, password);
}

QString rememberedPassword(const QString& shownUri)
{
    const QMutexLocker locker(&lock());
    return passwords().value(shownUri);
}

void forgetPassword(const QString& shownUri)
{
    const QMutexLocker locker(&lock());
    passwords().remove(shownUri);
}

} // namespace kds::server
