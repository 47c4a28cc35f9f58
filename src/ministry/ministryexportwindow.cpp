/*
 * Dialog that collects the choices for a ministry export and runs it. The constructor opens the
 * links database and fills the sections and territories from it, while fillTargets lists reports
 * or institutions from the main database and runs again when the kind changes. ExportClick asks
 * for a file, builds the request from the widgets and calls exportDbf, which moves the gauge
 * through a callback. An empty m_links marks a failed opening, and no export starts then.
 */
#include "ministry/ministryexportwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "ministry/linksdatabase.h"
#include "shell/programstate.h"
#include "storage/programhome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kds {

// The widgets are created without a parent; the layouts hand them to the dialog, which then owns
// them.
MinistryExportWindow::MinistryExportWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_sections(new QListWidget), m_territories(new QComboBox),
      m_reportsButton(new QRadioButton(QStringLiteral("Своды"))),
      m_institutionsButton(new QRadioButton(QStringLiteral("ЛПУ"))), m_targetLabel(new QLabel),
      m_targets(new QComboBox), m_export(new QPushButton(QStringLiteral("Выгрузить отчет"))),
      m_gauge(new QProgressBar)
{
    setWindowTitle(QStringLiteral("Выгрузка в формате ГВЦ"));
    resize(640, 600);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Отметьте формы, которые Вы хотите выгрузить")));
    layout->addWidget(m_sections, 1);
    auto* marks = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Отметить все"));
    auto* none = new QPushButton(QStringLiteral("Очистить все"));
    marks->addWidget(all);
    marks->addWidget(none);
    marks->addStretch();
    layout->addLayout(marks);
    layout->addWidget(new QLabel(QStringLiteral("Выберите свою территорию")));
    layout->addWidget(m_territories);
    auto* kind = new QGroupBox(QStringLiteral("Тип выгрузки"));
    auto* kindLayout = new QHBoxLayout(kind);
    kindLayout->addWidget(m_reportsButton);
    kindLayout->addWidget(m_institutionsButton);
    // Set before the toggled signal is connected, so the targets are not filled until the end of
    // the constructor, when m_links is settled.
    m_reportsButton->setChecked(true);
    layout->addWidget(kind);
    layout->addWidget(m_targetLabel);
    layout->addWidget(m_targets);
    layout->addWidget(m_export);
    m_gauge->hide();
    layout->addWidget(m_gauge);

    connect(all, &QPushButton::clicked, this, [this] { markAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { markAll(false); });
    // One connection is enough: the two buttons exclude each other within the group box, so this
    // one toggles on either choice.
    connect(m_reportsButton, &QRadioButton::toggled, this, &MinistryExportWindow::fillTargets);
    connect(m_targets, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_export->setEnabled(i >= 0); });
    connect(m_export, &QPushButton::clicked, this, &MinistryExportWindow::ExportClick);

    try {
        m_links = std::make_unique<LinksDatabase>(state.home, state.store(), state.workingYear);
        // raz and kodif fill this window; the other three are needed by the export.
        m_links->require({QStringLiteral("raz"), QStringLiteral("kodif"), QStringLiteral("tables"),
                          QStringLiteral("rows"), QStringLiteral("cols")});
        // Row i of the check list stands for element i of m_sectionList; ExportClick depends on
        // the two keeping the same order.
        m_sectionList = ministry::readSections(m_links->db());
        for (const ministry::MinistrySection& s : m_sectionList) {
            auto* item = new QListWidgetItem(s.item(), m_sections);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
        for (const ministry::Territory& t : ministry::readTerritories(m_links->db()))
            m_territories->addItem(t.item());
    } catch (const KdsError& e) {
        // Filling may have stopped halfway, so the lists are emptied, and the reset pointer tells
        // the other methods that there are no links.
        m_links.reset();
        m_sections->clear();
        m_territories->clear();
        state.ask().message(e.message());
    }
    fillTargets();
}

// Defined here because the header only forward-declares LinksDatabase, and unique_ptr needs the
// complete type to delete it.
MinistryExportWindow::~MinistryExportWindow() = default;

void MinistryExportWindow::markAll(bool ticked)
{
    for (int i = 0; i < m_sections->count(); ++i)
        m_sections->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void MinistryExportWindow::fillTargets()
{
    const bool reports = m_reportsButton->isChecked();
    m_targetLabel->setText(
        reports ? QStringLiteral("Выберите сводный отчет, который Вы хотите выгрузить")
                : QStringLiteral("Выберите ЛПУ, которое Вы хотите выгрузить"));
    m_targets->clear();
    for (const ministry::ExportTarget& target : ministry::exportTargets(m_state.mainDb(), reports))
        m_targets->addItem(target.name, target.id);
    // Filling the list has already switched the button through the index signal, which looks at
    // the index alone; this adds the condition on the links and so must come last.
    m_export->setEnabled(m_targets->currentIndex() >= 0 && m_links);
}

void MinistryExportWindow::ExportClick()
{
    // Choosing another target can enable the button even without links, so the pointer is tested
    // before use.
    if (!m_links)
        return;
    std::optional<QString> file =
        m_state.ask().saveFile(QStringLiteral("Выгрузка в формате МЗ РФ"),
                               QDir(layout::dataDir(m_state.baseDir, m_state.workingYear))
                                   .filePath(m_targets->currentText()),
                               QStringLiteral("Формат DBF (*.dbf)"));
    if (!file)
        return;
    // A different suffix is kept and extended: "report.v2" becomes "report.v2.dbf", while
    // "REPORT.DBF" stays.
    if (QFileInfo(*file).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0)
        *file += QStringLiteral(".dbf");
    ministry::DbfExportRequest request;
    request.report = m_reportsButton->isChecked();
    request.id = m_targets->currentIndex() >= 0 ? m_targets->currentData().toInt() : 0;
    request.year = m_state.workingYear;
    request.territoryItem = m_territories->currentText();
    request.file = *file;
    for (int i = 0; i < m_sections->count(); ++i)
        if (m_sections->item(i)->checkState() == Qt::Checked)
            request.sections << m_sectionList.at(i);
    // The callback processes events during the export; with the button hidden, a second click
    // cannot start another one inside it.
    m_export->hide();
    // At least 1, because a QProgressBar with the range 0 to 0 shows a busy indicator.
    m_gauge->setRange(0, std::max<qsizetype>(1, request.sections.size()));
    m_gauge->setValue(0);
    m_gauge->show();
    QApplication::processEvents();
    try {
        const ministry::DbfExportResult r = ministry::exportDbf(
            m_state.mainDb(), m_state.dataDb(), m_links->db(), request, [this](int n, int) {
                m_gauge->setValue(n);
                QApplication::processEvents();
            });
        // The button returns before the messages here and in the handler below, so both outcomes
        // leave the window ready for another export.
        m_gauge->hide();
        m_export->show();
        if (!r.errors.isEmpty())
            m_state.ask().message(r.errors.join(QStringLiteral("\n\n")));
        m_state.ask().message(r.closingMessage());
    } catch (const KdsError& e) {
        m_gauge->hide();
        m_export->show();
        m_state.ask().message(e.message());
    }
}

} // namespace kds
