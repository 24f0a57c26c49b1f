#pragma once
// Class-wide button images: PNGs of the application's resources, each made into a dictionary of
// tinted strips (ButtonUIObject::_allocColorDictForImage), kept in slots under one lock. The
// players that share one set for all their instances (the transport, the movie player) keep one
// of these each, empty it when the theme's button colours change and dress their buttons from it.
//
// Threads: load and dress on main (the theme copy is made there); the slots under lock_, a leaf.
#include <QSizeF>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <utility>
#include <vector>

class ButtonUIObject;

class ButtonImageSlots {
public:
    // The resource names, without ".png"; slot i holds names[i].
    explicit ButtonImageSlots(QStringList names);

    // Fills every slot again; an image that is missing or unreadable, or the lack of a theme (no
    // GUI application), leaves its slot empty, the first logged.
    void load();
    void clear();
    QVariantMap dict(int slot) const;   // empty when none or out of range
    // Loads when slot 0 is empty (the first set of all), then gives each button the dictionary of
    // the slot it is paired with; a null button or an empty slot is skipped.
    void dress(const std::vector<std::pair<int, ButtonUIObject*>>& buttons);

    // One third of the width and the whole height of the dictionary's "selected"/"sync" strip.
    static QSizeF tileSizeOf(const QVariantMap& dict);

private:
    const QStringList names_;
    mutable std::mutex lock_;   // a leaf
    std::vector<QVariantMap> dicts_;
};
