#pragma once

#include "organisation/completeness.h"

#include <QDialog>

class QTableWidget;

namespace kds {

// "Полнота сведений": the completeness matrix of a node of the administrative structure, the
// cells coloured from empty to full, with "В Excel".
class CompletenessWindow : public QDialog {
public:
    CompletenessWindow(const completeness::Matrix& matrix, const QString& caption,
                       QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    // Writes the workbook into the output folder and shows it; returns its path.
    QString exportWorkbook();

private:
    void fill();

    completeness::Matrix m_matrix;
    QString m_caption;
    QTableWidget* m_table;
};

} // namespace kds
