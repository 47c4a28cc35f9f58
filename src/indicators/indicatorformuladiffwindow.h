#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QListWidget;
class QTextEdit;

namespace kds {

struct ProgramState;
class ReferenceDecipherPanel;

// The list of discrepancies against last year: the references of one set, with the decipher
// of the line under the cursor below (this year's, and last year's beside it), or the sets
// that hold a discrepancy.
class IndicatorFormulaDiffWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { References, Sets };
    static inline const QString kSetsLabel = QStringLiteral("Список таблиц с расхождениями:");

    IndicatorFormulaDiffWindow(ProgramState& state, Mode mode, QWidget* parent = nullptr);
    ~IndicatorFormulaDiffWindow() override;

    void setLines(const QStringList& lines);
    QListWidget* list() const { return m_list; }
    QTextEdit* decipher() const { return m_decipher; }
    ReferenceDecipherPanel* decipherPanel() const { return m_panel.get(); }

private:
    QListWidget* m_list = nullptr;
    QTextEdit* m_decipher = nullptr;
    std::unique_ptr<ReferenceDecipherPanel> m_panel;
};

} // namespace kds
