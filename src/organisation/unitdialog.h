#pragma once

#include "organisation/admstructure.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kds {

// The node dialog: name, type, rural flag and the population served in the working year.
class UnitDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { Add, Insert, Correct };
    static QString captionOf(Purpose purpose);

    // types: every medicaltypes row as (name, id).
    UnitDialog(Purpose purpose, const QList<QPair<QString, int>>& types, QWidget* parent = nullptr);

    // Correct: fills the dialog from the node's row, its population and, for a group, the ids
    // of its direct children that "Подсчитать" sums.
    void loadNode(const AdmRow& row, const std::optional<Population>& own,
                  const QList<int>& children, const QSqlDatabase& main, int year);

    QString name() const;
    int medicalType() const; // -1 when none chosen
    bool country() const;
    // The population to store, when one was edited or restored; nullopt leaves it as it is.
    std::optional<Population> populationToStore() const;
    bool populationExisted() const { return m_own.has_value(); }
    NodeEdit edit() const;

    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* typeBox() const { return m_type; }
    QCheckBox* ruralBox() const { return m_rural; }
    QLineEdit* populationEdit(int i) const { return m_population[i]; }
    QPushButton* countButton() const { return m_count; }
    QPushButton* restoreButton() const { return m_restore; }

    void CountClick();
    void RestoreClick();

private:
    void showPopulation(const Population& p);
    Population shownPopulation() const;
    void acceptIfComplete();

    QLineEdit* m_name;
    QComboBox* m_type;
    QCheckBox* m_rural;
    QLineEdit* m_population[4];
    QPushButton* m_count;
    QPushButton* m_restore;
    std::optional<Population> m_own;
    QList<int> m_children;
    QSqlDatabase m_main;
    int m_year = 0;
    bool m_edited = false;
    bool m_filling = false;
};

} // namespace kds
