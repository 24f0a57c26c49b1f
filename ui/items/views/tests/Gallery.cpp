/*
 * Builds a window with one row per control state, a caption on the left and the control on the
 * right. The constructor runs the item set-ups, gives the window its themed palette, then makes
 * each control and passes it to add, which lays it out and records it by name. The palette, the
 * sprite views and the atlas label take their colours from ThemeColorStore through the same small
 * lookup helpers. Last of all, a mouse press is sent to one button to bring it into its pressed
 * state.
 */
#include "tests/Gallery.h"

#include "ui/controls/PLButton.h"
#include "ui/controls/PLFontUtils.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/render-views/DAZezaRozedLabel.h"
#include "ui/controls/render-views/ThreadedCallbackSpriteView.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/views/UIItemViewsSetUp.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace {

// A missing level yields an empty map rather than an error, so the colours read from it come out
// invalid and themePalette leaves those roles alone.
QVariantMap buttonTheme()
{
    return ThemeColorStore::buttonColorDict()
        .value(QStringLiteral("unselected")).toMap()
        .value(QStringLiteral("unsync")).toMap();
}

QVariantMap windowTheme()
{
    return ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap();
}

// Returns an invalid colour when the key is missing or its value is not a colour.
QColor colorAt(const QVariantMap& dict, const char* key)
{
    return dict.value(QLatin1String(key)).value<QColor>();
}

// Text entries hold a dictionary of attributes instead of a plain colour, with the colour one
// level down under "NSColor". Using colorAt on such a key would give an invalid colour.
QColor textColorAt(const QVariantMap& dict, const char* key)
{
    return dict.value(QLatin1String(key)).toMap().value(QStringLiteral("NSColor")).value<QColor>();
}

// Red, green, blue and alpha in that order, each from 0 to 1, as the label state's colour arrays
// are filled.
std::array<double, 4> components(const QColor& c)
{
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

// A threaded sprite view with one sprite: a bar in the level colour over the level background.
class LevelSpriteView : public ThreadedCallbackSpriteView {
public:
    explicit LevelSpriteView(QWidget* parent) : ThreadedCallbackSpriteView(parent)
    {
        setClearColor(Gallery::spriteBackground());
        setMinimumSize(160, 20);
        // The sprite starts with an empty rectangle; updateSprites gives it its size once the
        // view's bounds are known.
        sprite_ = spriteManager()->makeNewSpriteAtTopForRect({});
        // The colour is looked up at each draw, and the callback captures nothing, so it holds no
        // reference to the view.
        sprite_->setDrawCallback([](PLSprite& s, QPainter& p) { p.fillRect(s.rect(), Gallery::spriteFill()); });
    }
    // Done here and not left to the base destructor, because by then sprite_ is gone and
    // updateSprites no longer resolves to this class.
    ~LevelSpriteView() override { prepareToBeDeleted(); }

protected:
    // Two thirds of the width, inset by 3 points.
    void updateSprites() override
    {
        const QRectF b = localCopies()->localBounds();
        // With bounds of 160 by 20 the bar is (160 - 6) * 2 / 3, about 102.7 wide and 14 high, so
        // it ends near x = 105.7 and leaves background on the right.
        sprite_->setRect(QRectF(3, 3, (b.width() - 6) * 2.0 / 3.0, b.height() - 6));
    }
    void resizeEvent(QResizeEvent* event) override
    {
        ThreadedCallbackSpriteView::resizeEvent(event);
        // The bar's size derives from the bounds, so without this request it would keep the old
        // width after a resize.
        setSpritesNeedUpdate();
    }

private:
    std::shared_ptr<PLSprite> sprite_;
};

// A threaded sprite view whose sprite draws a label from the glyph atlas.
class AtlasLabelView : public ThreadedCallbackSpriteView {
public:
    AtlasLabelView(const QString& text, QWidget* parent) : ThreadedCallbackSpriteView(parent)
    {
        setClearColor(Gallery::spriteBackground());
        setMinimumSize(160, 22);
        DAZezaRozedLabelState state;
        state.text = text;
        // QFontInfo gives the family actually in use, which can differ from the one the
        // application font asks for.
        state.font = QFont(QFontInfo(QApplication::font()).family());
        state.font.setPointSizeF(11);
        state.origin = {3, 2};
        // Square corners: the rounded outline of the label is not drawn right yet.
        state.roundFlag = 0;
        // The label's colours are read once, here, and stored as numbers; unlike the level bar, it
        // does not look them up again when drawing.
        state.bgColors = components(Gallery::labelBackground());
        state.fgColors = components(Gallery::labelText());
        auto label = std::make_shared<DAZezaRozedLabelDrawResources>(state);
        // The sprite takes its rectangle from the label itself, not from the view, so this class
        // needs no updateSprites or resize handling.
        auto sprite = spriteManager()->makeNewSpriteAtTopForRect(label->labelBoundingRect());
        // The callback holds the label's shared pointer by value, which keeps the draw resources
        // alive after the constructor returns.
        sprite->setDrawCallback([label](PLSprite&, QPainter& p) { label->drawLabel(p); });
    }
    ~AtlasLabelView() override { prepareToBeDeleted(); }
};

PLSliderControl* slider(const QString& name, double value, QWidget* parent)
{
    auto* s = new PLSliderControl(parent);
    s->setSliderName(name);
    s->setDoubleValue(value, false);
    s->setMinimumWidth(200);
    return s;
}

// The gallery passes type 0 for its momentary buttons and 1 for its toggles. Both titles are set
// whatever the type, so either state has a text to show.
PLButton* button(qint64 type, bool on, QWidget* parent)
{
    auto* b = new PLButton(parent);
    b->setButtonType(type);
    b->setTitle(QStringLiteral("Off"));
    b->setTitle2(QStringLiteral("On"));
    b->setBoolValue(on, false);
    b->setMinimumSize(90, 22);
    return b;
}

// Comes back without items; the caller fills it first and selects afterwards, since a selection
// needs items to refer to.
PLPopUpButton* popUp(QWidget* parent)
{
    auto* p = new PLPopUpButton(parent);
    p->setMinimumWidth(200);
    return p;
}

} // namespace

Gallery::Gallery(QWidget* parent) : WinFormatSupplierView(parent)
{
    // Both set-ups come before the first control is made, because the controls are bound to real
    // UI items.
    UIItemsSetUp::classSetUp();
    UIItemViewsSetUp::setUp();
    setWindowTitle(QStringLiteral("Mirx control gallery"));
    // Child widgets inherit this palette, and the auto-fill below makes the window paint its own
    // background from it.
    setPalette(themePalette());
    setAutoFillBackground(true);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(10, 10, 10, 10);
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(6);

    add(QStringLiteral("slider min"), slider(QStringLiteral("Min"), 0.0, this));
    add(QStringLiteral("slider mid"), slider(QStringLiteral("Mid"), 0.5, this));
    add(QStringLiteral("slider max"), slider(QStringLiteral("Max"), 1.0, this));
    auto* env = slider(QStringLiteral("Env"), 0.5, this);
    // The value 0.5 lies between the envelope's ends, so part of the fill stays visible between
    // the minimum at 0.25 and the value.
    env->setMinEnvMaxEnv(0.25, 0.75, false);
    add(QStringLiteral("slider envelope"), env);
    auto* off = slider(QStringLiteral("Off"), 0.5, this);
    off->setEnabled(false);
    add(QStringLiteral("slider disabled"), off);

    add(QStringLiteral("momentary"), button(0, false, this));
    auto* pressed = button(0, false, this);
    // Looks the same as the plain momentary button until the press at the end of the constructor.
    add(QStringLiteral("momentary pressed"), pressed);
    add(QStringLiteral("toggle off"), button(1, false, this));
    add(QStringLiteral("toggle on"), button(1, true, this));
    auto* dis = button(1, true, this);
    dis->setEnabled(false);
    add(QStringLiteral("toggle disabled"), dis);

    auto* chosen = popUp(this);
    chosen->addItemsWithTitles({QStringLiteral("Add"), QStringLiteral("Multiply"), QStringLiteral("Screen")});
    chosen->selectItemAtIndex(1, false);
    add(QStringLiteral("pop-up selected"), chosen);
    auto* none = popUp(this);
    none->addItemsWithTitles({QStringLiteral("Left"), QStringLiteral("Right")});
    // Index -1 selects nothing, while the two items stay in the menu.
    none->selectItemAtIndex(-1, false);
    add(QStringLiteral("pop-up none"), none);
    // Filled in the item's own menu model: taking another model's contents leaves submenus out.
    auto* nested = popUp(this);
    for (const QString& group : {QStringLiteral("Blur"), QStringLiteral("Color")}) {
        // Each group becomes a top-level item with its own submenu, for example "Blur" with "Blur
        // A" and "Blur B".
        auto item = nested->buttonMenuRep()->addItemWithTitle(group);
        auto sub = PLMenuRep::create(group);
        sub->addItemsWithTitles({group + QStringLiteral(" A"), group + QStringLiteral(" B")});
        item->setSubmenu(sub);
    }
    nested->selectItemAtIndex(2, false);
    add(QStringLiteral("pop-up submenus"), nested);
    auto* fonts = popUp(this);
    fonts->updateButtonMenuRepWithContentsOfMenuRep(PLFontUtils::createFontMenuRepCopy<PLMenuRep>());
    // The selection goes by title, so it uses the resolved family name, which is the one expected
    // among the menu's fonts.
    fonts->selectItemWithTitle(QFontInfo(QApplication::font()).family(), false);
    add(QStringLiteral("font menu"), fonts);

    add(QStringLiteral("sprite view"), new LevelSpriteView(this));
    add(QStringLiteral("atlas label"), new AtlasLabelView(QStringLiteral("Atlas 0123"), this));

    // Held down (released, it would fire): the press inspects the item, so it shows the selected
    // look; its on flash lasts one render of a shown view, and this one is not shown yet.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the event can live on the stack;
    // postEvent would take ownership and need one on the heap. No release follows, so the button
    // stays down.
    QApplication::sendEvent(pressed, &press);
}

Gallery::~Gallery() = default;

void Gallery::add(const QString& name, QWidget* control)
{
    // The row is the number of controls added so far: the first goes to row 0, the third to row 2.
    // It must be read before the name is appended.
    const int row = int(order_.size());
    auto* caption = new QLabel(name, this);
    grid_->addWidget(caption, row, 0);
    grid_->addWidget(control, row, 1);
    // Names must be unique. A repeated one would replace the earlier control in this map, while
    // order_ would list the name twice and both rows would stay in the grid.
    controls_.insert(name, control);
    order_.append(name);
}

QPalette Gallery::themePalette()
{
    const QVariantMap b = buttonTheme();
    const QVariantMap w = windowTheme();
    QPalette pal;
    // An invalid colour is skipped, so a key missing from the theme leaves the role at its
    // QPalette default instead of overwriting it.
    const auto set = [&](QPalette::ColorRole role, const QColor& c) {
        if (c.isValid())
            pal.setColor(role, c);
    };
    set(QPalette::Window, colorAt(w, "ModWindowColorBG"));
    set(QPalette::Base, colorAt(w, "ModWindowColorBG"));
    set(QPalette::WindowText, textColorAt(w, "ModWindowColorLabelAttribs"));
    set(QPalette::Text, textColorAt(w, "ModWindowColorLabelAttribs"));
    set(QPalette::Button, colorAt(b, "offFillColor"));
    set(QPalette::ButtonText, textColorAt(b, "offFontAttribs"));
    set(QPalette::Highlight, colorAt(b, "onFillColor"));
    set(QPalette::HighlightedText, textColorAt(b, "onFontAttribs"));
    set(QPalette::Mid, colorAt(b, "offStrokeColor"));
    return pal;
}

// Reads the same "simpleLevelView" entry as spriteFill, so the bar and what lies behind it belong
// to one theme.
QColor Gallery::spriteBackground()
{
    return colorAt(ThemeColorStore::levelViewColorDict().value(QStringLiteral("simpleLevelView")).toMap(),
                   "backgroundColor");
}

QColor Gallery::spriteFill()
{
    return colorAt(ThemeColorStore::levelViewColorDict().value(QStringLiteral("simpleLevelView")).toMap(),
                   "levelColor");
}

QColor Gallery::labelBackground()
{
    return colorAt(windowTheme().value(QStringLiteral("tableAttribs")).toMap(), "fill");
}

// Uses the same table entry as labelBackground, but the text colour is nested in an attribute
// dictionary while the fill is a plain colour, hence the different helper.
QColor Gallery::labelText()
{
    return textColorAt(windowTheme().value(QStringLiteral("tableAttribs")).toMap(), "textAttribs");
}
