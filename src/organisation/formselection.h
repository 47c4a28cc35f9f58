#pragma once

#include <QString>
#include <QStringList>

namespace kds {

class Catalogues;

namespace exchange {

// The form selection of "Выбор форм": which forms the administrative structure loads take from
// a file, and whether "Очищать" deletes only those forms' figures ("Выбранные формы") or all
// figures of the institution ("ЛПУ"). An empty selection means every form.
struct FormSelection {
    QStringList forms; // upper-cased form names
    bool clearSelectedOnly = false;

    bool isSet() const { return !forms.isEmpty(); }
    bool contains(const QString& upperFormName) const { return forms.contains(upperFormName); }
    // The comma-joined names, as the dialog keeps it; "Все" is the label of an empty one.
    QString text() const { return forms.join(u','); }
    QString label() const;

    // Reads "Ф30,ф12" (upper-casing, blanks and empty pieces dropped).
    static FormSelection fromText(const QString& text, bool clearSelectedOnly = false);
    // What OK in the dialog gives: empty when "Выбрать все" is ticked or nothing is ticked.
    static FormSelection fromTicked(const QStringList& tickedNames, bool allTicked,
                                    bool clearSelectedOnly);
};

// The entries of the dialog's check list: "<FORMNAME> - <decipher>" for every form, in
// catalogue order, and whether each is ticked by the selection.
struct FormChoice {
    QString text;
    QString name;
    bool ticked = false;
};
QList<FormChoice> formChoices(const Catalogues& catalogues, const FormSelection& selection);

} // namespace exchange
} // namespace kds
