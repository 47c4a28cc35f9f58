#pragma once

#include "enginefixture.h"
#include "forms/formslistwindow.h"
#include "storage/sql.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace kds::test {

// Acts on the next modal window once it is up; the action must close it.
inline void whenModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool up = modal && modal->isVisible();
        if (!up && clock->elapsed() < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (up)
            action(modal);
    });
    timer->start();
}

// Data entry of institution A (type 1) over three forms assigned to the type, a form of
// another type and a network form.
//   Ф30: (1000), (2000)     Ф31: 1000, 2000 (no parentheses)     Ф32: " 5", (1000)
//   Ф40 (type 2): (1000)    Ф47 (network): (1000), (2000)
class FormListFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        state.mode = QStringLiteral("Input");
        state.dataTable = QStringLiteral("Data");
        state.configName = QStringLiteral("Тест");
        state.baseDir = tmp.base();
        f30 = addForm("Ф30");
        t1 = addTable(f30, "(1000)", 5, 4);
        t2 = addTable(f30, "(2000)", 5, 4);
        f31 = addForm("Ф31");
        addTable(f31, "1000", 5, 4);
        addTable(f31, "2000", 5, 4);
        f32 = addForm("Ф32");
        addTable(f32, " 5", 5, 4);
        addTable(f32, "(1000)", 5, 4);
        f40 = addForm("Ф40");
        t40 = addTable(f40, "(1000)", 5, 4);
        f47 = addForm("Ф47", true);
        n1 = addTable(f47, "(1000)", 5, 4);
        n2 = addTable(f47, "(2000)", 5, 4);
        for (int form : {f30, f31, f32})
            assign(1, form);
        assign(2, f40);
        a = addUnit("A", 1);
        b = addUnit("B", 1);
        state.currentUnit = a;
        rebuild();
    }

    void assign(int type, int form)
    {
        sql::exec(state.mainDb(), "INSERT INTO med_type_forms (medicalsid, formsid) VALUES (?, ?)",
                  {type, form});
    }

    // The window as an opener sets it up for institution A, shown (so that its caption is
    // complete) but not modal.
    std::unique_ptr<FormsListWindow> open(FormListOptions options = {QStringLiteral("A"), 1})
    {
        auto window = std::make_unique<FormsListWindow>();
        window->setUp(options);
        window->show();
        return window;
    }

    // The tree as "form: table, table" lines.
    static QStringList treeText(const FormsListWindow& w)
    {
        QStringList lines;
        for (int i = 0; i < w.tree()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* form = w.tree()->topLevelItem(i);
            QStringList tables;
            for (int t = 0; t < form->childCount(); ++t)
                tables << form->child(t)->text(0);
            lines << form->text(0) + QStringLiteral(": ") + tables.join(QStringLiteral(", "));
        }
        return lines;
    }

    QStringList errorTexts() const
    {
        QStringList lines;
        for (const ErrorLine& l : state.errorList)
            lines << l.text;
        return lines;
    }

    int f30 = 0, f31 = 0, f32 = 0, f40 = 0, f47 = 0;
    int t1 = 0, t2 = 0, t40 = 0, n1 = 0, n2 = 0;
    int a = 0, b = 0;
};

} // namespace kds::test
