#pragma once
// One kind of source of the multi-source audio picker (running programs, input devices, NDI): it
// lists its sources afresh on every call, streams the one it is asked for and hands its audio to
// its delegate (the picker's controller). This base holds what every kind shares: matching a
// stored or partial description against the live list, unique names, and telling the delegate.
// Threads: any. The handler's monitor lock (re-entrant) guards the current source, running and
// status; the delegate is told only after that lock is left. Buffers reach the delegate on the
// thread the kind receives them on.
#include "audio/picker/MultiAudioSourceDescription.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class PLAudioPCMBuffer;
class PLAudioTime;
class MultiAudioSourceGenericHandler;

enum MultiAudioSourceStatus : std::uint64_t {
    MultiAudioSourceStatusIdle = 1,
    MultiAudioSourceStatusStreaming = 2,
    MultiAudioSourceStatusSourceLost = 3,
};

class MultiAudioSourceHandlerDelegate {
public:
    virtual ~MultiAudioSourceHandlerDelegate() = default;
    virtual void audioSourceListChangedForHandler(MultiAudioSourceGenericHandler* handler) = 0;
    // On the handler's audio thread; time may be null.
    virtual void audioSourceHandlerReceivedBuffer(MultiAudioSourceGenericHandler* handler, const std::shared_ptr<PLAudioPCMBuffer>& buffer,
                                                  const PLAudioTime* time) = 0;
    virtual void audioSourceHandlerStatusChanged(MultiAudioSourceGenericHandler* handler, MultiAudioSourceStatus status) = 0;
};

class MultiAudioSourceGenericHandler : public MirxObject, public std::enable_shared_from_this<MultiAudioSourceGenericHandler> {
public:
    MultiAudioSourceGenericHandler() = default;
    ~MultiAudioSourceGenericHandler() override = default;
    MultiAudioSourceGenericHandler(const MultiAudioSourceGenericHandler&) = delete;
    MultiAudioSourceGenericHandler& operator=(const MultiAudioSourceGenericHandler&) = delete;

    virtual QString sourceTypeName() const { return QStringLiteral("Generic"); }
    virtual QString sourceTypeUID() const { return QStringLiteral("Generic"); }
    virtual QImage sourceTypeThumbnail() const { return {}; }
    // Built from the live system on every call.
    virtual QList<MultiAudioSourceDescriptionPtr> sourceDescriptions() { return {}; }
    // The description now streamed (an entry of the list), or null.
    virtual MultiAudioSourceDescriptionPtr beginStreamingFromSource(const MultiAudioSourceDescriptionPtr& partial);
    virtual void stopStreaming();

    // The entry of the live list that the partial description names best, or null (Algorithms of
    // the picker: id and source first, then the UID, then the name).
    MultiAudioSourceDescriptionPtr bestDescriptionMatchForPartialDescription(const MultiAudioSourceDescriptionPtr& partial);
    // "Mic", "Mic 2", "Mic 3": n names of the list starting with the wanted one give "name n+1".
    static QString uniqueSrcNameForDesiredName(const QString& name, const QList<MultiAudioSourceDescriptionPtr>& list);

    void notifyDelegateSourceListChanged();
    void notifyDelegateActiveAudioSourceStatusChanged();
    void pushAudioBufferToDelegate(const std::shared_ptr<PLAudioPCMBuffer>& buffer, const PLAudioTime* time);

    bool isRunning() const { return running_.load(); }
    MultiAudioSourceDescriptionPtr currentSource() const;
    MultiAudioSourceStatus status() const { return status_.load(); }
    std::shared_ptr<MultiAudioSourceHandlerDelegate> delegate() const { return delegate_.load().lock(); }
    void setDelegate(const std::weak_ptr<MultiAudioSourceHandlerDelegate>& d) { delegate_.store(d); }
    QStringList ignoreUIDs() const;
    void setIgnoreUIDs(const QStringList& uids);

    QString description() const override;

protected:
    void setRunning(bool v) { running_.store(v); }
    void setCurrentSource(const MultiAudioSourceDescriptionPtr& d);
    void setStatus(MultiAudioSourceStatus s) { status_.store(s); }

    mutable std::recursive_mutex monitor_;

private:
    std::atomic<bool> running_{false};
    std::atomic<MultiAudioSourceStatus> status_{MultiAudioSourceStatusIdle};
    std::atomic<std::weak_ptr<MultiAudioSourceHandlerDelegate>> delegate_;
    mutable std::mutex fieldsLock_;   // currentSource_, ignoreUIDs_
    MultiAudioSourceDescriptionPtr currentSource_;
    QStringList ignoreUIDs_;
};

using MultiAudioSourceHandlerPtr = std::shared_ptr<MultiAudioSourceGenericHandler>;
