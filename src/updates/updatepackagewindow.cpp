/*
 * Shows a dialog that collects the settings of an update package and builds it. The constructor
 * lays out the widgets, fills the form list from the database and connects changes to updateState,
 * which decides from the widgets what is enabled. generate copies the widgets into a PackageInput
 * and runs buildPackage on the GUI thread, with a callback that moves the bar and the log. The
 * widgets are the sole store of the input, so tickForm and the setters act on them and set off the
 * same signals as the user does.
 */
#include "updates/updatepackagewindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "updates/updatelog.h"
#include "updates/updatepackage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

UpdatePackageWindow::UpdatePackageWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state)
{
    setWindowTitle(QStringLiteral("Генератор пакетов обновления"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Выберите формы:"), this));
    m_forms = new QListWidget(this);
    left->addWidget(m_forms, 1);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* components = new QGroupBox(QStringLiteral("Компоненты формы"), this);
    auto* c = new QFormLayout(components);
    m_structure = new QCheckBox(QStringLiteral("Структура формы"), components);
    m_structure->setChecked(true);
    m_controls = new QCheckBox(QStringLiteral("Контроли"), components);
    m_controls->setChecked(true);
    m_print = new QCheckBox(QStringLiteral("Печатные файлы"), components);
    m_formVersion = new QLineEdit(QStringLiteral("1.0.0"), components);
    m_controlsVersion = new QLineEdit(QStringLiteral("1.0.0"), components);
    c->addRow(m_structure);
    c->addRow(m_controls);
    c->addRow(m_print);
    c->addRow(QStringLiteral("Версия формы:"), m_formVersion);
    c->addRow(QStringLiteral("Версия контролей:"), m_controlsVersion);
    right->addWidget(components);

    auto* global = new QGroupBox(QStringLiteral("Общие контроли"), this);
    auto* g = new QFormLayout(global);
    m_global = new QCheckBox(QStringLiteral("Включить общие контроли"), global);
    m_globalVersion = new QLineEdit(QStringLiteral("1.0.0"), global);
    m_strategy = new QComboBox(global);
    // The manifest's words stay as they are; the user reads them in Russian.
    m_strategy->addItem(QStringLiteral("Заменить"), QStringLiteral("replace"));
    m_strategy->addItem(QStringLiteral("Добавить"), QStringLiteral("add"));
    g->addRow(m_global);
    g->addRow(QStringLiteral("Версия общих контролей:"), m_globalVersion);
    g->addRow(QStringLiteral("Стратегия обновления:"), m_strategy);
    right->addWidget(global);

    auto* package = new QFormLayout;
    m_version = new QLineEdit(QStringLiteral("1.0.0"), this);
    m_description = new QLineEdit(this);
    m_year = new QComboBox(this);
    for (int y = 2020; y <= 2030; ++y)
        m_year->addItem(QString::number(y));
    // A working year of 0 counts as not set; then the settings file is asked if it exists, and
    // otherwise the current date decides.
    int year = state.workingYear;
    if (year == 0)
        year = SettingsFile::exists(state.home.settingsFile())
                   ? SettingsFile::load(state.home.settingsFile()).year(QDate::currentDate().year())
                   : QDate::currentDate().year();
    // setCurrentText on a combo box that cannot be edited selects an existing item, so a year
    // outside 2020 to 2030 is added first: 2031 lands after 2030.
    if (m_year->findText(QString::number(year)) < 0)
        m_year->addItem(QString::number(year));
    m_year->setCurrentText(QString::number(year));
    package->addRow(QStringLiteral("Версия обновления:"), m_version);
    package->addRow(QStringLiteral("Описание:"), m_description);
    package->addRow(QStringLiteral("Год:"), m_year);
    right->addLayout(package);

    auto* buttons = new QHBoxLayout;
    m_generate = new QPushButton(QStringLiteral("Сгенерировать пакет"), this);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    // Push buttons in a QDialog are auto-default, so Enter in a line edit would press one of them.
    m_generate->setAutoDefault(false);
    close->setAutoDefault(false);
    buttons->addWidget(m_generate);
    buttons->addWidget(close);
    right->addLayout(buttons);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->hide();
    right->addWidget(m_progress);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    right->addWidget(m_log, 1);
    layout->addLayout(right, 2);

    // Connected after the widgets exist and before the list is filled: setting an item's flags and
    // check state below already emits itemChanged, and updateState reads the version, description,
    // year and button widgets.
    connect(m_generate, &QPushButton::clicked, this, &UpdatePackageWindow::generate);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_forms, &QListWidget::itemChanged, this, &UpdatePackageWindow::updateState);
    for (QCheckBox* box : {m_structure, m_controls, m_print})
        connect(box, &QCheckBox::toggled, this, &UpdatePackageWindow::updateState);
    // The year and the common controls are not connected, since the year list has a selection from
    // the start and the common controls affect nothing that updateState enables.
    for (QLineEdit* edit : {m_version, m_description})
        connect(edit, &QLineEdit::textChanged, this, &UpdatePackageWindow::updateState);
    resize(820, 560);

    const QSqlDatabase main = state.mainDb();
    // The dialog still opens without a database; its list stays empty, which keeps the generate
    // button disabled.
    if (!main.isValid() || !main.isOpen()) {
        m_log->setPlainText(QStringLiteral("База данных не подключена"));
    } else {
        for (const QString& form : updates::packageFormNames(main)) {
            auto* item = new QListWidgetItem(form, m_forms);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    // Needed for the empty list, where no itemChanged has run it.
    updateState();
}

QString UpdatePackageWindow::outputDir() const
{
    return m_state.home.path(QStringLiteral("Updates"));
}

QStringList UpdatePackageWindow::tickedForms() const
{
    QStringList ticked;
    for (int i = 0; i < m_forms->count(); ++i)
        if (m_forms->item(i)->checkState() == Qt::Checked)
            ticked << m_forms->item(i)->text();
    return ticked;
}

void UpdatePackageWindow::tickForm(const QString& name, bool ticked)
{
    for (QListWidgetItem* item : m_forms->findItems(name, Qt::MatchExactly))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void UpdatePackageWindow::setDescription(const QString& text) { m_description->setText(text); }
void UpdatePackageWindow::setVersion(const QString& text) { m_version->setText(text); }
QString UpdatePackageWindow::logText() const { return m_log->toPlainText(); }

// A ticked form is required even when common controls are to be packed. A version field opens when
// its component is checked too, and text of blanks counts as empty.
void UpdatePackageWindow::updateState()
{
    const bool any = !tickedForms().isEmpty();
    for (QCheckBox* box : {m_structure, m_controls, m_print})
        box->setEnabled(any);
    m_formVersion->setEnabled(any && m_structure->isChecked());
    m_controlsVersion->setEnabled(any && m_controls->isChecked());
    m_generate->setEnabled(any && !m_version->text().trimmed().isEmpty()
                           && !m_description->text().trimmed().isEmpty()
                           && !m_year->currentText().isEmpty());
}

void UpdatePackageWindow::generate()
{
    UserPrompt& prompt = m_state.ask();
    const QStringList forms = tickedForms();
    if (forms.isEmpty()) {
        prompt.message(QStringLiteral("Выберите хотя бы одну форму"));
        return;
    }
    if (m_version->text().trimmed().isEmpty()) {
        prompt.message(QStringLiteral("Введите версию обновления"));
        return;
    }
    if (m_description->text().trimmed().isEmpty()) {
        prompt.message(QStringLiteral("Введите описание обновления"));
        return;
    }
    if (m_year->currentText().isEmpty()) {
        prompt.message(QStringLiteral("Выберите год"));
        return;
    }
    // The callback below processes events, so a click arriving during the build would otherwise
    // start a second one inside it.
    m_generate->setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();
    m_log->clear();
    // Values are copied before the build starts, so edits made while it runs do not reach this
    // package.
    updates::PackageInput in;
    in.forms = forms;
    in.structure = m_structure->isChecked();
    in.controls = m_controls->isChecked();
    in.printFiles = m_print->isChecked();
    // Passed even when the field is disabled; writeManifest leaves the version out if its
    // component is not packed.
    in.formVersion = m_formVersion->text().trimmed();
    in.controlsVersion = m_controlsVersion->text().trimmed();
    in.globalControls = m_global->isChecked();
    in.globalVersion = m_globalVersion->text().trimmed();
    in.globalStrategy = m_strategy->currentData().toString();
    in.version = m_version->text().trimmed();
    in.description = m_description->text().trimmed();
    in.year = m_year->currentText().toInt();
    const updates::PackageResult r = updates::buildPackage(
        m_state.mainDb(), m_state.printTemplateDir(), outputDir(), in,
        LogFile::openUpdateLog(m_state.home.dir()), [this](int percent, const QString& text) {
            // The build occupies the GUI thread, so events are processed here to repaint the bar
            // and log. The bar stays below 20 during the forms and then jumps to 80 or 85,
            // depending on the common controls.
            m_progress->setValue(percent);
            m_log->appendPlainText(text);
            QCoreApplication::processEvents();
        });
    // A failed build is reported through the result; the step texts stay in the window and the
    // cause goes to the update log.
    if (r.built) {
        m_progress->setValue(100);
        m_log->appendPlainText(QString());
        m_log->appendPlainText(QStringLiteral("Пакет обновления успешно создан:"));
        m_log->appendPlainText(QDir::toNativeSeparators(r.archive));
        m_log->appendPlainText(QStringLiteral("Контрольная сумма: ") + r.checksum);
        prompt.message(QStringLiteral("Пакет обновления успешно создан!\n")
                       + QDir::toNativeSeparators(r.archive));
    } else {
        prompt.message(QStringLiteral("Ошибка при создании пакета обновления. Проверьте логи."));
    }
    m_progress->hide();
    // Enables the button from the present input, which may have changed during the build, instead
    // of switching it on outright.
    updateState();
}

} // namespace kds
