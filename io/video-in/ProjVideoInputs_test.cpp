/*
 * Drives the project's camera and window inputs through a scripted capture backend: cameras are
 * plugged, unplugged or made busy there, and reloadCaptureDevices then brings the input list into
 * line. Look-ups are static, so they are asked of the class and not of an instance; what a test
 * leaves behind could reach the next one, and each test that adds inputs therefore clears them.
 * Settings travel as QVariantMap: createSnapshot gives the map that loadSnapshot takes back, and
 * the entries of absent cameras wait for their device.
 */
#include "io/video-in/ProjVideoInputs.h"

#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/WindowInput.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/foundation/PLPropertyList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Cameras plugged with only a uid all share the name "Camera", which is how the tests below
// provoke name clashes.
PLCaptureDeviceInfo camera(const QString& uid, const QString& name = QStringLiteral("Camera"))
{
    return PLTestCaptureBackend::standardDevice(uid, name);
}

// backend is declared before inputs because inputs is initialised from it; the tests keep using
// the same backend to play the hardware.
struct Registry {
    std::shared_ptr<PLTestCaptureBackend> backend = std::make_shared<PLTestCaptureBackend>(false);
    ProjVideoInputs inputs{backend};
    // Done in the destructor so that it also runs when a failed ASSERT returns from the test
    // early.
    ~Registry() { inputs.shutDown(); }
    QStringList names() const
    {
        // Keeps the order of captureInputs, so comparing with this list checks the sorting as well
        // as the names.
        QStringList n;
        for (const auto& c : ProjVideoInputs::captureInputs())
            n << c->MirxName();
        return n;
    }
};

} // namespace

TEST(ProjVideoInputs, KeepsTheLoadedSnapshotWholeUntilANewProject)
{
    // Entries of kinds this build has no inputs for survive a save.
    ProjVideoInputs inputs{std::make_shared<PLTestCaptureBackend>(false)};
    // One entry is a list of maps and the other raw bytes, so the comparison covers nested and
    // binary values alike.
    const QVariantMap snap{{QStringLiteral("capture"), QVariantList{QVariantMap{{QStringLiteral("uid"), QStringLiteral("cam-1")},
                                                                                {QStringLiteral("run"), true}}}},
                           {QStringLiteral("unknownKind"), QByteArray("\x01\x02", 2)}};
    // The pass without the flag goes first: no map loaded so far has held "RestVidIn", so the 1
    // found in the save must have been put there by createSnapshot.
    for (const bool restore : {false, true}) {
        QVariantMap loaded = snap;
        if (restore)
            loaded.insert(QStringLiteral("RestVidIn"), 1);
        inputs.loadSnapshot(loaded);
        const QVariantMap saved = inputs.createSnapshot();
        // Only the loaded keys are compared; the save may hold others, as it does with
        // "RestVidIn".
        for (auto it = snap.begin(); it != snap.end(); ++it)
            EXPECT_EQ(saved.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(saved.value(QStringLiteral("RestVidIn")), 1);
    }
    // Entries carried along for the old project must not leak into the first save of a new one.
    inputs.newProject();
    EXPECT_FALSE(inputs.createSnapshot().contains(QStringLiteral("unknownKind")));
}

// Remembered window settings live in memory while the program runs and reach the disk when the
// registry shuts down. The test looks for the file on both sides of that moment.
TEST(ProjVideoInputs, QuitWritesTheWindowsRememberedSettingsForTheNextLaunch)
{
    QTemporaryDir home;
    // The data directory comes from the environment, so this has to precede the calls that ask for
    // the settings path.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // Empties both the memory and the file, so the 7 read at the end can only come from this run.
    WindowInput::setSavedSettings({});
    QFile::remove(WindowInput::savedSettingsPath());
    {
        // The end of this inner block destroys the registry and so calls shutDown, the step that
        // writes the file.
        Registry r;
        // A window input torn down, as window capture stopping at quit does: its settings filed.
        auto in = WindowInput::create();
        // The two names make the key the settings are filed under, here "Term-shell", which is
        // looked up again in the written file.
        in->setAppName(QStringLiteral("Term"));
        in->setWinName(QStringLiteral("shell"));
        in->loadController();
        in->setLPad(7);
        in->prepareToBeDeleted();
        // Tearing down the input has only filed its settings in memory; nothing is on disk yet.
        EXPECT_FALSE(QFile::exists(WindowInput::savedSettingsPath()));
    }
    const QVariantMap written = PLPropertyList::readFile(WindowInput::savedSettingsPath()).toMap();
    EXPECT_EQ(written.value(QStringLiteral("Term-shell")).toMap().value(QStringLiteral("lPad")).toInt(), 7);
    // The remembered settings are static and outlive this test, so they are cleared for the ones
    // that follow.
    WindowInput::setSavedSettings({});
    qunsetenv("XDG_DATA_HOME");
}

// Look-ups run on many threads under the registry's shared lock, beside a copy of it that a caller
// holds (the copy shares the table): a look-up must read the table, never detach it from the copy.
TEST(ProjVideoInputs, LookUpsOnManyThreadsBesideAHeldCopyLeaveTheTableWhole)
{
    // Holds the inputs on its own account, so they can still be compared and torn down after the
    // table is emptied.
    QList<std::shared_ptr<WindowInput>> made;
    // i % 4 spreads 16 windows over the programs "App 0" to "App 3". The table is counted by
    // program, so its size is 4 and not 16; window 7 lies under "App 3".
    for (int i = 0; i < 16; ++i) {
        auto in = WindowInput::create();
        in->setAppName(QStringLiteral("App %1").arg(i % 4));
        in->setWinName(QString::number(i));
        ProjVideoInputs::setWindowInput(in->appName(), QString::number(i), in);
        made << in;
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Neither text is in the table, so no look-up can end early on a match.
                EXPECT_EQ(ProjVideoInputs::windowInputWithMirxName(QStringLiteral("no such input")), nullptr);
                EXPECT_EQ(ProjVideoInputs::windowInputWithUniqueID(QStringLiteral("no such key")), nullptr);
            }
        });
    // Each turn takes a new copy and drops it again, so the sharing between copy and table begins
    // and ends many times while the readers run.
    for (int i = 0; i < 20000; ++i) {
        const auto copy = ProjVideoInputs::windowInputs();
        ASSERT_EQ(copy.size(), 4);
    }
    // Must come before the joins: the readers loop until they see it.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(ProjVideoInputs::windowInputWithUniqueID(QStringLiteral("7")), made.at(7));
    // There is no Registry here to shut down, so the test takes the inputs out of the static table
    // before it tears them down.
    ProjVideoInputs::takeWindowInputs();
    for (const auto& in : made)
        in->prepareToBeDeleted();
}

TEST(ProjVideoInputs, NamesAreUniqueAcrossInputs)
{
    Registry r;
    // Camera a keeps "Camera", b becomes "Camera 2" and c "Camera 3". The later "camera" needs no
    // number, since names that differ in case count as different.
    for (const char* uid : {"a", "b", "c"})
        r.backend->plug(camera(QString::fromLatin1(uid)));
    r.backend->plug(camera(QStringLiteral("d"), QStringLiteral("camera")));
    r.inputs.reloadCaptureDevices();
    EXPECT_EQ(r.names(), (QStringList{QStringLiteral("Camera"), QStringLiteral("camera"), QStringLiteral("Camera 2"),
                                      QStringLiteral("Camera 3")}));
    // unique means free to use. An empty name is refused although no input has it, and "CAMERA" is
    // free because case counts.
    struct Case {
        QString name;
        bool unique;
    } cases[] = {{QStringLiteral("Camera"), false}, {QStringLiteral("Camera 3"), false}, {QStringLiteral("CAMERA"), true},
                 {QString(), false}, {QStringLiteral("Camera 4"), true}};
    for (const auto& c : cases)
        EXPECT_EQ(ProjVideoInputs::isThisDeviceNameUnique(c.name), c.unique) << c.name.toStdString();
    // "Camera", "Camera 2" and "Camera 3" are held, so the first free number is 4.
    EXPECT_EQ(ProjVideoInputs::createUniqueNameForDeviceName(QStringLiteral("Camera")), QStringLiteral("Camera 4"));
    EXPECT_EQ(ProjVideoInputs::captureInputWithMirxName(QStringLiteral("Camera 2"))->uniqueID(), QStringLiteral("b"));
    EXPECT_EQ(ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("d"))->MirxName(), QStringLiteral("camera"));
    EXPECT_EQ(ProjVideoInputs::captureInputWithUniqueID(QString()), nullptr);
}

TEST(ProjVideoInputs, SavedInputsComeBackWhenTheirCameraDoes)
{
    Registry r;
    r.backend->plug(camera(QStringLiteral("a")));
    r.inputs.reloadCaptureDevices();
    auto a = ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("a"));
    // Smoothing, format, running state and name are all set before the save, so each can be
    // checked after the restore.
    a->setSmoothFPS(true);
    a->setVideoDeviceFormat(a->device().formats[1]);
    a->start();
    a->setMirxName(QStringLiteral("Stage Left"));
    EXPECT_EQ(a->sTap()->name(), QStringLiteral("Stage Left"));   // the tap follows the name
    const QVariantMap saved = r.inputs.createSnapshot();
    EXPECT_EQ(saved.value(QStringLiteral("RestVidIn")), 1);

    // A new project: everything stops; the saved project then restores, and a camera that is
    // absent now is restored when it is plugged in, keeping its name unless another holds it.
    r.inputs.newProject();
    // The camera is still plugged in, so its input is stopped but stays usable: a is the same
    // object in the checks below.
    EXPECT_EQ(a->status(), CaptureInput::Ready);
    QVariantMap project = saved;
    // Entries are keyed by the camera's uid. b asks for the name that a will hold and for running;
    // c asks for a free name and says nothing of running.
    project.insert(QStringLiteral("b"), QVariantMap{{QStringLiteral("uniqueID"), QStringLiteral("b")},
                                                    {QStringLiteral("MirxName"), QStringLiteral("Stage Left")},
                                                    {QStringLiteral("running"), true}});
    project.insert(QStringLiteral("c"), QVariantMap{{QStringLiteral("uniqueID"), QStringLiteral("c")},
                                                    {QStringLiteral("MirxName"), QStringLiteral("Back")}});
    // Camera a is present and is restored within this call; b and c stay pending until a reload
    // finds them.
    r.inputs.loadSnapshot(project);
    EXPECT_EQ(a->status(), CaptureInput::Running);
    EXPECT_TRUE(a->smoothFPS());
    EXPECT_EQ(a->videoDeviceFormat(), a->device().formats[1]);
    EXPECT_DOUBLE_EQ(a->smootherIngestFPS(), 30.0);
    r.backend->plug(camera(QStringLiteral("b")));
    r.backend->plug(camera(QStringLiteral("c")));
    r.inputs.reloadCaptureDevices();
    auto b = ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("b"));
    // "Camera" itself is free at this point, because a is called "Stage Left", so b needs no
    // number.
    EXPECT_EQ(b->MirxName(), QStringLiteral("Camera"));   // its saved name is taken
    EXPECT_EQ(b->status(), CaptureInput::Running);
    EXPECT_EQ(ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("c"))->MirxName(), QStringLiteral("Back"));
    EXPECT_EQ(r.names(), (QStringList{QStringLiteral("Back"), QStringLiteral("Camera"), QStringLiteral("Stage Left")}));

    // Without "RestVidIn" nothing is restored and pending inputs are forgotten.
    r.inputs.loadSnapshot(QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("uniqueID"), QStringLiteral("a")},
                                                                          {QStringLiteral("running"), false}}}});
    // The entry says running is false, yet a goes on running: without the flag the entry is not
    // applied.
    EXPECT_EQ(a->status(), CaptureInput::Running);
}

TEST(ProjVideoInputs, BusyAndUnpluggedCamerasShowItAndReplugRestores)
{
    Registry r;
    r.backend->plug(camera(QStringLiteral("a")));
    r.inputs.reloadCaptureDevices();
    auto a = ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("a"));
    // With the device busy, start leaves a status for the user and no tap, so sTap must be checked
    // for null after a start.
    r.backend->setBusy(QStringLiteral("a"), true);
    a->start();
    EXPECT_EQ(CaptureInput::statusText(a->status()), QStringLiteral("Used by other app"));
    EXPECT_EQ(a->sTap(), nullptr);
    r.backend->setBusy(QStringLiteral("a"), false);
    a->start();
    EXPECT_EQ(CaptureInput::statusText(a->status()), QStringLiteral("Running!"));
    ASSERT_TRUE(a->sTap());

    // Unplugged while running: the input keeps its place in the list, and the replug resumes the
    // same object without another start.
    r.backend->unplug(QStringLiteral("a"));
    r.inputs.reloadCaptureDevices();
    EXPECT_EQ(CaptureInput::statusText(a->status()), QStringLiteral("Unplugged"));
    EXPECT_EQ(ProjVideoInputs::captureInputs().size(), 1);   // still listed
    r.backend->plug(camera(QStringLiteral("a")));
    r.inputs.reloadCaptureDevices();
    EXPECT_EQ(ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("a")), a);
    EXPECT_EQ(a->status(), CaptureInput::Running);
    EXPECT_EQ(r.backend->pump(QStringLiteral("a"), 1), 1);

    // A camera that leaves while stopped leaves the list; its settings wait for it.
    a->stop();
    // Renamed while stopped, so the name found after the replug shows that settings are kept on
    // leaving the list, not only on a project save.
    a->setMirxName(QStringLiteral("Desk"));
    r.backend->unplug(QStringLiteral("a"));
    r.inputs.reloadCaptureDevices();
    EXPECT_TRUE(ProjVideoInputs::captureInputs().isEmpty());
    r.backend->plug(camera(QStringLiteral("a")));
    r.inputs.reloadCaptureDevices();
    // Looked up afresh instead of using a, since here it is the settings that must come back, not
    // the same object.
    EXPECT_EQ(ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("a"))->MirxName(), QStringLiteral("Desk"));
}

TEST(CaptureInput, SmoothingAndTheTap)
{
    Registry r;
    r.backend->plug(camera(QStringLiteral("a")));
    r.inputs.reloadCaptureDevices();
    auto a = ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("a"));
    EXPECT_EQ(a->description(), QStringLiteral("<CaptureInput Camera>"));
    a->start();
    a->start();   // again: still one tap
    // A pointer of the test's own, so the tap can still be asked whether it was deleted after the
    // input has let go of it.
    auto tap = a->sTap();
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->vidInPtr(), a);
    a->pushBufferToTap();   // smoothing off: the tap is left alone
    EXPECT_EQ(tap->allocAndSafelyGetBuffer(), nullptr);
    const QVariantMap snap = a->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("running")), true);
    EXPECT_EQ(snap.value(QStringLiteral("smooth")), false);
    a->stop();
    EXPECT_TRUE(tap->deleted());
    EXPECT_EQ(a->sTap(), nullptr);
    // pump returned 1 for the running camera in the test above; after stop no frame is delivered.
    EXPECT_EQ(r.backend->pump(QStringLiteral("a"), 1), 0);
    a->loadSnapshot(QVariantMap{{QStringLiteral("smooth"), true}});   // no "running": stays stopped
    EXPECT_TRUE(a->smoothFPS());
    EXPECT_EQ(a->status(), CaptureInput::Ready);
}
