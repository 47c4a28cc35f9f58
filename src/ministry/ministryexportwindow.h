#pragma once

#include "ministry/ministryexport.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kds {

struct ProgramState;
class LinksDatabase;

// "Выгрузка в формате ГВЦ": the figures of a summary report or an institution written as the
// ministry's DBF table, by the mapping of Links.mdb.
class MinistryExportWindow : public QDialog {
    Q_OBJECT
public:
    explicit MinistryExportWindow(ProgramState& state, QWidget* parent = nullptr);
    ~MinistryExportWindow() override;

    QListWidget* sections() const { return m_sections; }
    QComboBox* territories() const { return m_territories; }
    QRadioButton* reportsButton() const { return m_reportsButton; }
    QRadioButton* institutionsButton() const { return m_institutionsButton; }
    QComboBox* targets() const { return m_targets; }
    QPushButton* exportButton() const { return m_export; }

    void markAll(bool ticked);
    void ExportClick();

private:
    void fillTargets();

    ProgramState& m_state;
    std::unique_ptr<LinksDatabase> m_links;
    QList<ministry::MinistrySection> m_sectionList;
    QListWidget* m_sections;
    QComboBox* m_territories;
    QRadioButton* m_reportsButton;
    QRadioButton* m_institutionsButton;
    QLabel* m_targetLabel;
    QComboBox* m_targets;
    QPushButton* m_export;
    QProgressBar* m_gauge;
};

} // namespace kds
