#pragma once

#include "forms/printmapping.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kds {

class DocxDocument;
class ProgramHome;
struct ProgramState;

// The print template of a form: forms/<form>.docx. A legacy forms/<form>.doc is converted
// once through LibreOffice into the .docx beside it, and again whenever the .doc is newer.
// Throws KdsError when the form has no template.
QString printTemplatePath(const QString& formsDir, const QString& formName);
QString mappingFilePath(const QString& formsDir, const QString& formName);

// The password the report copies are protected with: "ПарольЗащиты" of the settings file's
// section "Офис". When missing, eleven random Latin letters are chosen and stored there. It
// is never shown.
QString reportProtectionPassword(const ProgramHome& home);

// The name printed for the current unit: the summary report's name when the figures are a
// report's, else the institution's (or group's) name in the administrative structure.
QString currentUnitName(const ProgramState& state);

// What the print commands show while they work.
struct PrintProgress {
    std::function<void(const QString&)> status;
    std::function<void(int, int)> gauge; // position, maximum; maximum 0 hides it
};

// The outcome of a print command: the document to show (empty when there is none).
struct PrintResult {
    QString path;
    bool cancelled = false;
    bool existingCopy = false; // the report copy was there already and was not touched
    bool changed = false;      // ... and the figures changed since it was printed
    bool unreadable = false;   // ... or its checksum could not be read
    QStringList skippedLines;  // the rough print's lines that could not be used
};

// The four print commands of the forms list over one form of the current unit of program
// state (figures of the current data table, working year). Messages and questions go through
// the state's prompt with the texts of the forms list.
class FormPrinter {
public:
    FormPrinter(ProgramState& state, int formId, const QString& formName, const QString& unitName);
    void setProgress(PrintProgress progress) { m_progress = std::move(progress); }

    // "Черновая": the template filled with the figures, written to outPath.
    PrintResult roughPrint(const QString& outPath);
    // "Отладочная": cell addresses in place of figures; the user may stop at each problem.
    PrintResult debugPrint(const QString& outPath);
    // "Для отчета": the protected copy in Report/, written once and never again.
    PrintResult printForReport();
    // "Протокол": the checksums alone, in a document of their own.
    PrintResult protocol(const QString& outPath);

    QString reportCopyPath() const;
    // "Форма в целом" and the form checksum, then each table by number with its checksum.
    QList<QStringList> protocolRows() const;

private:
    struct Block {
        MappingLine line;
        int ident = 0;
        int fixrows = 0;
    };
    // The form table of a mapping line; ident -1 when the form has no such table.
    Block blockOf(const MappingLine& line) const;
    // Why the block cannot be written into the document; empty when it can.
    QString blockProblem(const DocxDocument& doc, const Block& block) const;
    QString lineProblem(const DocxDocument& doc, const ParsedMappingLine& parsed,
                        Block& block) const;
    void fillBlock(DocxDocument& doc, const Block& block) const;
    void addProtocol(DocxDocument& doc, bool warningText) const;
    QString templatePath() const;
    QString mappingPath() const;
    void status(const QString& text) const;
    void gauge(int position, int maximum) const;

    ProgramState& m_state;
    int m_formId;
    QString m_formName;
    QString m_unitName;
    PrintProgress m_progress;
};

// The printed form's completion message: the document is written, then shown by the desktop's
// application, so the message says where it is.
QString printFinishedMessage(const QString& document);
QString debugPrintFinishedMessage(const QString& document);
inline const QString kChangedSincePrint =
    QStringLiteral("Внимание! После печати формы в нее были внесены изменения!");

} // namespace kds
