/*
 * Imitates a capture handler without any audio device: starting and stopping only change the
 * current source, running flag and status, while tests edit the list and read the start count.
 */
#pragma once
// A kind of source for the picker's tests: its list is given, and it streams whatever it matches.
#include "audio/picker/MultiAudioSourceGenericHandler.h"

class ListAudioSourceHandler : public MultiAudioSourceGenericHandler {
public:
    // Each field may be nullopt; a description without a name becomes a separator in the picker's
    // menu.
    static MultiAudioSourceDescriptionPtr make(std::optional<QString> typeName, std::optional<QString> typeUID, std::optional<QString> name,
                                               std::optional<QString> uid, std::optional<qint64> id)
    {
        auto d = MultiAudioSourceDescription::create();
        d->setSrcTypeName(typeName);
        d->setSrcTypeUID(typeUID);
        d->setSrcName(name);
        d->setSrcUID(uid);
        d->setSrcID(id);
        return d;
    }
    ListAudioSourceHandler(QString typeName, QString typeUID) : typeName_(std::move(typeName)), typeUID_(std::move(typeUID)) {}
    QString sourceTypeName() const override { return typeName_; }
    QString sourceTypeUID() const override { return typeUID_; }
    QList<MultiAudioSourceDescriptionPtr> sourceDescriptions() override { return list; }
    MultiAudioSourceDescriptionPtr beginStreamingFromSource(const MultiAudioSourceDescriptionPtr& partial) override
    {
        // Called before monitor_ is taken below, since stopStreaming takes that lock itself.
        stopStreaming();
        auto match = bestDescriptionMatchForPartialDescription(partial);
        // Counts requests, including those without a match.
        ++starts;
        std::lock_guard g(monitor_);
        setCurrentSource(match);
        setRunning(match != nullptr);
        // No match leaves a null source, not running and idle.
        setStatus(match ? MultiAudioSourceStatusStreaming : MultiAudioSourceStatusIdle);
        return match;
    }
    void stopStreaming() override
    {
        std::lock_guard g(monitor_);
        setCurrentSource(nullptr);
        MultiAudioSourceGenericHandler::stopStreaming();
    }
    void runWithoutSource()
    {
        setRunning(true);
        setStatus(MultiAudioSourceStatusStreaming);
    }
    // Changes only the status: the current source stays set, so the picker can still show its
    // name.
    void lose()
    {
        setStatus(MultiAudioSourceStatusSourceLost);
        notifyDelegateActiveAudioSourceStatusChanged();
    }
    QList<MultiAudioSourceDescriptionPtr> list;
    int starts = 0;

private:
    QString typeName_, typeUID_;
};

