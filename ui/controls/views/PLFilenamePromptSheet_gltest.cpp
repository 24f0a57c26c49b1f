/*
 * Drives real sheets on a shown window and a temporary folder, and checks what reaches the
 * completion handler. The tests set the name field, call the button handlers directly and compare
 * the whole list of recorded answers, so an extra call fails as surely as a missing one. A
 * replaceable responder answers the collision alert in place of a person.
 */
#include "ui/controls/views/PLFilenamePromptSheet.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/testing/PLLogCapture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the answers in arrival order. The handler captures this object by address, so it must stay
// in place for as long as a sheet can still answer.
struct Answers {
    QList<QPair<int, QString>> got;
    PLFilenamePromptSheet::Completion handler()
    {
        return [this](int response, const QString& path) { got.append({response, path}); };
    }
};

struct PLFilenamePromptSheetTest : ::testing::Test {
    void SetUp() override
    {
        window.resize(400, 300);
        window.show();
        QApplication::processEvents();
    }
    // The responder outlives a single test, while the lambdas set on it refer to locals of the
    // test body.
    void TearDown() override { PLFoundationSeams::alertResponder.reset(); }
    PLFilenamePromptSheet* open(const QString& initial = "take")
    {
        PLFilenamePromptSheet::presentOnWindow(&window, "Save Clip", "Name the clip", initial, "mov", dir.path(),
                                               answers.handler());
        // presentOnWindow returns nothing, so the new sheet is taken from the end of the open
        // list; null means none was shown.
        const auto open = PLFilenamePromptSheet::openSheets();
        return open.isEmpty() ? nullptr : open.last();
    }
    void type(PLFilenamePromptSheet* sheet, const QString& text)
    {
        sheet->filenameField()->setText(text);
        // Setting the text in code does not emit textEdited, so the change handler is called by
        // hand.
        sheet->controlTextDidChange();
    }
    void touch(const QString& name)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QWidget window;
    QTemporaryDir dir;
    // Destroyed before the window, whose end makes an open sheet answer, so a test has to finish
    // its sheets before it returns.
    Answers answers;
};

} // namespace

TEST_F(PLFilenamePromptSheetTest, TypedNamesAreCleanedIntoNamesInsideTheFolder)
{
    PLFilenamePromptSheet* sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->extensionLabel()->text(), ".mov");
    EXPECT_EQ(sheet->saveButton()->text(), "Save");
    EXPECT_EQ(sheet->titleField()->text(), "Save Clip");
    // A typed extension is dropped whatever its case, spaces are trimmed again after that, and
    // slashes become dashes: "take .mov" gives "take", then "take.mov". A bare ".mov" is kept as
    // the base name, since dropping it would leave nothing.
    const struct {
        const char* typed;
        const char* file;   // empty: nothing can be saved
    } cases[] = {
        {"clip.MOV", "clip.mov"}, {" a/b ", "a-b.mov"}, {".mov", ".mov.mov"}, {"take .mov", "take.mov"},
        {"../../etc/x", "..-..-etc-x.mov"}, {"..", "...mov"}, {"   ", ""}, {"", ""},
    };
    for (const auto& c : cases) {
        type(sheet, c.typed);
        if (!*c.file) {
            EXPECT_TRUE(sheet->pendingFinalPath().isEmpty()) << c.typed;
            EXPECT_FALSE(sheet->saveButton()->isEnabled()) << c.typed;
        } else {
            EXPECT_EQ(sheet->pendingFinalPath(), dir.filePath(c.file)) << c.typed;
            EXPECT_TRUE(sheet->saveButton()->isEnabled()) << c.typed;
        }
    }
    sheet->cancelButtonUsed();
    // An empty and a null QString compare equal, so this checks for an empty path.
    EXPECT_EQ(answers.got, (QList<QPair<int, QString>>{{0, QString()}}));
}

TEST_F(PLFilenamePromptSheetTest, AnEmptyExtensionNeverNamesTheFolderAboveIt)
{
    // Presented directly because open() fixes the extension to "mov".
    PLFilenamePromptSheet::presentOnWindow(&window, "t", "m", ".", "", dir.path(), answers.handler());
    PLFilenamePromptSheet* sheet = PLFilenamePromptSheet::openSheets().last();
    EXPECT_TRUE(sheet->pendingFinalPath().isEmpty());   // "." + "." is ".."
    type(sheet, "x");
    // The dot is added even with an empty extension: "x" + "." + "" is "x.".
    EXPECT_EQ(sheet->pendingFinalPath(), dir.filePath("x."));
    sheet->saveButtonUsed();
    EXPECT_EQ(answers.got, (QList<QPair<int, QString>>{{1, dir.filePath("x.")}}));
}

TEST_F(PLFilenamePromptSheetTest, ATakenNameWarnsAndSavesAtOnce)
{
    touch("take.mov");
    PLFilenamePromptSheet* sheet = open("take");
    QPointer<PLFilenamePromptSheet> alive(sheet);
    EXPECT_TRUE(sheet->pendingCollision());
    EXPECT_EQ(sheet->saveButton()->text(), "Replace");
    EXPECT_FALSE(sheet->collisionWarningField()->isHidden());
    EXPECT_EQ(sheet->collisionWarningField()->text(), "will overwrite \"take.mov\"");
    int alerts = 0;
    PLFoundationSeams::alertResponder.set([&alerts](const PLAlertRequest&) {
        ++alerts;
        return PLAlertAnswer{};
    });
    // The button already reads "Replace", so pressing it is the consent and no alert may follow.
    sheet->saveButtonUsed();
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(answers.got, (QList<QPair<int, QString>>{{1, dir.filePath("take.mov")}}));
    // Once only, whatever else arrives.
    sheet->cancelButtonUsed();
    sheet->reject();
    EXPECT_EQ(answers.got.size(), 1);
    EXPECT_TRUE(PLFilenamePromptSheet::openSheets().isEmpty());
    // A deleteLater takes effect when its event is delivered, so that event is sent here before
    // the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

TEST_F(PLFilenamePromptSheetTest, AFileThatAppearsLateIsAskedAbout)
{
    PLFilenamePromptSheet* sheet = open("late");
    EXPECT_EQ(sheet->saveButton()->text(), "Save");
    touch("late.mov");   // after the button was titled
    QStringList asked;
    int button = 1000;   // "Cancel"
    // Captured by reference, so changing the button variable later changes the next answer.
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        asked = {r.title, r.message, r.button1, r.button2};
        return PLAlertAnswer{button, false};
    });
    sheet->saveButtonUsed();
    EXPECT_EQ(asked, QStringList({"A file named \"late.mov\" already exists in this folder.", "Overwrite the existing file?",
                                  "Cancel", "Replace"}));
    EXPECT_TRUE(answers.got.isEmpty());   // "Cancel" leaves the prompt open
    EXPECT_EQ(PLFilenamePromptSheet::openSheets(), QList<PLFilenamePromptSheet*>{sheet});

    button = 1001;   // "Replace"
    touch("late2.mov");
    type(sheet, "late2");
    // Typing a taken name titles the button "Replace"; putting "Save" back imitates a file that
    // appeared after the titling, and this time the alert answers 1001.
    sheet->saveButton()->setText("Save");
    sheet->saveButtonUsed();
    EXPECT_EQ(answers.got, (QList<QPair<int, QString>>{{1, dir.filePath("late2.mov")}}));
}

TEST_F(PLFilenamePromptSheetTest, MissingArgumentsAnswerAtOnce)
{
    PLLogCapture log;
    // First a null folder, then a null window: both answer (0, empty) before the call returns, and
    // both are logged.
    PLFilenamePromptSheet::presentOnWindow(&window, "t", "m", "x", "mov", QString(), answers.handler());
    PLFilenamePromptSheet::presentOnWindow(nullptr, "t", "m", "x", "mov", dir.path(), answers.handler());
    EXPECT_EQ(answers.got, (QList<QPair<int, QString>>{{0, QString()}, {0, QString()}}));
    EXPECT_EQ(log.count("err: nil arg, +[PLFilenamePromptSheet presentOnWindow:"), 2);
    EXPECT_TRUE(PLFilenamePromptSheet::openSheets().isEmpty());

    // A sheet whose window goes away still answers, once.
    auto* host = new QWidget;
    host->show();
    PLFilenamePromptSheet::presentOnWindow(host, "t", "m", "x", "mov", dir.path(), answers.handler());
    delete host;
    EXPECT_EQ(answers.got.size(), 3);
    EXPECT_TRUE(PLFilenamePromptSheet::openSheets().isEmpty());
}
