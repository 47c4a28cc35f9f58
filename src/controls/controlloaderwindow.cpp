/*
 * A dialog that browses folders, lists the .kds files of the current one and passes the selected
 * file to controls::loadControls. A choice in the roots box or a click in the tree goes to
 * openFolder, which keeps the folder in m_folder and refills the list. selectedFile joins that
 * folder with the selected row, and the load button is enabled only while this gives a path.
 * Messages of a load are shown through the prompt of the shared program state.
 */
#include "controls/controlloaderwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kds {

using namespace controls;

ControlLoaderWindow::ControlLoaderWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state)
{
    setWindowTitle(QStringLiteral("Загрузка контролей системы \"Кордис\""));
    auto* layout = new QVBoxLayout(this);
    auto* pickers = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Укажите расположение файла контролей"), this));
    // The roots stand in for the drives: the file system, the home folder, the configuration.
    m_roots = new QComboBox(this);
    m_roots->addItem(QDir::rootPath());
    m_roots->addItem(QDir::homePath());
    if (!state.baseDir.isEmpty())
        m_roots->addItem(QDir::cleanPath(state.baseDir));
    left->addWidget(m_roots);
    m_model = new QFileSystemModel(this);
    // The tree shows folders only; the files of the current folder appear in the list on the
    // right.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QDir::rootPath());
    m_tree = new QTreeView(this);
    m_tree->setModel(m_model);
    // Leaves only the name column visible.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->setHeaderHidden(true);
    left->addWidget(m_tree, 1);
    pickers->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Выберите файл контролей"), this));
    m_files = new QListWidget(this);
    right->addWidget(m_files, 1);
    pickers->addLayout(right, 1);
    layout->addLayout(pickers, 1);

    auto* modeBox = new QGroupBox(QStringLiteral("Режим"), this);
    auto* modes = new QVBoxLayout(modeBox);
    m_mode = new QButtonGroup(this);
    const QStringList texts = {QStringLiteral("Подгрузка (существующие контроли сохраняются)"),
                               QStringLiteral("Замещение (существующие контроли удаляются)")};
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = new QRadioButton(texts.at(i), modeBox);
        // The button id is the number of the LoadMode it stands for: setMode and loadControls cast
        // between the two, so the order of texts must follow the enum.
        m_mode->addButton(b, i);
        modes->addWidget(b);
    }
    // One mode is checked from the start, so checkedId does not return -1 when a load begins.
    m_mode->button(0)->setChecked(true);
    layout->addWidget(modeBox);
    m_load = new QPushButton(QStringLiteral("Загрузить контроли"), this);
    m_load->setEnabled(false);
    layout->addWidget(m_load, 0, Qt::AlignRight);

    // Connected only after the box is filled: the first addItem changes the current text, and
    // openFolder would then run before the model, tree and list exist.
    connect(m_roots, &QComboBox::currentTextChanged, this, &ControlLoaderWindow::openFolder);
    connect(m_tree, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { openFolder(m_model->filePath(index)); });
    connect(m_files, &QListWidget::itemSelectionChanged, this,
            [this] { m_load->setEnabled(!selectedFile().isEmpty()); });
    connect(m_load, &QPushButton::clicked, this, &ControlLoaderWindow::loadControls);
    resize(760, 520);
    // Comes last because openFolder uses the model, the tree, the list and the load button.
    openFolder(state.baseDir.isEmpty() ? QDir::homePath() : QDir::cleanPath(state.baseDir));
}

void ControlLoaderWindow::openFolder(const QString& dir)
{
    m_folder = dir;
    const QModelIndex index = m_model->index(dir);
    // A path the model cannot find leaves the tree where it was, but the list is still filled from
    // m_folder. Setting the current index does not emit clicked, so this does not call openFolder
    // again.
    if (index.isValid()) {
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index);
    }
    fillFiles();
}

void ControlLoaderWindow::fillFiles()
{
    m_files->clear();
    const QStringList names =
        QDir(m_folder).entryList({QStringLiteral("*.kds")}, QDir::Files, QDir::Name);
    m_files->addItems(names);
    if (m_files->count() > 0)
        m_files->setCurrentRow(0);
    // Set directly, because clearing the list need not report a selection change; without this an
    // empty folder could leave the button enabled.
    m_load->setEnabled(!selectedFile().isEmpty());
}

QString ControlLoaderWindow::selectedFile() const
{
    const QListWidgetItem* item = m_files->currentItem();
    // The current row can be deselected and still be current, so both are checked.
    if (!item || !item->isSelected())
        return {};
    return QDir(m_folder).filePath(item->text());
}

// A name that is not in the list leaves the selection as it was.
void ControlLoaderWindow::selectFile(const QString& name)
{
    const QList<QListWidgetItem*> found = m_files->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty())
        m_files->setCurrentItem(found.first());
}

void ControlLoaderWindow::setMode(LoadMode mode) { m_mode->button(int(mode))->setChecked(true); }

void ControlLoaderWindow::loadControls()
{
    // The path is taken before the load, because fillFiles below moves the selection.
    const QString file = selectedFile();
    if (file.isEmpty())
        return;
    UserPrompt& prompt = m_state.ask();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ControlLoadResult result;
    QString failure;
    try {
        result = controls::loadControls(m_state.mainDb(), file, LoadMode(m_mode->checkedId()));
    } catch (const KdsError& e) {
        // The text is only kept here and shown further down, after the wait cursor has been
        // removed, so the prompt does not appear under it.
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        prompt.message(failure);
        return;
    }
    for (const QString& m : result.messages)
        prompt.message(m);
    fillFiles(); // the rejects file may have appeared
    // fillFiles selects the first row, so the file just loaded is selected again by name.
    selectFile(QFileInfo(file).fileName());
}

} // namespace kds
