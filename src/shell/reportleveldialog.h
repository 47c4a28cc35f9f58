#pragma once

#include <QDialog>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kds {

// "Введите наименование уровня отчета": the name of a new report level (and, in the summary
// reports window, of a new report, where the check box "Включить в отчет Ф47" is shown).
class ReportLevelDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Введите наименование уровня отчета");

    struct Result {
        QString name;
        bool includeInF47 = false;
    };

    explicit ReportLevelDialog(QWidget* parent = nullptr, bool showF47 = false);

    QString name() const;
    bool includeInF47() const;
    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* f47Box() const { return m_f47; }
    QPushButton* okButton() const { return m_ok; }

    // Runs the dialog; nullopt on "Отказ".
    static std::optional<Result> ask(QWidget* parent, bool showF47 = false,
                                     const QString& caption = {});

private:
    QLineEdit* m_name;
    QCheckBox* m_f47;
    QPushButton* m_ok;
};

} // namespace kds
