/*
 * Builds a form selection from text or from ticked names, and builds the check list from a
 * selection. Both ways in end in the same text parser, so names come out trimmed, upper-cased and
 * without repeats.
 */
#include "organisation/formselection.h"

#include "shell/catalogues.h"

namespace kds::exchange {

QString FormSelection::label() const { return isSet() ? text() : QStringLiteral("Все"); }

FormSelection FormSelection::fromText(const QString& text, bool clearSelectedOnly)
{
    FormSelection s;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed().toUpper();
        if (!name.isEmpty() && !s.forms.contains(name))
            s.forms << name;
    }
    // Without names the flag is forced off, so " , " with true gives the same as a default
    // selection.
    s.clearSelectedOnly = s.isSet() && clearSelectedOnly;
    return s;
}

FormSelection FormSelection::fromTicked(const QStringList& tickedNames, bool allTicked,
                                        bool clearSelectedOnly)
{
    if (allTicked)
        return {};
    return fromText(tickedNames.join(u','), clearSelectedOnly);
}

QList<FormChoice> formChoices(const Catalogues& catalogues, const FormSelection& selection)
{
    QList<FormChoice> choices;
    for (qsizetype i = 0; i < catalogues.forms.size(); ++i) {
        // The two catalogue lists run in parallel: one index gives both label and id.
        const QString name = catalogues.formNameOfId(catalogues.formIds.at(i));
        choices << FormChoice{catalogues.forms.at(i), name, selection.contains(name)};
    }
    return choices;
}

} // namespace kds::exchange
