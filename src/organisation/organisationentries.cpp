#include "organisation/organisationentries.h"

#include "forms/FrmList.h"
#include "organisation/AmdStruct.h"
#include "organisation/MTF.h"
#include "organisation/MTStat.h"
#include "organisation/admopeners.h"
#include "shell/KdsMain.h"
#include "shell/programstate.h"

namespace kds {

void openFormsListWindow(QWidget* parent, const FormsListRequest& request)
{
    ProgramState& state = programState();
    switch (request.kind) {
    case FormsListRequest::Kind::Institution:
        TFormList::openForUnit(state.currentUnit, request.caption, parent);
        return;
    case FormsListRequest::Kind::Summary:
    case FormsListRequest::Kind::Network:
        // Nodes added in the structure window since the year was opened belong to the tree.
        state.catalogues.rebuildUnits(state.mainDb());
        TFormList::openForGroup(state.currentUnit, parent);
        return;
    case FormsListRequest::Kind::Sections: {
        TFormList window(parent);
        window.setUp({request.caption, -1, false, false, true});
        window.exec();
        return;
    }
    }
}

void registerOrganisationOpeners()
{
    TMain::setOpener(MainEntryId::AdmStructure, [](QWidget* parent, MainEntryId) {
        TAdmForm window(programState(), TAdmForm::Mode::Structure, parent);
        window.exec();
    });
    TMain::setOpener(MainEntryId::DataInput, [](QWidget* parent, MainEntryId) {
        TAdmForm window(programState(), TAdmForm::Mode::Input, parent);
        window.exec();
    });
    TMain::setOpener(MainEntryId::InstitutionTypes, [](QWidget* parent, MainEntryId) {
        TMTFs window(programState(), parent);
        window.exec();
    });
    TMain::setOpener(MainEntryId::IndicatorsByTypes, [](QWidget* parent, MainEntryId) {
        TMTList window(programState(), parent);
        window.exec();
    });
    setFormsListOpener(openFormsListWindow);
}

} // namespace kds
