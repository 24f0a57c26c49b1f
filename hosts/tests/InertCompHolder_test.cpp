// The holders of runtimes that do not exist here: they keep what they are given, byte for byte
// through a property list, and never render.
#include "hosts/GeneratorHolder.h"
#include "hosts/QCCompHolder.h"
#include "hosts/TDCompHolder.h"
#include "hosts/VuoCompHolder.h"

#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/builder/models/UIBuilder.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cmath>

// Checked while compiling: a holder that loses a member these shapes ask for breaks the build
// here, before a test runs.
static_assert(FileHolderShape<QCCompHolder> && GeneratorEntryShape<QCCompHolder>);
static_assert(FileHolderShape<VuoCompHolder> && GeneratorEntryShape<VuoCompHolder>);
static_assert(FileHolderShape<TDCompHolder> && GeneratorEntryShape<TDCompHolder>);

namespace {

// What a holder made elsewhere could have stored, with keys no one here knows.
QVariantMap storedSnapshot()
{
    // The values cover what a careless copy would damage: a list of mixed types, a non-ASCII
    // string, an empty map, a date, a bool and a number past 32 bits (1 << 40 is 1099511627776).
    // The blob is given its length of 3 because it begins with a zero byte, at which a plain C
    // string would end.
    return {
        {"txtSrc", QVariantMap{{"selectedTitle", "Scrolling Text"}, {"futureKey", QVariantList{1, 2.5, "x"}}}},
        {"txtFile", QVariantMap{{"fileString", "h\u00e9llo\n"}, {"blob", QByteArray("\x00\x01\xff", 3)}}},
        {"imgSrc", QVariantMap{}},
        {"zzUnknown", QVariantMap{{"when", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)}, {"on", true}}},
        {"count", qint64(1) << 40},
    };
}

template <class H>
std::shared_ptr<H> make(qint64 type)
{
    // The empty path stands for a holder with no file yet; only the size has to be usable for one
    // to be made.
    return H::createWithFile(QString(), type, QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight));
}

// Runs every check on one holder, in an order that matters: later steps rely on the snapshot, path
// and size left by earlier ones, and deletion comes last because nothing is taken in after it.
template <class H>
void expectKeepsWhatItIsGiven(qint64 type)
{
    const auto holder = make<H>(type);
    ASSERT_TRUE(holder);
    EXPECT_FALSE(H::available());
    EXPECT_TRUE(holder->createSnapshot().isEmpty());
    holder->loadSnapshot(storedSnapshot());
    EXPECT_EQ(holder->createSnapshot(), storedSnapshot());
    // The panel's snapshot is kept apart from the holder's own. Choosing a file further down
    // clears this one and leaves the other.
    holder->loadUISnapshot(storedSnapshot().value("zzUnknown").toMap());
    EXPECT_EQ(holder->createUISnapshot(), storedSnapshot().value("zzUnknown").toMap());
    for (auto format : {PLPropertyListFormat::Binary, PLPropertyListFormat::XML}) {
        const QByteArray first = PLPropertyList::write(holder->createSnapshot(), format);
        // Without this, two failed writes would both be empty and would compare as equal below.
        ASSERT_FALSE(first.isEmpty());
        const auto again = make<H>(type);
        again->loadSnapshot(PLPropertyList::read(first).toMap());
        // Bytes are compared instead of maps, so a value that came back as another type, such as
        // an integer turned into a real, would show in the written form.
        EXPECT_EQ(PLPropertyList::write(again->createSnapshot(), format), first) << int(format);
    }
    holder->useFile("/c/comp.file");
    EXPECT_EQ(holder->filePath(), "/c/comp.file");
    EXPECT_TRUE(holder->createUISnapshot().isEmpty()) << "a new file's panel starts empty";
    EXPECT_EQ(holder->createSnapshot(), storedSnapshot()) << "the holder's own items stay";
    holder->setSize(QSizeF(640, 360));
    EXPECT_EQ(holder->size(), QSizeF(640, 360));
    // Zero, negative, NaN and infinite sides are each refused and the last good size stays. NaN
    // needs its own care in such a check, since comparing it with zero is false either way.
    for (const QSizeF& bad : {QSizeF(0, 10), QSizeF(10, -1), QSizeF(NAN, 10), QSizeF(INFINITY, 5)}) {
        holder->setSize(bad);
        EXPECT_EQ(holder->size(), QSizeF(640, 360));
    }
    holder->setType(type + 1);
    EXPECT_EQ(holder->type(), type + 1);
    holder->setUIItemDescription("Layer 1");
    ASSERT_TRUE(holder->uiBuilder());
    // Two calls must give the same builder, so items added through one pointer are seen through
    // the other.
    EXPECT_EQ(holder->uiBuilder(), holder->uiBuilder());
    EXPECT_TRUE(holder->uiBuilder()->itemArray().isEmpty());
    EXPECT_FALSE(holder->readyToRender());
    EXPECT_EQ(holder->allocAndRenderFrameSized(QSizeF(640, 360), nullptr), nullptr);

    holder->prepareToBeDeleted();
    EXPECT_TRUE(holder->deleted());
    // Deletion empties the snapshot but keeps the path: the later useFile is ignored, and filePath
    // still answers the file set before.
    EXPECT_TRUE(holder->createSnapshot().isEmpty());
    holder->useFile("/c/other.file");
    holder->loadSnapshot({{"x", 1}});
    EXPECT_EQ(holder->filePath(), "/c/comp.file");
    EXPECT_EQ(holder->allocAndRenderFrameSized(QSizeF(640, 360), nullptr), nullptr);
}

} // namespace

TEST(InertCompHolders, KeepTheirSnapshotAsGivenAndNeverRender)
{
    expectKeepsWhatItIsGiven<QCCompHolder>(QCCompHolder::GeneratorType);
    expectKeepsWhatItIsGiven<VuoCompHolder>(VuoCompHolder::GeneratorType);
    expectKeepsWhatItIsGiven<TDCompHolder>(TDCompHolder::GeneratorType);
}

TEST(InertCompHolders, AnUnusableSizeMakesNoHolder)
{
    struct Row {
        // Wraps three factories with different return types as one yes-or-no call, so that the
        // rows can share a loop.
        std::function<bool(const QSizeF&)> made;
        const char* line;
    };
    const Row rows[] = {
        {[](const QSizeF& s) { return bool(QCCompHolder::createWithFile({}, 0, s)); }, "-[QCCompHolder initWithFile:type:sized:]"},
        {[](const QSizeF& s) { return bool(VuoCompHolder::createWithFile({}, 0, s)); }, "-[VuoCompHolder initWithFile:type:sized:]"},
        {[](const QSizeF& s) { return bool(TDCompHolder::createWithFile({}, 1, s)); }, "-[TDCompHolder initWithFile:type:sized:]"},
    };
    for (const auto& r : rows) {
        // Has to exist before the factory is called, since the refusal is logged during that call.
        PLLogCapture log;
        // A width below 1 is enough to refuse the size, although the height is fine. One by one,
        // tried next, is accepted.
        EXPECT_FALSE(r.made(QSizeF(0.5, 240)));
        EXPECT_TRUE(log.has(r.line)) << r.line;
        EXPECT_TRUE(r.made(QSizeF(1, 1)));
    }
}

TEST(InertCompHolders, PostLoadBlocksRunAtOnceOnMainAndNeverOnceDeleted)
{
    const auto vuo = make<VuoCompHolder>(VuoCompHolder::GeneratorType);
    const auto td = make<TDCompHolder>(TDCompHolder::GeneratorType);
    int ran = 0;
    vuo->useFile("/c/a.vuo");
    // The comparison adds 1 only if the block sees the path set just before, so a block run too
    // early or on another holder would leave the total short of 2.
    vuo->addPostLoadBlock([&ran](VuoCompHolder& h) { ran += h.filePath() == "/c/a.vuo"; });
    td->useFile("/c/a.tox");
    td->addPostLoadBlock([&ran](TDCompHolder& h) { ran += h.filePath() == "/c/a.tox" && !h.loadFailed(); });
    // No event loop turns between adding the blocks and this line, so a total of 2 means both ran
    // inside addPostLoadBlock itself.
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(vuo->uiBuilderReady() && td->uiBuilderReady());
    vuo->prepareToBeDeleted();
    td->prepareToBeDeleted();
    vuo->addPostLoadBlock([&ran](VuoCompHolder&) { ++ran; });
    td->addPostLoadBlock([&ran](TDCompHolder&) { ++ran; });
    // Blocks added after deletion are dropped, neither run now nor counted: the total is still 2.
    EXPECT_EQ(ran, 2);
}

TEST(InertCompHolders, TheNoticeNamesTheRuntime)
{
    EXPECT_EQ(QCCompHolder::notice(), "Quartz Composer compositions cannot run on this system; the layer keeps its settings.");
    EXPECT_EQ(VuoCompHolder::notice(), "Vuo compositions cannot run on this system; the layer keeps its settings.");
    EXPECT_EQ(TDCompHolder::notice(), "TouchDesigner components cannot run on this system; the layer keeps its settings.");
}
