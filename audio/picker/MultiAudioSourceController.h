#pragma once
// The multi-source audio picker's controller: owns the handlers of each kind, sends a request for
// a source to the handler that serves its kind, keeps at most one handler streaming and hands
// every buffer of the chosen source to its delegate and then to its tap block.
// Threads: any. The controller's monitor lock guards the handler list and is taken before a
// handler's (it stops handlers while holding it); list changes go out and the chosen handler is
// started after it is left. Buffers pass through on the handler's audio thread, with no copy.
#include "audio/picker/MultiAudioSourceGenericHandler.h"

#include <functional>

class MultiAudioSourceController;

class MultiAudioSourceControllerDelegate {
public:
    virtual ~MultiAudioSourceControllerDelegate() = default;
    virtual void audioSourceListChangedForController(MultiAudioSourceController* controller) = 0;
    // On the handler's audio thread; the result is what goes on to the tap block (may be null).
    virtual std::shared_ptr<PLAudioPCMBuffer> audioSourceControllerReceivedBuffer(MultiAudioSourceController* controller,
                                                                                  const std::shared_ptr<PLAudioPCMBuffer>& buffer,
                                                                                  const PLAudioTime* time) = 0;
    virtual void audioSourceControllerStatusChanged(MultiAudioSourceController* controller, MultiAudioSourceStatus status) = 0;
};

using MultiAudioSourceTapBlock = std::function<void(const std::shared_ptr<PLAudioPCMBuffer>& buffer, const PLAudioTime* time)>;

class MultiAudioSourceController : public MirxObject,
                                   public MultiAudioSourceHandlerDelegate,
                                   public std::enable_shared_from_this<MultiAudioSourceController> {
public:
    static std::shared_ptr<MultiAudioSourceController> create();
    MultiAudioSourceController() = default;
    ~MultiAudioSourceController() override;

    void addHandlers(const QList<MultiAudioSourceHandlerPtr>& handlers);
    // A removed handler keeps streaming, but no longer to this controller.
    void removeHandlers(const QList<MultiAudioSourceHandlerPtr>& handlers);
    QList<MultiAudioSourceHandlerPtr> allHandlers() const;

    MultiAudioSourceHandlerPtr bestHandlerForDescription(const MultiAudioSourceDescriptionPtr& d) const;
    MultiAudioSourceDescriptionPtr bestDescriptionMatchForPartialDescription(const MultiAudioSourceDescriptionPtr& d) const;
    // Null (or a kind no handler serves) stops everything and gives null.
    MultiAudioSourceDescriptionPtr switchToAudioSourceWithDescription(const MultiAudioSourceDescriptionPtr& d);
    void stopAllStreaming();

    // Of the first running handler that has a current source; null and idle without one.
    MultiAudioSourceDescriptionPtr currentSource() const;
    MultiAudioSourceStatus status() const;

    std::shared_ptr<MultiAudioSourceControllerDelegate> delegate() const { return delegate_.load().lock(); }
    void setDelegate(const std::weak_ptr<MultiAudioSourceControllerDelegate>& d) { delegate_.store(d); }
    void setInputTapBlock(MultiAudioSourceTapBlock block);

    void audioSourceListChangedForHandler(MultiAudioSourceGenericHandler* handler) override;
    void audioSourceHandlerReceivedBuffer(MultiAudioSourceGenericHandler* handler, const std::shared_ptr<PLAudioPCMBuffer>& buffer,
                                          const PLAudioTime* time) override;
    void audioSourceHandlerStatusChanged(MultiAudioSourceGenericHandler* handler, MultiAudioSourceStatus status) override;

private:
    mutable std::recursive_mutex monitor_;   // handlers_
    QList<MultiAudioSourceHandlerPtr> handlers_;
    std::atomic<std::weak_ptr<MultiAudioSourceControllerDelegate>> delegate_;
    std::atomic<std::shared_ptr<const MultiAudioSourceTapBlock>> tap_;
};
