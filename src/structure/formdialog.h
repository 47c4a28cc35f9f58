#pragma once

#include "structure/formseditor.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace kds {

// "Отчетная форма...": the name, the full title and the network flag of a form.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormDialog(QWidget* parent = nullptr);

    void setForm(const structure::FormEntry& form);
    // The form as typed; the id is the one set.
    structure::FormEntry form() const;

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* decipherEdit() const { return m_decipher; }
    QCheckBox* netBox() const { return m_net; }

private:
    int m_id = 0;
    QLineEdit* m_name;
    QLineEdit* m_decipher;
    QCheckBox* m_net;
};

} // namespace kds
