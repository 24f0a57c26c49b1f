#pragma once
// The output and channel pop-ups of a layer audio stage: their menus built from the audio
// registry and the stage's request (a requested device that is not connected stays listed,
// marked), the request a performer's pick stores, and the pop-ups' own snapshots. After each
// change the stage applies its output. The stage owns one and forwards its calls.
//
// Threads: main.
#include <QVariant>

#include <memory>

class MediaPlayerAudioController;
class MediaPlayerAudioRequest;
class PLAudioChannelSelection;

class MediaPlayerAudioMenus {
public:
    // `stage` owns this job and `request` (non-owning both).
    MediaPlayerAudioMenus(MediaPlayerAudioController& stage, MediaPlayerAudioRequest& request) : stage_(stage), request_(request) {}

    void updateAudioOutputsMenu();
    void updateAudioChannelsMenu();
    void refreshAudioChannelsAndApply();
    void audioOutputMenuUsed();
    void audioChannelsMenuUsed();
    // The pop-ups' snapshots (a null value resets its pop-up when `resetMissing`).
    void restoreOutputSnapshot(const QVariant& outputs, const QVariant& channels, bool resetMissing);

private:
    std::shared_ptr<const PLAudioChannelSelection> _selectedChannelSelection() const;

    MediaPlayerAudioController& stage_;   // non-owning: the owner
    MediaPlayerAudioRequest& request_;   // non-owning: the owner's
};
