/*
 * Lets the user name a configuration and point at it, either as a folder or as a PostgreSQL
 * address. On the folder page the tree and the path line follow each other; on the server page the
 * URI and the separate fields do. Two flags, m_typing and m_syncingUri, stop a change made by the
 * program from being echoed back into the control the user is editing. A folder is accepted at
 * once, while a server must first be signed in to, and only then does location() return its
 * address.
 */
#include "shell/attachconfigurationdialog.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace kds {

namespace {

// The address parts the fields stand for; the URI's other parameters (sslrootcert, ...) stay.
const QStringList kFieldKeys = {QStringLiteral("host"),    QStringLiteral("port"),
                                QStringLiteral("dbname"),  QStringLiteral("user"),
                                QStringLiteral("sslmode"), QStringLiteral("password")};

// libpq's modes, the safest last; empty: the URI names none.
const QStringList kSslModes = {QString(),
                               QStringLiteral("disable"),
                               QStringLiteral("prefer"),
                               QStringLiteral("require"),
                               QStringLiteral("verify-ca"),
                               QStringLiteral("verify-full")};

} // namespace

AttachConfigurationDialog::AttachConfigurationDialog(QWidget* parent, const QString& startDir,
                                                     UserPrompt* prompt)
    : QDialog(parent), m_prompt(prompt), m_name(new QLineEdit(this))
{
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QHBoxLayout;
    m_folderChoice = new QRadioButton(QStringLiteral("Папка"), this);
    m_serverChoice = new QRadioButton(QStringLiteral("Сервер"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(m_folderChoice);
    group->addButton(m_serverChoice);
    // Checked before toggled is connected, so no slot runs yet; the stack shows its first page by
    // itself.
    m_folderChoice->setChecked(true);
    kinds->addWidget(m_folderChoice);
    kinds->addWidget(m_serverChoice);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    m_pages = new QStackedWidget(this);
    // The order fixes the page numbers used by the toggled handler: 0 is the folder, 1 the server.
    m_pages->addWidget(buildFolderPage());
    m_pages->addWidget(buildServerPage());
    layout->addWidget(m_pages, 1);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Название"), m_name);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &AttachConfigurationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_name, &QLineEdit::textChanged, this, &AttachConfigurationDialog::syncOk);
    // The button group is exclusive, so the server button toggles on either choice and one
    // connection covers both directions.
    connect(m_serverChoice, &QRadioButton::toggled, this, [this](bool server) {
        m_pages->setCurrentIndex(server ? 1 : 0);
        syncOk();
    });
    // Needs the folder page's model and tree, so it comes after the pages are built.
    setLocation(startDir.isEmpty() ? QDir::homePath() : startDir);
    syncOk();
    resize(520, 460);
}

QWidget* AttachConfigurationDialog::buildFolderPage()
{
    auto* page = new QWidget(this);
    m_model = new QFileSystemModel(page);
    m_tree = new QTreeView(page);
    m_location = new QLineEdit(page);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    m_tree->setModel(m_model);
    // Leaves the name column alone; size, type and date say nothing useful about a folder to pick.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setHeaderHidden(true);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Папка базы данных:"), page));
    layout->addWidget(m_tree, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Путь"), m_location);
    layout->addLayout(form);

    // The view gets its selection model from setModel, so this connection has to follow it.
    // Without the m_typing test, a typed "/home/" would be rewritten as "/home" under the user's
    // cursor.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid() && !m_typing)
                    m_location->setText(QDir::toNativeSeparators(m_model->filePath(index)));
            });
    // A typed folder is shown in the tree as soon as it exists.
    connect(m_location, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from the user's typing alone, so a path written by the tree does not
        // return here. Text that names no existing folder leaves the tree where it was.
        const QString dir = QDir::fromNativeSeparators(text.trimmed());
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            return;
        m_typing = true;
        showInTree(dir);
        m_typing = false;
    });
    return page;
}

QWidget* AttachConfigurationDialog::buildServerPage()
{
    auto* page = new QWidget(this);
    m_uri = new QLineEdit(page);
    m_uri->setPlaceholderText(QStringLiteral("postgresql://пользователь@сервер:5432/база"));
    m_host = new QLineEdit(page);
    m_port = new QSpinBox(page);
    // Zero, the minimum, is displayed as the special text and means that the URI names no port.
    m_port->setRange(0, 65535);
    m_port->setSpecialValueText(QStringLiteral("по умолчанию (5432)"));
    m_database = new QLineEdit(page);
    m_user = new QLineEdit(page);
    m_sslMode = new QComboBox(page);
    // Filled before the signal is connected, so the first selection does not build a URI. The
    // leading empty entry stands for an address without sslmode.
    m_sslMode->addItems(kSslModes);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* about = new QLabel(QStringLiteral("Центральная база данных на сервере PostgreSQL, "
                                            "подготовленная командой kdsctl server init."),
                             page);
    about->setWordWrap(true);
    layout->addWidget(about);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Адрес"), m_uri);
    form->addRow(QStringLiteral("Сервер"), m_host);
    form->addRow(QStringLiteral("Порт"), m_port);
    form->addRow(QStringLiteral("База данных"), m_database);
    form->addRow(QStringLiteral("Пользователь"), m_user);
    form->addRow(QStringLiteral("Защита (sslmode)"), m_sslMode);
    layout->addLayout(form);
    auto* note = new QLabel(QStringLiteral("Пароль не хранится: программа спросит его, если сервер "
                                           "его потребует."),
                            page);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);

    connect(m_uri, &QLineEdit::textEdited, this, &AttachConfigurationDialog::fieldsFromUri);
    // Unlike textEdited, textChanged also fires when the fields rewrite the address, so OK follows
    // both ways of entering it. The button is created after this page, hence the null test.
    connect(m_uri, &QLineEdit::textChanged, this, [this] {
        if (m_ok)
            syncOk();
    });
    for (QLineEdit* edit : {m_host, m_database, m_user})
        connect(edit, &QLineEdit::textEdited, this, &AttachConfigurationDialog::uriFromFields);
    connect(m_port, &QSpinBox::valueChanged, this, &AttachConfigurationDialog::uriFromFields);
    connect(m_sslMode, &QComboBox::currentIndexChanged, this,
            &AttachConfigurationDialog::uriFromFields);
    return page;
}

void AttachConfigurationDialog::uriFromFields()
{
    if (m_syncingUri)
        return;
    const auto encoded = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed()));
    };
    const QString host = m_host->text().trimmed();
    QUrlQuery query;
    // A Unix socket's folder cannot stand where a host name does.
    if (host.startsWith(u'/'))
        query.addQueryItem(QStringLiteral("host"), host);
    if (!m_sslMode->currentText().isEmpty())
        query.addQueryItem(QStringLiteral("sslmode"), m_sslMode->currentText());
    // The old address is read before it is overwritten, to carry over parameters that have no
    // field. A password is among the field keys but is not written back, so editing a field drops
    // it from the address.
    const QUrlQuery typed(QUrl(m_uri->text().trimmed()));
    for (const auto& item : typed.queryItems(QUrl::FullyDecoded))
        if (!kFieldKeys.contains(item.first))
            query.addQueryItem(item.first, item.second);

    QString uri = QStringLiteral("postgresql://");
    if (!m_user->text().trimmed().isEmpty())
        uri += encoded(m_user->text()) + u'@';
    // The colons of an IPv6 address would be taken for a port separator, so "::1" is written as
    // "[::1]". For a socket folder this part stays empty, the host having gone into the query.
    if (!host.startsWith(u'/'))
        uri += host.contains(u':') ? u'[' + host + u']' : host;
    if (m_port->value() > 0)
        uri += u':' + QString::number(m_port->value());
    uri += u'/' + encoded(m_database->text());
    if (!query.isEmpty())
        uri += u'?' + query.toString(QUrl::FullyEncoded);
    // setText emits textChanged but not textEdited: OK is refreshed, and the fields are not parsed
    // back from the new text.
    m_syncingUri = true;
    m_uri->setText(uri);
    m_syncingUri = false;
}

void AttachConfigurationDialog::fieldsFromUri()
{
    server::ServerAddress address;
    try {
        address = server::ServerAddress::parse(m_uri->text().trimmed());
    } catch (const KdsError&) {
        return; // still being typed
    }
    // Setting the port or the mode emits the same signals as a user's choice. Unguarded, the first
    // of them would rebuild the URI from half-filled fields and replace what is being typed.
    m_syncingUri = true;
    m_host->setText(address.host);
    m_port->setValue(qMax(0, address.port));
    m_database->setText(address.database);
    m_user->setText(address.user);
    // A mode outside the list gives -1, which qMax turns into 0, the empty entry; a negative port
    // likewise becomes the default.
    const int mode = int(kSslModes.indexOf(address.sslMode));
    m_sslMode->setCurrentIndex(qMax(0, mode));
    m_syncingUri = false;
}

bool AttachConfigurationDialog::isServer() const { return m_serverChoice->isChecked(); }

// Checking one button unchecks the other, and the toggled handler then switches the page and
// refreshes OK.
void AttachConfigurationDialog::setServer(bool server)
{
    (server ? m_serverChoice : m_folderChoice)->setChecked(true);
}

// For a server the dialog closes only with a sign-in in hand. A KdsError is shown to the user, an
// empty result is passed over without a message, and both leave the dialog open for another try.
void AttachConfigurationDialog::accept()
{
    if (!isServer()) {
        QDialog::accept();
        return;
    }
    UserPrompt& prompt = m_prompt ? *m_prompt : programState().ask();
    try {
        m_signedIn = signInToServer(m_uri->text(), prompt);
    } catch (const KdsError& e) {
        // A throw skips the assignment, so a result from an earlier attempt would remain and
        // location() would return its address.
        m_signedIn.reset();
        prompt.message(e.message());
        return;
    }
    if (m_signedIn)
        QDialog::accept();
}

void AttachConfigurationDialog::setLocation(const QString& dir)
{
    // setText does not emit textEdited, so the tree has to be moved explicitly. A folder the model
    // cannot find stays in the path line while the tree keeps its place.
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
    // Raises currentChanged, which writes the path line unless m_typing is set.
    m_tree->setCurrentIndex(index);
    // The rows are laid out once the folders are read: scroll when the events have run.
    const QPersistentModelIndex shown(index);
    // Rows may be inserted before the timer fires; a persistent index follows them where a plain
    // one could point elsewhere. With the tree as context, the call is dropped if the tree is
    // destroyed first.
    QTimer::singleShot(0, m_tree, [this, shown] {
        if (shown.isValid())
            m_tree->scrollTo(shown, QAbstractItemView::PositionAtTop);
    });
}

QString AttachConfigurationDialog::location() const
{
    // Empty until accept() has signed in, so read it for a server only after the dialog was
    // accepted.
    if (isServer())
        return m_signedIn ? m_signedIn->address.shown : QString();
    return QDir::fromNativeSeparators(m_location->text());
}

QString AttachConfigurationDialog::name() const { return m_name->text().trimmed(); }

void AttachConfigurationDialog::syncOk()
{
    // A name of spaces counts as empty. The server address is tested only for being present;
    // accept() finds out whether it works.
    const bool named = !m_name->text().trimmed().isEmpty();
    m_ok->setEnabled(named && (!isServer() || !m_uri->text().trimmed().isEmpty()));
}

} // namespace kds
