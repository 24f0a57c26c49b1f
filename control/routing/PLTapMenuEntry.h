#pragma once
// One tap as listed in a tap menu: the shown title (a nested layer's name indented by four
// spaces per level), the tap name it stands for, the tap type, its effective group title, its
// menu image and tool tip. Immutable after creation; any thread.
#include "platform/foundation/MirxObject.h"

#include <QImage>
#include <QString>
#include <memory>

class PLTapMenuEntry : public MirxObject {
public:
    PLTapMenuEntry(const QString& title, const QString& name, qint64 type, const QString& subgroupTitle,
                   const QImage& image, const QString& toolTip);

    const QString& title() const { return title_; }
    const QString& name() const { return name_; }
    qint64 type() const { return type_; }
    const QString& subgroupTitle() const { return subgroupTitle_; }   // null: no group
    const QImage& image() const { return image_; }                     // null: no image
    const QString& toolTip() const { return toolTip_; }                // null: none

    QString description() const override;

private:
    const QString title_;
    const QString name_;
    const qint64 type_;
    const QString subgroupTitle_;
    const QImage image_;
    const QString toolTip_;
};

// The entries of the taps a menu lists, in tap-list order, and the type of the first tap of the
// whole list (where a flat menu starts counting type changes).
struct PLTapMenuEntries {
    QList<std::shared_ptr<PLTapMenuEntry>> entries;
    qint64 startingType = 0;
};
