#include "organisation/organisationentries.h"

#include "common/userprompt.h"
#include "organisation/AmdStruct.h"
#include "organisation/MTF.h"
#include "organisation/MTStat.h"
#include "organisation/admopeners.h"
#include "shell/KdsMain.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "table/ShowTable.h"
#include "table/tabletree.h"

namespace kds {

namespace {

// Forms a request lists: an institution's type forms, or the network / non-network forms.
QList<int> formsOfRequest(const ProgramState& state, const FormsListRequest& request)
{
    const Catalogues& c = state.catalogues;
    QList<int> typeForms;
    if (request.kind == FormsListRequest::Kind::Institution) {
        QSqlQuery q = sql::exec(state.mainDb(),
                                QStringLiteral("SELECT formsid FROM med_type_forms "
                                               "WHERE medicalsid = ?"),
                                {request.medicalType});
        while (q.next())
            typeForms.append(q.value(0).toInt());
    }
    const bool network = request.kind == FormsListRequest::Kind::Network;
    QList<int> forms;
    for (int id : c.formIds) {
        const bool isNet = c.netForms.contains(c.formNameOfId(id), Qt::CaseInsensitive);
        if (request.kind == FormsListRequest::Kind::Institution ? typeForms.contains(id)
                                                                : isNet == network)
            forms.append(id);
    }
    return forms;
}

} // namespace

void openTableOfForms(QWidget* parent, const FormsListRequest& request)
{
    ProgramState& state = programState();
    const Catalogues& c = state.catalogues;
    const QList<int> formIds = formsOfRequest(state, request);
    QStringList forms;
    for (int id : formIds)
        forms.append(c.forms.at(c.formIds.indexOf(id)));
    if (forms.isEmpty())
        return;
    const std::optional<int> form = state.ask().chooseItem(request.caption, forms);
    if (!form || *form < 0 || *form >= formIds.size())
        return;
    const TableTree tree = formTableTree(c, formIds.at(*form), -1);
    QStringList tables;
    QList<int> tableIds;
    for (const TableTreeEntry& entry : tree.entries)
        if (!entry.isForm) {
            tables << entry.text;
            tableIds << entry.id;
        }
    const std::optional<int> table = state.ask().chooseItem(forms.at(*form), tables);
    if (!table || *table < 0 || *table >= tableIds.size())
        return;
    TVTable::openTable(formIds.at(*form), tableIds.at(*table), parent, nullptr, request.caption);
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
    setFormsListOpener(openTableOfForms);
}

} // namespace kds
