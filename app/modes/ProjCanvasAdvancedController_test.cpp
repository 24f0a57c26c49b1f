/*
 * Runs the advanced output mode against two fake screens, a temporary folder and the standard user
 * defaults, then reads back the window list, the display assignment, undo names, alerts and stored
 * values. The tests put windows into the list directly or through CSV text, call recalculate() or
 * an action that triggers it, and look up which display's window array holds them. Live copies are
 * simulated by filling the canvas's display list with copies, so no output window opens. Defaults,
 * screen source, alert responder, renderer flag and that display list are process-wide, so the
 * fixture prepares them before a test and clears most of them afterwards.
 */
#include "app/modes/ProjCanvasAdvancedController.h"

#include "app/canvas/Canvas.h"
#include "app/modes/PCARectText.h"
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/PLRectString.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Two equal screens side by side that meet at x = 1920. A frame starting at x = 2000 therefore
// lies on the second one, and a frame from 960 to 2880 covers half of both.
const QRectF kScreen0(0, 0, 1920, 1080);
const QRectF kScreen1(1920, 0, 1920, 1080);

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Owns one mode with its canvas and stands in for the settings window. Windows and displays are
// held by shared pointers, so a test can keep one and watch it after the mode has changed it.
class AdvancedMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the mode's first recalculation, which loads the stored layout: windows
        // left in the defaults by an earlier test would otherwise shift the list indices and
        // counts.
        for (const char* key : {"ProjFullscreenAdvWindows", "lastCSVImportFile", "lastCSVImportLocation"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
        screens_.frames = {kScreen0, kScreen1};
        // The source is a plain pointer to a fixture member, so it has to be taken back before the
        // fixture is destroyed; TearDown does that.
        ProjScreens::setSource(&screens_);
        // Answers alerts with a default answer and records them as "title: message", so a test can
        // count them and check their text without a dialog.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts.append(r.title + QStringLiteral(": ") + r.message);
            return PLAlertAnswer{};
        });
        // Set before the canvas is created, the same order as in the render thread case further
        // down, which switches the flag off first and then builds its own canvas.
        Canvas::setDisplayDrivenRendererFlag(true);
        canvas = Canvas::create();
        mode = std::make_unique<ProjCanvasAdvancedController>(canvas);
        // The settings window's update: recalculate when asked; the push is the settings
        // window's (and needs real screens), so it is counted only.
        mode->setUpdateDisplayArraysHandler([this](ProjCanvasController* m, bool) {
            // Counts requests whether or not a recalculation follows, so a test can prove that an
            // edit asked for none.
            ++updates;
            if (m->needsRecalc())
                m->recalculate();
        });
        for (const QRectF& f : screens_.frames)
            addDisplay(f);
        // Doing the first load here means that later recalculations in a test work on the windows
        // the test added itself.
        mode->recalculate();   // reads the (empty) defaults
    }
    void TearDown() override
    {
        // The live display list outlives the fixture, so copies made by makeLiveCopies() would
        // still be found by the next test's lookups.
        CanvasOutputs::mainOutputs().displayArray().lockRemoveAllObjects();
        // The mode goes before the screen source is withdrawn and before its canvas is prepared
        // for deletion, so it is not left running without either.
        mode.reset();
        PLFoundationSeams::alertResponder.reset();
        ProjScreens::setSource(nullptr);
        canvas->prepareToBeDeleted();
    }
    void addDisplay(const QRectF& frame)
    {
        auto d = CanvasDisplayPtr::create();
        d->setDisplayFrame(frame);
        // The count is read before the display is added, so numbers start at 0 and match the index
        // in the array: the fixture's two displays get 0 and 1.
        d->setScreenNumber(qint32(mode->displayArray().lockCount()));
        mode->displayArray().lockAddObject(d);
    }
    // Bypasses the mode's actions: no undo step and no recalculation, so the window is on no
    // display until the test recalculates. The default sizing mode 2 is stretch. The returned
    // pointer is the list's own object until an undo or an import replaces the list's contents.
    std::shared_ptr<CanvasWindowPtr> addWindow(const QRectF& frame, const QRectF& source = QRectF(0, 0, 1920, 1080),
                                               qint64 sizingMode = 2)
    {
        auto w = CanvasWindowPtr::create();
        w->setDisplayFrame(frame);
        w->setSourceRect(source);
        w->setCanvasSizingMode(sizingMode);
        mode->windArray().lockAddObject(w);
        return w;
    }
    // The display index each window of the list was given; -1 for none.
    QList<int> assignment() const
    {
        // The result follows the order of the window list, so entry i belongs to window(i).
        // Displays are compared by object, which works because the mode's displays hold the model
        // windows themselves, not copies.
        QList<int> out;
        const auto displays = mode->displayArray().lockCreateArrayCopy();
        for (const auto& w : mode->windArray().lockCreateArrayCopy()) {
            int found = -1;
            for (int i = 0; i < displays.size(); ++i)
                if (displays[i]->windowArray().lockContainsObject(w))
                    found = i;
            out.append(found);
        }
        return out;
    }
    // The canvas's live displays become copies of the mode's (without opening windows).
    void makeLiveCopies()
    {
        // Emptied first so that a second call leaves no stale copies. Call it after a
        // recalculation: windows are reached through their display, so one that is on no display
        // gets no live copy.
        CanvasOutputs::mainOutputs().displayArray().lockRemoveAllObjects();
        for (const auto& d : mode->displayArray().lockCreateArrayCopy())
            CanvasOutputs::mainOutputs().displayArray().lockAddObject(d->copy());
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // The file is closed when this local goes out of scope, so the bytes are written out
        // before the caller parses the path. Opening for writing truncates, which lets the tests
        // reuse a name.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Looks the window up afresh. Use it after an undo, redo or import, when a pointer kept from
    // addWindow() may refer to a window that has left the list.
    std::shared_ptr<CanvasWindowPtr> window(int i) const { return mode->windArray().lockObjectAtIndex(i); }
    qsizetype count() const { return mode->windArray().lockCount(); }

    struct Screens : ProjScreens::Source {
        QList<QRectF> frames;
        QList<QRectF> screenFrames() const override { return frames; }
    } screens_;
    // Removed with its contents when the fixture is destroyed, so exported and imported files
    // leave nothing behind.
    QTemporaryDir dir;
    QStringList alerts;
    int updates = 0;
    std::shared_ptr<Canvas> canvas;
    std::unique_ptr<ProjCanvasAdvancedController> mode;
};

TEST_F(AdvancedMode, EachEnabledWindowGoesToTheDisplayItOverlapsMostTiesToTheEarlierOne)
{
    // The 40/60 row in numbers: a frame from x = 1152 to 3072 has 1920 - 1152 = 768 points on the
    // first screen and 1152 on the second, so the second wins. The row before it has 960 on both
    // and falls to the lower index.
    const struct {
        QRectF frame;
        bool enabled;
        int display;
        const char* why;
    } cases[] = {
        {QRectF(100, 100, 640, 480), true, 0, "fully on the main screen"},
        {QRectF(2000, 100, 640, 480), true, 1, "fully on the second screen"},
        {QRectF(960, 0, 1920, 1080), true, 0, "half on each: the earlier screen"},
        {QRectF(1152, 0, 1920, 1080), true, 1, "40 % / 60 %"},
        {QRectF(5000, 5000, 100, 100), true, -1, "on no screen"},
        {QRectF(100, 100, 640, 480), false, -1, "disabled"},
        {QRectF(100, 100, 0, 480), true, -1, "no width"},
        {QRectF(-100, -100, 200, 200), true, 0, "partly off the main screen"},
    };
    // Windows are added in table order, so the index of a case is also the index of its window in
    // assignment().
    for (const auto& c : cases)
        addWindow(c.frame)->setEnabled(c.enabled);
    mode->recalculate();
    const QList<int> got = assignment();
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(got[i], cases[i].display) << cases[i].why;
    // The mode starts locked, and locked displays are flagged fullscreen even if they hold no
    // window. The unlocking test at the end checks the opposite state.
    for (const auto& d : mode->displayArray().lockCreateArrayCopy())
        EXPECT_TRUE(d->fullscreenFlag());
    EXPECT_FALSE(mode->needsRecalc());

    // A window on no screen is shown once a screen under it appears.
    addDisplay(QRectF(4900, 4900, 400, 400));
    // The window at 5000 to 5100 lies wholly inside the new display's 4900 to 5300. It was skipped
    // before, not removed or disabled, so a recalculation is enough to show it at index 2.
    mode->recalculate();
    EXPECT_EQ(assignment()[4], 2);
}

TEST_F(AdvancedMode, AssignedWindowsMapTheirFrameBackOntoTheirSourceRectangle)
{
    // Stretch example: a frame 960 wide shows 1920 source points, so the factor is 2 and screen x
    // 2880 maps to (2880 - 1920) * 2 = 1920. For fit, 1920 x 1080 scales to 1000 x 562.5 in the
    // square, which leaves (1000 - 562.5) / 2 = 218.75 below the picture. Fill scales by height,
    // so y = 0 still maps to 0.
    const struct {
        QRectF frame, source;
        qint64 mode;
        QPointF screenPoint, sourcePoint;
    } cases[] = {
        {QRectF(1920, 0, 960, 540), QRectF(0, 0, 1920, 1080), 2, QPointF(1920, 0), QPointF(0, 0)},
        {QRectF(1920, 0, 960, 540), QRectF(0, 0, 1920, 1080), 2, QPointF(2880, 540), QPointF(1920, 1080)},
        {QRectF(0, 0, 960, 540), QRectF(960, 540, 960, 540), 2, QPointF(480, 270), QPointF(1440, 810)},
        // Fit of 16:9 into a square: the picture sits 218.75 points up.
        {QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1920, 1080), 0, QPointF(0, 218.75), QPointF(0, 0)},
        // Fill of 16:9 into a square: the sides are cut, the centre stays.
        {QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1920, 1080), 1, QPointF(500, 500), QPointF(960, 540)},
        {QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1920, 1080), 1, QPointF(500, 0), QPointF(960, 0)},
    };
    for (const auto& c : cases) {
        // Starts the case with an empty list so that the recalculation has one window to place.
        mode->windArray().lockRemoveAllObjects();
        auto w = addWindow(c.frame, c.source, c.mode);
        mode->recalculate();
        const auto t = w->displayToCanvasTransform();
        // The transform is checked before it is dereferenced; a window that was given no display
        // would end the test here.
        ASSERT_TRUE(t);
        const QPointF p = t->map(c.screenPoint);
        EXPECT_NEAR(p.x(), c.sourcePoint.x(), 1e-6) << "mode " << c.mode;
        EXPECT_NEAR(p.y(), c.sourcePoint.y(), 1e-6) << "mode " << c.mode;
    }
}

TEST_F(AdvancedMode, OneDisplayDrivesRenderingTheFirstWithWindowsElseTheFirst)
{
    // Lies on the second screen alone, so the first display stays empty and must be passed over.
    addWindow(QRectF(2000, 0, 100, 100));
    mode->recalculate();
    auto displays = mode->displayArray().lockCreateArrayCopy();
    EXPECT_FALSE(displays[0]->drivesCanvasRender());
    EXPECT_TRUE(displays[1]->drivesCanvasRender()) << "the first display that received a window";

    // Changed on the window itself, which asks for nothing, hence the explicit recalculation after
    // it.
    window(0)->setEnabled(false);
    mode->recalculate();
    EXPECT_TRUE(displays[0]->drivesCanvasRender()) << "no display has a window: the first drives";
    EXPECT_FALSE(displays[1]->drivesCanvasRender());

    mode->displayArray().lockRemoveAllObjects();
    mode->recalculate();   // no display: logged, nothing drives, nothing breaks
    EXPECT_FALSE(mode->needsRecalc());

    // With the canvas's render thread driving, no display does.
    Canvas::setDisplayDrivenRendererFlag(false);
    // A separate canvas and mode are built after the flag has changed, so the fixture's own pair
    // is not involved in this case.
    auto threaded = Canvas::create();
    ProjCanvasAdvancedController other(threaded);
    auto d = CanvasDisplayPtr::create();
    d->setDisplayFrame(kScreen0);
    other.displayArray().lockAddObject(d);
    other.recalculate();
    EXPECT_FALSE(d->drivesCanvasRender());
    threaded->prepareToBeDeleted();
    // The flag belongs to the whole process, so it goes back on before the fixture's canvas is
    // torn down and before later tests run.
    Canvas::setDisplayDrivenRendererFlag(true);
}

TEST_F(AdvancedMode, CSVLinesBecomeWindowsPlacedOnTheirScreen)
{
    // Fields run in the order of the header line among the cases. With TL the y is measured down
    // from the screen's top: on a screen 1080 high, y 0 and height 100 give 1080 - 0 - 100 = 980.
    // The screen's left edge is added to x, so x 0 on screen 1 is 1920. Cropping the frame 1800 to
    // 2200 on screen 0 leaves 1920 - 1800 = 120 in width.
    const struct {
        const char* line;
        bool adds;
        QRectF frame;
        qint64 sizing;
        bool flipH, flipV;
        const char* why;
    } cases[] = {
        {"\"Main Output\",0,0,1920,1080,1,TL,0,0,1920,1080,FILL,CROP,0,1", true, QRectF(1920, 0, 1920, 1080), 1, false,
         true, "screen 1, top-left, cropped"},
        {"\"A\",0,0,100,100,0,TL,0,0,100,100,FIT,NOCROP,0,0", true, QRectF(0, 980, 100, 100), 0, false, false,
         "top-left y 0 is 980 up"},
        {"\"A\",0,0,100,100,1,TL,0,0,100,100,,,,", true, QRectF(1920, 980, 100, 100), 2, false, false,
         "top-left on screen 1; empty fields keep stretch"},
        {"\"A\",0,0,100,100,2,BL,10,20,100,100", true, QRectF(10, 20, 100, 100), 2, false, false, "screen 2 of 2 is 0"},
        {"\"A\",0,0,100,100,-1,BL,10,20,100,100", true, QRectF(10, 20, 100, 100), 2, false, false, "screen -1 is 0"},
        {"A,0,0,100,100,1,tl,0,0,100,100,fill,crop,2,0", true, QRectF(1920, 980, 100, 100), 1, true, false,
         "words in any case; flip 2 is on"},
        {"A,0,0,100,100,0,BL,1800,0,400,100,banana,CROP,0,0", true, QRectF(1800, 0, 120, 100), 2, false, false,
         "crop clips to the screen; an unknown word keeps stretch"},
        {"A,0,0,100,100,0,BL, 5.9,0,100,100,COPY", true, QRectF(6, 0, 100, 100), 3, false, false,
         "leading blanks skipped; the frame lands on whole points"},
        {"\"Main Output\"", false, {}, 0, false, false, "only a name"},
        {"Source,SrcX,SrcY,SrcW,SrcH,Screen,Origin,X,Y,W,H,Mode,Crop,FlipH,FlipV", false, {}, 0, false, false,
         "a header line"},
        {",0,0,100,100,0,BL,0,0,100,100", false, {}, 0, false, false, "no name"},
        {"A,0,0,0,0,0,BL,0,0,100,100", false, {}, 0, false, false, "zero source"},
        {"A,0,0,100,100,0,BL,5000,0,100,100,FIT,CROP", false, {}, 0, false, false, "cropped to nothing"},
        {"A,0,0,nan,100,0,BL,0,0,100,100", false, {}, 0, false, false, "nan"},
        {"A,0,0,100,100,0,BL,0,0,1e999,100", false, {}, 0, false, false, "infinite"},
        {"A,1e308,0,1e308,100,0,BL,0,0,100,100", false, {}, 0, false, false, "source right edge past the range"},
        {"A,0,0,100,100,0,BL,0,1e308,100,1e308", false, {}, 0, false, false, "frame top edge past the range"},
        {"A,0,0,100,100,0,TL,0,-1e308,100,-1e308", false, {}, 0, false, false, "top-left flip past the range"},
        {"# A,0,0,100,100,0,BL,0,0,100,100", false, {}, 0, false, false, "a comment"},
    };
    for (const auto& c : cases) {
        alerts.clear();
        // An import replaces the whole list, so the count is 1 or 0 without any clearing between
        // cases. A line that is dropped raises no alert; alerts are for problems with the file.
        mode->parseCSVFile(writeFile(QStringLiteral("one.csv"), QByteArray(c.line) + "\n"));
        ASSERT_EQ(count(), c.adds ? 1 : 0) << c.why;
        EXPECT_TRUE(alerts.isEmpty()) << c.why;
        if (!c.adds)
            continue;
        const auto w = window(0);
        EXPECT_EQ(w->displayFrame(), c.frame) << c.why;
        EXPECT_EQ(w->canvasSizingMode(), c.sizing) << c.why;
        EXPECT_EQ(w->flipH(), c.flipH) << c.why;
        EXPECT_EQ(w->flipV(), c.flipV) << c.why;
        // The format has no field for enabled, so imported windows come in enabled; they are not
        // resizable because the mode is still locked.
        EXPECT_TRUE(w->enabled()) << c.why;
        EXPECT_FALSE(w->userResizable()) << c.why;
    }
    // This path stores the defaults too: parsing a file remembers it and its folder, not just the
    // undoable import built on top.
    mode->parseCSVFile(writeFile(QStringLiteral("one.csv"), "A,0,0,100,100,0,BL,0,0,100,100\n"));
    ASSERT_EQ(count(), 1);
    const auto w = window(0);
    EXPECT_EQ(w->source(), QStringLiteral("A"));
    EXPECT_EQ(w->sourceRect(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(defaults().stringForKey("lastCSVImportFile"), dir.filePath("one.csv"));
    EXPECT_EQ(defaults().stringForKey("lastCSVImportLocation"), QFileInfo(dir.filePath("one.csv")).absolutePath());
}

TEST_F(AdvancedMode, CSVFilesInOtherEncodingsAndLineEndsReadWhole)
{
    const QString line1 = QStringLiteral("\"Caf\u00e9, Bar\",0,0,100,100,0,BL,0,0,100,100");
    const QString line2 = QStringLiteral("\"say \"\"hi\"\"\",0,0,10,10,0,BL,0,0,50,50");
    // The first line ends in CR LF and the second in a lone CR, so both must count as exactly one
    // line end. The comma and the doubled quotes sit inside quoted names and must not split or end
    // the field.
    const QString text = line1 + QStringLiteral("\r\n") + line2 + QStringLiteral("\r");
    // The length is given explicitly for the byte order marks. It matters for the four-byte one
    // below, where a plain C string would stop at its first zero byte.
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    for (QChar ch : text) {
        // Low byte first: U+00E9 is written as E9 00. The big-endian loop below writes the same
        // character as 00 E9.
        utf16.append(char(ch.unicode() & 0xFF));
        utf16.append(char(ch.unicode() >> 8));
    }
    QByteArray utf16be = QByteArray("\xFE\xFF", 2);
    for (QChar ch : text) {
        utf16be.append(char(ch.unicode() >> 8));
        utf16be.append(char(ch.unicode() & 0xFF));
    }
    // This mark begins with the same two bytes as the UTF-16 little-endian one, so a reader has to
    // look at the two zeros that follow before it decides.
    QByteArray utf32 = QByteArray("\xFF\xFE\x00\x00", 4);
    for (QChar ch : text) {
        utf32.append(char(ch.unicode() & 0xFF));
        utf32.append(char(ch.unicode() >> 8));
        // The upper two bytes are zero because the characters used here all lie below U+10000.
        utf32.append('\0');
        utf32.append('\0');
    }
    // Latin-1 gives one byte per character for this text, and apart from the accented letter those
    // bytes are plain ASCII, so replacing that one byte is enough to make it Mac OS Roman.
    QByteArray macRoman = text.toLatin1();
    macRoman.replace('\xE9', '\x8E');   // é in Mac OS Roman, not valid UTF-8
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"utf8.csv", text.toUtf8()},
        {"bom8.csv", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16le.csv", utf16},
        {"utf16be.csv", utf16be},
        {"utf32le.csv", utf32},
        {"roman.csv", macRoman},
    };
    for (const auto& f : files) {
        mode->parseCSVFile(writeFile(QString::fromLatin1(f.name), f.bytes));
        ASSERT_EQ(count(), 2) << f.name;
        EXPECT_EQ(window(0)->source(), QStringLiteral("Caf\u00e9, Bar")) << f.name;
        EXPECT_EQ(window(1)->source(), QStringLiteral("say \"hi\"")) << f.name;
        EXPECT_EQ(window(1)->displayFrame(), QRectF(0, 0, 50, 50)) << f.name;
    }
}

TEST_F(AdvancedMode, BadCSVFilesSayWhatWentWrongAndKeepWhatIsSafe)
{
    // A window that was there before, to tell a refused file (count stays 1) from one that was
    // read and replaced the list.
    addWindow(QRectF(0, 0, 10, 10));
    // Missing file: the alert, the list as it was.
    mode->parseCSVFile(dir.filePath("missing.csv"));
    EXPECT_EQ(count(), 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("Problem loading CSV file: The CSV file you selected could not be loaded, sorry!"));

    // Larger than the bound: refused before it is read.
    alerts.clear();
    // Resizing makes a file one byte over the limit without writing any content, so the case stays
    // quick.
    QFile big(dir.filePath("big.csv"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(PLCSVParser::kMaxFileBytes + 1));
    big.close();
    mode->parseCSVFile(big.fileName());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(alerts.size(), 1);

    // An unclosed quote ends the reading: the lines before stay, and the user is told where.
    alerts.clear();
    mode->parseCSVFile(writeFile("open.csv", "A,0,0,10,10,0,BL,0,0,10,10\n"
                                             "B,0,0,10,10,0,BL,0,0,20,20\n"
                                             "\"C,0,0,10,10,0,BL,0,0,30,30\n"
                                             "D,0,0,10,10,0,BL,0,0,40,40\n"));
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(window(1)->source(), QStringLiteral("B"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("line 3"))) << alerts[0].toStdString();

    // An over-long field drops only its line.
    alerts.clear();
    // One character over the limit. In contrast to the open quote, reading continues with the next
    // line and nothing is reported.
    const QByteArray longName(int(ProjCanvasAdvancedController::kMaxCSVFieldLength) + 1, 'x');
    mode->parseCSVFile(writeFile("long.csv", longName + ",0,0,10,10,0,BL,0,0,10,10\nB,0,0,10,10,0,BL,0,0,20,20\n"));
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(window(0)->source(), QStringLiteral("B"));
    EXPECT_TRUE(alerts.isEmpty());

    // Empty and comment-only files give an empty list.
    mode->parseCSVFile(writeFile("empty.csv", "# nothing\n\n"));
    // A file that can be read but holds no layout line still counts as a successful import, so the
    // previous window B is gone.
    EXPECT_EQ(count(), 0);
}

TEST_F(AdvancedMode, ExportQuotesEveryNameAndImportsBackToTheSameLayout)
{
    // Export cuts the source rectangle's fractions off and does not round them: 12.7 becomes 12
    // and 960.9 becomes 960. The window read back has the shortened values.
    auto a = addWindow(QRectF(1920, 0, 960, 540), QRectF(12.7, 0, 960.9, 540), 1);
    a->setSource(QStringLiteral("Cam, \"left\""));
    a->setFlipV(true);
    auto b = addWindow(QRectF(0, 0, 640, 480), QRectF(0, 0, 640, 480), 3);   // no source
    b->setFlipH(true);
    // Sizing mode 7 has no word of its own and is written as FIT, so it comes back as mode 0. The
    // frame's negative x survives because the export says NOCROP.
    addWindow(QRectF(-10, 20, 100, 100), QRectF(1, 2, 3, 4), 7)->setSource(QStringLiteral("X"));
    const QByteArray text = mode->exportCSVText();
    // Frames are written in global coordinates: screen 0 with BL adds no offset because that
    // screen starts at (0, 0). The window on the second screen thus keeps its x of 1920 and still
    // returns there.
    EXPECT_EQ(text, QByteArray("\"Cam, \"\"left\"\"\",12,0,960,540,0,BL,1920,0,960,540,FILL,NOCROP,0,1\n"
                               "\"Main Output\",0,0,640,480,0,BL,0,0,640,480,COPY,NOCROP,1,0\n"
                               "\"X\",1,2,3,4,0,BL,-10,20,100,100,FIT,NOCROP,0,0\n"));

    const QString path = dir.filePath("layout.csv");
    ASSERT_TRUE(mode->exportCSVToFile(path, dir.path()));
    EXPECT_EQ(defaults().stringForKey("lastCSVImportFile"), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);

    // Taken before the import, to show that even an unchanged layout is rebuilt from new windows
    // with new ids. Live copies are matched by uuid, so the old ones do not belong to the imported
    // windows.
    const QUuid oldId = window(0)->uuid();
    mode->parseCSVFile(path);
    ASSERT_EQ(count(), 3);
    EXPECT_EQ(window(0)->source(), QStringLiteral("Cam, \"left\""));
    EXPECT_EQ(window(0)->displayFrame(), QRectF(1920, 0, 960, 540));
    EXPECT_EQ(window(0)->sourceRect(), QRectF(12, 0, 960, 540));
    EXPECT_EQ(window(0)->canvasSizingMode(), 1);
    EXPECT_TRUE(window(0)->flipV());
    EXPECT_NE(window(0)->uuid(), oldId);
    EXPECT_EQ(window(1)->source(), QStringLiteral("Main Output"));
    EXPECT_TRUE(window(1)->flipH());
    EXPECT_EQ(window(2)->canvasSizingMode(), 0);
    // Fractions, the missing name and the unknown sizing mode are settled by the first export, so
    // a second pass has nothing left to change.
    EXPECT_EQ(mode->exportCSVText(), text) << "an imported export exports the same";

    // A path that cannot be written: logged and said, not taken for a save.
    alerts.clear();
    // The parent folders do not exist, so the write fails.
    EXPECT_FALSE(mode->exportCSVToFile(dir.filePath("no/such/folder/x.csv"), QString()));
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(AdvancedMode, ImportIsOneUndoStepAndUndoAndRedoAlternate)
{
    auto um = mode->undoManager();
    mode->newOutputClicked();
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(window(0)->displayFrame(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(window(0)->sourceRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(window(0)->canvasSizingMode(), 2);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("New Output Window"));
    EXPECT_EQ(assignment(), QList<int>{0}) << "new windows are recalculated at once";

    // The first line names screen 1 with BL and x 0, which puts its window at x 1920, the second
    // display. The expected assignment is therefore 1, 0.
    mode->importCSVFile(writeFile("two.csv", "A,0,0,10,10,1,BL,0,0,10,10\nB,0,0,10,10,0,BL,0,0,20,20\n"));
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Import Output Window CSV"));
    EXPECT_EQ(assignment(), (QList<int>{1, 0}));

    // Two rounds, because applying a snapshot has to register its opposite: an undo must leave a
    // redo of the same name and the redo must leave an undo again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(um->undo());
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(um->redoActionName(), QStringLiteral("Import Output Window CSV"));
        ASSERT_TRUE(um->redo());
        EXPECT_EQ(count(), 2);
        EXPECT_EQ(window(0)->source(), QStringLiteral("A"));
        EXPECT_EQ(um->undoActionName(), QStringLiteral("Import Output Window CSV"));
    }
    ASSERT_TRUE(um->undo());
    // The second undo takes back the new window that was made before the import, down to the empty
    // list.
    ASSERT_TRUE(um->undo());
    EXPECT_EQ(count(), 0);
    ASSERT_TRUE(um->redo());
    EXPECT_EQ(count(), 1) << "redo brings back an equal window";
    EXPECT_EQ(window(0)->displayFrame(), QRectF(0, 0, 640, 480));

    // Delete without a row does nothing; with one it is a step.
    mode->deleteOutputAtRow(5);
    // Row 5 of a list with one window is outside the table and is ignored.
    EXPECT_EQ(count(), 1);
    mode->deleteOutputAtRow(0);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Delete Output Window"));
}

TEST_F(AdvancedMode, HidingTheMainScreenDisablesOnlyItsWindowsUndoBringsThemBack)
{
    auto um = mode->undoManager();
    // One window on the main screen, one on the second and one on no screen, so that the action
    // can be seen to pick by assigned display.
    addWindow(QRectF(0, 0, 100, 100));
    addWindow(QRectF(2000, 0, 100, 100));
    addWindow(QRectF(5000, 0, 100, 100));
    mode->recalculate();
    mode->killFullscreenOnMainScreen();
    EXPECT_FALSE(window(0)->enabled());
    EXPECT_TRUE(window(1)->enabled());
    EXPECT_TRUE(window(2)->enabled());
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Hide Output Windows on Main Screen"));
    // The first window shows -1 because it is now disabled; the third shows -1 because no screen
    // lies under it, although it is still enabled.
    EXPECT_EQ(assignment(), (QList<int>{-1, 1, -1}));

    ASSERT_TRUE(um->undo());
    EXPECT_TRUE(window(0)->enabled());
    EXPECT_EQ(assignment(), (QList<int>{0, 1, -1}));

    // Nothing on the main screen: no change, no step.
    mode->windArray().lockRemoveObjectAtIndex(0);
    mode->recalculate();
    // Clears the earlier steps, so that canUndo() afterwards speaks for the next call alone.
    um->removeAllActions();
    mode->killFullscreenOnMainScreen();
    EXPECT_FALSE(um->canUndo());
}

TEST_F(AdvancedMode, TableEditsReachTheLiveCopyAtOnceAndAreNamedSteps)
{
    auto um = mode->undoManager();
    auto w = addWindow(QRectF(0, 0, 640, 480));
    mode->recalculate();
    // Comes after the recalculation that put the window on a display, since the copies are made
    // through the displays.
    makeLiveCopies();
    auto live = mode->liveCopyOfWindow(*w);
    ASSERT_TRUE(live);
    ASSERT_NE(live.get(), w.get());

    // The edits up to the matching check must leave this count alone: source, sizing, flips and
    // rectangles go straight to the live copy.
    const int before = updates;
    mode->setWindowSource(w, QStringLiteral("Layer 1"));
    EXPECT_EQ(live->source(), QStringLiteral("Layer 1"));
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Output Window Source"));
    mode->setWindowSizingMode(w, 1);
    EXPECT_EQ(live->canvasSizingMode(), 1);
    mode->setWindowFlipH(w, true);
    mode->setWindowFlipV(w, true);
    EXPECT_TRUE(live->flipH() && live->flipV());
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Output Window Flip V"));
    EXPECT_TRUE(mode->setWindowSourceRectFromText(w, QStringLiteral("(-10, 20.4) : 640.5 x 480")));
    EXPECT_EQ(w->sourceRect(), QRectF(-10, 20, 641, 480));
    EXPECT_EQ(live->sourceRect(), QRectF(-10, 20, 641, 480));
    // Three numbers are refused as a whole: the rectangle keeps its values and the last undo name
    // is still that of the accepted edit.
    EXPECT_FALSE(mode->setWindowSourceRectFromText(w, QStringLiteral("1 2 3")));
    EXPECT_EQ(w->sourceRect(), QRectF(-10, 20, 641, 480));
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Output Window Source Rect"));
    EXPECT_TRUE(mode->setWindowFrameFromText(w, QStringLiteral("(100, 50) : 800 x 600")));
    EXPECT_EQ(live->displayFrame(), QRectF(100, 50, 800, 600));
    EXPECT_EQ(updates, before) << "a window with a live copy moves without a recalculation";

    // Switching a window off changes which display holds it, which cannot be done on the live copy
    // alone, so this edit asks for a recalculation.
    mode->setWindowEnabled(w, false);
    EXPECT_EQ(updates, before + 1);
    EXPECT_EQ(assignment(), QList<int>{-1});
    ASSERT_TRUE(um->undo());
    // Read through window(0), because the undo loads a snapshot and w may no longer be the window
    // in the list.
    EXPECT_TRUE(window(0)->enabled());
    EXPECT_EQ(assignment(), QList<int>{0});

    // A window without a live copy is recalculated when its frame changes (while enabled).
    CanvasOutputs::mainOutputs().displayArray().lockRemoveAllObjects();
    // With the live displays gone there is no copy to move, so a new frame can take effect on
    // screen only through a recalculation.
    const int before2 = updates;
    EXPECT_TRUE(mode->setWindowFrameFromText(window(0), QStringLiteral("2000 0 100 100")));
    EXPECT_EQ(updates, before2 + 1);
    EXPECT_EQ(assignment(), QList<int>{1});
    // Set directly, so the count still stands at one more than before when the next edit is
    // checked.
    window(0)->setEnabled(false);
    EXPECT_TRUE(mode->setWindowFrameFromText(window(0), QStringLiteral("0 0 100 100")));
    EXPECT_EQ(updates, before2 + 1) << "a disabled window's frame changes the table only";
}

TEST_F(AdvancedMode, RectangleTextKeepsEveryDigit)
{
    // Halves round away from zero: 640.5 gives 641 and -0.5 gives -1. The long numbers catch
    // narrower types: 1234567890 does not fit a float exactly, and 12345678902 is beyond a 32-bit
    // integer. Words and punctuation between the numbers are skipped.
    const struct {
        const char* text;
        bool ok;
        QRectF rounded;
    } cases[] = {
        {"(-10, 20.4) : 640.5 x 480", true, QRectF(-10, 20, 641, 480)},
        {"-0.5 0 1 1", true, QRectF(-1, 0, 1, 1)},
        {"1 2 3 4", true, QRectF(1, 2, 3, 4)},
        {"1234567890 1 2 3", true, QRectF(1234567890, 1, 2, 3)},
        {"x=12345678901.5, y=2; 3 by 4 px", true, QRectF(12345678902.0, 2, 3, 4)},
        {"1 2 3", false, {}},
        {"", false, {}},
        {"a b c d", false, {}},
    };
    for (const auto& c : cases) {
        const auto r = PCARectText::rectForText(QString::fromLatin1(c.text));
        ASSERT_EQ(bool(r), c.ok) << c.text;
        if (r)
            EXPECT_EQ(PCARectText::roundedRect(*r), c.rounded) << c.text;
    }
    // Four hundred nines exceed the largest double, about 1.8e308, so the text is refused although
    // it holds four numbers.
    EXPECT_FALSE(PCARectText::rectForText(QString(400, QLatin1Char('9')) + QStringLiteral(" 1 1 1")))
        << "a number past the double range is refused";
    // Text for display cuts towards zero, 12.7 to 12 and -3.9 to -3, whereas roundedRect() would
    // give 13 and -4.
    EXPECT_EQ(PCARectText::textForRect(QRectF(12.7, -3.9, 640.5, 480)), QStringLiteral("(12, -3) : 640 x 480"));
}

TEST_F(AdvancedMode, ThePopOverNudgesAndTypesLiveAndEachOpeningIsOneAdjustStep)
{
    auto um = mode->undoManager();
    auto w = addWindow(QRectF(0, 0, 640, 480), QRectF(100, 100, 200, 50));
    mode->recalculate();
    makeLiveCopies();
    auto live = mode->liveCopyOfWindow(*w);
    PCARectTarget& t = mode->rectTarget();

    // A positive step grows the rectangle at the named edge and the opposite edge stays put.
    // ResizeLeft by -10 moves x from 100 to 110 and cuts the width from 200 to 190, so the right
    // edge remains at 300. Every row starts from the same rectangle.
    const struct {
        PCARectTarget::Control control;
        double step;
        QRectF result;
    } nudges[] = {
        {PCARectTarget::ResizeLeft, -10, QRectF(110, 100, 190, 50)},
        {PCARectTarget::ResizeBottom, -10, QRectF(100, 110, 200, 40)},
        {PCARectTarget::ResizeTop, 5, QRectF(100, 100, 200, 55)},
        {PCARectTarget::ResizeRight, 5, QRectF(100, 100, 205, 50)},
        {PCARectTarget::MoveVert, -1, QRectF(100, 99, 200, 50)},
        {PCARectTarget::MoveHoriz, 10, QRectF(110, 100, 200, 50)},
    };
    for (const auto& n : nudges)
        EXPECT_EQ(PCARectTarget::nudgedRect(QRectF(100, 100, 200, 50), n.control, n.step), n.result);

    int reloads = 0;
    // The returned function is kept and run later, the way the panel does on closing; it makes the
    // undo step.
    auto close = mode->openRectEdit(QStringLiteral("PCASourceRect"), w, [&] { ++reloads; });
    ASSERT_TRUE(close);
    EXPECT_EQ(t.targetRect(), QRectF(100, 100, 200, 50));
    EXPECT_EQ(reloads, 0) << "loading the rectangle is no edit";
    t.segmentedControlUsed(PCARectTarget::ResizeLeft, -10);
    EXPECT_EQ(w->sourceRect(), QRectF(110, 100, 190, 50));
    EXPECT_EQ(live->sourceRect(), QRectF(110, 100, 190, 50));
    EXPECT_TRUE(t.textFieldUsed(PCARectTarget::X, QStringLiteral("12.7")));
    EXPECT_EQ(w->sourceRect().x(), 12.7) << "typed values are kept unrounded";
    // The field shows whole numbers while the window keeps 12.7.
    EXPECT_EQ(t.fieldText(PCARectTarget::X), QStringLiteral("12"));
    // An infinite value is refused and leaves the rectangle alone, while text that is no number is
    // taken as 0, as the next edit shows with a width of 0.
    EXPECT_FALSE(t.textFieldUsed(PCARectTarget::Width, QStringLiteral("1e999")));
    EXPECT_EQ(w->sourceRect().width(), 190);
    EXPECT_TRUE(t.textFieldUsed(PCARectTarget::Width, QStringLiteral("abc")));
    EXPECT_EQ(w->sourceRect().width(), 0);
    // The nudge, the typed x and the width of 0 make three; the refused width did not refresh the
    // cell.
    EXPECT_EQ(reloads, 3);
    EXPECT_FALSE(um->canUndo()) << "the step is made when the pop-over closes";
    close();
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Output Window Adjust"));
    ASSERT_TRUE(um->undo());
    // A single undo takes back all the edits made while the pop-over was open, to the rectangle it
    // was opened with.
    EXPECT_EQ(window(0)->sourceRect(), QRectF(100, 100, 200, 50));
    ASSERT_TRUE(um->redo());
    EXPECT_EQ(window(0)->sourceRect(), QRectF(12.7, 100, 0, 50));

    // An opening that changes nothing is still a step; another identifier opens nothing.
    um->removeAllActions();
    auto close2 = mode->openRectEdit(QStringLiteral("PCAWindowFrame"), window(0), {});
    ASSERT_TRUE(close2);
    EXPECT_EQ(t.targetRect(), QRectF(0, 0, 640, 480));
    close2();
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Output Window Adjust"));
    EXPECT_FALSE(mode->openRectEdit(QStringLiteral("PCASizeMode"), window(0), {}));

    // The frame of a window on no screen moves the model only; closing recalculates it onto
    // the screen it now overlaps most.
    CanvasOutputs::mainOutputs().displayArray().lockRemoveAllObjects();
    // Moved past both screens, so after the recalculation the window has neither a display nor a
    // live copy.
    window(0)->setDisplayFrame(QRectF(9000, 0, 100, 100));
    mode->recalculate();
    auto close3 = mode->openRectEdit(QStringLiteral("PCAWindowFrame"), window(0), {});
    EXPECT_TRUE(t.textFieldUsed(PCARectTarget::X, QStringLiteral("2000.4")));
    EXPECT_EQ(window(0)->displayFrame(), QRectF(2000, 0, 100, 100)) << "frames land on whole points";
    // The model already has its new frame on the second screen, but the assignment waits for the
    // pop-over to close.
    EXPECT_EQ(assignment(), QList<int>{-1});
    close3();
    EXPECT_EQ(assignment(), QList<int>{1});
}

TEST_F(AdvancedMode, StoredLayoutsSurviveBadEntries)
{
    // The keys are those of a stored window. The maps after it break one thing or several, so that
    // loading can be checked field by field.
    QVariantMap good{{"dispFrame", PLRectString::fromRect(QRectF(10, 10, 100, 100))},
                     {"canvSrc", PLRectString::fromRect(QRectF(0, 0, 1920, 1080))},
                     {"canvSizeMode", 1},
                     {"source", "Cam"}};
    QVariantMap wrongTypes{{"dispFrame", 5}, {"canvSrc", QVariantList{1, 2}}, {"canvSizeMode", "x"},
                           {"enabled", QVariantMap{}}, {"source", 3}};
    QVariantMap nanFrame{{"dispFrame", QStringLiteral("{{nan, 0}, {100, 100}}")}};
    QVariantMap zeroSize{{"dispFrame", PLRectString::fromRect(QRectF(10, 10, 0, 100))}};
    QVariantMap negative{{"dispFrame", PLRectString::fromRect(QRectF(10, 10, -100, 100))}};
    // Seven entries, of which the number 7 and the text "x" are no dictionaries, so five windows
    // remain. In the loaded list the NaN frame is index 2, and the zero and negative sizes are 3
    // and 4.
    defaults().setObject(QVariantList{good, 7, QStringLiteral("x"), wrongTypes, nanFrame, zeroSize, negative},
                         "ProjFullscreenAdvWindows");
    // A new mode is needed because the fixture's has already done its first load and would not
    // read these defaults.
    ProjCanvasAdvancedController fresh(canvas);
    for (const auto& d : mode->displayArray().lockCreateArrayCopy())
        fresh.displayArray().lockAddObject(d);
    fresh.recalculate();
    ASSERT_EQ(fresh.windArray().lockCount(), 5) << "entries that are not dictionaries are skipped";
    const auto windows = fresh.windArray().lockCreateArrayCopy();
    EXPECT_EQ(windows[0]->source(), QStringLiteral("Cam"));
    EXPECT_EQ(windows[0]->canvasSizingMode(), 1);
    // The stored value for enabled was a map; a value of the wrong type leaves the fresh window's
    // setting, which is on.
    EXPECT_TRUE(windows[1]->enabled());
    EXPECT_EQ(windows[2]->displayFrame(), QRectF(320, 240, 320, 240)) << "a NaN frame keeps the fresh one";
    // Windows without area are kept but shown nowhere.
    const auto displays = fresh.displayArray().lockCreateArrayCopy();
    for (int i : {3, 4})
        for (const auto& d : displays)
            EXPECT_FALSE(d->windowArray().lockContainsObject(windows[i])) << i;
    EXPECT_TRUE(displays[0]->windowArray().lockContainsObject(windows[0]));

    // Saved and read back equal.
    fresh.pushToPrefs();
    // Has no displays, which does not matter here: the first recalculation loads the layout all
    // the same, and the snapshot holds windows only.
    ProjCanvasAdvancedController again(canvas);
    again.recalculate();
    EXPECT_EQ(again.createSnapshot(), fresh.createSnapshot());

    // A snapshot without "windows" empties the list; none (not a map) changes nothing.
    again.loadSnapshot(QVariant());
    EXPECT_EQ(again.windArray().lockCount(), 5);
    again.loadSnapshot(QVariantMap{});
    EXPECT_EQ(again.windArray().lockCount(), 0);
    // These display objects also belong to the fixture's mode, so they are let go before this
    // local mode is destroyed.
    fresh.displayArray().lockRemoveAllObjects();
}

TEST_F(AdvancedMode, UnlockedWindowsDraggedByTheUserAreTakenIntoTheModelOnLocking)
{
    auto w = addWindow(QRectF(0, 0, 640, 480));
    mode->recalculate();
    makeLiveCopies();
    // Unlocking works on the live side: the copies become resizable and the live displays lose
    // their fullscreen flag.
    mode->lockWindowsUsed(false);
    auto live = mode->liveCopyOfWindow(*w);
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->userResizable());
    for (const auto& d : CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy())
        EXPECT_FALSE(d->fullscreenFlag());

    live->setDisplayFrame(QRectF(300, 200, 640, 480));   // the user drags it
    // Accepted because the mode is unlocked and, with no tab query set, counts as selected. The
    // model window is found from the live one by their common uuid.
    mode->userResizedCanvasWindowNotification(live.get());
    EXPECT_EQ(window(0)->displayFrame(), QRectF(300, 200, 640, 480));
    EXPECT_NE(window(0).get(), live.get()) << "the model holds its own copy";

    mode->justDeselectedInTabView();   // leaving the tab locks
    EXPECT_TRUE(mode->windowsLocked());
    EXPECT_FALSE(live->userResizable());
    // Leaving the tab also writes the layout to the defaults, as no pushToPrefs() was called here.
    // The dragged frame must be in it, not the original one at (0, 0).
    const QVariantList stored = defaults().arrayForKey("ProjFullscreenAdvWindows");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toMap().value("dispFrame").toString(), PLRectString::fromRect(QRectF(300, 200, 640, 480)));
}

} // namespace
