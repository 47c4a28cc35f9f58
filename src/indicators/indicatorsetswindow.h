#pragma once

#include "indicators/indicatorsource.h"

#include <QDialog>
#include <optional>

class QAction;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kds {

struct ProgramState;

// The indicator tree. In its editing form (the main window's "Методика расчета показателей")
// it adds, deletes, renames, exports and imports sets and opens the grid editor; in its
// display form (over a report or institution types) it opens the indicator display.
class IndicatorSetsWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Формирование \"дерева\" показателей");
    static inline const QString kNoSetChosen = QStringLiteral("Не выбран набор показателей");

    // The editing form.
    IndicatorSetsWindow(ProgramState& state, QWidget* parent = nullptr);
    // The display form over a source, captioned with the report's or the type's name.
    IndicatorSetsWindow(ProgramState& state, const IndicatorSource& source, const QString& caption,
                        QWidget* parent = nullptr);

    bool isDisplayForm() const { return m_source.has_value(); }
    QTreeWidget* tree() const { return m_tree; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* saveNameButton() const { return m_saveName; }
    // The selected set's ident, 0 when none.
    int currentSet() const;
    void selectSet(int ident);
    // The caption without the application title.
    QString ownCaption() const { return m_caption; }

    void AddSameLevelClick();
    void AddSubLevelClick();
    void DeleteClick();
    void CompositionClick(); // "Состав"
    void IndicatorsClick();  // "Показатели"
    void ExportClick();
    void ImportClick();
    void SaveNameClick();
    void CheckSetClick();      // "Проверить таблицу"
    void ListDifferingClick(); // "Вывести таблицы с расхождениями"

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void buildMenu();
    void fillTree(int select = 0);
    void activate();
    void add(int depend);
    void run(const std::function<void()>& command);
    QString currentName() const;

    ProgramState& m_state;
    std::optional<IndicatorSource> m_source;
    QString m_caption;
    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_saveName = nullptr;
};

} // namespace kds
