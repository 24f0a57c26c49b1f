/*
 * Feeds hand-made window descriptions and settings maps to the window inputs, to the controller
 * that merges window lists, and to the screen input's format entries, then compares the results
 * with worked-out values. The merge tests call mergeWindowList directly, so neither the reload
 * timer nor the render thread runs. The registry's window table, the saved settings and the
 * default notification center are shared by the whole process, so tests that touch them restore
 * them through scope objects or explicit resets. Most other tests are plain tables of input and
 * expected output.
 */
#include "io/video-in/DisplayInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// The default bounds and onscreen flag make a window that passes isListable, so a test spells out
// only what it wants to differ. Fields not set here, such as the pid, keep their defaults.
PLX11WindowInfo win(uint32_t id, const QString& app, const QString& title, QRect bounds = {10, 20, 300, 200}, bool onscreen = true)
{
    PLX11WindowInfo w;
    w.window = id;
    w.appName = app;
    w.title = title;
    w.bounds = bounds;
    w.onscreen = onscreen;
    return w;
}

// Names come out in the table's own iteration order, application by application, and the expected
// lists depend on that order.
QStringList namesOf(const ProjVideoInputs::WindowInputTable& t)
{
    QStringList out;
    for (const auto& app : t)
        for (const auto& in : app)
            out << in->MirxName();
    return out;
}

// Counts the three window-list notifications.
struct Posts {
    int list = 0, property = 0, name = 0;
    uint64_t tokens[3];
    // The observers hold a plain pointer to this object, so it has to stay where it was built
    // until the destructor has removed them.
    Posts()
    {
        auto& nc = NotificationCenter::defaultCenter();
        tokens[0] = nc.addObserver(WinVidInputListChangedNotification, nullptr, [this](const PLNotification&) { ++list; });
        tokens[1] = nc.addObserver(WinVidInputPropertyChangedNotification, nullptr, [this](const PLNotification&) { ++property; });
        tokens[2] = nc.addObserver(WinVidInputNameChangedNotification, nullptr, [this](const PLNotification&) { ++name; });
    }
    ~Posts()
    {
        for (auto t : tokens)
            NotificationCenter::defaultCenter().removeObserver(t);
    }
    void reset() { list = property = name = 0; }
};

// Empties the registry when the test's scope ends, also when an ASSERT leaves the test early, so
// no window input leaks into the next test. Declared first in a test, it is destroyed last: by
// then the controller is gone and a Posts object no longer counts.
struct Table {
    ~Table()
    {
        // Taking the table hands over its inputs, so each one still has to be torn down here.
        for (const auto& app : ProjVideoInputs::takeWindowInputs())
            for (const auto& in : app)
                in->prepareToBeDeleted();
    }
};

// Builds a saved-settings entry in which everything but the left padding is at its default, so pad
// 0 gives a default entry and any other pad a custom one. An invalid date leaves the key out
// altogether, which is how an undated entry looks.
QVariantMap entry(int pad, const QVariant& date)
{
    QVariantMap e{{QStringLiteral("lPad"), pad}, {QStringLiteral("rPad"), 0}, {QStringLiteral("tPad"), 0}, {QStringLiteral("bPad"), 0},
                  {QStringLiteral("limitSizeFlag"), true}, {QStringLiteral("limitSize"), QStringLiteral("{640, 480}")}};
    if (date.isValid())
        e.insert(QStringLiteral("lastEnableDate"), date);
    return e;
}

} // namespace

// 120 has to be halved twice (60, then 30), 59.94 once to 29.97, and 24 is already low enough to
// stay. A canvas rate of 0 gives 30 instead of 0.
TEST(WindowInput, CaptureRateStartsAtTheCanvasRateHalvedToThirtyOrLess)
{
    const std::pair<double, double> cases[] = {{60, 30}, {120, 30}, {50, 25}, {30, 30}, {24, 24}, {59.94, 29.97}, {0, 30}};
    for (auto [nominal, expected] : cases)
        EXPECT_DOUBLE_EQ(WindowInput::defaultCaptureFPS(nominal), expected) << nominal;
}

// Padding is given in points and the image in pixels, with image width over frame width as the
// scale. In the second row that is 600 / 300 = 2, so 10 + 5 points take 30 pixels off the width
// (570) and 3 + 2 points take 10 off the height (390). Without a frame width there is no scale,
// and the size is empty.
TEST(WindowInput, PaddingAndLimitLeaveTheUsableSize)
{
    struct Case {
        QSize image;
        double frameW;
        int l, r, t, b;
        bool limit;
        QSizeF limitSize;
        QSize expected;
    } cases[] = {
        {{600, 400}, 300, 0, 0, 0, 0, false, {640, 480}, {600, 400}},
        {{600, 400}, 300, 10, 5, 3, 2, false, {640, 480}, {570, 390}},   // scale 2 on every pad
        {{600, 400}, 300, 0, 0, 0, 0, true, {100, 50}, {200, 100}},     // the limit is in points too
        {{600, 400}, 300, 200, 200, 0, 0, false, {640, 480}, {0, 400}}, // clamped at 0
        {{600, 400}, 300, -50, 0, 0, 0, false, {640, 480}, {600, 400}}, // clamped at the image
        {{300, 200}, 300, 149, 150, 0, 0, false, {640, 480}, {1, 200}}, // one pixel: nothing published
        {{300, 200}, 0, 0, 0, 0, 0, false, {640, 480}, {0, 0}},         // no frame width
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowInput::usableSize(c.image, c.frameW, c.l, c.r, c.t, c.b, c.limit, c.limitSize), c.expected)
            << c.l << " " << c.r << " " << c.limit;
}

TEST(WindowInput, ReportedSizeIsInPoints)
{
    auto in = WindowInput::create();
    // A new input has its limit switched on at 640 x 480, so the larger frame is reported at the
    // limit.
    in->setFrame(QRectF(0, 0, 800, 600));
    EXPECT_EQ(in->calcFrame(), QSizeF(640, 480));
    // With the limit off only the padding counts: 800 - 10 leaves 790, and 600 - 700 stops at 0
    // instead of turning negative.
    in->setLimitSizeFlag(false);
    in->setLPad(10);
    in->setTPad(700);
    EXPECT_EQ(in->calcFrame(), QSizeF(790, 0));
}

TEST(WindowInput, SavedSettingsArePrunedAboveFiveHundred)
{
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // Makes n entries dated one second apart, the lowest number being the oldest. Distinct dates
    // make the cut-off fall on exactly one entry.
    auto dated = [&](int n, int firstPad) {
        QVariantMap t;
        for (int i = 0; i < n; ++i)
            t.insert(QStringLiteral("w%1").arg(i, 4, 10, QChar(u'0')), entry(firstPad + i, base.addSecs(i)));
        return t;
    };
    // Pads start at 1, so none of the 501 entries is a default and age alone decides. w0000 to
    // w0101 go, which is 102 entries, and 399 remain.
    QVariantMap t = dated(501, 1);
    WindowInput::pruneSavedSettings(t);
    EXPECT_EQ(t.size(), 399);
    EXPECT_FALSE(t.contains(QStringLiteral("w0101")));   // the cut-off itself goes
    EXPECT_TRUE(t.contains(QStringLiteral("w0102")));
    EXPECT_TRUE(t.contains(QStringLiteral("w0500")));

    // Here w0000 has pad 0 and so is a default entry, yet it survives because the count is not
    // above the limit.
    QVariantMap five = dated(500, 0);
    WindowInput::pruneSavedSettings(five);
    EXPECT_EQ(five.size(), 500);   // defaults stay while there are 500 or fewer

    // Defaults go first, then undated entries; that may be enough.
    QVariantMap mixed = dated(490, 1);
    for (int i = 0; i < 20; ++i)
        mixed.insert(QStringLiteral("d%1").arg(i), entry(0, {}));
    for (int i = 0; i < 5; ++i)
        mixed.insert(QStringLiteral("u%1").arg(i), entry(3, {}));
    // 490 + 20 + 5 makes 515 entries. Dropping the 20 defaults leaves 495, which is within the
    // limit, so the undated ones are kept.
    WindowInput::pruneSavedSettings(mixed);
    EXPECT_EQ(mixed.size(), 495);
    EXPECT_TRUE(mixed.contains(QStringLiteral("u0")));
}

// A date makes no difference to the answer, but a missing key does: an entry lacking one of the
// settings, or an empty map, does not count as default.
TEST(WindowInput, DefaultSnapNeedsEveryKeyAtItsDefault)
{
    QVariantMap missing = entry(0, {});
    missing.remove(QStringLiteral("bPad"));
    QVariantMap otherLimit = entry(0, {});
    otherLimit.insert(QStringLiteral("limitSize"), QStringLiteral("{640, 481}"));
    QVariantMap off = entry(0, {});
    off.insert(QStringLiteral("limitSizeFlag"), false);
    const std::pair<QVariantMap, bool> cases[] = {
        {entry(0, {}), true}, {entry(0, QDateTime::currentDateTimeUtc()), true}, {entry(1, {}), false},
        {missing, false}, {otherLimit, false}, {off, false}, {{}, false}};
    for (const auto& [e, expected] : cases)
        EXPECT_EQ(WindowInput::isDefaultSnap(e), expected) << QVariant(e).toString().toStdString();
}

TEST(WindowInput, SettingsFollowTheDisplayNameAcrossInputs)
{
    QTemporaryDir home;
    // Must come before the save and load below, so that the round trip uses the temporary
    // directory and not the user's own data.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The settings map is shared by the process and may hold entries from earlier tests.
    WindowInput::setSavedSettings({});
    Table table;
    {
        auto a = WindowInput::create();
        a->setAppName(QStringLiteral("Term"));
        a->setWinName(QStringLiteral("shell"));
        // The names are set before this call because saved settings are found by the display name
        // built from them.
        a->loadController();
        EXPECT_EQ(a->MirxName(), QStringLiteral("Term-shell"));
        a->setLPad(7);
        a->setLimitSize(QSizeF(320, 200));
        a->prepareToBeDeleted();
    }
    // By the time the first input has been torn down, its padding is in the shared map under its
    // display name.
    EXPECT_EQ(WindowInput::savedSettings().value(QStringLiteral("Term-shell")).toMap().value(QStringLiteral("lPad")).toInt(), 7);
    // Saving, emptying the map and loading again means the values the second input shows can have
    // come only from storage.
    WindowInput::saveToAppSupport();
    WindowInput::setSavedSettings({});
    WindowInput::loadFromAppSupport();
    auto b = WindowInput::create();
    b->setAppName(QStringLiteral("Term"));
    b->setWinName(QStringLiteral("shell"));
    b->loadController();
    EXPECT_EQ(b->lPad(), 7);
    EXPECT_EQ(b->limitSize(), QSizeF(320, 200));
    // Back at the defaults without a date: the entry goes instead of being stored.
    b->setLPad(0);
    b->setLimitSize(QSizeF(640, 480));
    b->prepareToBeDeleted();
    EXPECT_FALSE(WindowInput::savedSettings().contains(QStringLiteral("Term-shell")));
    qunsetenv("XDG_DATA_HOME");
}

TEST(WindowInput, SnapshotWithoutRateLetsEveryFrameThrough)
{
    auto in = WindowInput::create();
    // A rate other than 0 is set first, so the 0 expected after loading a snapshot without "fps"
    // shows that loading resets the rate and doesn't leave the old one.
    in->setThrottlerFPS(12);
    const QVariantMap snap = in->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("fps")).toDouble(), 12);
    EXPECT_EQ(snap.value(QStringLiteral("forceEnabled")).toBool(), false);
    in->loadSnapshot({{QStringLiteral("forceEnabled"), false}});
    EXPECT_EQ(in->throttlerFPS(), 0);
}

// An input without application and window name stays disabled after enable(), but the attempt
// still records its date.
TEST(WindowInput, WithoutNamesEnablingMakesNoTap)
{
    auto in = WindowInput::create();
    in->enable();
    EXPECT_FALSE(in->enabled());
    EXPECT_TRUE(in->lastEnableDate().isValid());
    in->disable();
}

TEST(WindowVidInputsCtrlr, ListsOnlyTitledOnScreenWindowsLargerThanOnePoint)
{
    // Each rejected row breaks a single condition, so a failure points at the check concerned. A
    // side of exactly 1 is refused, while 2 x 2 passes.
    const std::pair<PLX11WindowInfo, bool> cases[] = {
        {win(1, QStringLiteral("App"), QStringLiteral("T")), true},
        {win(2, QStringLiteral("App"), QStringLiteral("T"), {0, 0, 1, 50}), false},
        {win(3, QStringLiteral("App"), QStringLiteral("T"), {0, 0, 50, 1}), false},
        {win(4, QStringLiteral("App"), QString()), false},
        {win(5, QString(), QStringLiteral("T")), false},
        {win(6, QStringLiteral("App"), QStringLiteral("T"), {0, 0, 50, 50}, false), false},
        {win(7, QStringLiteral("App"), QStringLiteral("T"), {0, 0, 2, 2}), true},
    };
    for (const auto& [w, listed] : cases)
        EXPECT_EQ(WindowVidInputsCtrlr::isListable(w), listed) << w.window;
}

// Runs one controller through four lists in a row; each step builds on the table left by the one
// before, so their order matters.
TEST(WindowVidInputsCtrlr, MergeKeepsInputsByNumberAndPostsWhatChanged)
{
    Table table;
    WindowVidInputsCtrlr ctrl;
    Posts posts;
    // Windows 10 and 11 share application and title, so the second one is numbered. Three windows
    // arrive, yet each notification is posted once per merge, not once per window.
    ctrl.mergeWindowList({win(10, QStringLiteral("Ed"), QStringLiteral("doc")), win(11, QStringLiteral("Ed"), QStringLiteral("doc")),
                          win(20, QStringLiteral("Pix"), QStringLiteral("art"))});
    EXPECT_EQ(namesOf(ProjVideoInputs::windowInputs()), (QStringList{QStringLiteral("Ed-doc"), QStringLiteral("Ed-doc 2"), QStringLiteral("Pix-art")}));
    EXPECT_EQ(posts.list, 1);
    EXPECT_EQ(posts.name, 1);
    // The table's key is the window number written as text. The padding set on this object serves
    // later to show that a merge keeps the user's settings.
    const auto first = ProjVideoInputs::windowInputWithUniqueID(QStringLiteral("10"));
    ASSERT_TRUE(first);
    first->setLPad(4);

    // Moved: the same object, a property change only.
    posts.reset();
    ctrl.mergeWindowList({win(10, QStringLiteral("Ed"), QStringLiteral("doc"), {50, 60, 300, 200}), win(11, QStringLiteral("Ed"), QStringLiteral("doc")),
                          win(20, QStringLiteral("Pix"), QStringLiteral("art"))});
    // Compares the pointers: the merge updated the existing input and did not put a new one in its
    // place.
    EXPECT_EQ(ProjVideoInputs::windowInputWithUniqueID(QStringLiteral("10")), first);
    EXPECT_EQ(first->frame(), QRectF(50, 60, 300, 200));
    EXPECT_EQ(posts.list, 0);
    EXPECT_EQ(posts.property, 1);
    EXPECT_EQ(posts.name, 0);

    // Retitled: keeps its padding, takes a new name; the last window of Pix closes.
    posts.reset();
    // The list change comes from the closed Pix window, the property change from the new title,
    // and the name change from both, which still makes one post.
    ctrl.mergeWindowList({win(10, QStringLiteral("Ed"), QStringLiteral("notes"), {50, 60, 300, 200}), win(11, QStringLiteral("Ed"), QStringLiteral("doc"))});
    EXPECT_EQ(first->MirxName(), QStringLiteral("Ed-notes"));
    EXPECT_EQ(first->lPad(), 4);
    EXPECT_EQ(posts.list, 1);
    EXPECT_EQ(posts.property, 1);
    EXPECT_EQ(posts.name, 1);
    // The application's own entry goes with its last window; no empty group stays behind.
    EXPECT_FALSE(ProjVideoInputs::windowInputs().contains(QStringLiteral("Pix")));
    EXPECT_FALSE(ProjVideoInputs::windowInputWithMirxName(QStringLiteral("Pix-art")));

    // The same list again: nothing.
    posts.reset();
    // Input 10 has padding 4 while the description built for comparison has none, and still
    // nothing is posted: the comparison leaves the user's settings out.
    ctrl.mergeWindowList({win(10, QStringLiteral("Ed"), QStringLiteral("notes"), {50, 60, 300, 200}), win(11, QStringLiteral("Ed"), QStringLiteral("doc"))});
    EXPECT_EQ(posts.list + posts.property + posts.name, 0);
}

TEST(WindowVidInputsCtrlr, NamesAreUniqueAcrossKinds)
{
    // Application "Screen" with title "0" produces the very name a display input could ask for.
    Table table;
    WindowVidInputsCtrlr ctrl;
    ctrl.mergeWindowList({win(30, QStringLiteral("Screen"), QStringLiteral("0"))});
    // A window input already holds "Screen-0"; the registry checks every kind.
    EXPECT_FALSE(ProjVideoInputs::isThisDeviceNameUnique(QStringLiteral("Screen-0")));
    EXPECT_EQ(ProjVideoInputs::createUniqueNameForDeviceName(QStringLiteral("Screen-0")), QStringLiteral("Screen-0 2"));
}

// Each size is listed at the full rate and then at half of it. A rate of 75 is capped at 60, and
// the half of 1 is raised back to 1. An unknown rate of 0 takes the nominal rate, or 60 when that
// is 0 too. Sizes halve from the full pixel size: scale 3 on 100 points gives 300, 150 and 75, and
// scale 0.5 gives no entry.
TEST(DisplayInput, FormatEntriesFromTheScreen)
{
    struct Case {
        double rate;
        QSizeF points;
        double scale;
        double nominal;
        QStringList titles;
    } cases[] = {
        {60, {1440, 900}, 2, 30, {"2880 x 1800 (60.00 fps)", "2880 x 1800 (30.00 fps)", "1440 x 900 (60.00 fps)", "1440 x 900 (30.00 fps)"}},
        {59.94, {1920, 1080}, 1, 30, {"1920 x 1080 (59.94 fps)", "1920 x 1080 (29.97 fps)"}},
        {75, {1024, 768}, 1, 30, {"1024 x 768 (60.00 fps)", "1024 x 768 (30.00 fps)"}},
        {1, {100, 100}, 1, 30, {"100 x 100 (1.00 fps)", "100 x 100 (1.00 fps)"}},
        {0, {100, 100}, 1, 25, {"100 x 100 (25.00 fps)", "100 x 100 (12.50 fps)"}},
        {0, {100, 100}, 1, 0, {"100 x 100 (60.00 fps)", "100 x 100 (30.00 fps)"}},
        {60, {100, 100}, 3, 30, {"300 x 300 (60.00 fps)", "300 x 300 (30.00 fps)", "150 x 150 (60.00 fps)", "150 x 150 (30.00 fps)",
                                  "75 x 75 (60.00 fps)", "75 x 75 (30.00 fps)"}},
        {60, {100, 100}, 0.5, 30, {}},
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const auto& e : DisplayInput::formatEntries(c.rate, c.points, c.scale, c.nominal))
            titles << e.title;
        EXPECT_EQ(titles, c.titles) << c.rate << " " << c.scale;
    }
    // Titles are rounded text, so two entries are also checked by their values: index 1 is the
    // full size at half rate, index 2 the half size at full rate.
    const auto e = DisplayInput::formatEntries(60, {1440, 900}, 2, 30);
    // Stops the test here on a wrong count, as the next lines index into the list.
    ASSERT_EQ(e.size(), 4);
    EXPECT_EQ(e[1].r, 30);
    EXPECT_EQ(e[2].s, 0.5);
}
