#pragma once
// A movie's chapters, {"time": seconds, "title": string}, tied to the marks of the movie player's
// time slider: setting them makes one mark a chapter (the marks keep the receiver settings they
// had, by position), and moving, adding or removing marks by hand moves, titles ("New Chapter",
// made unique) or drops chapters.
//
// Threads: set and followed on main (or the load path's attributes); read from any thread. The
// lists sit behind a leaf lock; nothing is called out while it is held.
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class SliderUIObjectProtocol;

class MediaPlayerAVFChapters {
public:
    // `timeSlider` is the player's time slider; never null.
    explicit MediaPlayerAVFChapters(std::shared_ptr<SliderUIObjectProtocol> timeSlider);

    void set(const QVariantList& chapters);
    QVariantList list() const;
    // The chapter at exactly `t`; empty when none.
    QVariantMap closestToTime(double t) const;
    // The marks changed by hand: the chapters follow them (nothing while no movie has a length).
    void followSliderMarks(double durationInSeconds);
    // While set() rebuilds the marks (their own changes are not the user's).
    bool loading() const { return loading_.load(); }

private:
    const std::shared_ptr<SliderUIObjectProtocol> timeSlider_;
    mutable std::mutex lock_;   // leaf: the two lists
    QVariantList chapters_;
    QVariantList markPresets_;
    std::atomic<bool> loading_{false};
};
