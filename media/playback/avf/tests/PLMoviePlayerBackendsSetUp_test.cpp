/*
 * Fills the process-wide backend registry, then checks the order of its candidates, the fallback,
 * the class picked for sample URLs and the type each entry creates. The registry stays filled
 * after the test, so other tests in the same process see these classes.
 */
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"

#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/static/PLGIFPlayerBackend.h"
#include "media/playback/static/PLPDFPlayerBackend.h"

#include <gtest/gtest.h>

TEST(PLMoviePlayerBackendsSetUp, RegistersGifAndPdfCandidatesAndTheMovieBackendAsFallback)
{
    PLMoviePlayerBackendsSetUp();
    PLMoviePlayerBackendsSetUp();   // a second call replaces, it does not add
    const PLMoviePlayerBackendClasses classes = PLMoviePlayerBackendRegistry::global().classes();
    ASSERT_EQ(classes.candidates.size(), 2);
    EXPECT_EQ(classes.candidates[0].name, "PLGIFPlayerBackend");
    EXPECT_EQ(classes.candidates[1].name, "PLPDFPlayerBackend");
    EXPECT_EQ(classes.fallback.name, "PLAVFPlayerBackend");
    // The fallback carries no URL check of its own; it is what classForURL returns when neither
    // candidate accepts.
    EXPECT_FALSE(classes.fallback.canPlayURL);

    struct Case {
        const char* url;
        const char* backend;
    };
    // The upper-case .GIF in a file URL must still match, while "/m/gif" has no extension and so
    // goes to the fallback, as does the unknown .txt.
    const Case cases[] = {
        {"/m/a.gif", "PLGIFPlayerBackend"},
        {"file:///m/b.GIF", "PLGIFPlayerBackend"},
        {"/m/c.pdf", "PLPDFPlayerBackend"},
        {"/m/d.mov", "PLAVFPlayerBackend"},
        {"/m/e.txt", "PLAVFPlayerBackend"},
        {"/m/gif", "PLAVFPlayerBackend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const PLMoviePlayerBackendClass* cls = classes.classForURL(QString::fromUtf8(c.url));
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls->name, c.backend);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<PLGIFPlayerBackend>(classes.candidates[0].create()));
    EXPECT_TRUE(std::dynamic_pointer_cast<PLPDFPlayerBackend>(classes.candidates[1].create()));
    EXPECT_TRUE(std::dynamic_pointer_cast<PLAVFPlayerBackend>(classes.fallback.create()));
}
