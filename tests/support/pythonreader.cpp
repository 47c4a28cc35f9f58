/*
 * Finds a Python interpreter that can import a given module and runs scripts with it, turning the
 * JSON they print into a Qt value. The constructor picks the interpreter that run() later starts.
 */
#include "support/pythonreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace kds::test {

PythonReader::PythonReader(const QString& module) : m_module(module)
{
    // Debian's own interpreter first: a python of another installation lacks its packages.
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        // Both checks are needed: the exit code means nothing after a crash.
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0) {
            m_python = python;
            return;
        }
    }
}

QJsonValue PythonReader::run(const QString& script, const QStringList& arguments) const
{
    QProcess p;
    p.start(m_python, QStringList{QStringLiteral("-c"), script} + arguments);
    p.waitForFinished(60000);
    // EXPECT_EQ records the failure but does not stop, so the caller still gets a value: an empty
    // object when the output cannot be parsed.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace kds::test
