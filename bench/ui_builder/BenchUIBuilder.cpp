// bench_ui_builder: what a host pays for a generated panel.
// - Panel: a builder of 64 mixed items (sliders, toggle and momentary buttons, pop-ups, position,
//   rectangle and RGB colour elements) made through the create family, shown by a builder view,
//   laid out stacked, then torn down. The baseline, in the same run, makes the same widgets by
//   hand (the same control classes bound to their own items, the same element views of the same
//   element models), places them in the same stack with setGeometry and deletes them. Rounds of
//   the two alternate so that machine load hits them alike; medians are compared.
// - Drain: 1,000 slider items all changed, then the host's copy-and-empty of the triggered table
//   and the read of each drained item's value (median of the rounds, aim under 1 ms).
// - Grid: 200 items placed on the grid and laid out by the view in grid mode (aim under 5 ms).
// Prints the medians and last "ratio: X", builder panel / hand-built panel.
//
// Needs an X server: xvfb-run -a build/bench/ui_builder/bench_ui_builder [rounds, default 40] [--baseline]
// --baseline builds the hand-made panels alone.
#include "bench/common/BenchArgs.h"
#include "platform/foundation/PLExitWork.h"
#include "ui/builder/ElementBoxView.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/UIBuilderSetUp.h"
#include "ui/builder/UIBuilderView.h"
#include "ui/builder/models/ColorElementRGB.h"
#include "ui/builder/models/PositionElement.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPanelItems = 64;
constexpr int kDrainItems = 1000;
constexpr int kGridItems = 200;
constexpr double kWidth = 400;

enum class Kind { Slider, Toggle, Momentary, PopUp, Position, Rectangle, Colour };
// The panel's mix: half plain controls, half elements.
const Kind kMix[] = {Kind::Slider, Kind::Slider, Kind::Toggle,    Kind::Momentary,
                     Kind::PopUp,  Kind::Position, Kind::Rectangle, Kind::Colour};
// The stacked heights of the kinds, as the create family gives them.
double heightOf(Kind kind)
{
    switch (kind) {
    case Kind::Position: return 50;
    case Kind::Rectangle: return 100;
    case Kind::Colour: return 90;
    default: return 17;
    }
}
const QStringList kMenu = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString keyOf(int i) { return QStringLiteral("input %1").arg(i); }

// Ours: the create family, the builder's view, its stacked layout, the teardown.
double builderPanel(QWidget& window)
{
    const auto start = Clock::now();
    auto builder = UIBuilder::create();
    auto* view = new UIBuilderView(builder, &window);
    view->resize(int(kWidth), 600);
    builder->setLPad(4);
    builder->setRPad(4);
    for (int i = 0; i < kPanelItems; ++i) {
        const QString key = keyOf(i);
        switch (kMix[i % std::size(kMix)]) {
        case Kind::Slider: builder->createSliderForKey(key); break;
        case Kind::Toggle: builder->createButtonForKey(key); break;
        case Kind::Momentary: builder->createMomentaryButtonForKey(key); break;
        case Kind::PopUp:
            if (auto item = builder->createPopUpButtonForKey(key))
                for (const QString& title : kMenu)
                    item->popUpButton()->addItemWithTitle(title);
            break;
        case Kind::Position: builder->createPositionElementForKey(key); break;
        case Kind::Rectangle: builder->createRectangleElementForKey(key); break;
        case Kind::Colour: builder->createColorElementRGBForKey(key); break;
        }
    }
    view->autoPositionInterface();
    QCoreApplication::processEvents();
    builder->prepareToBeDeleted();
    delete view;
    builder.reset();
    return msSince(start);
}

// The baseline: the same widgets and models by hand, placed in the same stack.
double handPanel(QWidget& window)
{
    const auto start = Clock::now();
    std::vector<QWidget*> widgets;
    std::vector<std::shared_ptr<ElementBox>> boxes;
    widgets.reserve(kPanelItems);
    double y = 4;
    for (int i = 0; i < kPanelItems; ++i) {
        const Kind kind = kMix[i % std::size(kMix)];
        const QString key = keyOf(i);
        QWidget* w = nullptr;
        switch (kind) {
        case Kind::Slider: {
            auto* s = new PLSliderControl(&window);
            s->setSliderName(key);
            w = s;
            break;
        }
        case Kind::Toggle:
        case Kind::Momentary: {
            auto* b = new PLButton(&window);
            b->setTitle(key);
            b->setTitle2(key);
            b->setButtonType(kind == Kind::Toggle ? 1 : 0);
            w = b;
            break;
        }
        case Kind::PopUp: {
            auto* p = new PLPopUpButton(&window);
            p->addItemsWithTitles(kMenu);
            w = p;
            break;
        }
        case Kind::Position:
        case Kind::Rectangle:
        case Kind::Colour: {
            std::shared_ptr<ElementBox> box;
            if (kind == Kind::Position)
                box = PositionElement::create();
            else if (kind == Kind::Rectangle)
                box = RectangleElement::create();
            else
                box = ColorElementRGB::create();
            box->setKey(key);
            box->setTitle(key);
            w = ElementViewRegistry::makeElementView(box, &window);
            boxes.push_back(box);
            break;
        }
        }
        const double h = heightOf(kind);
        w->setGeometry(QRectF(4, y, kWidth - 8, h).toRect());
        w->show();
        widgets.push_back(w);
        y += h + 4;
    }
    QCoreApplication::processEvents();
    for (auto& box : boxes)
        box->prepareToBeDeleted();
    for (QWidget* w : widgets)
        delete w;
    return msSince(start);
}

double drain()
{
    auto builder = UIBuilder::create();
    std::vector<std::shared_ptr<UIBuilderSliderItem>> items;
    for (int i = 0; i < kDrainItems; ++i)
        items.push_back(builder->createSliderForKey(keyOf(i)));
    for (auto& item : items)
        builder->sliderUsed(item.get());
    // The host's copy-and-empty, then each key's value read from its item, as a render pass does.
    const auto start = Clock::now();
    const auto taken = builder->takeTriggeredItems();
    double sum = 0;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        if (const auto* slider = dynamic_cast<const UIBuilderSliderItem*>(it.value().get()))
            sum += slider->slider()->rangedValue();
    const double ms = msSince(start);
    if (!(sum >= 0))
        std::fprintf(stderr, "bench_ui_builder: a drained value is not a number\n");
    if (taken.size() != kDrainItems)
        std::fprintf(stderr, "bench_ui_builder: drained %lld of %d items\n", static_cast<long long>(taken.size()), kDrainItems);
    builder->prepareToBeDeleted();
    return ms;
}

double gridLayout(QWidget& window)
{
    auto builder = UIBuilder::create();
    auto* view = new UIBuilderView(builder, &window);
    view->resize(int(kWidth), 600);
    for (int i = 0; i < kGridItems; ++i)
        builder->createSliderForKey(keyOf(i));
    builder->setGridMode(true);
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    view->autoPositionInterface();
    const double ms = msSince(start);
    builder->prepareToBeDeleted();
    delete view;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("MIRX_NETWORK", "loopback");
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = std::max(5, int(args.number(0, 40)));
    std::printf("baseline by hand: xvfb-run -a %s %d --baseline\n", argv[0], rounds);
    std::fflush(stdout);
    UIItemsSetUp::classSetUp();
    UIBuilderSetUp::classSetUp();

    QWidget window;
    window.resize(int(kWidth), 600);
    window.show();
    QCoreApplication::processEvents();

    // One round of each first: the first widgets of a kind pay for fonts and theme.
    handPanel(window);
    if (!args.baselineOnly)
        builderPanel(window);
    std::vector<double> ours, hand, drains, grids;
    for (int r = 0; r < rounds; ++r) {
        hand.push_back(handPanel(window));
        if (!args.baselineOnly) {
            ours.push_back(builderPanel(window));
            drains.push_back(drain());
            grids.push_back(gridLayout(window));
        }
    }
    std::printf("hand-built panel of %d items: median %.2f ms\n", kPanelItems, median(hand));
    if (args.baselineOnly)
        return 0;
    std::printf("builder panel of %d items:    median %.2f ms\n", kPanelItems, median(ours));
    std::printf("drain of %d changed items:  median %.1f us (aim under 1 ms)\n", kDrainItems, 1000 * median(drains));
    std::printf("grid layout of %d items:     median %.2f ms (aim under 5 ms)\n", kGridItems, median(grids));
    benchPrintRatio(median(ours) / std::max(1e-9, median(hand)),
                    "builder panel (create, show, lay out, tear down) / the same widgets by hand");
    return 0;
}
