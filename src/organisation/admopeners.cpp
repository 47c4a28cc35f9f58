/*
 * Routes three kinds of window request through replaceable callbacks, each kept in its own
 * function-local static. A setter overwrites its slot for the whole process, and the matching open
 * or show call reads the slot at the moment of the request. With an empty slot, the forms list and
 * the indicator tree come down to a message, while a list is still shown in a ResultListWindow.
 */
#include "organisation/admopeners.h"

#include "common/userprompt.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "table/resultlistwindow.h"

#include <QStringList>

namespace kds {

namespace {

FormsListOpener& formsListOpener()
{
    static FormsListOpener opener;
    return opener;
}

IndicatorTreeOpener& indicatorTreeOpener()
{
    static IndicatorTreeOpener opener;
    return opener;
}

ListShower& listShower()
{
    static ListShower shower;
    return shower;
}

} // namespace

void setFormsListOpener(FormsListOpener opener) { formsListOpener() = std::move(opener); }

void openFormsList(QWidget* parent, const FormsListRequest& request)
{
    // Calling an empty std::function would throw, so the slot is tested first.
    if (formsListOpener())
        formsListOpener()(parent, request);
    else
        programState().ask().message(MainWindow::kNotAvailable);
}

void setIndicatorTreeOpener(IndicatorTreeOpener opener)
{
    indicatorTreeOpener() = std::move(opener);
}

void openIndicatorTree(QWidget* parent, const QString& caption)
{
    if (indicatorTreeOpener())
        indicatorTreeOpener()(parent, caption);
    else
        programState().ask().message(MainWindow::kNotAvailable);
}

void setListShower(ListShower shower) { listShower() = std::move(shower); }

void showList(QWidget* parent, const ListRequest& request)
{
    if (listShower()) {
        listShower()(parent, request);
        return;
    }
    ResultListWindow list(programState().ask(), parent);
    list.setCaption(request.caption);
    list.setMessage(request.message);
    list.fill(request.heading, request.lines);
    list.exec();
}

} // namespace kds
