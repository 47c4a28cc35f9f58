/*
 * Asks the user through modal Qt dialogs and turns each outcome into a plain value: a bool, an
 * answer, or an optional that is empty when the user cancels. Message boxes go through one helper
 * that sets button texts and the default button, while file dialogs run under a temporary Russian
 * default locale. Each dialog picks its parent at the moment it opens, so it sits above the window
 * in use. The application title is shared by all prompt objects and serves as the caption where
 * message boxes, input dialogs and the item list get none.
 */
#include "common/dialogprompt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

namespace {

// Shows one box and waits for it, returning the button that ended it. A given default button also
// becomes the escape button, so Enter, Esc and closing the box all give that same answer.
QMessageBox::StandardButton
runBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
       QMessageBox::StandardButtons buttons,
       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
        box.setEscapeButton(defaultButton);
    }
    // button() returns null for a button the box does not have, so each text is set only where its
    // button was asked for.
    if (auto* b = box.button(QMessageBox::Yes))
        b->setText(QStringLiteral("Да"));
    if (auto* b = box.button(QMessageBox::No))
        b->setText(QStringLiteral("Нет"));
    if (auto* b = box.button(QMessageBox::Cancel))
        b->setText(QStringLiteral("Отмена"));
    if (auto* b = box.button(QMessageBox::Ok))
        b->setText(QStringLiteral("OK"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Qt's file dialogs name file types in the default locale, which stays C elsewhere so that
// nothing writes a number with a decimal comma; the dialog itself speaks Russian.
class RussianFileDialogLocale {
public:
    // The current default is saved in the initializer, before the body replaces it; the other way
    // round the destructor would restore Russian.
    RussianFileDialogLocale() : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    // Restores the locale on every way out of the scope, including an exception.
    ~RussianFileDialogLocale() { QLocale::setDefault(m_previous); }
    // A copy would restore the locale a second time, at a moment of its own.
    RussianFileDialogLocale(const RussianFileDialogLocale&) = delete;
    RussianFileDialogLocale& operator=(const RussianFileDialogLocale&) = delete;

private:
    QLocale m_previous;
};

} // namespace

namespace {
// A static inside a function is created on first use, so the title can be set from any place
// without depending on initialization order. It is empty until set.
QString& titleStore()
{
    static QString title;
    return title;
}
} // namespace

void DialogPrompt::setApplicationTitle(const QString& title) { titleStore() = title; }

QString DialogPrompt::applicationTitle() { return titleStore(); }

QWidget* DialogPrompt::parent() const
{
    // A prompt raised from inside a modal window belongs to that window.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    // The pointer is a QPointer and turns null when its widget is destroyed, so a vanished parent
    // falls through to the active window. That may be null too, and the dialog then opens without
    // a parent.
    if (m_parent)
        return m_parent;
    return QApplication::activeWindow();
}

QString DialogPrompt::captionOr(const QString& caption) const
{
    if (!caption.isEmpty())
        return caption;
    return titleStore().isEmpty() ? QApplication::applicationName() : titleStore();
}

void DialogPrompt::message(const QString& text, const QString& caption)
{
    runBox(parent(), QMessageBox::Information, captionOr(caption), text, QMessageBox::Ok);
}

// Closing the box or pressing Esc counts as No, because Qt takes the single button with the No
// role as the escape button.
bool DialogPrompt::question(const QString& text, const QString& caption)
{
    return runBox(parent(), QMessageBox::Question, captionOr(caption), text,
                  QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

// For questions where a hasty Enter must not agree: No is the default here, and Yes has to be
// chosen on purpose.
bool DialogPrompt::questionDefaultNo(const QString& text, const QString& caption)
{
    return runBox(parent(), QMessageBox::Question, captionOr(caption), text,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

UserPrompt::Answer DialogPrompt::questionWithCancel(const QString& text, const QString& caption)
{
    switch (runBox(parent(), QMessageBox::Question, captionOr(caption), text,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Covers the Cancel button as well as Esc and closing the box, so a dismissed question is not
    // mistaken for a No.
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> DialogPrompt::input(const QString& caption, const QString& label,
                                           const QString& initial)
{
    QInputDialog dialog(parent());
    dialog.setWindowTitle(captionOr(caption));
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    // Cancelling gives no value, while OK on an empty field gives an empty string; callers can
    // tell the two apart.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Works like input but hides the typed characters and starts empty. An empty password confirmed
// with OK is returned as an empty string, not as a cancel.
std::optional<QString> DialogPrompt::password(const QString& caption, const QString& label)
{
    QInputDialog dialog(parent());
    dialog.setWindowTitle(captionOr(caption));
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> DialogPrompt::openFile(const QString& caption, const QString& dir,
                                              const QString& filter)
{
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before
    // the dialog opens. The default locale is process-wide and stays Russian until the function
    // returns.
    const RussianFileDialogLocale russian;
    const QString path = QFileDialog::getOpenFileName(parent(), caption, dir, filter);
    // Qt reports a cancelled dialog as an empty path, which becomes an empty optional here.
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QStringList> DialogPrompt::openFiles(const QString& caption, const QString& dir,
                                                   const QString& filter)
{
    const RussianFileDialogLocale russian;
    const QStringList paths = QFileDialog::getOpenFileNames(parent(), caption, dir, filter);
    return paths.isEmpty() ? std::nullopt : std::optional<QStringList>(paths);
}

std::optional<QString> DialogPrompt::saveFile(const QString& caption, const QString& dir,
                                              const QString& filter)
{
    const RussianFileDialogLocale russian;
    const QString path = QFileDialog::getSaveFileName(parent(), caption, dir, filter);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> DialogPrompt::chooseDirectory(const QString& caption, const QString& dir)
{
    const RussianFileDialogLocale russian;
    const QString path = QFileDialog::getExistingDirectory(parent(), caption, dir);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// Returns the zero-based row of the choice, so picking the second of three items gives 1. An empty
// optional means cancel.
std::optional<int> DialogPrompt::chooseItem(const QString& caption, const QStringList& items)
{
    QDialog dialog(parent());
    dialog.setWindowTitle(captionOr(caption));
    // The layout, list and buttons are children of the dialog, which deletes them when it leaves
    // the scope.
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->addItems(items);
    if (!items.isEmpty())
        list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double click accepts at once, the same as selecting the row and pressing OK.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    const auto syncOk = [&] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(list->currentRow() >= 0);
    };
    // The lambda refers to local variables, which is fine because exec() below keeps this function
    // running while the dialog is open.
    QObject::connect(list, &QListWidget::currentRowChanged, &dialog, syncOk);
    // The first row was selected before the signal was connected, so the button's starting state
    // has to be set by hand. With no items the current row is -1 and OK stays disabled.
    syncOk();
    dialog.resize(320, 280);
    // The row is checked again so that an accepted dialog without a selection cannot return -1 as
    // an index.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return std::nullopt;
    return list->currentRow();
}

} // namespace kds
