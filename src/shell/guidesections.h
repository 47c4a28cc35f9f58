#pragma once

#include <QList>
#include <QString>

namespace kds {

// Where F1 leads: the section of the user guide that describes a window. The anchors are the
// ids the guide's HTML gives its headings; a test checks that each one exists.
struct GuideSection {
    QString windowClass; // as QMetaObject::className() gives it, "kds::FormsListWindow"
    QString anchor;
};

const QList<GuideSection>& guideSections();

// The anchor of a window class; empty (the guide's start) for a class the guide does not show.
QString guideAnchorOf(const QString& windowClass);

} // namespace kds
