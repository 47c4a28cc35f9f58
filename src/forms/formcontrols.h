#pragma once

#include "engine/controlengine.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kds {

struct ProgramState;

// A form of the forms list tree with the table numbers listed under it.
struct ListedForm {
    int id = 0;
    QString name; // as stored in forms.formname
    QString decipher;
    QStringList tables; // tablen, with parentheses
};

// The forms the forms list shows for an institution type (-1: none): with the network flag
// the network forms, otherwise the forms of the type, otherwise every non-network form; under
// each its tables in catalogue order, up to the first number that does not begin with "(".
QList<ListedForm> listedForms(ProgramState& state, int medicalType);

// Result of a form-level control run: the message the forms list shows.
struct ControlRunResult {
    int errorLines = 0;
    QString message;
};

// The form-level control runs of the forms list ("Межтабличный", "Межформенный",
// "Сплошной") over the error list of program state, with their headers and contexts.
class FormControls {
public:
    using StatusLabel = std::function<void(const QString&)>;

    explicit FormControls(ProgramState& state);
    void setStatusLabel(StatusLabel label)
    {
        m_status = label;
        m_engine.setStatusLabel(std::move(label));
    }

    ControlRunResult interTable(int formId, const QString& formName);
    // currentFormName matters with the network flag: only the controls that name it run.
    ControlRunResult interForm(const QString& currentFormName);
    ControlRunResult all(const QList<ListedForm>& forms, const QString& currentFormName);

    // Every control grouped by what runs it: read once, it serves "Сплошной" for many units.
    struct GroupedControls {
        QHash<QString, QList<ControlRow>> byTable; // "formid\ttablen"
        QHash<int, QList<ControlRow>> interTable;
        QList<ControlRow> interForm; // in the order of lft
    };
    GroupedControls readGroupedControls() const;
    ControlRunResult all(const GroupedControls& controls, const QList<ListedForm>& forms,
                         const QString& currentFormName);
    // The controls of one table, without a header (the error list is cleared first).
    ControlRunResult table(int formId, const QString& formName, const QString& tableNumber);

    static QString tableContext(const QString& formName, const QString& tableNumber);

private:
    // Runs the controls under a header; the header is removed when nothing followed it.
    int runUnderHeader(const QString& header, const QString& context, const QString& status,
                       const QList<ControlRow>& controls);
    QList<ControlRow> selectedInterFormControls(const QString& currentFormName) const;
    // With the network flag, the controls that name the current form; otherwise those that
    // name no network form.
    QList<ControlRow> filterInterForm(const QList<ControlRow>& rows,
                                      const QString& currentFormName) const;
    void status(const QString& text) const;

    ProgramState& m_state;
    StatusLabel m_status;
    // One engine and one reader for all the runs of this object: statements prepared once.
    ControlEngine m_engine;
    mutable ControlReader m_reader;
    // The grouping of the rows the reader last gave: the reader hands back the same rows while
    // the database is unchanged, and they are grouped again only when it did not.
    mutable QList<ControlRow> m_groupedRows;
    mutable GroupedControls m_grouped;
};

} // namespace kds
