#pragma once

#include <QDialog>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kds {

// "Сводный отчет": the name of a summary report and whether it belongs to Ф47.
class ReportDialog : public QDialog {
    Q_OBJECT
public:
    struct Result {
        QString name;
        bool net = false;
    };

    // In the Ф47 mode the box is ticked and cannot be changed.
    ReportDialog(const QString& name, bool net, bool netLocked, QWidget* parent = nullptr);

    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* netBox() const { return m_net; }
    QPushButton* okButton() const { return m_ok; }
    Result result() const;

    // nullopt when cancelled.
    static std::optional<Result> ask(QWidget* parent, const QString& name, bool net,
                                     bool netLocked);

private:
    QLineEdit* m_name;
    QCheckBox* m_net;
    QPushButton* m_ok;
};

} // namespace kds
