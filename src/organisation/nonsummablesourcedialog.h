#pragma once

#include <QDialog>
#include <QList>
#include <optional>

class QRadioButton;

namespace kds {

// "Укажите отчет, данные которого должны быть показаны в несуммируемых позициях форм": one
// choice per source level.
class NonSummableSourceDialog : public QDialog {
    Q_OBJECT
public:
    struct Level {
        int id = 0;
        QString name;
    };
    explicit NonSummableSourceDialog(const QList<Level>& sources, QWidget* parent = nullptr);

    const QList<QRadioButton*>& choices() const { return m_choices; }
    // The chosen level; nullopt when none is chosen.
    std::optional<int> chosen() const;

    // nullopt when cancelled or nothing chosen.
    static std::optional<int> ask(QWidget* parent, const QList<Level>& sources);

private:
    QList<Level> m_sources;
    QList<QRadioButton*> m_choices;
};

} // namespace kds
