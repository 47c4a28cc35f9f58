#pragma once

#include "organisation/formselection.h"

#include <QDialog>

class QCheckBox;
class QListWidget;

namespace kds {

class Catalogues;

// "Выбор форм для групповой загрузки": which forms the loads of the administrative structure
// window take from a file.
class FormSelectionDialog : public QDialog {
    Q_OBJECT
public:
    FormSelectionDialog(const Catalogues& catalogues, const exchange::FormSelection& current,
                        QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QCheckBox* allBox() const { return m_all; }
    // What OK gives: the ticked forms, or empty when "Выбрать все" is ticked or nothing is.
    exchange::FormSelection selection(bool clearSelectedOnly) const;

private:
    QListWidget* m_list;
    QCheckBox* m_all;
    QList<exchange::FormChoice> m_choices;
};

} // namespace kds
