/*
 * Runs a recording from the button press to the filed clip. A press, held back for the trigger
 * when quantized, leads to _startRecording, which creates the exporter. Tap frames then pass
 * through the ring to capturePluginCallback, which times them and hands them to the writer.
 * _stopRecording queues the end behind those frames, and the exporter's report returns through
 * _finished, which frees the session and may record again. sessionLock_ guards the session state
 * shared by main and the frame thread; work that may alert, measure the drive or start the
 * exporter is kept outside it.
 */
#include "io/video-out/VideoCapture.h"

#include "io/video-out/VCAudioSource.h"
#include "io/video-out/VCControls.h"
#include "io/video-out/VCFiling.h"
#include "io/video-out/VCPagePopUp.h"
#include "io/video-out/VideoCaptureOptionsInsp.h"
#include "io/video-out/models/VCAudioIn.h"
#include "io/video-out/models/VCMovieWriter.h"
#include "io/video-out/models/VideoCaptureNotices.h"

#include "app/canvas/Canvas.h"
#include "audio/PLAudioDevice.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/PLTapReceive.h"
#include "media/library/PLMediaPage.h"
#include "platform/export/PLFreeSpace.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLDeleteOnMain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "plugins/timing/ClockPlugin.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/PLUIObject.h"

#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace {

const QString kMainOutput = QStringLiteral("Main Output");
const QString kSkipChanged = QStringLiteral("SkipCanvasRenderFlagChanged");

// A steady clock does not jump when the system time is set, so differences between two readings
// can serve as movie time. The frames' arrival times and the start of the take both come from here
// and must stay on the same clock.
qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double canvasFPS()
{
    const Canvas* c = Canvas::mainCanvas();
    return c ? c->nominalRenderingFPS() : double(Canvas::canvasDefaultFPS());
}

} // namespace

void VideoCapture::classSetUp()
{
    PLPlugin::classSetUp();
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(VideoCapture::create()); });
}

VideoCapture::Ptr VideoCapture::create()
{
    // The last hold may go on the render, frame or export thread: widgets and threads go on main.
    Ptr made(new VideoCapture, PLDeleteOnMain());
    // Done after the shared pointer exists, because it calls shared_from_this, which cannot work
    // inside the constructor.
    made->_finishCreation();
    return made;
}

VideoCapture::VideoCapture() : opts_(std::make_shared<VideoCaptureOptions>(canvasFPS()))
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Movie Recorder"));
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));

    controls_ = std::make_unique<VCControls>();
    filing_ = std::make_unique<VCFiling>(opts_);
    setContentView(controls_->view());
    setMinViewSize(QSizeF(220, 190));
    setDefaultViewSize(QSizeF(260, 210));
    // The writer and, later, the ring are both given take_, so frames dropped at either place end
    // up in one set of counts.
    writer_ = std::make_unique<VCMovieWriter>(take_);
    audioIn_ = std::make_shared<VCAudioIn>();
}

VideoCapture::~VideoCapture()
{
    // Raised first: the frame paths test it and return, so no new frame enters while the members
    // are being taken down.
    deallocating_.store(true);
    if (!deleted())
        prepareToBeDeleted();
    ring_.reset();   // the frame thread ends; frames still waiting go with it
    // audioIn_ was given a raw pointer to the exporter, so it has to let go of it before the
    // exporter can end.
    audioIn_->setExporter(nullptr);
    // Moved out under the lock but released only when this function returns, so the exporter's own
    // teardown does not run with sessionLock_ held.
    std::shared_ptr<PLAVFExporter> exporter;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        exporter = std::move(sessionExporter_);
    }
    writer_.reset();   // runs what is queued; steps find no exporter and end
}

void VideoCapture::_finishCreation()
{
    // The callbacks below capture the weak pointer. The controls, options, ring and audio source
    // are held by the recorder, so a strong pointer stored in them would form a cycle and the
    // recorder would not end.
    const auto self = std::static_pointer_cast<VideoCapture>(shared_from_this());
    const std::weak_ptr<VideoCapture> weak = self;
    controls_->recordToggle()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->recButtonUsed(false);
    });
    controls_->stillButton()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->recButtonUsed(true);
    });
    controls_->quantizeToggle()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->quantizeButtonUsed(false);
    });
    controls_->quantizeTrigger()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->quantizeButtonUsed(true);
    });
    controls_->pagePopUp()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock(); m && m->pages_)
            m->pages_->rememberChosenPage();
    });
    opts_->setPagePopUpEnabler([weak](bool on) {
        if (const auto m = weak.lock())
            runOnMain([weak, on] {
                if (const auto m2 = weak.lock(); m2 && m2->controls_->pagePopUp())
                    m2->controls_->pagePopUp()->setEnabled(on);
            }, true);
    });
    controls_->audioSourcePopUp()->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto m = weak.lock())
            m->audSrcButtonUsed();
    });
    opts_->setAudioChangedHook([weak] {
        runOnMain([weak] {
            if (const auto m = weak.lock(); m && !m->deleted() && m->audio_) {
                m->audio_->updateEnabled();
                m->audio_->setNeedsApply();
            }
        }, true);
    });
    opts_->setPluginNameGetter([weak] {
        const auto m = weak.lock();
        return m ? m->pluginName() : QString();
    });
    ring_ = std::make_unique<VCFrameRing>(take_, [weak](VCFrameRing::Arrival& a) {
        auto m = weak.lock();
        if (!m)
            return;
        m->capturePluginCallback(a);
        a.frame.reset();   // the texture goes back to its pool here, not on main
        // The strong hold taken for this callback is handed to main and dropped there. It must not
        // end on the ring's own thread, since the destructor's ring_.reset() has to end that
        // thread.
        runOnMain([held = std::move(m)] {});
    });
    rTap_ = PLTapReceive::create(QString());
    rTap_->setPopUpButton(controls_->videoSourcePopUp()->myObject());
    // The ring is made before the tap gets its delegate, so a frame that comes at once has
    // somewhere to go. takeFrame drops frames while ring_ is null.
    rTap_->setDelegate(self);
    rTap_->setName(kMainOutput);

    pages_ = VCPagePopUp::create(controls_->pagePopUp());

    VCAudioSource::Recorder recorder;
    recorder.recording = [weak] {
        const auto m = weak.lock();
        if (!m)
            return false;
        std::lock_guard<std::recursive_mutex> g(m->sessionLock_);
        return m->sessionExporter_ != nullptr;
    };
    recorder.audioOn = [weak] {
        const auto m = weak.lock();
        return m && m->opts_->audio();
    };
    recorder.tapName = [weak] {
        const auto m = weak.lock();
        return m && m->rTap_ ? m->rTap_->name() : QString();
    };
    audio_ = VCAudioSource::create(controls_->audioSourcePopUp(), audioIn_, std::move(recorder));

    // The timescale is a hundred ticks per frame: a 60 fps canvas gives 6000. This is only a
    // starting value; _startRecording sets it again from the rate of the take.
    sessionTimescale_ = qint32(std::trunc(canvasFPS() * 100));
    _destinationUsable(false);   // makes a missing default folder, so the drive can be measured
    if (Canvas::skipCanvasRenderFlag())
        _setStatus(1, QStringLiteral("Can't Rec- skipping canvas rendering!"));
    else
        _setIdleStatus(QStringLiteral("Ready to record!"));

    skipObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(kSkipChanged, nullptr, [weak](const PLNotification&) {
        if (const auto m = weak.lock())
            runOnMain([weak] {
                if (const auto m2 = weak.lock())
                    m2->skipCanvasRenderFlagChanged();
            }, true);
    }));
    // The label is redrawn about thirty times a second on main, whatever the frame rate. The frame
    // thread only changes statusLine_ and leaves the widget alone. The timer has no parent, so
    // prepareToBeDeleted has to delete it.
    statusTimer_ = new QTimer;
    statusTimer_->setInterval(33);
    QObject::connect(statusTimer_, &QTimer::timeout, [weak] {
        if (const auto m = weak.lock())
            m->_refreshStatusView();
    });
    statusTimer_->start();
    _refreshStatusView();
}

void VideoCapture::prepareToBeDeleted()
{
    // The order matters: the sources of new work go first (observer, status timer, tap, page
    // list), then the recording is stopped, and only then are the controls torn down, as
    // _stopRecording still sets the Record toggle. The audio device is left last.
    if (deleted())
        return;
    skipObserver_.reset();
    if (statusTimer_) {
        statusTimer_->stop();
        delete statusTimer_;
        statusTimer_ = nullptr;
    }
    if (rTap_)
        rTap_->prepareToBeDeleted();
    if (pages_)
        pages_->tearDown();
    _stopRecording();
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        // _stopRecording only queues the stop on the writer; here the exporter is told directly as
        // well, without waiting for that queue.
        if (sessionExporter_)
            sessionExporter_->stopExporting();
        if (stopBackupTimer_) {
            stopBackupTimer_->stop();
            delete stopBackupTimer_;
            stopBackupTimer_ = nullptr;
        }
    }
    controls_->prepareToBeDeleted();
    PLPlugin::prepareToBeDeleted();
    if (audio_)
        audio_->tearDown();
}

// ---------------------------------------------------------------- status

QString VideoCapture::statusString() const
{
    return statusLine_.string();
}

QString VideoCapture::shownText() const
{
    return statusLine_.shownText();
}

// Codes set in this class: 1 rendering skipped, 2 ready, 3 and 5 waiting for the trigger to start
// or stop, 4 recording, 6 saving, 7 dropping frames, 9 folder unusable or drive too full. The
// actions branch on 1, 2 and 4, so giving one of these a new meaning also changes which presses
// take effect.
void VideoCapture::_setStatus(qint64 code, const QString& text)
{
    statusLine_.set(code, text);
}

void VideoCapture::_setWarning(const QString& text)
{
    statusLine_.setWarning(text);
}

void VideoCapture::_refreshStatusView()
{
    controls_->setStatusText(statusLine_.redraw());
}

void VideoCapture::_setIdleStatus(const QString& readyText)
{
    // A folder that can't be written is the first thing to fix: its drive's space is no matter.
    if (!(opts_->doCustomExport() ? opts_->customExportDirIsUsable() : opts_->exportDirIsUsable())) {
        _setStatus(9, QStringLiteral("Can't write to the recording folder!"));
        return;
    }
    const double gb = freeSpace();
    // Low space keeps code 2, because recording is still allowed then. Code 9 is for display and
    // does not itself block a press: _startRecording measures the drive again.
    switch (VideoCaptureFiles::diskLevel(gb)) {
    case VideoCaptureFiles::Disk::TooFull:
        _setStatus(9, QStringLiteral("< 15 GB available, can't record!"));
        break;
    case VideoCaptureFiles::Disk::Low:
        _setStatus(2, QStringLiteral("Warning, low disk space!"));
        break;
    case VideoCaptureFiles::Disk::Fine:
        _setStatus(2, readyText);
        break;
    }
}

double VideoCapture::freeSpace() const
{
    QString folder;
    {
        // While an exporter exists, the drive of the file being written is the one measured, even
        // if the folder option has changed since. The lock covers only the reading of the path;
        // the measuring below runs without it.
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        if (sessionExporter_)
            folder = QFileInfo(sessionExporter_->destination()).absolutePath();
    }
    if (folder.isEmpty())
        folder = opts_->destinationFolder();
    return PLFreeSpaceGigabytes(folder);
}

// ---------------------------------------------------------------- paths

QString VideoCapture::createUniqueMoviePath() const
{
    return filing_->createUniqueMoviePath(rTap_.get());
}

QString VideoCapture::createUniqueImagePath() const
{
    return filing_->createUniqueImagePath(rTap_.get());
}

bool VideoCapture::_destinationUsable(bool alert)
{
    return filing_->destinationUsable(alert);
}

// ---------------------------------------------------------------- actions

void VideoCapture::recButtonUsed(bool fromStillButton)
{
    if (deleted())
        return;
    if (fromStillButton) {
        const QString path = filing_->writeStill(rTap_.get());
        if (!path.isEmpty() && opts_->addToPage())
            _addToPage(path, false, 0);
        return;
    }
    // The toggle holds what is now asked for, true to record and false to stop, not what is going
    // on. The branches below compare it with the session.
    const bool v = controls_->recordToggle() && controls_->recordToggle()->boolValue();
    if (!_destinationUsable(true)) {
        controls_->recordToggle()->setBoolValue(false, false);
        if (status() != 1)
            _setIdleStatus(QStringLiteral("Ready to Record!"));
        return;
    }
    bool start = false, stop = false;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        const qint64 s = status();
        // Refused while the last file is being saved, while rendering is skipped, or while a
        // preset being loaded moves the toggle and the options say to ignore that. The toggle is
        // set back without running its action, which would lead straight back here.
        if (sessionProcessingFlag_ || s == 1 || (workspacePresetRestoring_ && opts_->ignoreWorkspacePresets())) {
            controls_->recordToggle()->setBoolValue(false, false);
            return;
        }
        // A press that goes against an armed wait only cancels it: off while waiting to start
        // returns to ready, on while waiting to stop goes on recording. These two tests must come
        // before the quantize branches, which would otherwise arm the opposite wait. With Quantize
        // on and status 3, an "off" would end up waiting to stop a recording that was never
        // started.
        if (!v && sessionQuantWaitToStart_) {
            sessionQuantWaitToStart_ = false;
            _setStatus(2, QStringLiteral("Ready to Record!"));
        } else if (v && sessionQuantWaitToStop_) {
            sessionQuantWaitToStop_ = false;
            _setStatus(4, QString());
        } else if (sessionQuantizeFlag_ && v) {
            if (s != 4) {
                sessionQuantWaitToStart_ = true;
                _setStatus(3, QStringLiteral("Quant.- Waiting to Start..."));
            }
        } else if (sessionQuantizeFlag_ && !v) {
            if (s != 2) {
                sessionQuantWaitToStop_ = true;
                _setStatus(5, QStringLiteral("Quant.- Waiting to Stop..."));
            }
        } else if (v) {
            start = s != 4 && !sessionExporter_;
        } else {
            stop = s != 2 && sessionExporter_;
        }
    }
    // Decided under the lock but carried out after it: a start can show an alert, and its exporter
    // can report back at once.
    if (start)
        _startRecording();
    else if (stop)
        _stopOnNextFrame();
}

// Serves two controls. The trigger carries out whichever wait is armed and does nothing when there
// is none. Turning Quantize off carries out an armed wait at once, since the trigger is about to
// be hidden and could no longer release it.
void VideoCapture::quantizeButtonUsed(bool fromTrigger)
{
    if (deleted())
        return;
    bool start = false, stop = false;
    if (fromTrigger) {
        if (!_destinationUsable(true))
            return;
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        if (sessionQuantizeFlag_) {
            if (sessionQuantWaitToStart_) {
                sessionQuantWaitToStart_ = false;
                start = true;
            } else if (sessionQuantWaitToStop_) {
                sessionQuantWaitToStop_ = false;
                stop = true;
            }
        }
    } else {
        const bool q = controls_->quantizeToggle()->boolValue();
        bool changed = false;
        {
            std::lock_guard<std::recursive_mutex> g(sessionLock_);
            // Setting the toggle to the value it already has, as a loaded snapshot may, neither
            // touches the trigger's receivers nor resets it.
            changed = sessionQuantizeFlag_ != q;
            sessionQuantizeFlag_ = q;
            if (!q) {
                start = sessionQuantWaitToStart_;
                stop = sessionQuantWaitToStop_;
                sessionQuantWaitToStart_ = sessionQuantWaitToStop_ = false;
            }
        }
        if (changed && q) {
            // The trigger follows the first clock's downbeat.
            const auto clock = ClockPlugin::firstClockPluginInstance();
            const QString src = clock ? clock->stringOfDownbeatDataSource() : QString();
            const auto item = std::dynamic_pointer_cast<PLUIObject>(controls_->quantizeTrigger()->buttonUIObject());
            // A receiver is added only when the trigger has none, so an existing assignment is
            // kept and switching Quantize on again does not add a second one.
            if (!src.isEmpty() && item && item->receivers().isEmpty()) {
                if (const auto r = item->createNewReceiver()) {
                    r->setSrcString(src);
                    r->setEnabled(true);
                    r->setEchoAllowed(false);
                }
            }
            controls_->quantizeTrigger()->setVisible(true);
        } else if (changed) {
            controls_->quantizeTrigger()->resetToDefault(false);
            controls_->quantizeTrigger()->setVisible(false);
        }
    }
    if (start)
        _startRecording();
    else if (stop)
        _stopOnNextFrame();
}

// ---------------------------------------------------------------- recording

void VideoCapture::_startRecording()
{
    if (deleted() || !rTap_)
        return;
    bool stopNow = false;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        // A stop still waiting for its last frame is carried out now. Its exporter stays in place
        // until the file is finished, and until then the test under the lock further down ends
        // this start.
        stopNow = stopOnNextFrame_;
    }
    if (stopNow)
        _stopRecording();
    const double canvas = canvasFPS();
    QVariantMap video = opts_->createVideoExportSettingsDict();
    if (video.isEmpty())
        video.insert(QStringLiteral("AVVideoCodecKey"), QString::fromLatin1(PLAVFCodec::kJPEG));
    // A codec that cannot be written is said at once, not retried as a failed file.
    const QString refusal = PLAVFExporter::refusalForCodec(video.value(QStringLiteral("AVVideoCodecKey")).toString());
    if (!refusal.isEmpty()) {
        controls_->recordToggle()->setBoolValue(false, false);
        _setIdleStatus(QStringLiteral("Ready to Record!"));
        PLRunAlertPanel(QStringLiteral("Recording could not be started"), refusal, QStringLiteral("OK"));
        return;
    }
    const double gb = freeSpace();
    const auto level = VideoCaptureFiles::diskLevel(gb);
    if (level == VideoCaptureFiles::Disk::Fine) {
        firstLowDiskPosted_.store(false);   // a later run of low space is told again
        secondLowDiskPosted_.store(false);
    } else if (level == VideoCaptureFiles::Disk::Low) {
        _postFirstLowDiskNotice();
    }
    if (level == VideoCaptureFiles::Disk::TooFull) {
        controls_->recordToggle()->setBoolValue(false, false);
        _setStatus(9, QStringLiteral("< 15 GB available, can't record!"));
        return;
    }
    // Fetched before the lock is taken, because it may attach the chosen device. An empty map with
    // sound switched on is logged below, and the movie is started without audio settings.
    const QVariantMap audio = opts_->audio() ? _audioExportSettings() : QVariantMap();

    std::shared_ptr<PLAVFExporter> exporter;
    QString path;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        if (sessionExporter_ || sessionProcessingFlag_)
            return;
        const QSizeF size = opts_->nativeRes() ? rTap_->safelyGetSize() : opts_->res();
        video.insert(QStringLiteral("AVVideoWidthKey"), int(size.width()));
        video.insert(QStringLiteral("AVVideoHeightKey"), int(size.height()));
        // An fps of 0 means no throttle: each frame is kept and the timescale comes from the
        // canvas. Throttled to 30 on a 60 fps canvas, the timescale is 3000 and frames are thinned
        // to one per time code.
        const double fps = opts_->throttleFPS() ? opts_->fps() : 0;
        video.insert(QStringLiteral("fps"), fps);
        video.insert(QStringLiteral("canvasFPS"), canvas);
        path = createUniqueMoviePath();
        if (path.isEmpty()) {
            PLLog("ERR: %s, no movie path (no tap or no folder)", __func__);
            controls_->recordToggle()->setBoolValue(false, false);
            _setIdleStatus(QStringLiteral("Ready to Record!"));
            return;
        }
        _setStatus(4, QString());
        if (level == VideoCaptureFiles::Disk::Low)
            _setWarning(QStringLiteral("Warning, low disk space!"));
        if (opts_->audio() && audio.isEmpty())
            PLLog("\t\terr: audio device was nil in %s", __func__);
        if (controls_->audioSourcePopUp())
            controls_->audioSourcePopUp()->setEnabled(false);   // the source stays until the file is finished
        exporter = std::make_shared<PLAVFExporter>();
        exporter->setDelegate(std::static_pointer_cast<VideoCapture>(shared_from_this()));
        // Set before the exporter is started, so that a failure reported during the start is
        // recognised by _finished as belonging to this session.
        sessionExporter_ = exporter;
        sessionTimescale_ = qint32(std::trunc((fps > 0 ? fps : canvas) * 100));
        sessionRecEveryFrame_ = !(fps > 0);
        // -1 says that no frame has been kept yet: the first one is then recorded whatever its
        // time code, and a take without frames comes out 0 seconds long.
        lastStopwatchTime_ = -1;
        freeSpacePollLimiter_ = 0;
    }
    // Outside the lock: a refused start reports its finished file at once.
    if (!exporter->startExportingToFile(path, audio, video))
        return;
    std::lock_guard<std::recursive_mutex> g(sessionLock_);
    // A start that failed may already have been dealt with by _finished, which clears the session.
    // Nothing of the take may be begun after that.
    if (sessionExporter_ != exporter)
        return;
    sessionStartNs_ = steadyNs();
    statusLine_.setTimeCode(VCTimeCode{0, 0, 0, 1});
    lostSeen_ = 0;
    take_.begin();   // frames from here on are the take's
    // The pictures' time 0 on the sound's clock (both steady); sound flows from here on.
    exporter->setAudioTimeOrigin(double(sessionStartNs_) / 1e9);
    // Handed over after the time origin is set, since sound buffers can reach the exporter as soon
    // as audioIn_ has it.
    audioIn_->setExporter(exporter.get());
    rTap_->setWantsEveryFrame(true);
}

// The stop is left to the next kept frame, which capturePluginCallback writes before it stops. If
// no frame comes within 500 ms, as with a tap that has gone still, the backup timer stops instead.
// A second call while a stop is pending does not wait and stops at once.
void VideoCapture::_stopOnNextFrame()
{
    bool now = false;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        if (stopOnNextFrame_) {
            now = true;
        } else {
            stopOnNextFrame_ = true;
            if (!stopBackupTimer_) {
                stopBackupTimer_ = new QTimer;
                stopBackupTimer_->setSingleShot(true);
                const std::weak_ptr<VideoCapture> weak = std::static_pointer_cast<VideoCapture>(shared_from_this());
                QObject::connect(stopBackupTimer_, &QTimer::timeout, [weak] {
                    const auto m = weak.lock();
                    if (!m)
                        return;
                    bool pending = false;
                    {
                        std::lock_guard<std::recursive_mutex> g2(m->sessionLock_);
                        // Read and cleared in one step under the lock: if a frame has already
                        // brought the stop, the flag is down and the timer does nothing.
                        pending = m->stopOnNextFrame_;
                        m->stopOnNextFrame_ = false;
                    }
                    if (pending)
                        m->_stopRecording();
                });
            }
            stopBackupTimer_->start(500);
        }
    }
    if (now)
        _stopRecording();
}

void VideoCapture::_stopRecording()
{
    // Controls and timers belong to main, so other threads queue the call. The part that runs on
    // main must do without shared_from_this, because the destructor also gets here, through
    // prepareToBeDeleted, when no shared pointer is left.
    if (!isMainThread()) {
        const std::weak_ptr<VideoCapture> weak = std::static_pointer_cast<VideoCapture>(shared_from_this());
        runOnMain([weak] {
            if (const auto m = weak.lock())
                m->_stopRecording();
        });
        return;
    }
    std::lock_guard<std::recursive_mutex> g(sessionLock_);
    stopOnNextFrame_ = false;
    if (stopBackupTimer_)
        stopBackupTimer_->stop();
    if (rTap_)
        rTap_->setWantsEveryFrame(false);
    // The processing flag lets only the first stop of a session through. The exporter stays set
    // until _finished so that its report can be matched; in the meantime presses are refused and
    // frames are no longer taken.
    if (sessionExporter_ && !sessionProcessingFlag_) {
        _setStatus(6, QStringLiteral("Saving Recording to disk..."));
        if (controls_->recordToggle())
            controls_->recordToggle()->setEnabled(false);
        sessionProcessingFlag_ = true;
        take_.end();   // frames still in the ring reach the step after the stop: no take's
        // The stop goes behind the frames already on the writer's queue.
        const std::weak_ptr<PLAVFExporter> weakExporter = sessionExporter_;
        writer_->stop(weakExporter);
    }
}

void VideoCapture::tapReceiveChanged(PLTapReceive* receiver)
{
    (void)receiver;
    const std::weak_ptr<VideoCapture> weak = std::static_pointer_cast<VideoCapture>(shared_from_this());
    runOnMain([weak] {
        const auto m = weak.lock();
        if (!m || m->deleted())
            return;
        // The skip flag concerns only the main output. Changing to another tap while status 1 is
        // shown makes the recorder ready again.
        if (Canvas::skipCanvasRenderFlag() && m->rTap_->name() == kMainOutput)
            m->_setStatus(1, QStringLiteral("Can't Rec- skipping canvas rendering!"));
        else if (m->status() == 1)
            m->_setStatus(2, QStringLiteral("Ready to record!"));
        if (m->audio_) {   // the source pop-up comes after the tap at creation
            m->audio_->refreshToolTip();
            m->audio_->setNeedsApply();
        }
    }, true);
}

void VideoCapture::skipCanvasRenderFlagChanged()
{
    if (deleted() || !rTap_)
        return;
    // An armed quantized start is dropped here, so that the trigger cannot begin a recording while
    // rendering is skipped.
    if (Canvas::skipCanvasRenderFlag() && rTap_->name() == kMainOutput) {
        {
            std::lock_guard<std::recursive_mutex> g(sessionLock_);
            sessionQuantWaitToStart_ = false;
        }
        if (status() == 4)
            _stopRecording();
        _setStatus(1, QStringLiteral("Can't Rec- skipping canvas rendering!"));
    } else if (status() == 1) {
        _setStatus(2, QStringLiteral("Ready to record!"));
    }
}

void VideoCapture::tapReceivedNewFrame(PLTapReceive* receiver)
{
    if (deallocating_.load() || !receiver)
        return;
    takeFrame(receiver->allocAndSafelyGetBuffer());
}

// The time is read on arrival, before the ring, so a frame that waits there keeps its place in the
// movie.
void VideoCapture::takeFrame(const std::shared_ptr<PLMTLTextureImage>& frame)
{
    if (!frame || deallocating_.load() || !ring_)
        return;
    ring_->take(frame, steadyNs());   // a full ring counts the drop
}

void VideoCapture::capturePluginCallback(const VCFrameRing::Arrival& arrival)
{
    if (deallocating_.load() || !rTap_)
        return;
    const auto& frame = arrival.frame;
    bool measure = false;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        // The counter is compared before it is raised: starting from 0, the 60th call sees 59,
        // measures and begins again at 0.
        if (freeSpacePollLimiter_++ >= 59) {
            freeSpacePollLimiter_ = 0;
            measure = true;
        }
    }
    const double measured = measure ? freeSpace() : 0;   // once in 60 frames, not per frame
    bool stop = false;
    bool losing = false;
    const bool tooFull = measure && VideoCaptureFiles::diskLevel(measured) == VideoCaptureFiles::Disk::TooFull;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        const bool taking = sessionExporter_ && !sessionProcessingFlag_ && frame;
        // A drive that is too full comes before everything else: this frame is not written and the
        // recording is stopped.
        if (tooFull) {
            stop = true;
        } else if (taking) {
            // A frame that arrived before the take's start is placed at 0 instead of getting a
            // negative time.
            const double t = double(std::max<qint64>(0, arrival.ns - sessionStartNs_)) / 1e9;
            const double rate = sessionTimescale_ / 100.0;
            const VCTimeCode tc = VideoCaptureFiles::timeCode(t, rate);
            // Without a throttle each frame is kept. With one, a frame is kept only when its time
            // code differs from that of the last kept frame, so the output holds at most one frame
            // per step of the rate. The comparison uses the last kept time, not the last arrival.
            const bool record = sessionRecEveryFrame_ || lastStopwatchTime_ < 0 ||
                                !(VideoCaptureFiles::timeCode(lastStopwatchTime_, rate) == tc);
            if (record) {
                // Looked at only for a frame that is kept, so the pending stop comes after that
                // frame has been handed to the writer.
                stop = stopOnNextFrame_;
                lastStopwatchTime_ = t;
                statusLine_.setTimeCode(tc);
                take_.frameKept();
                // Queued while the lock is held, so a stop from main cannot slip its end onto the
                // writer's queue between the test above and this frame. The time is in ticks: 0.5
                // s at a timescale of 6000 is 3000.
                writer_->write(sessionExporter_, frame, qint64(std::llround(t * sessionTimescale_)), sessionTimescale_);
            } else {
                take_.frameThinned();
            }
        }
        if (sessionExporter_) {
            // Lost anywhere on the road so far: the ring, the writer or the encoder's queue.
            VCTakeCounts c = take_.counts();
            c.encoderDropped = long(sessionExporter_->framesDropped());
            const long lost = c.lost();
            // The counts add up over the take, so a warning is due only when the total grows: from
            // 3 to 5 warns, a further frame still at 5 does not. _startRecording sets lostSeen_
            // back to 0.
            losing = lost > lostSeen_;
            lostSeen_ = std::max(lostSeen_, lost);
        }
    }
    if (losing) {
        statusLine_.setCode(7);
        _setWarning(QStringLiteral("ERROR: Dropping frames!"));
    }
    if (measure && VideoCaptureFiles::diskLevel(measured) == VideoCaptureFiles::Disk::Low)
        _postFirstLowDiskNotice();
    // Done after the lock is released. On the frame thread this only queues the stop to main.
    if (stop) {
        _stopRecording();
        if (tooFull)
            _postSecondLowDiskNotice();
    }
}

VCTakeCounts VideoCapture::takeCounts() const
{
    VCTakeCounts c = take_.counts();
    std::lock_guard<std::recursive_mutex> g(sessionLock_);
    // While a take runs, the encoder's numbers are read live from the exporter. After it has
    // ended, the ones _endTake stored in take_ are returned.
    if (sessionExporter_ && take_.running()) {
        c.written = long(sessionExporter_->framesWritten());
        c.encoderDropped = long(sessionExporter_->framesDropped());
    }
    return c;
}

void VideoCapture::_endTake(const std::shared_ptr<PLAVFExporter>& exporter, const QString& path)
{
    // _stopRecording has usually ended the take already; this covers a file that finished without
    // a stop, such as a failed one. The encoder's counts go in before the totals are read, so
    // frames lost there are part of the logged summary.
    take_.end();
    if (exporter)
        take_.setEncoder(long(exporter->framesWritten()), long(exporter->framesDropped()));
    const VCTakeCounts c = take_.counts();
    if (c.lost() > 0)
        PLLog("Movie Recorder \"%s\": %s, %s", qPrintable(pluginName()), qPrintable(QFileInfo(path).fileName()),
              qPrintable(c.lossSummary()));
}

// ---------------------------------------------------------------- low-disk notices

std::atomic<bool> VideoCapture::firstLowDiskPosted_{false};
std::atomic<bool> VideoCapture::secondLowDiskPosted_{false};

void VideoCapture::_postFirstLowDiskNotice()
{
    if (firstLowDiskPosted_.exchange(true))
        return;   // once per run of low space, for all recorders
    PLLog("%s", __func__);
    VideoCaptureNotices::post(QStringLiteral("VidCapFirstWarn"), QStringLiteral("Warning: Low Disk Space"),
                              QStringLiteral("You have < %1 GB of free space on the drive you're recording to. Recording will halt automatically if it gets too low.")
                                  .arg(int(VideoCaptureFiles::kWarningGB)));
}

void VideoCapture::_postSecondLowDiskNotice()
{
    // Posted once, until a start finds enough space again and lowers both flags.
    if (secondLowDiskPosted_.exchange(true))
        return;
    PLLog("%s", __func__);
    VideoCaptureNotices::post(QStringLiteral("VidCapSecondWarn"), QStringLiteral("Warning: Recording Halted"),
                              QStringLiteral("You have < %1 GB of free space on the drive you're recording to.")
                                  .arg(int(VideoCaptureFiles::kMinimumGB)));
}

// ---------------------------------------------------------------- the exporter's reports

void VideoCapture::exporterStartedWritingFile(PLAVFExporter*, const QString&) {}

void VideoCapture::exporterFinishedWritingFile(PLAVFExporter* exporter, const QString& path, const QString& error)
{
    const std::weak_ptr<VideoCapture> weak = std::static_pointer_cast<VideoCapture>(shared_from_this());
    std::shared_ptr<PLAVFExporter> owned;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        // The raw pointer is only compared. If the report is not from the session's exporter,
        // owned stays null, and _finished then leaves the session and the controls as they are.
        if (sessionExporter_.get() == exporter)
            owned = sessionExporter_;   // kept alive until main has dealt with it
    }
    runOnMain([weak, owned, path, error] {
        if (const auto m = weak.lock())
            m->_finished(owned, path, error);
    }, true);
}

void VideoCapture::exporterReportsSlowDrive(PLAVFExporter*)
{
    statusLine_.setCode(7);
    _setWarning(QStringLiteral("ERROR: Dropping frames!"));
}

void VideoCapture::_finished(const std::shared_ptr<PLAVFExporter>& exporter, const QString& path, const QString& error)
{
    if (deleted())
        return;
    double seconds = 0;
    bool ours = false;
    {
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        if (exporter && sessionExporter_ == exporter)
            audioIn_->setExporter(nullptr);   // before the last hold of it can go
        if (exporter && sessionExporter_ == exporter) {
            // The session is cleared before the controls are updated: updateEnabled asks whether
            // an exporter exists, and a new start is refused while one does.
            ours = true;
            sessionExporter_.reset();
            sessionProcessingFlag_ = false;
            stopOnNextFrame_ = false;
            // The length is the time of the last kept frame. The -1 of a take without frames
            // becomes 0.
            seconds = std::max(0.0, lastStopwatchTime_);
        }
    }
    if (ours) {
        if (rTap_)
            rTap_->setWantsEveryFrame(false);
        controls_->recordToggle()->setBoolValue(false, false);
        controls_->recordToggle()->setEnabled(true);
        if (audio_) {
            audio_->updateEnabled();
            audio_->setNeedsApply();   // a device chosen during the recording is attached now
        }
        // The idle status is set first because the note on lost frames is added to its text, as in
        // "Ready to Record! (3 of 600 frames lost)". With code 9 the folder or drive message is
        // left as it is.
        _setIdleStatus(QStringLiteral("Ready to Record!"));
        _endTake(exporter, path);
        // A take that lost frames says so until the next status: the warning while it ran passes.
        if (const VCTakeCounts c = take_.counts(); c.lost() > 0 && status() == 2)
            _setStatus(2, QStringLiteral("%1 (%2 of %3 frames lost)").arg(statusString()).arg(c.lost()).arg(c.kept()));
    }
    // Filing needs both no error and a file that exists. It does not depend on ours, so a finished
    // file from an exporter no longer current still gets its clip.
    const bool written = error.isEmpty() && QFileInfo::exists(path);
    if (written && opts_->addToPage())
        _addToPage(path, true, seconds);
    if (!ours)
        return;
    if (error.isEmpty()) {
        failedFilesInARow_ = 0;
        return;
    }
    // A failed file starts a new recording, as a press of Record would; a folder or drive that
    // fails every time is given up on after a few tries.
    if (++failedFilesInARow_ > kMaxRestarts) {
        failedFilesInARow_ = 0;
        PLRunAlertPanel(QStringLiteral("Recording stopped"),
                        QStringLiteral("The movie could not be written after %1 tries: %2").arg(kMaxRestarts).arg(error),
                        QStringLiteral("OK"));
        return;
    }
    // The second true runs the toggle's action, so the restart goes through recButtonUsed with its
    // folder, status and quantize checks.
    controls_->recordToggle()->setBoolValue(true, true);
}

// ---------------------------------------------------------------- the page pop-up

PLPopUpButton* VideoCapture::pagePopUp() const
{
    return controls_->pagePopUp();
}

std::shared_ptr<PLMediaPage> VideoCapture::destinationPage() const
{
    return pages_ ? pages_->destinationPage() : nullptr;
}

void VideoCapture::_addToPage(const QString& path, bool movie, double seconds)
{
    filing_->addToPage(destinationPage(), path, movie, seconds);
}

// ---------------------------------------------------------------- snapshots

QVariantMap VideoCapture::createSnapshot()
{
    // The keys written here are the ones loadSnapshot looks for, so change them together. A
    // deleted recorder gives only the base class's part. The quantize trigger is not saved.
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted())
        return s;
    s.insert(QStringLiteral("opts"), opts_->createSnapshot());
    if (rTap_)
        s.insert(QStringLiteral("rTap"), rTap_->createSnapshot());
    s.insert(QStringLiteral("vidCapToggle"), controls_->recordToggle()->createSnapshot());
    s.insert(QStringLiteral("quantToggle"), controls_->quantizeToggle()->createSnapshot());
    if (controls_->pagePopUp())
        s.insert(QStringLiteral("pagePUB"), controls_->pagePopUp()->createSnapshot());
    if (controls_->audioSourcePopUp())
        s.insert(QStringLiteral("audSrcPUB"), controls_->audioSourcePopUp()->createSnapshot());
    return s;
}

void VideoCapture::loadSnapshot(const QVariantMap& s)
{
    PLPlugin::loadSnapshot(s);
    if (deleted())
        return;
    // The options are loaded first and the Record toggle last: the toggle can start a recording,
    // which must find the loaded options, tap, audio source and Quantize state in place.
    opts_->loadSnapshot(s.value(QStringLiteral("opts")).toMap());
    if (s.contains(QStringLiteral("rTap")))
        rTap_->loadSnapshot(s.value(QStringLiteral("rTap")).toMap());
    if (audio_ && s.contains(QStringLiteral("audSrcPUB")))
        audio_->loadPopUpSnapshot(s.value(QStringLiteral("audSrcPUB")).toMap());
    if (s.contains(QStringLiteral("quantToggle")))
        controls_->quantizeToggle()->loadSnapshot(s.value(QStringLiteral("quantToggle")).toMap(), true);
    if (controls_->pagePopUp() && s.contains(QStringLiteral("pagePUB"))) {
        controls_->pagePopUp()->loadSnapshot(s.value(QStringLiteral("pagePUB")).toMap(), true);
        if (pages_)
            pages_->rememberChosenPage();
    }
    if (s.contains(QStringLiteral("vidCapToggle"))) {
        {
            std::lock_guard<std::recursive_mutex> g(sessionLock_);
            // Lets recButtonUsed tell a toggle moved by loading from one that was pressed. It is
            // up only while the toggle's snapshot is loaded.
            workspacePresetRestoring_ = true;
        }
        const bool before = controls_->recordToggle()->boolValue();
        controls_->recordToggle()->loadSnapshot(s.value(QStringLiteral("vidCapToggle")).toMap(), true);
        // When presets are to be ignored, the refused action has switched the toggle off. The
        // value from before is put back without an action, so the button of a running recording
        // still shows it.
        if (opts_->ignoreWorkspacePresets())
            controls_->recordToggle()->setBoolValue(before, false);
        std::lock_guard<std::recursive_mutex> g(sessionLock_);
        workspacePresetRestoring_ = false;
    }
}

void VideoCapture::setInspected(bool inspected)
{
    // Read before the base class takes the new value, so the options hear only of a real change.
    const bool was = this->inspected();
    if (inspected)
        VideoCaptureOptionsInspector::shared();   // built as a recorder is first shown; the options find it by name
    PLPlugin::setInspected(inspected);
    if (was != inspected)
        opts_->setInspected(inspected);
}

void VideoCapture::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (controls_)   // null while the constructor names the plugin, before the controls exist
        controls_->setUIItemDescription(description);
}

// ---------------------------------------------------------------- the audio source

PLPopUpButton* VideoCapture::audioSourcePopUp() const
{
    return controls_->audioSourcePopUp();
}

void VideoCapture::audSrcButtonUsed()
{
    if (!deleted() && audio_)
        audio_->popUpUsed();
}

std::shared_ptr<PLAudioDevice> VideoCapture::attachedAudioDevice() const
{
    // audio_ is made near the end of creation, so until then this and the accessors below answer
    // null or empty.
    return audio_ ? audio_->attachedDevice() : nullptr;
}

QString VideoCapture::audioSrcUID() const
{
    return audio_ ? audio_->attachedUID() : QString();
}

QString VideoCapture::chosenAudioSrcUID() const
{
    return audio_ ? audio_->chosenUID() : QString();
}

QString VideoCapture::sourceAudioToolTip() const
{
    return audio_ ? audio_->sourceAudioToolTip() : QString();
}

long VideoCapture::audioBuffersRecorded() const
{
    return audioIn_ ? audioIn_->recorded() : 0;
}

QVariantMap VideoCapture::_audioExportSettings()
{
    // Apply now, so that a device picked just before the press is the one recorded.
    if (isMainThread() && audio_)
        audio_->apply();
    const auto device = attachedAudioDevice();
    const auto format = device ? device->inputFormat() : std::nullopt;
    // No device, no input format or a sample rate that is not above zero gives an empty map, which
    // the caller takes as having no sound to record. Written as a negated test, it catches NaN as
    // well.
    if (!format || !(format->streamDescription.sampleRate > 0))
        return {};
    QVariantMap audio = opts_->createAudioExportSettingsDict();
    const quint32 codec = opts_->audioFormat();
    // Kept within 1 to 8: a device that reports 0 channels counts as one, and one with 12 as
    // eight. With AAC, a device of 6 channels is then written as 2.
    const int deviceChannels = int(std::clamp<quint32>(format->streamDescription.channelsPerFrame, 1, 8));
    // AAC is written as mono or stereo; the others keep up to eight channels.
    const int channels = codec == PLAVFAudioFormat::kAAC ? std::min(deviceChannels, 2) : deviceChannels;
    audio.insert(QStringLiteral("AVNumberOfChannelsKey"), channels);
    audio.insert(QStringLiteral("AVSampleRateKey"), int(std::trunc(format->streamDescription.sampleRate)));
    QStringList parts;
    for (auto it = audio.cbegin(); it != audio.cend(); ++it)
        parts << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    PLLog("\t\tfull audio export settings: {%s}", qPrintable(parts.join(QStringLiteral(", "))));
    return audio;
}
