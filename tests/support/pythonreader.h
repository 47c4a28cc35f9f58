#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace kds::test {

// A reader that is not ours: a Python 3 with the module installed (Debian's python3-openpyxl,
// python3-docx, python3-dbfread), running a script over a file and printing JSON. Tests that
// read our files back through it skip when the module is missing.
class PythonReader {
public:
    explicit PythonReader(const QString& module);
    bool available() const { return !m_python.isEmpty(); }
    // The JSON the script prints on standard output; the arguments are its sys.argv[1:]. A
    // failing script fails the calling test.
    QJsonValue run(const QString& script, const QStringList& arguments) const;

private:
    QString m_module;
    QString m_python;
};

} // namespace kds::test
