// The live inputs' panels and their inspectors: the window panel's fields against its input, the
// class-level inspection (a panel in its own window, one kind closing the others, the shared
// preview pane at the chain's end) and the preview drawn from the input's tap on a render pass.
#include "io/video-in/panels/CaptureInputController.h"
#include "io/video-in/panels/DisplayInputController.h"
#include "io/video-in/panels/WindowInputController.h"

#include "assets/panels/AssetRefBufferViewInsp.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioPassThru.h"
#include "control/chains/ObjectChain.h"
#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/DisplayInput.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/panels/CaptureInputSoundPopUp.h"
#include "io/video-in/panels/tests/PopUpTestSupport.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/DragTabWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QtNumeric>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

std::shared_ptr<WindowInput> windowInput(const QString& app, int num)
{
    auto in = WindowInput::create();
    in->setAppName(app);
    in->setWinName(QStringLiteral("Box"));
    in->setWinNum(num);
    in->setFrame(QRectF(0, 0, 200, 100));
    in->setLimitSizeFlag(false);
    return in;
}

void type(QLineEdit* field, const QString& text)
{
    field->setText(text);
    emit field->editingFinished();
}

class LiveInputPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QWidget floating, workspace;
        if (!InspectorChainManager::mainManager().finishedWakingUp())
            InspectorChainManager::mainManager().awakeFromNib(&floating, &workspace);
    }
    void TearDown() override
    {
        WindowInputController::uninspectAll();
        DisplayInputController::uninspectAll();
        CaptureInputController::uninspectAll();
        InspectorChainManager::refreshInspectorsNow();
        WindowInputController::dropControllers();
        DisplayInputController::dropControllers();
        CaptureInputController::dropControllers();
        for (DragTabWindow* w : DragTabWindow::allWindows())
            delete w;
    }
    // One preview pass on a render thread of its own; the centre of the picture the pane then
    // holds (0 for none).
    static QRgb previewCentre(const std::shared_ptr<LiveInputInspector>& inspector)
    {
        const auto pane = AssetRefBufferViewInspector::mainInstance();
        pane->drawImage(gputest::solid(8, 8, QColor(1, 2, 3)));   // a picture the pass must replace
        std::thread([&] { inspector->inspectorRenderCallback(); }).join();
        EXPECT_TRUE(PLWaitFor([&] { return pane->image().isNull() || pane->image().pixel(0, 0) != qRgb(1, 2, 3); }, 5s));
        const QImage img = pane->image().convertToFormat(QImage::Format_ARGB32);
        return img.isNull() ? 0 : img.pixel(img.width() / 2, img.height() / 2);
    }
};

} // namespace

TEST_F(LiveInputPanels, WindowPanelFieldsSetTheInputAndStepperAndFieldAgree)
{
    const auto in = windowInput(QStringLiteral("Fields"), 101);
    const auto c = WindowInputController::controllerFor(in);
    ASSERT_TRUE(c);
    EXPECT_EQ(WindowInputController::controllerFor(in), c);   // one per input
    EXPECT_EQ(c->controllerTabTitle(), in->MirxName());
    EXPECT_EQ(c->sizeLabel()->text(), QStringLiteral("size: 200 x 100"));

    // The rate: a number is taken, any other text logged and ignored.
    struct Rate { const char* text; double fps; bool logged; };
    for (const Rate& r : {Rate{"12.5", 12.5, false}, Rate{"fast", 12.5, true}, Rate{"", 12.5, true}, Rate{"24", 24, false}}) {
        PLLogCapture log;
        type(c->fpsField(), QString::fromLatin1(r.text));
        EXPECT_EQ(in->throttlerFPS(), r.fps) << r.text;
        EXPECT_EQ(log.count("couldnt parse string"), r.logged ? 1 : 0) << r.text;
    }

    // Each side by its field, then by its stepper: the input, the other control and the size
    // line follow.
    using S = WindowInputController::Side;
    struct Pad { S side; int (WindowInput::*pad)() const; };
    for (const Pad& p : {Pad{S::Left, &WindowInput::lPad}, Pad{S::Right, &WindowInput::rPad}, Pad{S::Top, &WindowInput::tPad},
                         Pad{S::Bottom, &WindowInput::bPad}}) {
        type(c->padField(p.side), QStringLiteral("7"));
        EXPECT_EQ((in.get()->*p.pad)(), 7);
        EXPECT_EQ(c->padStepper(p.side)->value(), 7);
        c->padStepper(p.side)->setValue(9);
        EXPECT_EQ((in.get()->*p.pad)(), 9);
        EXPECT_EQ(c->padField(p.side)->text(), QStringLiteral("9"));
    }
    EXPECT_EQ(c->sizeLabel()->text(), QStringLiteral("size: 182 x 82"));

    // The limit: each field keeps the other dimension; the box switches it.
    in->setLimitSize(QSizeF(640, 480));
    c->refresh();
    type(c->wField(), QStringLiteral("50"));
    EXPECT_EQ(in->limitSize(), QSizeF(50, 480));
    type(c->hField(), QStringLiteral("40"));
    EXPECT_EQ(in->limitSize(), QSizeF(50, 40));
    EXPECT_EQ(c->sizeLabel()->text(), QStringLiteral("size: 182 x 82"));   // not limited yet
    c->sizeButton()->click();
    EXPECT_TRUE(in->limitSizeFlag());
    EXPECT_EQ(c->sizeLabel()->text(), QStringLiteral("size: 50 x 40"));

    // Gone, the input takes its controller with it: a fresh one is made for a fresh input.
    in->prepareToBeDeleted();
    EXPECT_FALSE(WindowInputController::controllerFor(in));
    EXPECT_TRUE(c->deleted());
}

TEST_F(LiveInputPanels, InspectionSkipsAPanelInItsOwnWindowAndClosesTheOtherKinds)
{
    const auto a = windowInput(QStringLiteral("Insp"), 201);
    const auto b = windowInput(QStringLiteral("Insp"), 202);
    const auto ca = WindowInputController::controllerFor(a);
    const auto cb = WindowInputController::controllerFor(b);
    const auto inspector = WindowInputController::mainInspector();
    const auto pane = AssetRefBufferViewInspector::mainInstance();

    WindowInputController::inspectThisObject(ca);
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_EQ(WindowInputController::firstInspectedObject(), ca);
    EXPECT_TRUE(ca->inspected());
    EXPECT_EQ(inspector->name(), a->MirxName());
    EXPECT_EQ(ca->contentView()->parentWidget(), inspector->containerView());
    // The preview pane follows the inspector in the workspace chain, at its end.
    const auto chain = InspectorChainManager::mainManager().workspaceChain();
    ASSERT_TRUE(chain);
    const auto objects = chain->objects();
    ASSERT_FALSE(objects.isEmpty());
    EXPECT_EQ(objects.constLast(), pane);
    EXPECT_TRUE(objects.contains(inspector));

    // In a window of its own, a panel is not taken by inspectThisObject, but is by
    // inspectThisObjectToo.
    DragTabWindow* window = DragTabWindow::create();
    window->addController(cb);
    ASSERT_EQ(cb->dragTabWindow(), window);
    WindowInputController::inspectThisObject(cb);
    EXPECT_EQ(WindowInputController::firstInspectedObject(), ca);
    WindowInputController::inspectThisObjectToo(cb);
    EXPECT_EQ(WindowInputController::firstInspectedObject(), cb);
    EXPECT_FALSE(ca->inspected());
    EXPECT_EQ(ca->contentView()->parentWidget(), nullptr);   // out of the panel

    // Another kind's inspection closes this one; closing it lets the preview pane go.
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    const auto capture = CaptureInput::create(PLTestCaptureBackend::standardDevice(QStringLiteral("cam"), QStringLiteral("Cam")), backend);
    const auto cc = CaptureInputController::controllerFor(capture);
    CaptureInputController::inspectThisObject(cc);
    EXPECT_FALSE(WindowInputController::firstInspectedObject());
    EXPECT_EQ(CaptureInputController::firstInspectedObject(), cc);
    EXPECT_EQ(pane->inspectedItemCount(), 1);
    CaptureInputController::uninspectAll();
    EXPECT_EQ(pane->inspectedItemCount(), 0);
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_FALSE(chain->objects().contains(pane));
    capture->prepareToBeDeleted();
}

TEST_F(LiveInputPanels, PreviewShowsTheInspectedInputsTapAndABlankWithout)
{
    REQUIRE_GPU();
    const auto in = windowInput(QStringLiteral("Preview"), 301);
    in->enable();
    ASSERT_TRUE(in->sTap());
    in->publishImage(gputest::solid(200, 100, QColor(250, 120, 10)));
    ASSERT_TRUE(in->sTap()->allocAndSafelyGetBuffer());
    const auto c = WindowInputController::controllerFor(in);
    const auto inspector = WindowInputController::mainInspector();
    WindowInputController::inspectThisObject(c);
    InspectorChainManager::refreshInspectorsNow();
    ASSERT_TRUE(inspector->chain());

    const QRgb shown = previewCentre(inspector);
    EXPECT_NEAR(qRed(shown), 250, 3);
    EXPECT_NEAR(qGreen(shown), 120, 3);
    EXPECT_NEAR(qBlue(shown), 10, 3);
    // The pane's label shows the same picture once main has run.
    ASSERT_TRUE(PLWaitFor([&] {
        QCoreApplication::processEvents();
        const auto* label = AssetRefBufferViewInspector::mainInstance()->bufferView();
        return label && !label->pixmap().isNull();
    }, 5s));

    // The tap without a frame, then nothing inspected (the inspector still in its chain until
    // the next refresh): an empty picture each time.
    in->publishImage(QImage());
    EXPECT_EQ(previewCentre(inspector), 0u);
    in->publishImage(gputest::solid(200, 100, QColor(250, 120, 10)));
    WindowInputController::uninspectAll();
    ASSERT_TRUE(inspector->chain());
    EXPECT_EQ(previewCentre(inspector), 0u);
    in->prepareToBeDeleted();
}

// The preview's render pass asks each controller for its input's tap: that look takes no lock
// the input's own threads (grabs, renames, starts and stops) may hold.
TEST_F(LiveInputPanels, ThePreviewReadsAnInputsTapWithoutALock)
{
    const auto window = windowInput(QStringLiteral("Locks"), 302);
    window->enable();
    QString why;
    auto x11 = PLX11Capture::open({}, &why);
    ASSERT_TRUE(x11) << why.toStdString();
    const auto display = DisplayInput::create(0, x11);
    display->start();
    const std::shared_ptr<LiveInputController> controllers[] = {WindowInputController::controllerFor(window),
                                                               DisplayInputController::controllerFor(display)};
    for (const auto& c : controllers) {
        ASSERT_TRUE(c->previewTap());
        std::shared_ptr<PLTapSend> seen;
        const auto counts = dsptest::realTimeCountsDuring([&] { seen = c->previewTap(); });
        EXPECT_TRUE(seen);
        EXPECT_EQ(counts.locks, 0) << c->controllerTabTitle().toStdString();
    }
    // Stopped, neither has a tap to show.
    window->disable();
    display->stop();
    for (const auto& c : controllers)
        EXPECT_FALSE(c->previewTap());
    window->prepareToBeDeleted();
    display->prepareToBeDeleted();
}

TEST_F(LiveInputPanels, CaptureAndDisplayPanelsSetTheirInputs)
{
    // Of one size the format kept is the lowest rank ('2vuy' highest, 'BGRA'/'RGBA' next), the
    // first of equals; sizes largest first.
    const auto fmt = [](uint32_t pf, int w, int h) { return PLCaptureFormat{pf, w, h, 1.0 / 30, 1.0 / 30}; };
    const uint32_t yuv = kPLPixelFormatUYVY, bgra = kPLPixelFormatBGRA, nv12 = kPLPixelFormatNV12Video, i420 = kPLPixelFormatI420;
    struct Case { QList<PLCaptureFormat> in; QList<PLCaptureFormat> out; };
    for (const Case& k : {Case{{fmt(yuv, 640, 480), fmt(nv12, 640, 480)}, {fmt(nv12, 640, 480)}},
                          Case{{fmt(nv12, 640, 480), fmt(i420, 640, 480)}, {fmt(nv12, 640, 480)}},
                          Case{{fmt(bgra, 640, 480), fmt(yuv, 640, 480)}, {fmt(bgra, 640, 480)}},
                          Case{{fmt(yuv, 640, 480), fmt(yuv, 1280, 720), fmt(yuv, 1280, 960)},
                               {fmt(yuv, 1280, 960), fmt(yuv, 1280, 720), fmt(yuv, 640, 480)}}})
        EXPECT_EQ(CaptureInputController::menuFormats(k.in), k.out);

    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    const auto capture = CaptureInput::create(PLTestCaptureBackend::standardDevice(QStringLiteral("cam2"), QStringLiteral("Desk")), backend);
    const auto cc = CaptureInputController::controllerFor(capture);
    EXPECT_EQ(cc->controllerTabTitle(), capture->MirxName());
    auto* formats = cc->formatPUB();
    ASSERT_GE(formats->count(), 2);
    EXPECT_EQ(formats->itemText(formats->currentIndex()),
              QStringLiteral("%1 x %2").arg(capture->videoDeviceFormat().width).arg(capture->videoDeviceFormat().height));
    const int other = formats->currentIndex() == 0 ? 1 : 0;
    cc->formatPUBUsed(other);
    EXPECT_EQ(QStringLiteral("%1 x %2").arg(capture->videoDeviceFormat().width).arg(capture->videoDeviceFormat().height),
              formats->itemText(other));
    EXPECT_EQ(formats->currentIndex(), other);
    cc->smoothFPSToggle()->click();
    EXPECT_TRUE(capture->smoothFPS());
    cc->smoothFPSToggle()->click();
    EXPECT_FALSE(capture->smoothFPS());
    // Plugged in again with other formats: the pop-up lists those.
    auto replugged = capture->device();
    replugged.formats = {fmt(yuv, 320, 240), fmt(yuv, 800, 600)};
    capture->setDevice(replugged);
    cc->refresh();
    ASSERT_EQ(formats->count(), 2);
    EXPECT_EQ(formats->itemText(0), QStringLiteral("800 x 600"));
    EXPECT_EQ(formats->itemText(1), QStringLiteral("320 x 240"));
    capture->prepareToBeDeleted();

    QString why;
    auto x11 = PLX11Capture::open({}, &why);
    ASSERT_TRUE(x11) << why.toStdString();
    auto display = DisplayInput::create(0, x11);
    const auto dc = DisplayInputController::controllerFor(display);
    auto* pub = dc->formatPUB();
    ASSERT_EQ(pub->count(), display->formats().size());
    ASSERT_GE(pub->count(), 2);
    EXPECT_EQ(pub->currentIndex(), 1);   // full size at the second rate
    dc->formatPUBUsed(0);
    EXPECT_EQ(display->selectedFormatTitle(), pub->itemText(0));
    EXPECT_EQ(dc->createSnapshot(), (QVariantMap{{QStringLiteral("formatPUB"), pub->itemText(0)}}));
    dc->loadSnapshot({{QStringLiteral("formatPUB"), pub->itemText(1)}});
    EXPECT_EQ(display->selectedFormatTitle(), pub->itemText(1));
    EXPECT_EQ(pub->currentIndex(), 1);
    // Without its input the panel does nothing and says so in its title.
    display->prepareToBeDeleted();
    dc->formatPUBUsed(0);
    EXPECT_EQ(display->selectedFormatTitle(), pub->itemText(1));
    display.reset();
    dc->refresh();
    EXPECT_EQ(dc->controllerTabTitle(), QStringLiteral("Unknown Display Input"));
}

TEST_F(LiveInputPanels, CapturePanelSoundRowsDriveThePlayThroughAndComeBackFromTheSnapshot)
{
    auto& manager = PLAudioManager::defaultManager();
    auto mic = std::make_shared<PLAudioDevice>(QStringLiteral("Desk Mic"), QStringLiteral("mic-desk"));
    mic->setMirxName(QStringLiteral("Desk Mic"));
    manager.addInputDevice(mic);
    QList<CaptureInputController::OutputDevice> outputs{{"Speakers", "out-spk"}, {"Headphones", "out-hp"}};
    CaptureInputController::setOutputDevicesSource([&outputs] { return outputs; });
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    const auto capture = CaptureInput::create(PLTestCaptureBackend::standardDevice(QStringLiteral("cam3"), QStringLiteral("Desk")), backend);
    const auto cc = CaptureInputController::controllerFor(capture);
    auto* thru = cc->audioOutputsPopUpButton();
    auto* sound = cc->audioSourcesPopUpButton();
    auto* slider = cc->audioOutputVolumeSlider();
    auto* mute = cc->audioOutputMuteButton();

    // The sources are the Vid In tab's pop-up, following this panel's input.
    EXPECT_EQ(titles(sound).mid(0, 2), (QStringList{"No Sound", "Camera Audio"}));
    choose(sound, "Desk Mic");
    EXPECT_EQ(capture->audioChoice(), CaptureInputAudioChoice::deviceWithUID("mic-desk", "Desk Mic"));

    EXPECT_EQ(titles(thru), (QStringList{"No Play-Thru", "Speakers", "Headphones"}));
    EXPECT_EQ(thru->currentIndex(), 0);
    EXPECT_EQ(slider->value(), 100);
    choose(thru, "Headphones");
    EXPECT_EQ(capture->audioPassThru().audioOutputDeviceUID(), "out-hp");
    slider->setValue(40);
    EXPECT_DOUBLE_EQ(capture->audioPassThru().volume(), 0.4);
    mute->click();
    EXPECT_DOUBLE_EQ(capture->audioPassThru().volume(), 0.0);
    mute->click();
    EXPECT_DOUBLE_EQ(capture->audioPassThru().volume(), 0.4);
    mute->click();
    const QVariantMap saved = cc->createSnapshot();

    // Another panel takes the snapshot: the input plays through there, muted, at the same volume;
    // an output that is away stays chosen, shown as not connected; older snapshots play nowhere.
    struct Case {
        const char* what;
        QVariantMap snapshot;
        QList<CaptureInputController::OutputDevice> outputs;
        QString shown, uid;
        int slider;
        bool muted;
        double volume;
        bool savesTheSame;
    };
    const QList<Case> cases{
        {"round trip", saved, outputs, "Headphones", "out-hp", 40, true, 0.0, true},
        {"device away", saved, {{"Speakers", "out-spk"}}, "Headphones (not connected)", "out-hp", 40, true, 0.0, true},
        {"older snapshot", QVariantMap{{"audioSource", CaptureInputAudioChoice::noSound().snapshot()}}, outputs, "No Play-Thru", QString(), 100, false, 1.0, false},
        {"a volume that is no number", QVariantMap{{"audioOutputVolumeSlider", qQNaN()}}, outputs, "No Play-Thru", QString(), 100, false, 1.0, false},
    };
    for (const auto& k : cases) {
        outputs = k.outputs;
        const auto other = CaptureInput::create(PLTestCaptureBackend::standardDevice(QStringLiteral("cam4"), QStringLiteral("Booth")), backend);
        other->setPlayThruVolume(0.7, false);
        const auto oc = CaptureInputController::controllerFor(other);
        oc->loadSnapshot(k.snapshot);
        EXPECT_EQ(oc->audioOutputsPopUpButton()->currentText(), k.shown) << k.what;
        EXPECT_EQ(other->audioPassThru().audioOutputDeviceUID(), k.uid) << k.what;
        EXPECT_EQ(oc->audioOutputVolumeSlider()->value(), k.slider) << k.what;
        EXPECT_EQ(oc->audioOutputMuteButton()->isChecked(), k.muted) << k.what;
        EXPECT_DOUBLE_EQ(other->audioPassThru().volume(), k.volume) << k.what;
        if (k.savesTheSame) {
            EXPECT_EQ(oc->createSnapshot(), saved) << k.what;
        }
        other->prepareToBeDeleted();
    }
    EXPECT_EQ(saved.value("audioSource"), CaptureInputAudioChoice::deviceWithUID("mic-desk", "Desk Mic").snapshot());

    // Choosing none again stops the play-through; the input's project entry says so.
    outputs = {{"Speakers", "out-spk"}, {"Headphones", "out-hp"}};
    cc->refresh();
    choose(thru, "No Play-Thru");
    EXPECT_TRUE(capture->audioPassThru().audioOutputDeviceUID().isNull());
    EXPECT_FALSE(capture->createSnapshot().value("controller").toMap().contains("audioOutputsPopUpButton"));

    CaptureInputController::setOutputDevicesSource(nullptr);
    capture->prepareToBeDeleted();
    manager.removeDevice(mic);
}
