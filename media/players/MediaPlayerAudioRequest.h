#pragma once
// What the performer asked a layer audio stage to play on: the output name (null: the default
// output, or "<Internal Only>") and the channel selection, as the controls, snapshots and per-file
// attributes give them. Only a named output keeps a selection of its own; any other request keeps
// the automatic one. The stage owns one and forwards its requests.
//
// Threads: any; the name and the selection are copied in and out under the request's own lock,
// which is taken alone.
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class PLAudioChannelSelection;

class MediaPlayerAudioRequest {
public:
    using Selection = std::shared_ptr<const PLAudioChannelSelection>;

    MediaPlayerAudioRequest();

    // The stored request (null: default output) and selection (never null).
    QString desiredAudioOutputName() const;
    Selection desiredChannelSelection() const;
    QString audioOutputName() const;       // "<Default Output>" for none
    QVariant audioChannelsValue() const;   // the persisted selection

    // A name and, when not null, a selection.
    void store(const QString& name, Selection selection);
    void storeSelection(Selection selection);   // null: the automatic selection
    // A request as a control, snapshot or attribute gives it: "<Internal Only>" only in layer mode.
    void adoptOutputRequest(const QVariant& request, bool layerMode);
    // A map (persisted), a menu title or a legacy number; the automatic selection for anything else.
    void adoptChannelRequest(const QVariant& request);

private:
    mutable std::mutex lock_;
    QString desiredAudioOutputName_;
    Selection desiredChannelSelection_;
};
