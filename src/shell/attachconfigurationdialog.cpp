#include "shell/attachconfigurationdialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace kds {

AttachConfigurationDialog::AttachConfigurationDialog(QWidget* parent, const QString& startDir)
    : QDialog(parent), m_model(new QFileSystemModel(this)), m_tree(new QTreeView(this)),
      m_location(new QLineEdit(this)), m_name(new QLineEdit(this))
{
    setWindowTitle(kCaption);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setHeaderHidden(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Папка базы данных:"), this));
    layout->addWidget(m_tree, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Путь"), m_location);
    form->addRow(QStringLiteral("Название"), m_name);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_name, &QLineEdit::textChanged, this, &AttachConfigurationDialog::syncOk);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid() && !m_typing)
                    m_location->setText(QDir::toNativeSeparators(m_model->filePath(index)));
            });
    // A typed folder is shown in the tree as soon as it exists.
    connect(m_location, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString dir = QDir::fromNativeSeparators(text.trimmed());
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            return;
        m_typing = true;
        showInTree(dir);
        m_typing = false;
    });
    setLocation(startDir.isEmpty() ? QDir::homePath() : startDir);
    syncOk();
    resize(520, 460);
}

void AttachConfigurationDialog::setLocation(const QString& dir)
{
    m_location->setText(QDir::toNativeSeparators(dir));
    showInTree(dir);
}

void AttachConfigurationDialog::showInTree(const QString& dir)
{
    const QModelIndex index = m_model->index(dir);
    if (!index.isValid())
        return;
    // The model reads folders lazily: the folders above are opened one by one so that the
    // tree starts at this folder, not at the top of the file system.
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        m_tree->expand(above);
    m_tree->expand(index);
    m_tree->setCurrentIndex(index);
    // The rows are laid out once the folders are read: scroll when the events have run.
    const QPersistentModelIndex shown(index);
    QTimer::singleShot(0, m_tree, [this, shown] {
        if (shown.isValid())
            m_tree->scrollTo(shown, QAbstractItemView::PositionAtTop);
    });
}

QString AttachConfigurationDialog::location() const
{
    return QDir::fromNativeSeparators(m_location->text());
}

QString AttachConfigurationDialog::name() const { return m_name->text().trimmed(); }

void AttachConfigurationDialog::syncOk() { m_ok->setEnabled(!m_name->text().trimmed().isEmpty()); }

} // namespace kds
