/*
 * Connects main window entries and forms list requests to the windows that serve them.
 * registerOrganisationOpeners hands over one function per entry, and each builds its window on the
 * stack and runs it modally when called. openFormsListWindow picks the way to open the forms list
 * from the kind of the request.
 */
#include "organisation/organisationentries.h"

#include "forms/formslistwindow.h"
#include "organisation/administrativestructurewindow.h"
#include "organisation/admopeners.h"
#include "organisation/institutiontypechooser.h"
#include "organisation/institutiontypeswindow.h"
#include "organisation/reportentries.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"

namespace kds {

// An institution and a group are both taken from state.currentUnit, not from the request, so the
// caller must set it first. The Sections kind uses no unit.
void openFormsListWindow(QWidget* parent, const FormsListRequest& request)
{
    ProgramState& state = programState();
    switch (request.kind) {
    case FormsListRequest::Kind::Institution:
        FormsListWindow::openForUnit(state.currentUnit, request.caption, parent);
        return;
    case FormsListRequest::Kind::Summary:
    case FormsListRequest::Kind::Network:
        // Nodes added in the structure window since the year was opened belong to the tree.
        state.catalogues.rebuildUnits(state.mainDb());
        FormsListWindow::openForGroup(state.currentUnit, parent);
        return;
    // The braces give the local window its own scope inside the switch; it lives until exec()
    // returns.
    case FormsListRequest::Kind::Sections: {
        FormsListWindow window(parent);
        window.setUp({request.caption, -1, false, false, true});
        window.exec();
        return;
    }
    }
}

// The program state is fetched inside each function, so it is looked up when a window is opened
// and not at registration. Structure and data input share one window class and differ only in the
// mode passed.
void registerOrganisationOpeners()
{
    MainWindow::setOpener(MainEntryId::AdmStructure, [](QWidget* parent, MainEntryId) {
        AdministrativeStructureWindow window(
            programState(), AdministrativeStructureWindow::Mode::Structure, parent);
        window.exec();
    });
    MainWindow::setOpener(MainEntryId::DataInput, [](QWidget* parent, MainEntryId) {
        AdministrativeStructureWindow window(programState(),
                                             AdministrativeStructureWindow::Mode::Input, parent);
        window.exec();
    });
    MainWindow::setOpener(MainEntryId::InstitutionTypes, [](QWidget* parent, MainEntryId) {
        InstitutionTypesWindow window(programState(), parent);
        window.exec();
    });
    MainWindow::setOpener(MainEntryId::IndicatorsByTypes, [](QWidget* parent, MainEntryId) {
        InstitutionTypeChooser window(programState(), parent);
        window.exec();
    });
    // Forms list requests reach openFormsListWindow through this hook. The report entries are
    // registered by the next call, so one call to this function covers both groups.
    setFormsListOpener(openFormsListWindow);
    registerReportOpeners();
}

} // namespace kds
