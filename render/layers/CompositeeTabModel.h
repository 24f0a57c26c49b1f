#pragma once
// What the composition tab's parts (its file attributes and its local presets) ask of the tab that
// owns them. Any thread, as the tab's own calls.
#include <QVariant>

#include <memory>

class Compositee;
struct CompositeeItems;

class CompositeeTabModel {
public:
    virtual ~CompositeeTabModel() = default;
    virtual const CompositeeItems& tabItems() const = 0;
    virtual std::shared_ptr<Compositee> compositee() const = 0;
    // The selected size/quad tab: 0 size and position, else the quad.
    virtual qint64 sizeAndPosStyle() const = 0;
    virtual void setSizeAndPosStyle(const QVariant& style) = 0;
    // The crop changed: it applies as if the performer had set it.
    virtual void rectangleElementUsed() = 0;
    virtual void ensureSliderMarks() = 0;
    virtual void calculateLayerRect() = 0;
    // The tab views show these snapshots (on main, by the panel; without one a missing inner
    // snapshot selects size and position).
    virtual void showTabViewSnapshots(const QVariant& outer, const QVariant& inner) = 0;
};
