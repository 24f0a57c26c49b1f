/*
 * Builds the shared inspector's form and carries values between its widgets and the engine of the
 * inspected plugin. A user's choice arrives in popUpButtonUsed or textFieldUsed and goes straight
 * to an engine setter, while refresh() reads a settings snapshot and puts it back into the
 * widgets. Both directions look the plugin up anew through inspectedPlugin(), so a plugin that has
 * gone turns them into no-ops. Menu positions are the stored values themselves, which ties the
 * order of the items to the engine's numbering. The start-port menu is the exception in content:
 * it is rebuilt from the DMX manager's outputs, and falls back to a placeholder item that must not
 * be stored as a port.
 */
#include "plugins/video-to-dmx/VideoToDMXOptions.h"

#include "control/input/M5DMXManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/video-to-dmx/VideoToDMX.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QFormLayout>
#include <QSignalBlocker>

#include <mutex>

namespace {

// Shows a stored value in a menu without emitting the menu's signals. An index outside the items,
// such as 7 in a menu of 4, gives -1, which leaves the menu with no selection instead of showing a
// wrong one. The range check comes before the cast, so a large 64-bit value cannot wrap into a
// valid position.
void select(QComboBox* b, qint64 index)
{
    if (!b)
        return;
    const QSignalBlocker quiet(b);
    b->setCurrentIndex(index >= 0 && index < b->count() ? int(index) : -1);
}

} // namespace

void VideoToDMXOptions::setInspected(bool on)
{
    if (on == inspected_)
        return;
    // The flag changes before the lookups below, so it records the request even when there is no
    // inspector or the plugin is already expiring.
    inspected_ = on;
    const auto i = VideoToDMXOptionsInspector::sharedInspector();
    if (!i)
        return;
    // The options object lives as long as its plugin, which holds it.
    const auto owner = plugin();
    if (!owner)
        return;
    // The aliasing constructor makes a pointer to this object that shares the plugin's reference
    // count. Whoever holds it keeps the plugin alive, and this object must not be given a count of
    // its own.
    const auto self = std::shared_ptr<MirxObject>(owner, this);
    if (on)
        i->inspectThisObject(self);
    else
        i->uninspectThisObject(self);
}

VideoToDMXOptionsInspector::VideoToDMXOptionsInspector() : SharedInspector(kInspectorName) {}

VideoToDMXOptionsInspector::~VideoToDMXOptionsInspector()
{
    _tearDownView();
}

// Creates the view, its rows and the notification observer. When _newView() gives none, nothing
// else is set up and the widget pointers stay as they are.
void VideoToDMXOptionsInspector::awakeFromNib()
{
    auto* view = _newView();
    if (!view)
        return;
    auto* form = new QFormLayout(view);
    form->setContentsMargins(8, 8, 8, 8);
    const auto popUp = [&](const char* name, const QString& label, const QStringList& items) {
        auto* b = new QComboBox(view);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(label);
        b->addItems(items);
        // activated fires for a user's choice only, not for setCurrentIndex, so refresh() cannot
        // write back into the engine through it. The menu is also the connection's context object,
        // which ends the connection when the menu is destroyed.
        QObject::connect(b, &QComboBox::activated, b, [this, b](int) { popUpButtonUsed(b); });
        form->addRow(label, b);
        return b;
    };
    const auto field = [&](const char* name, const QString& label) {
        auto* f = new QLineEdit(view);
        f->setObjectName(QLatin1String(name));
        f->setAccessibleName(label);
        // editingFinished comes on Return or on loss of focus, so half-typed numbers do not reach
        // the engine.
        QObject::connect(f, &QLineEdit::editingFinished, f, [this, f] { textFieldUsed(f); });
        form->addRow(label, f);
        return f;
    };
    readStartButton_ = popUp("readStartButton", QStringLiteral("Read Start"),
                             {QStringLiteral("Top Left"), QStringLiteral("Top Right"), QStringLiteral("Bottom Left"),
                              QStringLiteral("Bottom Right")});
    readDirectionButton_ = popUp("readDirectionButton", QStringLiteral("Read Direction"),
                                 {QStringLiteral("Rows"), QStringLiteral("Columns")});
    readWrapModeButton_ = popUp("readWrapModeButton", QStringLiteral("Wrap Mode"),
                                {QStringLiteral("Same Side"), QStringLiteral("Serpentine")});
    startPortButton_ = popUp("startPortButton", QStringLiteral("Start Port"), {});
    startChannelField_ = field("startChannelField", QStringLiteral("Start Channel"));
    pixelsPerUniverseField_ = field("pixelsPerUniverseField", QStringLiteral("Pixels per Universe"));
    pixelPaddingField_ = field("pixelPaddingField", QStringLiteral("Pixel Padding"));
    // The item order is the engine's colour mode: RGBW at position 4 is what refresh() tests for
    // and what the shader receives as mode 4.
    colorSpaceButton_ = popUp("colorSpaceButton", QStringLiteral("Color Model"),
                              {QStringLiteral("Grey"), QStringLiteral("RGB"), QStringLiteral("HSV"), QStringLiteral("CMY"),
                               QStringLiteral("RGBW")});
    // Position 0 follows the application's default. Positions 1 to 4 become shader variants 0 to 3
    // in VideoToDMXEngine::rgbwConversionMode.
    colorModeRGBWButton_ = popUp("colorModeRGBWButton", QStringLiteral("RGBW Mode"),
                                 {QStringLiteral("Application Setting"), QStringLiteral("RGB - W, W"),
                                  QStringLiteral("RGB, min"), QStringLiteral("RGB, 0"), QStringLiteral("RGB, A")});
    colorModeRGBWButton_->setVisible(false);
    // The row's label is a widget of its own and would stay visible if only the menu were hidden.
    if (auto* label = form->labelForField(colorModeRGBWButton_))
        label->setVisible(false);
    view->adjustSize();
    setObjectView(view);

    setupToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("PLDMXSetupChangedNotification"), nullptr, [this](const PLNotification&) { updatePortsMenu(); }));
    // The port menu was created empty, so it needs a first fill that does not depend on a
    // notification.
    updatePortsMenu();
}

void VideoToDMXOptionsInspector::setDMXManager(const std::shared_ptr<M5DMXManager>& manager)
{
    // Held weakly: once this manager is gone, or when null is passed, updatePortsMenu() falls back
    // to the main manager.
    dmxManager_ = manager;
    updatePortsMenu();
}

// Follows only the first inspected object. The result is null when that object is of another type,
// when its plugin no longer exists, or when the plugin is marked deleted, and callers must check
// for it.
std::shared_ptr<VideoToDMX> VideoToDMXOptionsInspector::inspectedPlugin() const
{
    const auto o = std::dynamic_pointer_cast<VideoToDMXOptions>(firstInspectedObject());
    const auto p = o ? o->plugin() : nullptr;
    return p && !p->deleted() ? p : nullptr;
}

void VideoToDMXOptionsInspector::updatePortsMenu()
{
    // Both setDMXManager() and the notification can get here while there is no menu.
    if (!startPortButton_)
        return;
    auto manager = dmxManager_.lock();
    if (!manager)
        manager = M5DMXManager::mainManager();
    const QSignalBlocker quiet(startPortButton_);
    startPortButton_->clear();
    // Works on a copy of the list, so the loop does not depend on the outputs staying unchanged.
    // An item's position equals the output's position in dedicatedOutputs(), which is what the
    // engine's default port source looks up.
    const auto outputs = manager ? manager->dedicatedOutputs().lockCreateArrayCopy() : QList<M5DMXOutputPort::Ptr>{};
    for (const auto& port : outputs)
        startPortButton_->addItem(QStringLiteral("ARTNET - %1 - %2").arg(port->subNet()).arg(port->universe()));
    if (outputs.isEmpty()) {
        startPortButton_->addItem(QStringLiteral("No DMX Outputs available!"));
        startPortButton_->setCurrentIndex(0);
    } else if (const auto p = inspectedPlugin()) {
        select(startPortButton_, p->engine().settings().portIndex);
    }
}

bool VideoToDMXOptionsInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    const auto p = inspectedPlugin();
    if (!p)
        return changed;
    if (auto* v = objectView())
        if (auto* ov = dynamic_cast<InspObjectView*>(v))
            ov->setRightJustifiedTitle(QStringLiteral("(%1)").arg(p->pluginName()));
    const VideoToDMXSettings s = p->engine().settings();
    select(readStartButton_, s.readStartCorner);
    select(readDirectionButton_, s.readDirection);
    select(readWrapModeButton_, s.readWrapMode);
    select(colorSpaceButton_, s.colorMode);
    select(colorModeRGBWButton_, s.colorRGBWMode);
    // The placeholder has to stay selected. With a stored port of 3, select() would find only one
    // item and blank the menu.
    if (startPortButton_ && startPortButton_->itemText(0) != QLatin1String("No DMX Outputs available!"))
        select(startPortButton_, s.portIndex);
    for (auto [f, v] : {std::pair{startChannelField_.data(), s.startChannel}, {pixelsPerUniverseField_.data(), s.pixelsPerUniverse},
                        {pixelPaddingField_.data(), s.pixelPadding}})
        if (f && !f->hasFocus())
            f->setText(QString::number(v));
    if (colorModeRGBWButton_) {
        const bool rgbw = s.colorMode == 4;
        colorModeRGBWButton_->setVisible(rgbw);
        if (auto* form = qobject_cast<QFormLayout*>(objectView() ? objectView()->layout() : nullptr))
            if (auto* label = form->labelForField(colorModeRGBWButton_))
                label->setVisible(rgbw);
    }
    return changed;
}

// Identifies the setting by comparing the sender with the known menus; an unknown sender changes
// nothing.
void VideoToDMXOptionsInspector::popUpButtonUsed(QComboBox* sender)
{
    const auto p = inspectedPlugin();
    if (!p || !sender)
        return;
    VideoToDMXEngine& e = p->engine();
    const int i = sender->currentIndex();
    if (sender == readStartButton_)
        e.setReadStartCorner(i);
    else if (sender == readDirectionButton_)
        e.setReadDirection(i);
    else if (sender == readWrapModeButton_)
        e.setReadWrapMode(i);
    else if (sender == startPortButton_) {
        // The placeholder item stands for no port: the plugin keeps its position.
        if (sender->itemText(i) != QLatin1String("No DMX Outputs available!"))
            e.setPortIndex(i);
    } else if (sender == colorModeRGBWButton_)
        e.setColorRGBWMode(i);
    else if (sender == colorSpaceButton_) {
        e.setColorMode(i);
        // Brings the RGBW row into or out of view to match the new colour mode.
        refresh();
    }
}

void VideoToDMXOptionsInspector::textFieldUsed(QLineEdit* sender)
{
    const auto p = inspectedPlugin();
    if (!p || !sender)
        return;
    bool ok = false;
    // Parsed as 64 bits so that the range check can see values that do not fit: 3000000000 parses
    // but exceeds 2147483647 and is refused. Empty text or "12a" clears ok, while -5 is passed on.
    const qint64 n = sender->text().trimmed().toLongLong(&ok);
    if (!ok || n < INT32_MIN || n > INT32_MAX)
        return;   // not a 32-bit integer: the setting stays
    VideoToDMXEngine& e = p->engine();
    if (sender == pixelsPerUniverseField_)
        e.setPixelsPerUniverse(qint32(n));
    else if (sender == startChannelField_)
        e.setStartChannel(qint32(n));
    else if (sender == pixelPaddingField_)
        e.setPixelPadding(qint32(n));
}
