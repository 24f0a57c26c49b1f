/*
 * Stores the values of one menu line unchanged; the only text built here is the description, made
 * from the title and the type number.
 */
#include "control/routing/PLTapMenuEntry.h"

PLTapMenuEntry::PLTapMenuEntry(const QString& title, const QString& name, qint64 type,
                               const QString& subgroupTitle, const QImage& image, const QString& toolTip)
    : title_(title), name_(name), type_(type), subgroupTitle_(subgroupTitle), image_(image), toolTip_(toolTip)
{
}

QString PLTapMenuEntry::description() const
{
    return QStringLiteral("<PLTapMenuEntry %1 (%2)>").arg(title_).arg(type_);
}
