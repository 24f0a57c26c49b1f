/*
 * Carries a composition plugin's file, size, rate and control values through load and save while
 * nothing renders it. The holder has the file, size and controls, the throttler has the rate, and
 * keptPath_ has a stored path whose file was not found. Loading a snapshot looks up the file, then
 * restores the controls, the size and the rate, and createSnapshot reads them back from the same
 * places. Frames arrive through renderAllOf and renderCallback, which hand the output tap an empty
 * buffer. The tap is made by the first setPluginName after a shared_ptr owns the plugin.
 */
#include "plugins/core/hosting/PLCompHostPlugin.h"

#include "analysis/PreviewPopoverButton.h"
#include "app/canvas/Canvas.h"
#include "app/pacing/PLFPSAdapt.h"
#include "control/routing/PLTapSend.h"
#include "hosts/GeneratorHolder.h"
#include "hosts/InertCompHolder.h"
#include "hosts/panels/HolderPanels.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "render/layers/LayerSeams.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSScrollView.h"
#include "ui/controls/views/PLNSTextField.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Sides used when a snapshot has no readable "wide" or "high".
constexpr double kMissingWidth = 4.0;
constexpr double kMissingHeight = 3.0;
constexpr int kBuilderPad = 10;

// Whole pixels, at most the largest texture side; the holder refuses sides below 1.
double clampedSide(double side)
{
    // The inner max keeps the limit at 1 or more even if the canvas reports 0. With a limit of
    // 16384, 640.7 gives 640 and 20000 gives 16384, while 0.5 gives 0, which is left to the holder
    // to refuse.
    return std::min(std::trunc(side), std::max(1.0, Canvas::max2DTextureSize()));
}

} // namespace

double PLCompHostPlugin::initialRate(double nominalFPS)
{
    // A rate that is no usable number would never halve below 30.
    double fps = std::isfinite(nominalFPS) && nominalFPS > 0.0 ? nominalFPS : 30.0;
    // Halves until the rate is at most 30: 120 becomes 60, then 30; 50 becomes 25; 24 stays as it
    // is.
    while (fps > 30.0)
        fps /= 2.0;
    return fps;
}

PLCompHostPlugin::PLCompHostPlugin(const Kind& kind, std::shared_ptr<InertCompHolder> holder)
    : kind_(kind), holder_(std::move(holder)), throttler_(PLFPSAdapt::create())
{
    setInspectButtonVisibility(true);
    setBasePluginName(kind_.initialBaseName);
    if (const auto builder = holder_ ? holder_->uiBuilder() : nullptr) {
        builder->setLPad(kBuilderPad);
        builder->setTPad(kBuilderPad);
        builder->setRPad(kBuilderPad);
        builder->setBPad(kBuilderPad);
    }
    const Canvas* canvas = Canvas::mainCanvas();
    throttler_->setFPS(initialRate(canvas ? canvas->nominalRenderingFPS() : 30.0));
    setPreviewPopoverVisibility(true);
    // The panel comes before the two show calls, which fill the fields it makes and skip a field
    // that is null.
    buildPanel();
    showSizeInFields();
    showRate();
}

PLCompHostPlugin::~PLCompHostPlugin()
{
    // Covers a plugin released without an explicit teardown. During destruction the call runs this
    // class's version, not an override in a subclass.
    if (!deleted())
        prepareToBeDeleted();
}

QString PLCompHostPlugin::notice() const
{
    return QStringLiteral("%1 is not available on this system. This plugin keeps its file, size, rate and control "
                          "values and saves them unchanged, but it renders nothing.")
        .arg(kind_.runtimeName);
}

void PLCompHostPlugin::buildPanel()
{
    auto* view = new QWidget;
    view->setObjectName(kind_.className);
    auto* layout = new QVBoxLayout(view);
    noticeLabel_ = new QLabel(notice(), view);
    noticeLabel_->setObjectName(QStringLiteral("notAvailableNotice"));
    noticeLabel_->setWordWrap(true);
    layout->addWidget(noticeLabel_);

    scrollView_ = new PLNSScrollView(view);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    // The builder view sizes itself to its items and follows the visible width; a scroll area that
    // also resized it would answer each of its resizes with one of its own, for ever.
    scrollView_->setWidgetResizable(false);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (UIBuilderView* builderView = HolderPanels::makeInertHolderPanel(holder_)) {
        scrollView_->setDocumentView(builderView);
        builderView->setScrollView(scrollView_);
    }
    layout->addWidget(scrollView_, 1);

    auto* row = new QHBoxLayout;
    // Each call appends to the row, so the order of the calls is the order on screen. The action
    // outlives this function, so it captures only the plugin and none of the locals.
    const auto field = [&](const char* name) {
        auto* f = new PLNSTextField(view);
        f->setObjectName(QString::fromLatin1(name));
        f->setAction([this](PLNSTextField* sender) { textFieldUsed(sender); });
        row->addWidget(f);
        return f;
    };
    widthField_ = field("widthField");
    row->addWidget(new QLabel(QStringLiteral("x"), view));
    heightField_ = field("heightField");
    fpsLabel_ = new QLabel(QStringLiteral("FPS"), view);
    fpsLabel_->setObjectName(QStringLiteral("fpsLabel"));
    row->addWidget(fpsLabel_);
    fpsField_ = field("fpsField");
    // The rate does not pace rendering: it is stored and saved only.
    fpsField_->setEnabled(false);
    // Hidden, yet showRate still writes to it and textFieldUsed still handles it.
    fpsField_->hide();
    fpsLabel_->hide();
    refreshButton_ = new PLButton(view);
    refreshButton_->setObjectName(QStringLiteral("refreshButton"));
    refreshButton_->setTitle(QStringLiteral("Refresh"));
    refreshButton_->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { refreshButtonUsed(); });
    row->addWidget(refreshButton_);
    auto* preview = PreviewPopoverButton::create(view);
    preview->setObjectName(QStringLiteral("previewPopoverButton"));
    preview->setPopoverTargetView(view);
    preview->setPopoverTargetViewEdge(PreviewPopoverButton::MaxXEdge);
    preview->setPreviewOwner(this);
    // "Open in Preview": a Preview of the plugin's output tap.
    preview->setFirstOpenInPreviewClickedBlock([this] {
        // Looked up at click time: no tap exists while the constructor builds the panel, and a
        // later rename changes the tap's name.
        if (const auto tap = mainVidOut(); tap && !deleted())
            LayerSeams::openPreviewForLayerNamed(tap->name());
    });
    row->addWidget(preview);
    layout->addLayout(row);
    setContentView(view);
}

void PLCompHostPlugin::showSizeInFields()
{
    const QSizeF size = renderSize();
    if (widthField_)
        widthField_->setStringValue(QString::number(qint64(size.width())));
    if (heightField_)
        heightField_->setStringValue(QString::number(qint64(size.height())));
}

void PLCompHostPlugin::showRate()
{
    // Written in the default locale, the one textFieldUsed parses with. Only the text is rounded:
    // a rate of 29.97 shows as 30.0 and stays 29.97 in the throttler.
    if (fpsField_)
        fpsField_->setStringValue(QLocale().toString(rate(), 'f', 1));
}

QSizeF PLCompHostPlugin::renderSize() const
{
    // Without a holder this is Qt's invalid size, -1 by -1, not 0 by 0.
    return holder_ ? holder_->size() : QSizeF();
}

double PLCompHostPlugin::rate() const
{
    return throttler_->fps();
}

void PLCompHostPlugin::setRate(double fps)
{
    throttler_->setFPS(fps);
    showRate();
}

void PLCompHostPlugin::applySize(double width, double height)
{
    if (holder_ && std::isfinite(width) && std::isfinite(height))
        holder_->setSize(QSizeF(clampedSide(width), clampedSide(height)));
    // Runs even when nothing was set, so an entry that was not taken is replaced by the size in
    // force, and 800.9 turns into 800.
    showSizeInFields();
}

std::shared_ptr<PLTapSend> PLCompHostPlugin::mainVidOut() const
{
    // Returns a copy of the pointer, so callers use the tap without holding the lock and it stays
    // alive while they do.
    std::lock_guard g(mainVidOutLock_);
    return mainVidOut_;
}

void PLCompHostPlugin::loadPath(const QString& path)
{
    if (deleted())
        return;
    // createSnapshot falls back on keptPath_ when the holder has no file, so an old path left here
    // could be saved in place of the new choice.
    keptPath_.clear();
    // The base name goes first, so that the name generator already finds it on the plugin it is
    // given.
    setBasePluginName(QFileInfo(path).fileName());
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    useHolderFile(path);
}

void PLCompHostPlugin::setPluginName(const QString& name)
{
    PLPlugin::setPluginName(name);
    if (deleted() || pluginName().isEmpty())
        return;
    // Built from pluginName() and not from the argument, so the tap follows the name the base
    // class holds: "Clouds" gives "Clouds-root". Later renames keep the same tap and change its
    // name only.
    const QString tapName = QStringLiteral("%1-root").arg(pluginName());
    if (const auto tap = mainVidOut()) {
        tap->setName(tapName);
        return;
    }
    // Empty while no shared_ptr owns the plugin, as during construction. The tap needs that
    // pointer, so it then waits for a later naming.
    const auto self = weak_from_this().lock();
    if (!self)
        return;
    const auto tap = PLTapSend::createWithPluginPtr(tapName, self);
    std::lock_guard g(mainVidOutLock_);
    mainVidOut_ = tap;
}

void PLCompHostPlugin::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    if (deleted() || !holder_)
        return;
    if (inspected)
        UIBuilder::inspectThisObject(holder_->uiBuilder());
    else
        UIBuilder::uninspectThisObject(holder_->uiBuilder());
}

void PLCompHostPlugin::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (holder_ && !deleted())
        holder_->setUIItemDescription(description);
}

void PLCompHostPlugin::textFieldUsed(PLNSTextField* sender)
{
    if (deleted() || !sender)
        return;
    if (sender == widthField_ || sender == heightField_) {
        // Both sides are read whichever field was edited, since the holder takes the size as a
        // whole.
        applySize(widthField_->doubleValue(), heightField_->doubleValue());
        return;
    }
    if (sender == fpsField_) {
        bool ok = false;
        const double fps = QLocale().toDouble(sender->stringValue(), &ok);
        if (ok && std::isfinite(fps))
            setRate(fps);
        else
            PLLog("\t\terr: %s, couldnt parse string %s, bailing", __func__, qPrintable(sender->stringValue()));
    }
}

void PLCompHostPlugin::refreshButtonUsed()
{
    // A holder without a runtime has nothing loaded to reload.
}

QVariantMap PLCompHostPlugin::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snap = PLPlugin::createSnapshot();
    // The holder's file wins; the kept path is used only when the holder has none.
    const QString path = holder_ && !holder_->filePath().isEmpty() ? holder_->filePath() : keptPath_;
    if (!path.isEmpty())
        snap.insert(QStringLiteral("fullPath"), path);
    if (const QVariantMap ui = holder_ ? holder_->createUISnapshot() : QVariantMap(); !ui.isEmpty())
        snap.insert(QStringLiteral("uiBuilder"), ui);
    const QSizeF size = renderSize();
    snap.insert(QStringLiteral("wide"), qint64(size.width()));
    snap.insert(QStringLiteral("high"), qint64(size.height()));
    // Narrowed to single precision before it is stored, so 29.97 is saved as about 29.9699993.
    snap.insert(QStringLiteral("fps"), double(float(rate())));
    if (const QVariantMap refresh = refreshButton_ ? refreshButton_->createSnapshot() : QVariantMap(); !refresh.isEmpty())
        snap.insert(QStringLiteral("refresh"), refresh);
    return snap;
}

void PLCompHostPlugin::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    PLPlugin::loadSnapshot(snapshot);
    // With content restoring off, only the base class's part is loaded; the file, controls, size
    // and rate stay as they are.
    if (!restoreContent())
        return;

    QString found;
    if (const auto stored = PLSnapshotValue::string(snapshot.value(QStringLiteral("fullPath")))) {
        const QFileInfo info(*stored);
        // The look-up uses the file's name and ignores its stored folder, so a project still finds
        // a plugin file that now lies in another plugins folder. For "/a/Clouds.v2.qtz" the name
        // is "Clouds.v2" without the extension, otherwise "Clouds.v2.qtz".
        const QString name = kind_.lookUpWithoutExtension ? info.completeBaseName() : info.fileName();
        found = name.isEmpty() ? QString() : pathForPluginNamed(name);
        if (!found.isEmpty()) {
            keptPath_.clear();
            useHolderFile(found);
            if (kind_.baseNameFromFoundFile)
                setBasePluginName(QFileInfo(found).fileName());
        } else {
            PLLog("\t\tERR: couldn't find path for %s plugin originally found at %s", kind_.logKindName, qPrintable(*stored));
            // Kept, so that saving here does not drop the file from the project.
            keptPath_ = *stored;
        }
    }
    // Comes after the file is set and receives the path found, which is empty when the snapshot
    // names no file or the look-up failed.
    restoreUIBuilder(snapshot, found);

    const QVariant refresh = snapshot.value(QStringLiteral("refresh"));
    if (refreshButton_ && refresh.typeId() == QMetaType::QVariantMap)
        refreshButton_->loadSnapshot(refresh.toMap(), false);

    const double wide = double(PLSnapshotValue::integer(snapshot.value(QStringLiteral("wide"))).value_or(qint64(kMissingWidth)));
    const double high = double(PLSnapshotValue::integer(snapshot.value(QStringLiteral("high"))).value_or(qint64(kMissingHeight)));
    applySize(wide, high);

    // "fps" wins; otherwise "RndInt" is read as seconds per frame, so 0.04 gives 25. The test for
    // more than 0 prevents a division by zero, and the kind's own rate remains when neither can be
    // used. A stored rate is not halved as in initialRate: 60 stays 60.
    double fps = kind_.rateWhenMissing;
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("fps"))))
        fps = *v;
    else if (const auto spf = PLSnapshotValue::number(snapshot.value(QStringLiteral("RndInt"))); spf && *spf > 0.0)
        fps = 1.0 / *spf;
    setRate(fps);
}

void PLCompHostPlugin::renderCallback()
{
    if (deleted() || !holder_)
        return;
    // A Quartz Composer frame would come from the shared GL buffer pool, which nothing makes
    // without its runtime: the frame is skipped and the tap keeps what it has.
    if (kind_.rendersThroughBufferPool)
        return;
    const auto frame = holder_->allocAndRenderFrameSized(renderSize(), nullptr);
    (void)frame;   // never a frame: there is no runtime to render with
    PreviewPopoverButton::drawPreviewForOwner(this, nullptr);   // one picture: the output
    if (const auto tap = mainVidOut())
        tap->setBuffer(nullptr);
}

void PLCompHostPlugin::renderAllOf(InstanceList& list)
{
    // The copy keeps each plugin alive through its callback, and the list's lock is not held
    // during rendering, so a teardown on another thread can take its plugin off the list
    // meanwhile.
    const auto live = list.lockCreateArrayCopyFromObjects();
    for (const auto& plugin : live)
        plugin->renderCallback();
    // A plugin whose list let go of it meanwhile is released on main, where its panel lives.
    for (const auto& plugin : live)
        if (plugin->deleted())
            runOnMain([plugin] {});
}

void PLCompHostPlugin::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Leaving the instance list comes first, so a render pass that starts later does not pick this
    // plugin up. A pass already under way has its own copy and relies on the deleted() test in
    // renderCallback.
    if (kind_.instances) {
        kind_.instances().lockRemoveIdenticalPtr(this);
        kind_.instances().lockPurgeEmptyHolders();
    }
    if (holder_)
        holder_->prepareToBeDeleted();
    // The tap is copied under the lock and torn down outside it, so the tap is not called with
    // mainVidOutLock_ held. The member stays set, which is why users of mainVidOut() test
    // deleted() as well.
    std::shared_ptr<PLTapSend> tap;
    {
        std::lock_guard g(mainVidOutLock_);
        tap = mainVidOut_;
    }
    if (tap)
        tap->prepareToBeDeleted();
    if (refreshButton_)
        refreshButton_->prepareToBeDeleted();
    PLPlugin::prepareToBeDeleted();
}
