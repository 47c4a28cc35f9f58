#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace kds {

// How the organisation windows open the forms list (and the indicator tree), which live in
// other subsystems: the program plugs the real windows in at start, tests plug in recorders.
struct FormsListRequest {
    enum class Kind {
        Institution, // the forms of one institution's type
        Summary,     // "Свод": non-network forms over a group, with its recalculation items
        Network,     // "Ф47": network forms over a group, only "Пересчитать форму"
        Sections,    // "Разрезы" of the type chooser: non-network forms over the selection
    };
    Kind kind = Kind::Institution;
    QString caption;
    int medicalType = -1; // the institution's type, -1 for none
};

using FormsListOpener = std::function<void(QWidget* parent, const FormsListRequest& request)>;
void setFormsListOpener(FormsListOpener opener);
void openFormsList(QWidget* parent, const FormsListRequest& request);

// "Показатели" of the type chooser: the indicator tree captioned with the type's name.
using IndicatorTreeOpener = std::function<void(QWidget* parent, const QString& caption)>;
void setIndicatorTreeOpener(IndicatorTreeOpener opener);
void openIndicatorTree(QWidget* parent, const QString& caption);

// The list window (result lists such as "Пропущенные ЛПУ" and the presence report).
struct ListRequest {
    QString caption;
    QString message;
    QString heading;
    QStringList lines;
};
using ListShower = std::function<void(QWidget* parent, const ListRequest& request)>;
void setListShower(ListShower shower);
void showList(QWidget* parent, const ListRequest& request);

} // namespace kds
