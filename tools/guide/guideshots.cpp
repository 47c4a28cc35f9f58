// kdsguideshots FOLDER: builds the demo region in a temporary program home, opens each window
// the user guide shows through the main window's entries, in the state its text describes, and
// writes one PNG per window into FOLDER. Exits 1 naming every picture it could not make.
#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "controls/controlentries.h"
#include "forms/formslistwindow.h"
#include "indicators/indicatordisplaywindow.h"
#include "indicators/indicatorentries.h"
#include "indicators/indicatorsetswindow.h"
#include "ministry/ministryentries.h"
#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "organisation/administrativestructurewindow.h"
#include "organisation/organisationentries.h"
#include "shell/demoregion.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "shell/qttranslations.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "structure/structureentries.h"
#include "table/tableeditorwindow.h"
#include "updates/updateentries.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {

using namespace kds;

// Documents the windows write are left unopened: nobody looks at them here.
class NoDocumentViewer : public DocumentViewer {
public:
    void show(const QString&) override {}
};

class ShotMaker {
public:
    explicit ShotMaker(const QString& folder) : m_folder(folder) {}

    // Writes the window as it is drawn now, at its own size.
    void save(QWidget* window, const QString& name)
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString path = m_folder.filePath(name + QStringLiteral(".png"));
        if (!window->grab().save(path, "PNG"))
            fail(name, QStringLiteral("не записывается %1").arg(path));
        else
            std::printf("%s\n", qPrintable(path));
    }

    // Runs the action on the next modal window opened above `below`, from inside its exec();
    // the action closes it. A window that does not come within ten seconds is a failure.
    void whenOpened(QWidget* below, const QString& name, std::function<void(QWidget*)> action)
    {
        auto* timer = new QTimer;
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this, timer, clock, below, name, action] {
            QWidget* modal = QApplication::activeModalWidget();
            const bool up = modal && modal != below && modal->isVisible();
            if (!up && clock->elapsed() < 10000)
                return;
            timer->stop();
            timer->deleteLater();
            if (!up) {
                fail(name, QStringLiteral("окно не открылось"));
                return;
            }
            // A window that refuses what the state asks of it is a failed picture, and the
            // window is closed so that the ones below it can go on.
            try {
                action(modal);
            } catch (const KdsError& e) {
                fail(name, e.message());
                modal->close();
            }
        });
        timer->start();
    }

    // Opens a window of the main window, saves it and closes it. A window of another class
    // (a message in place of the window) is a failure, not a picture.
    void entryWindow(MainWindow& main, MainEntryId entry, const char* windowClass,
                     const QString& name, const std::function<void(QWidget*)>& prepare = {})
    {
        whenOpened(&main, name, [this, windowClass, name, prepare](QWidget* window) {
            if (qstrcmp(window->metaObject()->className(), windowClass) != 0) {
                fail(name, QStringLiteral("открылось %1 вместо %2")
                               .arg(QString::fromLatin1(window->metaObject()->className()),
                                    QString::fromLatin1(windowClass)));
            } else {
                if (prepare)
                    prepare(window);
                save(window, name);
            }
            window->close();
        });
        main.activateEntry(entry);
    }

    void fail(const QString& name, const QString& why)
    {
        m_failures << QStringLiteral("%1: %2").arg(name, why);
    }

    const QStringList& failures() const { return m_failures; }

private:
    QDir m_folder;
    QStringList m_failures;
};

// The entry of a window's menus with this caption, inside the menu `menu` when one is named.
QAction* findEntry(QWidget* window, const QString& caption, const QString& menu = {})
{
    for (QMenu* m : window->findChildren<QMenu*>()) {
        if (!menu.isEmpty() && QString(m->title()).remove(QLatin1Char('&')) != menu)
            continue;
        for (QAction* a : m->actions())
            if (QString(a->text()).remove(QLatin1Char('&')) == caption)
                return a;
    }
    if (menu.isEmpty())
        for (QAction* a : window->findChildren<QAction*>())
            if (QString(a->text()).remove(QLatin1Char('&')) == caption)
                return a;
    return nullptr;
}

// Triggers a window's entry, or records that the picture cannot be made without it.
void triggerEntry(ShotMaker& shots, QWidget* window, const QString& caption, const QString& shot)
{
    if (QAction* entry = findEntry(window, caption))
        entry->trigger();
    else
        shots.fail(shot, QStringLiteral("нет пункта \"%1\"").arg(caption));
}

// The first institution of the demo's district hospitals: the one whose Ф101 (1000) fails its
// control at ГР8.
int firstDistrictHospital()
{
    return sql::scalar(programState().mainDb(),
                       QStringLiteral("SELECT min(a.id) FROM administration a JOIN medicaltypes t "
                                      "ON a.medicaltype = t.id WHERE t.type = ?"),
                       {QStringLiteral("Центральные районные и городские больницы")})
        .toInt();
}

void dataEntryShots(ShotMaker& shots, MainWindow& main)
{
    const int hospital = firstDistrictHospital();
    shots.whenOpened(&main, QStringLiteral("data-input"), [&shots, hospital](QWidget* w) {
        auto* structure = qobject_cast<AdministrativeStructureWindow*>(w);
        if (!structure) {
            shots.fail(QStringLiteral("data-input"), QStringLiteral("не то окно"));
            w->close();
            return;
        }
        if (QTreeWidgetItem* item = structure->itemOfId(hospital)) {
            structure->tree()->setCurrentItem(item);
            structure->tree()->scrollToItem(item);
        }
        shots.save(structure, QStringLiteral("data-input"));

        shots.whenOpened(structure, QStringLiteral("forms-list"), [&shots](QWidget* f) {
            auto* forms = qobject_cast<FormsListWindow*>(f);
            if (!forms) {
                shots.fail(QStringLiteral("forms-list"), QStringLiteral("не то окно"));
                f->close();
                return;
            }
            forms->select(QStringLiteral("Ф101"), QStringLiteral("(1000)"));
            shots.save(f, QStringLiteral("forms-list"));
            {
                shots.whenOpened(forms, QStringLiteral("table-editor"), [&shots](QWidget* t) {
                    if (!qobject_cast<TableEditorWindow*>(t)) {
                        shots.fail(QStringLiteral("table-editor"), QStringLiteral("не то окно"));
                        t->close();
                        return;
                    }
                    shots.save(t, QStringLiteral("table-editor"));
                    if (QAction* check = findEntry(t, QStringLiteral("Контроль")))
                        check->trigger();
                    shots.whenOpened(t, QStringLiteral("control-errors"), [&shots](QWidget* l) {
                        shots.save(l, QStringLiteral("control-errors"));
                        l->close();
                    });
                    if (QAction* list = findEntry(t, QStringLiteral("Список"),
                                                  QStringLiteral("Ошибки")))
                        list->trigger();
                    if (QAction* walk = findEntry(t, QStringLiteral("Корректировка"),
                                                  QStringLiteral("Ошибки")))
                        walk->trigger();
                    shots.save(t, QStringLiteral("table-editor-errors"));
                    t->close();
                });
                forms->TableClick();
            }
            f->close();
        });
        triggerEntry(shots, structure, QStringLiteral("Формы"), QStringLiteral("forms-list"));
        structure->close();
    });
    main.activateEntry(MainEntryId::DataInput);
}

// "В разрезе ЛПУ" → the first summary report → "Показатели": the indicator tree over the
// report's institutions, its set of beds and doctors per population with the chart of its first
// row, then the breakdown of that row by the institutions.
void indicatorShots(ShotMaker& shots, MainWindow& main)
{
    const auto display = [&shots](QWidget* d) {
        if (auto* window = qobject_cast<IndicatorDisplayWindow*>(d)) {
            window->grid()->setCurrentCell(1, 1); // row 0 holds the titles
            shots.save(window, QStringLiteral("indicator-display"));
            // The breakdown shows its list of units first, modally, then its chart.
            shots.whenOpened(window, QStringLiteral("indicator-breakdown-list"),
                             [&shots](QWidget* list) {
                                 shots.save(list, QStringLiteral("indicator-breakdown-list"));
                                 list->close();
                             });
            window->BreakRowClick();
            shots.save(window, QStringLiteral("indicator-breakdown"));
        }
        d->close();
    };
    const auto sets = [&shots, display](QWidget* w) {
        if (auto* tree = qobject_cast<IndicatorSetsWindow*>(w)) {
            const QList<QTreeWidgetItem*> found = tree->tree()->findItems(
                QStringLiteral("Обеспеченность населения койками и врачами"),
                Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty())
                tree->tree()->setCurrentItem(found.first());
            shots.whenOpened(tree, QStringLiteral("indicator-display"), display);
            tree->IndicatorsClick();
        }
        w->close();
    };
    shots.whenOpened(&main, QStringLiteral("indicator-display"), [&shots, sets](QWidget* reports) {
        shots.whenOpened(reports, QStringLiteral("indicator-display"), sets);
        triggerEntry(shots, reports, QStringLiteral("Показатели"),
                     QStringLiteral("indicator-display"));
        reports->close();
    });
    main.activateEntry(MainEntryId::IndicatorsBySingle);
}

// The first summary report's included institutions (the tree with its marks) and its forms list,
// opened from the summary reports window before that is pictured itself.
void openReportWindows(ShotMaker& shots, QWidget* reports)
{
    const auto picture = [&shots](const QString& name) {
        return [&shots, name](QWidget* w) {
            shots.save(w, name);
            w->close(); // "Отказ": nothing of the report changes
        };
    };
    shots.whenOpened(reports, QStringLiteral("report-institutions"),
                     picture(QStringLiteral("report-institutions")));
    if (QAction* included = findEntry(reports, QStringLiteral("Входящие учреждения")))
        included->trigger();
    shots.whenOpened(reports, QStringLiteral("report-forms-list"),
                     picture(QStringLiteral("report-forms-list")));
    if (QAction* view = findEntry(reports, QStringLiteral("Просмотр")))
        view->trigger();
}

// "Что суммировать" with both half-years ticked, "Куда суммировать" on "Годовой".
void tickEveryLevel(QWidget* window)
{
    for (QListWidget* list : window->findChildren<QListWidget*>()) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->flags() & Qt::ItemIsUserCheckable)
                list->item(i)->setCheckState(Qt::Checked);
        list->setCurrentRow(0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("вызов: kdsguideshots ПАПКА_КАРТИНОК\n", stderr);
        return 2;
    }
    const QString folder = app.arguments().at(1);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "не создается папка %s\n", qPrintable(folder));
        return 1;
    }
    installQtTranslations(app);
    QLocale::setDefault(QLocale::c());
    // The offscreen platform has no desktop font settings: a font with Cyrillic letters is named.
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    // A caret that does not blink is drawn the same on every run, and so are the pictures.
    QApplication::setCursorFlashTime(0);

    QTemporaryDir home;
    ScriptedPrompt prompt;
    ProgramState& state = programState();
    state.home = ProgramHome(home.path());
    state.home.ensure();
    state.prompt = &prompt;
    OfficeSettings office;
    office.outputDir = state.home.tempDir();
    setOfficeSettings(office);
    setDocumentViewer(std::make_unique<NoDocumentViewer>());
    // The same windows as the program's own main window.
    registerOrganisationOpeners();
    registerControlOpeners();
    registerUpdateOpeners();
    registerIndicatorOpeners();
    registerStructureOpeners();
    registerMinistryOpeners();

    ShotMaker shots(folder);
    try {
        createDemoRegion(state.home, state.home.path(QStringLiteral("demo")),
                         QDate::currentDate().year(), QStringLiteral("Демо-регион"),
                         DemoOptions{});
    } catch (const KdsError& e) {
        std::fprintf(stderr, "демо-регион не создан: %s\n", qPrintable(e.message()));
        return 1;
    }
    {
        MainWindow main(state);
        if (!main.start()) {
            std::fputs("главное окно не открыло демо-регион\n", stderr);
            return 1;
        }
        main.show();
        shots.save(&main, QStringLiteral("main-window"));

        dataEntryShots(shots, main);
        shots.entryWindow(main, MainEntryId::SummaryReports, "kds::ReportsWindow",
                          QStringLiteral("summary-reports"),
                          [&shots](QWidget* reports) { openReportWindows(shots, reports); });
        shots.entryWindow(main, MainEntryId::SumLevels, "kds::LevelSummationWindow",
                          QStringLiteral("level-summation"),
                          tickEveryLevel);
        shots.entryWindow(main, MainEntryId::IndicatorMethods, "kds::IndicatorSetsWindow",
                          QStringLiteral("indicator-sets"));
        indicatorShots(shots, main);
        shots.entryWindow(main, MainEntryId::Controls, "kds::ControlEditorWindow",
                          QStringLiteral("control-editor"));
        shots.entryWindow(main, MainEntryId::AdmStructure, "kds::AdministrativeStructureWindow",
                          QStringLiteral("adm-structure"));
        shots.entryWindow(main, MainEntryId::InstitutionTypes, "kds::InstitutionTypesWindow",
                          QStringLiteral("institution-types"));
        shots.entryWindow(main, MainEntryId::FormDefinitions, "kds::FormsEditorWindow",
                          QStringLiteral("report-forms"));
        shots.entryWindow(main, MainEntryId::ManageUpdates, "kds::UpdatesWindow",
                          QStringLiteral("updates"));
        shots.entryWindow(main, MainEntryId::MinistryExport, "kds::MinistryExportWindow",
                          QStringLiteral("ministry-export"));
        main.close();
    }
    database::closeAll();
    for (const QString& failure : shots.failures())
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    return shots.failures().isEmpty() ? 0 : 1;
}
