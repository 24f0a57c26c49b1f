/*
 * Drives message boxes from inside the blocking call that opens them. A test first arms a
 * repeating timer, then asks for an alert; the timer fires while the box is up, and the function
 * handed over records what the box shows and presses something, which lets the call return. The
 * arming has to come first, since the calling code goes no further until the box is answered. The
 * first test sets its own responder instead and checks that no modal widget is up.
 */
#include "platform/foundation/PLRunAlertPanel.h"

#include "platform/foundation/PLFoundationSeams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Waits (on the main thread's event loop) for the next modal message box and hands it to `act`.
void answerNextBox(std::function<void(QMessageBox*)> act)
{
    // Owned by the application, as this function returns at once. `act` runs later, so whatever it
    // captures by reference must still exist then.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before `act`, so one arming answers one box even if `act` lets events run. The
        // deletion is deferred because this running lambda, with `act` inside it, belongs to the
        // timer's connection.
        poll->stop();
        poll->deleteLater();
        act(box);
    });
    poll->start();
}

QAbstractButton* buttonTitled(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == title)
            return b;
    return nullptr;
}

QStringList titles(QMessageBox* box)
{
    QStringList out;
    for (QAbstractButton* b : box->buttons())
        out.append(b->text());
    // Sorted, so callers compare against alphabetical lists and not the order in which the box
    // keeps its buttons.
    out.sort();
    return out;
}

} // namespace

TEST(PLRunAlertPanelWindow, AResponderIsAskedInsteadOfShowingABox)
{
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    // Starts as true, so the check below also fails if the responder is never asked.
    bool modalDuringAnswer = true;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest&) {
        modalDuringAnswer = QApplication::activeModalWidget() != nullptr;
        return PLAlertAnswer{1002, false};
    });
    EXPECT_EQ(PLRunAlertPanel(QStringLiteral("Warning!"), QStringLiteral("m"), QStringLiteral("A"),
                              QStringLiteral("B"), QStringLiteral("C")),
              1002);
    EXPECT_FALSE(modalDuringAnswer);
    // The responder refers to a local of this test, so it is cleared before that local goes out of
    // scope.
    PLFoundationSeams::alertResponder.reset();
}

// The box the program answers alerts with (the widget tests' main sets it for every test).
TEST(PLRunAlertPanelWindow, TheBoxAsksAndItsButtonIsTheAnswer)
{
    ASSERT_TRUE(PLFoundationSeams::alertResponder.isSet());
    const struct {
        const char* b1;
        const char* b2;
        const char* b3;
        const char* click;   // nullptr: press Escape
        QStringList shown;
        int answer;
    } cases[] = {
        {"Yes", "Keep Cues", "Cancel", "Cancel", {"Cancel", "Keep Cues", "Yes"}, 1002},
        {"Yes", "Keep Cues", "Cancel", "Keep Cues", {"Cancel", "Keep Cues", "Yes"}, 1001},
        {"Continue", "Stop", "", "Continue", {"Continue", "Stop"}, 1000},
        {"", "", "", "OK", {"OK"}, 1000},
        {"Continue", "Stop", "", nullptr, {"Continue", "Stop"}, 1001},   // Escape takes the second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click ? c.click : "Escape");
        QStringList seen;
        QString text, informative;
        answerNextBox([&](QMessageBox* box) {
            seen = titles(box);
            text = box->text();
            informative = box->informativeText();
            if (!c.click) {
                // sendEvent delivers before it returns and takes no ownership, so an event on the
                // stack will do.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(box, &escape);
                return;
            }
            QAbstractButton* b = buttonTitled(box, QString::fromLatin1(c.click));
            ASSERT_NE(b, nullptr);
            b->click();
        });
        const int answer = PLRunAlertPanel(QStringLiteral("Warning!"), QStringLiteral("Are you sure?"),
                                           QString::fromLatin1(c.b1), QString::fromLatin1(c.b2),
                                           QString::fromLatin1(c.b3));
        // The callback has filled `seen` and both texts by now. In the first row Cancel is the
        // third title, so the answer is 1000 + 2 = 1002, although Cancel comes first in the sorted
        // list.
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(seen, c.shown);
        // The request's title is expected as the box's main text, and its message as the
        // informative text.
        EXPECT_EQ(text, QStringLiteral("Warning!"));
        EXPECT_EQ(informative, QStringLiteral("Are you sure?"));
    }
}

TEST(PLRunAlertPanelWindow, SuppressionBoxAndCallsFromAnotherThread)
{
    PLAlertRequest r;
    r.title = QStringLiteral("Early Metal Drivers Detected");
    r.message = QStringLiteral("m");
    r.button1 = QStringLiteral("OK");
    r.suppressionButton = true;
    answerNextBox([](QMessageBox* box) {
        ASSERT_NE(box->checkBox(), nullptr);
        box->checkBox()->setChecked(true);
        buttonTitled(box, QStringLiteral("OK"))->click();
    });
    const PLAlertAnswer a = PLRunAlert(r);
    EXPECT_EQ(a.button, 1000);
    EXPECT_TRUE(a.suppressed);

    // Off the main thread the box is shown on main while the caller waits.
    std::atomic<int> answer{0};
    std::atomic<bool> onMain{false};
    answerNextBox([&](QMessageBox* box) {
        onMain = QThread::currentThread() == qApp->thread();
        buttonTitled(box, QStringLiteral("Stop"))->click();
    });
    std::thread worker([&] {
        answer = PLRunAlertPanel(QStringLiteral("Off main"), QStringLiteral("m"), QStringLiteral("Go"),
                                 QStringLiteral("Stop"));
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Main keeps processing events because the worker's box is shown here: joining at once would
    // leave each thread waiting for the other. An answer is 1000 or more, so 0 means the worker
    // has none yet; the loop gives up after 60 seconds.
    while (answer.load() == 0 && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(answer.load(), 1001);
    EXPECT_TRUE(onMain.load());
}
