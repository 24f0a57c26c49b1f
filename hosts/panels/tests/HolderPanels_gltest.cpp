// The holders' panels as their users get them: a view of the holder's items that follows changes
// made on other threads, and that may be torn down while the holder keeps loading, changing and
// rendering without the holder ever reaching it again.
#include "hosts/panels/HolderPanels.h"

#include "hosts/CIFilterHolder.h"
#include "hosts/ISFHolder.h"
#include "hosts/panels/tests/HolderPanelTestSupport.h"
#include "hosts/tests/ISFHolderTestSupport.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIFilterDescriptor.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using holderpanels::shownKeys;

// The slider control a panel shows for a slider item's key, or null.
PLSliderControl* sliderFor(const UIBuilderView& view, const QString& key)
{
    const auto builder = view.builder();
    const auto item = std::dynamic_pointer_cast<UIBuilderSliderItem>(builder ? builder->elementForKey(key) : nullptr);
    return item ? holderpanels::controlFor<PLSliderControl>(view, key, item->slider()) : nullptr;
}

void setSlider(UIBuilder& builder, const QString& key, double value)
{
    if (const auto item = std::dynamic_pointer_cast<UIBuilderSliderItem>(builder.elementForKey(key)))
        item->slider()->setValueWithRangedValue(value, true);
}

const char* kLevel = R"J(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "level", "TYPE": "float", "MIN": 0.0, "MAX": 4.0, "DEFAULT": 1.0}
    ]
}*/
void main() { gl_FragColor = IMG_THIS_NORM_PIXEL(inputImage) * level; }
)J";

const char* kGain = R"J(/*{ "INPUTS": [ {"NAME": "gain", "TYPE": "float", "DEFAULT": 0.25} ] }*/
void main() { gl_FragColor = vec4(gain); }
)J";

const char* kThree = R"J(/*{
    "INPUTS": [
        {"NAME": "gain", "TYPE": "float"},
        {"NAME": "tint", "TYPE": "color"},
        {"NAME": "centre", "TYPE": "point2D"}
    ]
}*/
void main() { gl_FragColor = tint * gain + vec4(centre, 0.0, 0.0); }
)J";

// Counts the layout requests a widget receives.
class LayoutRequests : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// A filter with one slider, passing its image through.
const CIFilterDescriptor& radiusFilter()
{
    static const CIFilterDescriptor d = [] {
        CIFilterDescriptor d;
        d.name = QStringLiteral("TestPanelRadius");
        d.displayName = QStringLiteral("Panel Radius");
        CIFilterInput image;
        image.key = QStringLiteral("inputImage");
        image.attributeClass = QStringLiteral("CIImage");
        image.attributeType = QLatin1String(kCIAttributeTypeImage);
        CIFilterInput radius;
        radius.key = QStringLiteral("inputRadius");
        radius.attributeClass = QStringLiteral("NSNumber");
        radius.attributeType = QLatin1String(kCIAttributeTypeScalar);
        radius.displayName = QStringLiteral("Radius");
        radius.defaultValue = 10.0;
        radius.minimum = 0.0;
        radius.maximum = 50.0;
        d.inputs = {image, radius};
        d.apply = [](const QVariantMap& v) { return v.value(QStringLiteral("inputImage")).value<std::shared_ptr<CIImage>>(); };
        return d;
    }();
    return d;
}

class HolderPanelsGLTest : public ISFShaderDirTest {
protected:
    // The sliders keep their values in slider objects of the UI items.
    static void SetUpTestSuite() { UIItemsSetUp::classSetUp(); }
};

// Runs `work` on another thread until stopped, with the main thread's events flowing meanwhile.
class Worker {
public:
    explicit Worker(std::function<void(int round)> work)
        : thread_([this, work = std::move(work)] {
              for (int round = 0; !stop_.load(); ++round) {
                  work(round);
                  rounds_.fetch_add(1);
              }
          })
    {
    }
    ~Worker() { stop(); }
    // Lets events run on main until the worker has done `n` more rounds.
    bool runRounds(int n)
    {
        const int until = rounds_.load() + n;
        return PLWaitFor([&] { return rounds_.load() >= until; });
    }
    void stop()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> rounds_{0};
    std::thread thread_;
};

} // namespace

TEST_F(HolderPanelsGLTest, NoPanelForNoHolderOrOneTornDown)
{
    EXPECT_EQ(HolderPanels::makeCIFilterHolderPanel(nullptr), nullptr);
    EXPECT_EQ(HolderPanels::makeISFHolderPanel(nullptr), nullptr);

    const auto ci = CIFilterHolder::createWithCIFilter(std::make_shared<CIFilter>(&radiusFilter()), QSizeF(8, 6));
    const auto isf = ISFHolder::createWithFile(write("Level.fs", kLevel), QSizeF(8, 8));
    ASSERT_NE(ci, nullptr);
    ASSERT_NE(isf, nullptr);
    ci->prepareToBeDeleted();
    isf->prepareToBeDeleted();
    EXPECT_EQ(HolderPanels::makeCIFilterHolderPanel(ci), nullptr);
    EXPECT_EQ(HolderPanels::makeISFHolderPanel(isf), nullptr);
}

TEST_F(HolderPanelsGLTest, IsfPanelFollowsALoaderThreadAndMayGoWhileItLoads)
{
    const QString level = write("Level.fs", kLevel), gain = write("Gain.fs", kGain);
    const auto holder = ISFHolder::createWithFile(level, QSizeF(8, 8));
    ASSERT_NE(holder, nullptr);
    std::unique_ptr<UIBuilderView> widget(HolderPanels::makeISFHolderPanel(holder));
    auto* view = widget.get();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(shownKeys(*view), QStringList{QStringLiteral("level")});

    // A value set on another thread shows once main has run.
    std::thread([&] { setSlider(*holder->uiBuilder(), QStringLiteral("level"), 3.0); }).join();
    ASSERT_TRUE(PLWaitFor([&] {
        const auto* s = sliderFor(*view, QStringLiteral("level"));
        return s && std::abs(s->rangedValue() - 3.0) < 1e-9;
    }));

    // Shaders swapped and values set all along, the view torn down in the middle of it.
    Worker loader([&](int round) {
        holder->useFile(round % 2 ? gain : level, false);
        setSlider(*holder->uiBuilder(), round % 2 ? QStringLiteral("gain") : QStringLiteral("level"), 0.5);
    });
    ASSERT_TRUE(loader.runRounds(3));
    widget.reset();
    ASSERT_TRUE(loader.runRounds(3));   // changes queued for the view die with it
    loader.stop();
    QCoreApplication::processEvents();

    // The holder goes on as before, and a new panel shows where it is.
    holder->useFile(gain, false);
    widget.reset(HolderPanels::makeISFHolderPanel(holder));
    view = widget.get();
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownKeys(*view), QStringList{QStringLiteral("gain")});
}

TEST_F(HolderPanelsGLTest, CoreImagePanelMayGoWhileTheHolderRendersAndChanges)
{
    const auto holder = CIFilterHolder::createWithCIFilter(std::make_shared<CIFilter>(&radiusFilter()), QSizeF(8, 6));
    ASSERT_NE(holder, nullptr);
    std::unique_ptr<UIBuilderView> widget(HolderPanels::makeCIFilterHolderPanel(holder));
    auto* view = widget.get();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(shownKeys(*view), QStringList{QStringLiteral("inputRadius")});

    // A worker rebuilding the rows thousands of times a second keeps any view a rebuild behind, so the
    // rebuilds pause while the view is checked; values and renders go on throughout.
    std::atomic<bool> rebuild{true};
    Worker render([&](int round) {
        holder->setUIItemValue(QStringLiteral("inputRadius"), double(round % 50));
        if (round % 4 == 0 && rebuild.load())
            holder->setFilter(std::make_shared<CIFilter>(&radiusFilter()));   // the rows rebuild
        holder->applyFilterToTexture(nullptr, nullptr);
    });
    ASSERT_TRUE(render.runRounds(3));
    rebuild.store(false);
    ASSERT_TRUE(PLWaitFor([&] { return shownKeys(*view) == QStringList{QStringLiteral("inputRadius")}; }));
    rebuild.store(true);
    ASSERT_TRUE(render.runRounds(3));
    widget.reset();
    ASSERT_TRUE(render.runRounds(3));
    render.stop();
    QCoreApplication::processEvents();

    ASSERT_TRUE(holder->setUIItemValue(QStringLiteral("inputRadius"), 7.0));
    widget.reset(HolderPanels::makeCIFilterHolderPanel(holder));
    view = widget.get();
    ASSERT_NE(view, nullptr);
    const auto* slider = sliderFor(*view, QStringLiteral("inputRadius"));
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->rangedValue(), 7.0);
}

TEST_F(HolderPanelsGLTest, APanelSizesItselfToItsItemsAndAnnouncesEachNewHeight)
{
    const auto holder = ISFHolder::createWithFile(write("Gain.fs", kGain), QSizeF(8, 8));
    ASSERT_NE(holder, nullptr);
    std::unique_ptr<UIBuilderView> view(HolderPanels::makeISFHolderPanel(holder));
    ASSERT_NE(view, nullptr);
    view->resize(280, view->height());
    view->show();
    QCoreApplication::processEvents();
    const int one = view->height();
    EXPECT_GT(one, 0);

    // What holds the panel (an effect's view) lays itself out again on the layout request its new
    // item widgets raise.
    LayoutRequests requests;
    view->installEventFilter(&requests);
    holder->useFile(write("Three.fs", kThree), false);
    ASSERT_TRUE(PLWaitFor([&] { return view->height() > one && requests.count > 0; }));
    EXPECT_EQ(shownKeys(*view), (QStringList{"gain", "tint", "centre"}));
}
