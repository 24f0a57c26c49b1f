#pragma once
// The output and channel menus as Qt menus, and the way back from a chosen QAction to what it
// stands for (its kind and device, or its channel selection). Main thread only.
#include "audio/PLAudioChannelSelection.h"

#include <QString>

#include <cstdint>

class PLAudioChannelMenu;
class PLAudioOutputMenu;
class QAction;
class QMenu;

class PLAudioMenuViews {
public:
    // New menus the caller owns.
    static QMenu* outputMenu(const PLAudioOutputMenu& menu);
    static QMenu* channelMenu(const PLAudioChannelMenu& menu);

    // As PLAudioOutputMenu's item queries, for a QAction made from its model.
    static int64_t kindOfItem(const QAction* item);
    static QString deviceUIDOfItem(const QAction* item);
    static QString deviceNameOfItem(const QAction* item);

    static PLAudioChannelSelection::Ptr selectionOfItem(const QAction* item);
    // The first action, depth first in menu order, whose selection equals the given one.
    static QAction* itemWithSelection(const PLAudioChannelSelection::Ptr& selection, const QMenu* inMenu);

    PLAudioMenuViews() = delete;
};
