/*
 * Adds bottom bars, a split view, a colour swatch and a warning view. Every bar goes through
 * addBar(), which ties it to a BarEvents delegate carrying the same name, so a press travels from
 * the bar through the delegate to a printed line. The split view reports its positions when a
 * handle is moved. The swatch and the warning view have no events connected here and show up only
 * in the geometry.
 */
#include "tests/ViewsGallery.h"

#include "ui/controls/views/CIQCWarningView.h"
#include "ui/controls/views/ColorChangePanel.h"
#include "ui/workspace/windows/BottomBarPlusMinus.h"
#include "ui/workspace/windows/BottomBarPlusMinusFwdBack.h"
#include "ui/workspace/windows/BottomBarPlusMinusSprocket.h"
#include "ui/workspace/windows/PLNSSplitView.h"

#include <QLabel>
#include <QMenu>

#include <memory>

namespace {

// Prints "event BAR OP TYPE" for every delegate call of the bar it is set on.
class BarEvents : public BottomBarDelegateProtocol {
public:
    explicit BarEvents(QString name) : name_(std::move(name)) {}
    void barPlusSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { tell("plus", s); }
    void barMinusSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { tell("minus", s); }
    void barFwdSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { tell("fwd", s); }
    void barBackSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { tell("back", s); }
    void barSprocketSpriteAction(BottomBarPlusMinus*, PLSprite& s) override { tell("sprocket", s); }

private:
    // The word tells which delegate method was called and the number is the sprite's last action
    // type. The bar pointer is ignored, since each bar has a delegate with its own name.
    void tell(const char* op, PLSprite& s)
    {
        ViewsGallery::event(name_, QStringLiteral("%1 %2").arg(QLatin1String(op)).arg(s.lastActionType()));
    }
    QString name_;
};

std::vector<std::shared_ptr<BarEvents>>& delegates()
{
    static std::vector<std::shared_ptr<BarEvents>> d;   // the bars hold their delegates weakly
    return d;
}

// Bar must be a widget with a default constructor and a setDelegate() that accepts a BarEvents
// pointer. The delegate goes into the static list first, because the bar alone would not keep it
// alive.
template <class Bar> Bar* addBar(ViewsGallery& gallery, const QString& name)
{
    auto* bar = new Bar;
    bar->setFixedSize(220, 20);
    delegates().push_back(std::make_shared<BarEvents>(name));
    bar->setDelegate(delegates().back());
    gallery.add(QStringLiteral("workspace"), name, bar);
    return bar;
}

QWidget* pane(const QString& text, const QColor& colour)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    // A label does not paint its palette's window colour unless it is told to fill its background.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, colour);
    l->setPalette(pal);
    // An explicit minimum takes the place of the one derived from the text, so the splitter can
    // squeeze a pane down to 10 pixels.
    l->setMinimumWidth(10);
    return l;
}

} // namespace

void addWorkspaceViews(ViewsGallery& gallery)
{
    addBar<BottomBarPlusMinus>(gallery, QStringLiteral("bar"));
    addBar<BottomBarPlusMinusFwdBack>(gallery, QStringLiteral("fwdBackBar"));
    addBar<BottomBarPlusMinusSprocket>(gallery, QStringLiteral("sprocketBar"));
    auto* menuBar = addBar<BottomBarPlusMinus>(gallery, QStringLiteral("plusMenuBar"));
    auto* menu = new QMenu(&gallery);
    menu->addAction(QStringLiteral("New Layer"));
    menu->addAction(QStringLiteral("New Group"));
    // Reported under the bar's own name, so these lines mix with those of its delegate.
    QObject::connect(menu, &QMenu::aboutToShow, [] { ViewsGallery::event(QStringLiteral("plusMenuBar"), QStringLiteral("menu shown")); });
    menuBar->setPlusMenu(menu);

    auto* split = new PLNSSplitView(Qt::Horizontal);
    split->addWidget(pane(QStringLiteral("one"), QColor(70, 70, 90)));
    split->addWidget(pane(QStringLiteral("two"), QColor(70, 90, 70)));
    split->addWidget(pane(QStringLiteral("three"), QColor(90, 70, 70)));
    split->setFixedSize(240, 60);
    // 80 + 80 + 64 = 224, which leaves 16 of the 240 pixels for the two handles. QSplitter spreads
    // any difference over the panes.
    split->setSizes({80, 80, 64});
    // The signal names only the handle that moved; the snapshot gives all the positions for one
    // line. setSizes() does not send it, so the starting layout is not printed.
    QObject::connect(split, &QSplitter::splitterMoved, split, [split] {
        QStringList out;
        for (const QVariant& v : split->createSnapshot().value(QStringLiteral("positions")).toList())
            out << QString::number(v.toDouble());
        ViewsGallery::event(QStringLiteral("split"), QStringLiteral("positions ") + out.join(QLatin1Char(' ')));
    });
    gallery.add(QStringLiteral("workspace"), QStringLiteral("split"), split);

    auto* swatch = new ColorChangePanel;
    swatch->setFixedSize(60, 20);
    swatch->setVal(0.5);
    gallery.add(QStringLiteral("workspace"), QStringLiteral("colorChange"), swatch);

    auto* warning = new CIQCWarningView;
    warning->setFixedSize(200, 50);
    gallery.add(QStringLiteral("workspace"), QStringLiteral("ciqcWarning"), warning);
}
