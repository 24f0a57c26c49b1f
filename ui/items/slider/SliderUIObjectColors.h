#pragma once
// The slider theme shared by every slider ("sliderColorDict" of the theme colour store), the
// badge images tinted from it, and the half of it that applies to one slider's state.
// The live dictionary (main thread) is what the colour editor edits; the shared copy, which views
// read on their render thread, follows it at every redraw of the sliders.
// Threads: dict(), badge() and partial() from any thread under a leaf lock; set() from any thread
// (the live dictionary only on main); live() and refresh() on main. Made once, never destroyed.
#include <QHash>
#include <QImage>
#include <QVariantMap>

#include <mutex>

class SliderUIObjectColors {
public:
    static SliderUIObjectColors& shared();

    // Built at first use; empty without a GUI application (fonts in the theme need one).
    QVariantMap dict();
    // Replaces the shared colours (and, on main, the live dictionary).
    void set(const QVariantMap& dict);
    QVariantMap& live();
    // The shared colours become the live dictionary's (nothing when they are the same).
    void refresh();
    // 'T', 'S' or 'N' tinted for the state; null when the theme has no colour for it.
    QImage badge(char letter, bool selected, bool sync);
    QVariantMap partial(bool selected);

private:
    SliderUIObjectColors() = default;
    void take(const QVariantMap& dict);

    std::mutex lock_;   // a leaf
    QVariantMap dict_;
    bool taken_ = false;
    // Letter -> "selected"/"unselected" -> "sync"/"unsync" -> tinted image.
    QHash<char, QVariantMap> badges_;
};
