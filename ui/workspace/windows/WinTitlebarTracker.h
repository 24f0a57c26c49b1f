#pragma once
// One view tracked by a title-bar accessory: the view (weak) and, once asked for, the layout guide
// that spans the view's horizontal extent in the accessory's coordinates. Qt has no layout guides
// or constraints: the guide is its two constants, which the accessory's own layout reads.
// Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

struct WinTitlebarGuide {
    QString identifier;   // "WinTitlebarVC tracking CLASS ADDRESS"
    double left = 0;      // the mapped x, from the accessory's left edge
    double width = 0;     // the mapped width, at least 0
    bool active = true;
};

class WinTitlebarTracker {
public:
    explicit WinTitlebarTracker(QWidget* target) : target_(target) {}

    QWidget* target() const { return target_; }
    const std::shared_ptr<WinTitlebarGuide>& guide() const { return guide_; }
    void setGuide(std::shared_ptr<WinTitlebarGuide> guide) { guide_ = std::move(guide); }

private:
    QPointer<QWidget> target_;
    std::shared_ptr<WinTitlebarGuide> guide_;
};
