#pragma once
// The movie recorder (kind "VideoCapture", "Movie Recorder"): records one video tap, normally
// "Main Output", to a dated QuickTime file in the recording folder, at once or on the next
// quantisation trigger, and takes stills of the same tap. Finished files become clips of a
// media-bin page. It watches the drive: a warning under 25 GB, no start and a halt under 15 GB.
//
// This class is the plugin with its controls: it keeps the session's rules (start, quantised
// waits, stop on the next frame, restarts after a failed file), the frame step and the stills.
// Its view and controls are VCControls, where its files go VCFiling; its page pop-up is driven
// by VCPagePopUp and its audio-source pop-up by VCAudioSource. What it records with are models
// (io/video-out/models): the options, the status line's data, the frame ring the render thread
// feeds (VCFrameRing), the writer that reads frames back into the exporter (VCMovieWriter) and
// the counts of each take (VCTakeCounter).
//
// The frame road: the tap calls tapReceivedNewFrame on the render thread, which only puts the
// frame into the ring. The ring's thread runs the frame step: it keeps the frames the recording
// rate keeps, stamps them and hands them to the writer. The render pass never waits on a
// read-back, an encoder or the drive. Every frame the tap made during a take is counted: thinned,
// written or lost; a loss shows "ERROR: Dropping frames!" as it happens, is logged once when the
// file is finished and stays on the status line after the take.
//
// The sound road: the audio-source pop-up picks an input (or "Source Audio", the device that goes
// with the recorded tap); the chosen device stays attached between recordings, and its buffers
// reach the exporter only while one exists. They come on the device's thread, often JACK's
// process thread, so that step only copies them into the exporter's ring (no lock, no allocation,
// no log). During a recording only the same device, rebuilt, may be attached again; another waits
// for the file's end.
//
// Threads: controls, status changes and snapshots on main; the frame step on the ring's thread;
// the recording fields under sessionLock_. The ring's thread, the writer and the exporter hand
// their hold of the recorder to main, so that its widgets always go there.
#include "control/routing/TapReceiveDelegateProtocol.h"
#include "io/video-out/models/VCFrameRing.h"
#include "io/video-out/models/VCTakeCounter.h"
#include "io/video-out/models/VideoCaptureFiles.h"
#include "io/video-out/models/VideoCaptureOptions.h"
#include "io/video-out/models/VideoCaptureStatus.h"
#include "platform/export/PLAVFExporter.h"
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPlugin.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PLAudioDevice;
class PLMediaPage;
class VCAudioIn;
class PLMTLTextureImage;
class PLPopUpButton;
class PLTapReceive;
class QTimer;
class VCControls;
class VCFiling;
class VCMovieWriter;

class VideoCapture : public PLPlugin, public TapReceiveEveryFrameDelegateProtocol, public PLAVFExporterDelegate {
public:
    using Ptr = std::shared_ptr<VideoCapture>;
    static constexpr const char* kClassName = "VideoCapture";

    static Ptr create();
    ~VideoCapture() override;
    static void classSetUp();
    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }

    // Status codes: 1 can't record (canvas not rendered), 2 ready, 3 waiting to start, 4
    // recording, 5 waiting to stop, 6 saving, 7 dropping frames, 9 too little space.
    qint64 status() const { return statusLine_.code(); }
    QString statusString() const;
    QString shownText() const;   // what the status line shows now
    double freeSpace() const;    // gigabytes at the destination; -1 unknown
    VideoCaptureOptions& options() { return *opts_; }
    std::shared_ptr<VideoCaptureOptions> optionsObject() const { return opts_; }
    std::shared_ptr<PLTapReceive> tap() const { return rTap_; }

    // ---- actions (main thread)
    void recButtonUsed(bool fromStillButton);
    void quantizeButtonUsed(bool fromTrigger);

    // ---- the page that receives movies and stills: the chosen one, else the first
    std::shared_ptr<PLMediaPage> destinationPage() const;
    PLPopUpButton* pagePopUp() const;

    // ---- the audio source (main thread)
    PLPopUpButton* audioSourcePopUp() const;
    void audSrcButtonUsed();
    std::shared_ptr<PLAudioDevice> attachedAudioDevice() const;
    QString audioSrcUID() const;
    QString chosenAudioSrcUID() const;
    QString sourceAudioToolTip() const;
    long audioBuffersRecorded() const;   // buffers handed to an exporter so far

    // ---- paths
    QString createUniqueMoviePath() const;
    QString createUniqueImagePath() const;

    // ---- TapReceiveEveryFrameDelegateProtocol
    void tapReceiveChanged(PLTapReceive* receiver) override;
    void tapReceivedNewFrame(PLTapReceive* receiver) override;
    // The render-thread step with the tap's frame in hand: into the ring, or dropped when full.
    void takeFrame(const std::shared_ptr<PLMTLTextureImage>& frame);
    long droppedFrames() const { return ring_ ? ring_->refused() : 0; }   // ring full, since made
    std::size_t framesWaiting() const { return ring_ ? ring_->waiting() : 0; }
    static constexpr std::size_t kFrameSlots = VCFrameRing::kSlots;
    // The running take's counts (the encoder's so far), else the last take's.
    VCTakeCounts takeCounts() const;
    // ---- PLAVFExporterDelegate (writer thread; moved to main)
    void exporterStartedWritingFile(PLAVFExporter* exporter, const QString& path) override;
    void exporterFinishedWritingFile(PLAVFExporter* exporter, const QString& path, const QString& error) override;
    void exporterReportsSlowDrive(PLAVFExporter* exporter) override;

    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void setInspected(bool inspected) override;
    void prepareToBeDeleted() override;

    // Failed files in a row before recording gives up with an alert.
    static constexpr int kMaxRestarts = 3;

protected:
    VideoCapture();

private:
    void _finishCreation();
    void _setStatus(qint64 code, const QString& text);
    void _setWarning(const QString& text);
    void _startRecording();
    void _stopOnNextFrame();
    void _stopRecording();
    void _finished(const std::shared_ptr<PLAVFExporter>& exporter, const QString& path, const QString& error);
    void _addToPage(const QString& path, bool movie, double seconds);
    bool _destinationUsable(bool alert);
    void capturePluginCallback(const VCFrameRing::Arrival& arrival);
    void _endTake(const std::shared_ptr<PLAVFExporter>& exporter, const QString& path);
    void _refreshStatusView();
    void _setIdleStatus(const QString& readyText);
    void skipCanvasRenderFlagChanged();
    QVariantMap _audioExportSettings();
    // The two low-disk notices, each told once until a start with enough space clears them.
    static void _postFirstLowDiskNotice();
    static void _postSecondLowDiskNotice();
    static std::atomic<bool> firstLowDiskPosted_;
    static std::atomic<bool> secondLowDiskPosted_;

    std::shared_ptr<VideoCaptureOptions> opts_;
    std::unique_ptr<VCControls> controls_;   // the view and its controls
    std::unique_ptr<VCFiling> filing_;       // paths, the folder, stills, the page
    std::shared_ptr<VCAudioIn> audioIn_;   // the attached device's delegate
    std::shared_ptr<class VCAudioSource> audio_;   // drives audSrcPUB_, attaches the device
    std::shared_ptr<class VCPagePopUp> pages_;   // drives pagePUB_; the page list's delegate
    QTimer* statusTimer_ = nullptr;
    std::shared_ptr<PLTapReceive> rTap_;
    VCTakeCounter take_;   // before the ring and the writer, which count into it
    std::unique_ptr<VCMovieWriter> writer_;
    std::unique_ptr<VCFrameRing> ring_;
    VideoCaptureStatus statusLine_;

    mutable std::recursive_mutex sessionLock_;
    std::shared_ptr<PLAVFExporter> sessionExporter_;
    bool sessionProcessingFlag_ = false;
    bool sessionQuantizeFlag_ = false;
    bool sessionQuantWaitToStart_ = false;
    bool sessionQuantWaitToStop_ = false;
    bool stopOnNextFrame_ = false;
    QTimer* stopBackupTimer_ = nullptr;
    qint64 sessionStartNs_ = 0;   // steady clock
    double lastStopwatchTime_ = -1;
    qint32 sessionTimescale_ = 6000;
    bool sessionRecEveryFrame_ = true;
    int freeSpacePollLimiter_ = 0;
    int failedFilesInARow_ = 0;
    long lostSeen_ = 0;   // frames the take lost when the warning was last raised
    bool workspacePresetRestoring_ = false;
    std::atomic<bool> deallocating_{false};
    PLObserverToken skipObserver_;
};
