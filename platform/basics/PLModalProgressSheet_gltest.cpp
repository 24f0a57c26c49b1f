#include "platform/basics/PLModalProgressSheet.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The test programs run a QGuiApplication, not a widget application, so the dialog itself is
// not shown here; what the owner and a worker rely on (state, completion once) is.

TEST(PLModalProgressSheet, WorkerReportsProgressAndCloseCompletesOnce)
{
    auto sheet = PLModalProgressSheet::create();
    sheet->setTitleLabel(QStringLiteral("Compiling Shaders"));
    sheet->setShowTopLabel(true);
    sheet->setTopLabel(QString());
    sheet->setShowTopBar(true);
    sheet->setTopBarIndeterminate(false);
    sheet->setTopBarValue(0);

    std::atomic<int> calls{0};
    std::atomic<int> code{0};
    std::atomic<bool> onMainThread{false};
    const auto mainId = std::this_thread::get_id();
    sheet->beginSheetModalForWindow(nullptr, [&](int rc) {
        ++calls;
        code = rc;
        onMainThread = std::this_thread::get_id() == mainId;
    });
    EXPECT_TRUE(sheet->isShowing());

    std::thread worker([s = sheet] {
        const double values[] = {0.25, std::nan(""), 7.0, -1.0, 0.5};
        for (double v : values)
            s->setTopBarValue(v);
        s->setTopLabel(QStringLiteral("blur.fs"));
        s->closeWithReturnCode(-1002);
        s->closeWithReturnCode(5);
    });
    worker.join();
    sheet.reset();   // the queued close keeps the sheet until the completion has run

    for (int i = 0; i < 400 && calls.load() == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(code.load(), -1002);
    EXPECT_TRUE(onMainThread.load());
}

TEST(PLModalProgressSheet, ValuesAreClampedAndNaNIgnored)
{
    auto sheet = PLModalProgressSheet::create();
    struct Case {
        double in, kept;
    };
    const Case cases[] = {{0.3, 0.3}, {std::nan(""), 0.3}, {2.0, 1.0}, {-0.5, 0.0}, {INFINITY, 1.0}};
    for (const Case& c : cases) {
        sheet->setTopBarValue(c.in);
        EXPECT_DOUBLE_EQ(sheet->topBarValue(), c.kept) << c.in;
    }
    // Closing a sheet never begun, then beginning it: nothing shows and nothing is called.
    int calls = 0;
    sheet->closeWithReturnCode(1);
    sheet->beginSheetModalForWindow(nullptr, [&](int) { ++calls; });
    EXPECT_FALSE(sheet->isShowing());
    sheet->closeWithReturnCode(1);
    EXPECT_EQ(calls, 0);
}
