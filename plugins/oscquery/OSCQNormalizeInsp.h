#pragma once
// The remote item panes whose one control below the label is "Publish Normalized Values" (the
// slider and the position): the toggle shows and sets the item's publishNormalized. Item: the
// remote item class, with its kInspectorName; subclasses give the label side.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

template <class Item>
class OSCQNormalizeInsp : public OSCQItemInsp {
public:
    QCheckBox* normalizeToggle() const { return normalizeToggle_.data(); }
    void normalizeToggleUsed(QObject* sender)
    {
        const auto item = _first<Item>();
        if (!sender || !item || deleted() || !normalizeToggle_)
            return;
        item->setPublishNormalized(normalizeToggle_->isChecked());
        setNeedsRefresh(true);
    }

protected:
    explicit OSCQNormalizeInsp(const QString& title) : OSCQItemInsp(Item::kInspectorName, title) {}
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override
    {
        normalizeToggle_ = _addCheckBox(panel, layout, "normalizeToggle", QStringLiteral("Publish Normalized Values"));
        QObject::connect(normalizeToggle_, &QCheckBox::clicked, panel, [this] { normalizeToggleUsed(normalizeToggle_); });
    }
    void _refreshKind() override
    {
        if (const auto item = _first<Item>(); item && normalizeToggle_) {
            const QSignalBlocker quiet(normalizeToggle_);
            normalizeToggle_->setChecked(item->publishNormalized());
        }
    }

private:
    QPointer<QCheckBox> normalizeToggle_;
};
