#pragma once
// Builds the channel-mapping menus of every audio pop-up: the automatic mapping, the stereo pairs
// and the mono channels of a device with a given channel count, as "Stereo"/"Mono" submenus,
// headed sections or one flat list. An explicit current choice the list does not offer keeps an
// item of its own at the end, marked when the device lacks its channels. Every channel item
// carries its PLAudioChannelSelection (selectionOfItem reads it back).
// The builder is a plain value owned by one thread; the menu models it makes are thread-safe.
#include "audio/PLAudioChannelSelection.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

class PLMenuItemRep;
class PLMenuRep;

Q_DECLARE_METATYPE(PLAudioChannelSelection::Ptr)

class PLAudioChannelMenu {
public:
    enum Kinds : uint64_t { KindAutomatic = 1, KindStereoPairs = 2, KindMonoChannels = 4 };
    enum Style : int64_t { StyleSubmenus = 0, StyleSections = 1, StyleFlat = 2 };

    uint64_t channelCount() const { return channelCount_; }
    void setChannelCount(uint64_t count) { channelCount_ = count; }
    uint64_t kinds() const { return kinds_; }
    void setKinds(uint64_t kinds) { kinds_ = kinds; }
    int64_t style() const { return style_; }
    void setStyle(int64_t style) { style_ = style; }
    QString automaticTitle() const { return automaticTitle_; }
    void setAutomaticTitle(const QString& title) { automaticTitle_ = title; }
    PLAudioChannelSelection::Ptr currentSelection() const { return currentSelection_; }
    void setCurrentSelection(PLAudioChannelSelection::Ptr selection) { currentSelection_ = std::move(selection); }

    // Automatic, then the pairs (a trailing odd channel has none), then the mono channels.
    QList<PLAudioChannelSelection::Ptr> offeredSelections() const;
    bool currentSelectionNeedsOwnItem() const;
    std::shared_ptr<PLMenuRep> menuRep() const;

    // A 16-point-wide warning triangle ("Not available on this device"); null when the icon is
    // missing.
    static QImage unavailableImage();
    // The first item, depth first in menu order, whose selection equals the given one.
    static std::shared_ptr<PLMenuItemRep> itemWithSelection(const PLAudioChannelSelection::Ptr& selection,
                                                            const std::shared_ptr<PLMenuRep>& inMenu);
    static PLAudioChannelSelection::Ptr selectionOfItem(const std::shared_ptr<PLMenuItemRep>& item);

private:
    QList<PLAudioChannelSelection::Ptr> pairs() const;
    QList<PLAudioChannelSelection::Ptr> monoChannels() const;
    std::shared_ptr<PLMenuItemRep> itemForSelection(const PLAudioChannelSelection::Ptr& selection) const;

    uint64_t channelCount_ = 0;
    uint64_t kinds_ = KindAutomatic | KindStereoPairs | KindMonoChannels;
    int64_t style_ = StyleSubmenus;
    QString automaticTitle_ = QStringLiteral("Default Mapping");
    PLAudioChannelSelection::Ptr currentSelection_;
};
