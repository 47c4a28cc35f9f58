#pragma once

#include <QProcess>
#include <QStringList>

namespace kds::test {

struct CtlResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built kdsctl with the arguments and waits for it.
inline CtlResult runKdsctl(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace kds::test
