/*
 * Drives the panel registry with plain QObjects in place of widgets. CountingPanel supplies a
 * builder that counts builds and instances, and PanelOwner receives the outlets; the tests compare
 * those counts and pointers. The registries last for the whole process, so the tests register
 * under names of their own.
 */
#include "ui/controls/additions/PLNSNibCache.h"

#include "platform/foundation/MirxObject.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// An owner with two outlets that instantiation connects.
class PanelOwner : public MirxObject {
public:
    QObject* view = nullptr;
    QObject* button = nullptr;
};

// A panel whose build counts and whose instances are a view holding a button.
struct CountingPanel {
    std::atomic<int> builds{0};
    std::atomic<int> instances{0};

    PLNSNibCache::Builder builder()
    {
        // Both lambdas hold this, so the CountingPanel must outlive the use of its builder and of
        // the panels made by it.
        return [this] {
            ++builds;
            return std::make_shared<const PLNSNib>([this](MirxObject* owner) {
                ++instances;
                auto* view = new QObject;
                view->setObjectName(QStringLiteral("view"));
                auto* button = new QObject(view);
                // An owner of another class gets its objects made all the same, but no outlets are
                // connected.
                if (auto* o = dynamic_cast<PanelOwner*>(owner)) {
                    o->view = view;
                    o->button = button;
                }
                // The button is left out because it isn't top-level: deleting the view deletes its
                // child too.
                return QList<QObject*>{view};
            });
        };
    }
};

} // namespace

TEST(PLNSNibCache, APanelIsBuiltOnceAndInstantiatedForEachOwner)
{
    CountingPanel panel;
    PLNSNibCache::registerBuilder(QStringLiteral("CountedPanelOwner"), panel.builder());
    EXPECT_EQ(PLNSNibCache::lockObjectForKey(QStringLiteral("CountedPanelOwner")), nullptr);   // not built yet

    PanelOwner owners[3];
    QList<QObject*> tops[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PLNSNibCache::instantiateNibNamed(QStringLiteral("CountedPanelOwner"), &owners[i], &tops[i]));
    EXPECT_EQ(panel.builds, 1);
    EXPECT_EQ(panel.instances, 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(tops[i].size(), 1);
        EXPECT_EQ(owners[i].view, tops[i].first());
        EXPECT_EQ(owners[i].button->parent(), owners[i].view);
        EXPECT_EQ(tops[i].first()->parent(), nullptr);   // the owner's to keep
        for (int j = 0; j < i; ++j)
            EXPECT_NE(owners[i].view, owners[j].view);
    }
    // The loop above stored the panel, so nibNamed finds it and both calls return the same
    // pointer.
    EXPECT_EQ(PLNSNibCache::nibNamed(QStringLiteral("CountedPanelOwner")),
              PLNSNibCache::lockObjectForKey(QStringLiteral("CountedPanelOwner")));
    for (auto& t : tops)
        qDeleteAll(t);

    // A new builder replaces the panel built by the old one.
    CountingPanel second;
    // Registering forgets the first panel, so the next request has to run second's builder.
    PLNSNibCache::registerBuilder(QStringLiteral("CountedPanelOwner"), second.builder());
    PanelOwner late;
    QList<QObject*> lateTops;
    ASSERT_TRUE(PLNSNibCache::instantiateNibNamed(QStringLiteral("CountedPanelOwner"), &late, &lateTops));
    EXPECT_EQ(second.builds, 1);
    EXPECT_EQ(panel.builds, 1);
    qDeleteAll(lateTops);
}

TEST(PLNSNibCache, WithoutAPanelNothingIsMadeAndTheMissIsLogged)
{
    struct Case {
        const char* name;
        bool registerNullBuild;
    };
    const Case cases[] = {{"NoBuilderAnywhere", false}, {"BuilderGivesNothing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other case registers nothing; both must end in the same failure, one for lack of a
        // builder and one because the builder returns null.
        if (c.registerNullBuild)
            PLNSNibCache::registerBuilder(c.name, [] { return std::shared_ptr<const PLNSNib>(); });
        PLLogCapture log;
        PanelOwner owner;
        // The null entry is a marker: finding it afterwards shows that the list wasn't written to.
        QList<QObject*> tops{nullptr};
        EXPECT_FALSE(PLNSNibCache::instantiateNibNamed(c.name, &owner, &tops));
        EXPECT_EQ(owner.view, nullptr);
        EXPECT_EQ(tops, QList<QObject*>{nullptr});
        EXPECT_EQ(PLNSNibCache::lockObjectForKey(c.name), nullptr);
        EXPECT_EQ(log.count(c.name), 1);
    }
}
