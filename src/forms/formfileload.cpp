#include "forms/formfileload.h"

#include "common/kdserror.h"

#include "organisation/exchangecontext.h"
#include "organisation/exchangeline.h"
#include "organisation/exchangereader.h"
#include "shell/programstate.h"

#include <QDir>
#include <QFileInfo>

namespace kds {

namespace {

// The lines the forms list's reader takes: the working year and the form (by id in the
// id-keyed variant, by name, letter case ignored, in the name-keyed one).
int linesOfForm(const QList<exchange::ParsedLine>& lines, bool idKeyed, int year, int formId,
                const QString& formName)
{
    const QString yearText = QString::number(year);
    const QString idText = QString::number(formId);
    int n = 0;
    for (const exchange::ParsedLine& l : lines) {
        const bool sameForm = idKeyed ? l.form.trimmed() == idText
                                      : l.form.compare(formName, Qt::CaseInsensitive) == 0;
        if (l.year == yearText && sameForm)
            ++n;
    }
    return n;
}

} // namespace

FormFileLoad loadFormFromFile(const ProgramState& state, const QString& path, int formId,
                              const QString& formName)
{
    // The mode "Types" adds up many institutions and has no unit to load into.
    if (state.mode == QLatin1String("Types") || state.currentUnit <= 0)
        throw KdsError(QStringLiteral("Не выбрано учреждение: загружать некуда"));
    const QList<exchange::ParsedLine> lines = exchange::readExchangeFile(path);
    const QString catalogueName = state.catalogues.formNameOfId(formId);
    if (linesOfForm(lines, exchange::isIdKeyed(path), state.workingYear, formId,
                    catalogueName.isEmpty() ? formName : catalogueName)
        == 0) {
        return {false, 0,
                QStringLiteral("В файле %1 нет данных формы %2 за %3 год. Форма не загружена")
                    .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), formName)
                    .arg(state.workingYear)};
    }
    const exchange::LoadResult result =
        exchange::loadForm(exchange::ExchangeContext::fromState(state), path, state.figuresTable(),
                           state.currentUnit, formId);
    return {true, result.inserted, result.message};
}

} // namespace kds
