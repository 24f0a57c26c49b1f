#include "browser/MediaBrowserTriggerView.h"

#include "ui/controls/ShownText.h"

#include "browser/BrowserReveal.h"
#include "browser/MBColorManager.h"
#include "browser/models/MBLayerItem.h"
#include "browser/models/MBTriggerReceiver.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"

#include "app/outputs/CanvasOutputs.h"
#include "app/services/TheApplication.h"
#include "control/input/M5MIDIManager.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "ui/controls/MirxMenuAdditions.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/views/PLNSSearchField.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/InspSeams.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kMinCellWidth = 60;
constexpr double kMinCellHeight = 15;
const QColor kWarningTint = QColor::fromRgbF(1, 0.86f, 0, 0.25f);
const QColor kParkedTint = QColor::fromRgbF(1, 0.5f, 0.1f, 0.25f);

QColor dictColor(const QVariantMap& dict, const char* key, const QColor& fallback = QColor())
{
    const QVariant v = dict.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::QColor ? v.value<QColor>() : fallback;
}

QVariantMap titleAttribs(const QVariantMap& dict)
{
    return dict.value(QStringLiteral("titleFontAttribs")).toMap();
}

QFont titleFont(const QVariantMap& dict)
{
    const QVariant f = titleAttribs(dict).value(QStringLiteral("NSFont"));
    if (f.typeId() == QMetaType::QFont)
        return f.value<QFont>();
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    return font;
}

// The name shown in mode 2: without its extension.
QString baseName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QStringList filePaths(const PLFileArray& files)
{
    QStringList out;
    for (const PLFilePtr& f : files)
        if (f && !f->filePath().isEmpty())
            out.append(f->filePath());
    return out;
}

// The file a clip stands for, the file itself otherwise.
PLFilePtr subjectOf(const PLFilePtr& file)
{
    if (const auto clip = std::dynamic_pointer_cast<PLFileClip>(file))
        if (const PLFilePtr media = clip->mediaFile())
            return media;
    return file;
}

// The desktop's file manager shows the files selected.
void revealPaths(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.append(QUrl::fromLocalFile(p));
    BrowserReveal::revealURLsInFileManager(urls);
}

// Class-wide, main thread only: the live grids, the bin the file inspector follows and the files
// it last sent to or took from the inspector.
QList<QPointer<MediaBrowserTriggerView>>& liveGrids()
{
    static QList<QPointer<MediaBrowserTriggerView>> grids;
    return grids;
}
QPointer<MediaBrowserTriggerView>& followed()
{
    static QPointer<MediaBrowserTriggerView> bin;
    return bin;
}
std::optional<QSet<const PLFile*>>& followedFiles()
{
    static std::optional<QSet<const PLFile*>> files;
    return files;
}
QSet<const PLFile*> identities(const PLFileArray& files)
{
    QSet<const PLFile*> out;
    for (const PLFilePtr& f : files)
        out.insert(f.get());
    return out;
}

// The bin's shared inspector, once its inspector folder has registered it.
std::shared_ptr<InspectorPaneProtocol> binInspector()
{
    if (const auto found = InspectionSeams::inspectorNamed(QString::fromLatin1(MediaBrowserTriggerView::kInspectorClassName)))
        return *found;
    return nullptr;
}

} // namespace

// ---- the model's delegate: the thread-facing half of the view

class MediaBrowserTriggerView::ModelDelegate : public MediaBrowserTriggerViewModelDelegate {
public:
    ModelDelegate(MediaBrowserTriggerView* view) : view_(view), copies_(view->localCopies()) {}

    // Main thread, from the view's teardown.
    void detach()
    {
        std::lock_guard g(lock_);
        view_ = nullptr;
    }

    bool hasVisibleView() const override { return copies_->hasVisibleView(); }
    void requestRedraw() override
    {
        {
            std::lock_guard g(lock_);
            if (view_)
                view_->setNeedsRender();   // an atomic of the view
        }
        // A new quantisation mode shows or hides the trigger button, on main.
        if (const auto m = model_.lock()) {
            const qint32 mode = m->quantizationMode();
            if (shownMode_.exchange(mode) != mode)
                onMain([](MediaBrowserTriggerView& v) { v.updateQuantizedTriggerButtonVisibility(); }, true);
        }
    }
    void setSpritesNeedUpdate() override
    {
        {
            std::lock_guard g(lock_);
            if (view_)
                view_->setNeedsRender();
        }
        resizeViewOnMain();
    }
    void reloadOnMain() override
    {
        onMain([](MediaBrowserTriggerView& v) { v.reloadOnMain(); });
    }
    void resizeViewOnMain() override
    {
        onMain([](MediaBrowserTriggerView& v) { v.resizeView(); });
    }
    void setScrollPositionOnMain(double position) override
    {
        onMain([position](MediaBrowserTriggerView& v) { v.setScrollPosition(position); });
    }
    void refreshInspectorTables() override
    {
        if (const auto insp = binInspector())
            insp->setNeedsRefresh(true);
    }
    void clearCellsAndSelection() override
    {
        // The sprite stack is thread-safe; the selection belongs to main.
        {
            std::lock_guard g(lock_);
            if (view_)
                if (const auto m = view_->spriteManager())
                    m->removeAllSprites();
        }
        onMain([](MediaBrowserTriggerView& v) {
            v.cellFiles_.clear();
            v.deselectAll(false);
            v.proposedSelectedIndexes_ = v.selectedIndexes_;
        }, true);
    }

private:
    void onMain(std::function<void(MediaBrowserTriggerView&)> fn, bool inlineIfMain = false)
    {
        QPointer<MediaBrowserTriggerView> target;
        {
            std::lock_guard g(lock_);
            if (!view_)
                return;
            if (isMainThread())
                target = view_;
        }
        if (isMainThread() && inlineIfMain) {
            if (target && !target->deleted())
                fn(*target);
            return;
        }
        // A QPointer may only be made on main: hop there with a weak handle of our own.
        runOnMain([self = self_.lock(), fn = std::move(fn)] {
            if (!self)
                return;
            MediaBrowserTriggerView* v = nullptr;
            {
                std::lock_guard g(self->lock_);
                v = self->view_;
            }
            if (v && !v->deleted())
                fn(*v);
        });
    }

public:
    std::weak_ptr<ModelDelegate> self_;
    std::weak_ptr<MediaBrowserTriggerViewModel> model_;
    std::atomic<qint32> shownMode_{0};

private:
    mutable std::mutex lock_;   // a leaf: view_
    MediaBrowserTriggerView* view_;
    const std::shared_ptr<PLViewLocalCopies> copies_;
};

// ---- life cycle

MediaBrowserTriggerView::MediaBrowserTriggerView(QWidget* parent) : ThreadedCallbackSpriteView(parent)
{
    setMaxDrawFPS(20);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    setMouseTracking(false);
    model_ = MediaBrowserTriggerViewModel::create();
    delegate_ = std::make_shared<ModelDelegate>(this);
    delegate_->self_ = delegate_;
    delegate_->model_ = model_;
    model_->setDelegate(delegate_);

    // The draw thread's step: refresh the trigger-row states when a render is due.
    setDrawPassCallback([weakModel = std::weak_ptr<MediaBrowserTriggerViewModel>(model_),
                         copies = localCopies()](bool needsRender) {
        const auto m = weakModel.lock();
        if (!m || m->deleted() || !m->isAwake())
            return;
        const auto rows = m->rows();
        if (!rows)
            return;
        if (needsRender)
            rows->drawPassRefresh();
        if (m->ignoreReceiversIfNotVisible() && !copies->hasVisibleView())
            rows->setStatesNeedRefresh();
    });

    liveGrids().append(this);
    // The class-wide observer, for the life of the process.
    static const bool observing = [] {
        NotificationCenter::defaultCenter().addMainThreadObserver(
            QString::fromLatin1(kInspectedFilesDidChangeNotification), nullptr,
            [](const PLNotification& n) { _inspectedFilesDidChangeNotification(n.userInfo); });
        return true;
    }();
    (void)observing;
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kMB), nullptr, [self = QPointer<MediaBrowserTriggerView>(this)](const PLNotification&) {
            if (self && !self->deleted()) {
                self->resizeView();
                self->setNeedsRender();
            }
        }));
}

MediaBrowserTriggerView::~MediaBrowserTriggerView()
{
    MediaBrowserTriggerView::prepareToBeDeleted();
}

void MediaBrowserTriggerView::awakeFromNib()
{
    if (deleted())
        return;
    model_->awakeFromNib();
    resizeView();
}

void MediaBrowserTriggerView::prepareToBeDeleted()
{
    if (deleted())
        return;
    redrawObserver_ = PLObserverToken();
    delegate_->detach();
    liveGrids().removeAll(QPointer<MediaBrowserTriggerView>(this));
    liveGrids().removeAll(QPointer<MediaBrowserTriggerView>());
    if (followed() == this) {
        followed() = nullptr;
        followedFiles().reset();
    }
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{
             playNextButton_, playPrevButton_, playRandButton_, quantizedTriggerButton_, pagesPopUpButton_,
             layerPopUpButton_, quantizationPopUpButton_})
        if (c)
            c->prepareToBeDeleted();
    ThreadedCallbackSpriteView::prepareToBeDeleted();
    // Torn down after the widget side, outside any lock of ours.
    model_->prepareToBeDeleted();
}

QVariantMap MediaBrowserTriggerView::createSnapshot() const { return model_->createSnapshot(); }

void MediaBrowserTriggerView::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty())
        return;
    model_->loadSnapshot(snapshot);
    resizeView();
}

void MediaBrowserTriggerView::prepareDataSources() { model_->prepareDataSources(); }

void MediaBrowserTriggerView::setUIItemDescription(const QString& description)
{
    model_->setUIItemDescription(description);
}

void MediaBrowserTriggerView::setCurrentLayer(const std::shared_ptr<Layer>& layer) { model_->setCurrentLayer(layer); }

bool MediaBrowserTriggerView::hasVisibleView() const { return localCopies()->hasVisibleView(); }

// ---- class-wide

QVariantMap& MediaBrowserTriggerView::_mediaBrowserColorDict()
{
    static QVariantMap dict = ThemeColorStore::buildColorDict(
        QString::fromLatin1(ThemeColorStore::kMediaBinColorDict),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
    return dict;
}

MBColorManager* MediaBrowserTriggerView::_mediaBrowserColorManager() { return MBColorManager::mainInstance(); }

void MediaBrowserTriggerView::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (const auto insp = binInspector())
        insp->inspectThisObject(object);
}

void MediaBrowserTriggerView::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (const auto insp = binInspector())
        insp->uninspectThisObject(object);
}

void MediaBrowserTriggerView::uninspectAll()
{
    if (const auto insp = binInspector())
        insp->uninspectAll();
}

// ---- the pane

QScrollArea* MediaBrowserTriggerView::scrollView() const { return scrollView_; }
PLNSSearchField* MediaBrowserTriggerView::searchField() const { return searchField_; }
PLButton* MediaBrowserTriggerView::playNextButton() const { return playNextButton_; }
PLButton* MediaBrowserTriggerView::playPrevButton() const { return playPrevButton_; }
PLButton* MediaBrowserTriggerView::playRandButton() const { return playRandButton_; }
PLPopUpButton* MediaBrowserTriggerView::pagesPopUpButton() const { return pagesPopUpButton_; }
PLPopUpButton* MediaBrowserTriggerView::layerPopUpButton() const { return layerPopUpButton_; }
PLPopUpButton* MediaBrowserTriggerView::quantizationPopUpButton() const { return quantizationPopUpButton_; }
PLButton* MediaBrowserTriggerView::quantizedTriggerButton() const { return quantizedTriggerButton_; }


QWidget* MediaBrowserTriggerView::pane()
{
    if (pane_)
        return pane_;
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("MediaBrowserTriggerPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(3);

    const auto popUp = [&](const std::shared_ptr<PopUpButtonUIObject>& item, const char* name) {
        auto* b = new PLPopUpButton(pane);
        b->setObjectName(QString::fromLatin1(name));
        b->setPreventClickInspect(true);
        if (item)
            item->addView(b);
        row->addWidget(b, 1);
        return b;
    };
    const auto button = [&](const std::shared_ptr<ButtonUIObject>& item, const char* name, const QString& title) {
        auto* b = new PLButton(pane);
        b->setObjectName(QString::fromLatin1(name));
        b->setPreventClickInspect(true);
        if (item) {
            item->addView(b);
            if (item->title().isEmpty())
                item->setTitle(title);
        }
        row->addWidget(b);
        return b;
    };
    pagesPopUpButton_ = popUp(model_->pagesPopUpButton(), "pagesPopUpButton");
    layerPopUpButton_ = popUp(model_->layerPopUpButton(), "layerPopUpButton");
    quantizationPopUpButton_ = popUp(model_->quantizationPopUpButton(), "quantizationPopUpButton");
    quantizedTriggerButton_ = button(model_->quantizedTriggerButton(), "quantizedTriggerButton", QStringLiteral("Trigger"));
    playPrevButton_ = button(model_->playPrevButton(), "playPrevButton", QStringLiteral("<"));
    playRandButton_ = button(model_->playRandButton(), "playRandButton", QStringLiteral("?"));
    playNextButton_ = button(model_->playNextButton(), "playNextButton", QStringLiteral(">"));

    searchField_ = new PLNSSearchField(pane);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    row->addWidget(searchField_, 2);
    QObject::connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) { searchFieldUsed(text); });
    column->addLayout(row);

    auto* scroll = new QScrollArea(pane);
    scroll->setObjectName(QStringLiteral("MediaBrowserTriggerScrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the usable width never jumps with the grid's height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(this);
    scroll->viewport()->installEventFilter(this);
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshLocalCopies(); });
    column->addWidget(scroll, 1);
    scrollView_ = scroll;
    pane_ = pane;
    updateQuantizedTriggerButtonVisibility();
    return pane;
}

void MediaBrowserTriggerView::updateQuantizedTriggerButtonVisibility()
{
    if (!quantizedTriggerButton_)
        return;
    const int mode = model_->quantizationMode();
    quantizedTriggerButton_->setVisible(mode == 1 || mode == 5 || mode == 6);
}

bool MediaBrowserTriggerView::eventFilter(QObject* watched, QEvent* event)
{
    if (scrollView_ && watched == scrollView_->viewport() && event->type() == QEvent::Resize)
        resizeView();
    return ThreadedCallbackSpriteView::eventFilter(watched, event);
}

void MediaBrowserTriggerView::resizeEvent(QResizeEvent* event)
{
    ThreadedCallbackSpriteView::resizeEvent(event);
    if (!scrollView_)
        resizeView();
}

// ---- layout

MediaBrowserTriggerView::Layout MediaBrowserTriggerView::computeLayout(const LayoutInput& in)
{
    Layout out;
    const double usable = std::max(0.0, in.width - (in.scrollerWidth + 2));
    const int r = std::max(0, in.receiverCount);
    if (!in.autoSize && in.columns > 0) {
        out.columns = in.columns;
    } else {
        int c = r > 0 ? int(std::floor(usable / (r * kMinCellWidth))) * r : int(std::floor(usable / kMinCellWidth));
        if (r >= 2 && c <= 0) {
            for (int i = 1; i <= r / 2; ++i) {
                const int d = r / i;
                c = int(std::floor(usable / (d * kMinCellWidth))) * d;
                if (c > 1)
                    break;
            }
        }
        out.columns = c < 2 ? 1 : c;
    }
    out.cellWidth = usable / out.columns;
    double h = in.previousCellHeight;
    switch (in.displayMode) {
    case 0: h = out.cellWidth * in.iconAspectRatio; break;
    case 1: h = in.titlePointSize + 10; break;
    case 2: h = in.titlePointSize + out.cellWidth * in.iconAspectRatio; break;
    default: break;
    }
    out.cellHeight = std::isfinite(h) ? std::max(kMinCellHeight, h) : kMinCellHeight;
    int rows = int(std::ceil(double(std::max(0, in.fileCount)) / out.columns));
    if (r > 0) {
        const int receiverRows = int(std::ceil(float(r) / float(out.columns)));
        if (receiverRows > 0)
            rows = int(std::ceil(double(rows) / receiverRows)) * receiverRows;
    }
    out.rows = std::max(1, rows);
    const double visible = std::max(0.0, in.visibleHeight);
    out.gridHeight = std::max(out.rows * out.cellHeight, visible);
    out.cellCount = std::max(int(std::ceil(visible / out.cellHeight)), out.rows) * out.columns;
    return out;
}

QRectF MediaBrowserTriggerView::cellRect(int index, const Layout& layout)
{
    const int cols = std::max(1, layout.columns);
    return QRectF((index % cols) * layout.cellWidth, (index / cols) * layout.cellHeight, layout.cellWidth,
                  layout.cellHeight);
}

double MediaBrowserTriggerView::titlePointSize(const QVariantMap& colorDict)
{
    const QVariant f = titleAttribs(colorDict).value(QStringLiteral("NSFont"));
    if (f.typeId() != QMetaType::QFont)
        return 11;
    const double size = f.value<QFont>().pointSizeF();
    return size > 0 ? size : 11;
}

void MediaBrowserTriggerView::resizeView()
{
    if (deleted())
        return;
    const double keptPosition = scrollPosition();
    LayoutInput in;
    if (scrollView_) {
        in.width = scrollView_->viewport()->width();
        in.visibleHeight = scrollView_->viewport()->height();
    } else {
        in.width = width();
        in.visibleHeight = height();
    }
    const PLFileArray files = model_->sortedFilterArrayCopy();
    const auto rows = model_->rows();
    in.fileCount = int(files.size());
    in.receiverCount = rows ? rows->rowReceiverCount() : 0;
    in.autoSize = model_->autoSize();
    in.columns = model_->columns();
    in.displayMode = model_->displayMode();
    in.iconAspectRatio = model_->iconAspectRatio();
    in.titlePointSize = titlePointSize(_mediaBrowserColorDict());
    in.previousCellHeight = layout_.cellHeight;
    const Layout l = computeLayout(in);
    // A new count rebuilds a combined view with rows padded to it (the model tells the pages).
    if (in.autoSize || in.columns <= 0)
        model_->setColumns(l.columns);
    model_->setCellSize(QSizeF(l.cellWidth, l.cellHeight));
    layout_ = l;
    cellFiles_ = files;

    const int w = int(std::ceil(in.width));
    const int h = int(std::ceil(l.gridHeight));
    if (width() != w || height() != h)
        resize(w, h);

    const auto manager = spriteManager();
    if (manager) {
        const QList<PLSpriteManager::SpritePtr> sprites = manager->spriteArrayCopy();
        if (sprites.size() == l.cellCount) {
            for (int i = 0; i < l.cellCount; ++i)
                sprites[i]->setRect(cellRect(i, l));
        } else {
            manager->removeAllSprites();
            const auto self = QPointer<MediaBrowserTriggerView>(this);
            for (int i = 0; i < l.cellCount; ++i) {
                const auto s = manager->makeNewSpriteAtTopForRect(cellRect(i, l));
                s->setUserInfo(i);
                s->setDrawCallback([self](PLSprite& sprite, QPainter& painter) {
                    if (self)
                        self->drawFileSprite(sprite, painter);
                });
                s->setActionCallback([self](PLSprite& sprite) {
                    if (self)
                        self->actionFileSprite(sprite);
                });
            }
        }
    }
    pruneSelectionToSpriteCount();
    setSpritesNeedUpdate(false);
    setScrollPosition(keptPosition);
    update();
}

// ---- scroll position

double MediaBrowserTriggerView::scrollPositionFor(double documentHeight, double clipHeight, double clipTop)
{
    const double range = documentHeight - clipHeight;
    if (!(range > 0))
        return 0;
    return std::clamp(clipTop / range, 0.0, 1.0);
}

double MediaBrowserTriggerView::clipTopFor(double documentHeight, double clipHeight, double position)
{
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    const double range = documentHeight - clipHeight;
    return range > 0 ? range * p : 0;
}

double MediaBrowserTriggerView::scrollPosition() const
{
    if (!scrollView_)
        return 0;
    return scrollPositionFor(height(), scrollView_->viewport()->height(), scrollView_->verticalScrollBar()->value());
}

void MediaBrowserTriggerView::setScrollPosition(double position)
{
    if (!scrollView_ || deleted())
        return;
    const double top = clipTopFor(height(), scrollView_->viewport()->height(), position);
    scrollView_->verticalScrollBar()->setValue(int(std::lround(top)));
    scrollView_->viewport()->update();
}

// ---- drawing

QString MediaBrowserTriggerView::receiverLabelText(int sourceKind, const QString& sourceAddress, int midiStatus,
                                                   bool useNaturalNoteNames)
{
    if (sourceKind != PLNodeReceiver::SrcKey && sourceKind != PLNodeReceiver::SrcOSC
        && sourceKind != PLNodeReceiver::SrcMIDI)
        return sourceAddress;
    const QString last = sourceAddress.section(QLatin1Char('/'), -1);
    if (sourceKind == PLNodeReceiver::SrcMIDI && useNaturalNoteNames && (midiStatus == 0x90 || midiStatus == 0x80)) {
        // "note [60]": the number from the 7th character on.
        const QString tail = last.mid(6);
        qsizetype n = 0;
        while (n < tail.size() && tail[n].isDigit())
            ++n;
        bool ok = false;
        const int note = tail.left(n).toInt(&ok);
        if (ok && note >= 0 && note <= 127)
            return M5MIDIManager::naturalNameForMIDINoteValue(note);
    }
    return last;
}

MediaBrowserTriggerView::LabelBox MediaBrowserTriggerView::receiverLabelBox(
    const QRectF& cell, bool hasText, bool hasSubtext, const std::function<QSizeF(double, bool)>& measure)
{
    LabelBox out;
    double fs = hasText ? std::max(12.0, cell.height() * 0.42) : 0;
    double subFs = 12;
    double tw = hasText ? measure(fs, false).width() : 0;
    QSizeF sub = hasSubtext ? measure(subFs, true) : QSizeF();
    double width = std::max(tw, sub.width());
    if (cell.width() * 0.45 > width) {
        width = cell.width() * 0.45;
    } else if (width > cell.width() && cell.width() > 0) {
        const double ratio = 1.2 * width / cell.width();
        if (hasText)
            fs = std::max(8.0, fs / ratio);
        subFs = 8;
        tw = hasText ? measure(fs, false).width() : 0;
        sub = hasSubtext ? measure(subFs, true) : QSizeF();
        width = std::max(tw, sub.width());
    }
    const double sh = hasSubtext ? sub.height() : 0;
    out.fontSize = fs;
    out.subFontSize = subFs;
    out.box = QRectF(cell.right() - (width + 6), cell.top(), width + 6, fs + 3 + sh);
    out.textOrigin = QPointF(out.box.left() + 6, cell.top());
    out.subtextOrigin = QPointF(out.box.left() + 4, cell.top() + fs + 1);
    return out;
}

QString MediaBrowserTriggerView::toolTipForFile(const PLFilePtr& file)
{
    if (!file || file->isEmptyFile())
        return {};
    const QString name = file->fileName();
    PLFilePtr subject = file;
    QString path = file->filePath();
    if (const auto clip = std::dynamic_pointer_cast<PLFileClip>(file)) {
        subject = clip->mediaFile() ? clip->mediaFile() : file;
        path = clip->mediaFilePath();
    }
    QString detail;
    if ((subject->isDiskBased() || subject->status() == PLFile::statusMissing) && QDir::isAbsolutePath(path))
        detail = QFileInfo(path).fileName();
    if (detail.isEmpty())
        detail = subject->fileName();
    if (name.isEmpty())
        return detail;
    if (!detail.isEmpty())
        return name + QLatin1Char('\n') + detail;
    return name;
}

void MediaBrowserTriggerView::drawRect(QPainter& painter, const QRectF& dirty)
{
    if (deleted())
        return;
    const QVariantMap& dict = _mediaBrowserColorDict();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), dictColor(dict, "bg", Qt::black));
    // Only the cells under the dirty rectangle: a page may hold thousands.
    if (const auto manager = spriteManager(); manager && layout_.columns > 0 && layout_.cellHeight > 0) {
        const QList<PLSpriteManager::SpritePtr> sprites = manager->spriteArrayCopy();
        const int firstRow = std::max(0, int(std::floor(dirty.top() / layout_.cellHeight)));
        const int lastRow = int(std::floor(dirty.bottom() / layout_.cellHeight));
        const int first = firstRow * layout_.columns;
        const int last = std::min(int(sprites.size()) - 1, (lastRow + 1) * layout_.columns - 1);
        for (int i = first; i <= last; ++i)
            sprites[i]->draw(painter);
    }
    if (TheApplication::hardwareLearnFlag()) {
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.fillRect(rect(), TheApplication::hlmColor());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // A paint clears the render request the draw thread refreshes the row states on, so a
    // pending refresh is sent here or it would wait for the next change.
    if (const auto rows = model_ ? model_->rows() : nullptr; rows && rows->statesNeedRefresh())
        rows->updateAllReceiverStates();
}

QStringList MediaBrowserTriggerView::titleLines(const QString& title, const QFont& font, double width)
{
    return ShownText::wrapped(title, QFontMetricsF(font), width, 2);
}

QList<ShownTextEntry> MediaBrowserTriggerView::shownTexts() const
{
    QList<ShownTextEntry> out;
    const int mode = model_ ? model_->displayMode() : 0;
    if (deleted() || (mode != 1 && mode != 2))
        return out;
    const QFont font = titleFont(_mediaBrowserColorDict());
    const QFontMetricsF fm(font);
    for (int i = 0; i < cellFiles_.size(); ++i) {
        const PLFilePtr& file = cellFiles_[i];
        if (!file || file->isEmptyFile() || file->fileName().isEmpty())
            continue;
        // As drawFileSprite insets the cell.
        const QRectF r = cellRect(i, layout_).toAlignedRect().adjusted(4, 4, -4, -4);
        ShownTextEntry e;
        e.text = mode == 2 ? baseName(file->fileName()) : file->fileName();
        QStringList shown = mode == 2 ? titleLines(e.text, font, r.width() - 2) : QStringList{e.text};
        for (QString& line : shown)
            line = ShownText::fitted(line, fm, r.width() - 2, Qt::ElideMiddle);
        e.shown = shown.join(QLatin1Char('\n'));
        e.fits = !e.shown.contains(QChar(0x2026));
        e.rect = r.toAlignedRect();
        out.append(e);
    }
    return out;
}

PLFilePtr MediaBrowserTriggerView::cellFile(int index) const
{
    return index >= 0 && index < cellFiles_.size() ? cellFiles_[index] : nullptr;
}

void MediaBrowserTriggerView::drawFileSprite(PLSprite& sprite, QPainter& painter)
{
    const QVariantMap& dict = _mediaBrowserColorDict();
    const QRectF r = sprite.rect().toAlignedRect();
    const int index = sprite.userInfo().toInt();
    const PLFilePtr file = cellFile(index);
    const QRectF inset = r.adjusted(4, 4, -4, -4);
    const bool hasClip = file && !file->isEmptyFile();
    if (hasClip) {
        painter.save();
        painter.setClipRect(inset);
        drawFile(painter, file, inset);
        if (selectedIndexes_.contains(index) || proposedSelectedIndexes_.contains(index))
            painter.fillRect(r, dictColor(dict, "sel"));
        painter.restore();
    }
    QPen outline(dictColor(dict, "frame", Qt::gray));
    outline.setJoinStyle(Qt::RoundJoin);
    if (!hasClip)
        outline.setDashPattern({5, 2});
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inset.translated(-1, 0));

    const auto rows = model_->rows();
    // The row over this cell only, not a copy of every row per cell.
    if (const auto rec = rows ? rows->rowReceiverAtIndex(index - rows->transpose()) : nullptr) {
        if (rec->enabled()) {
            const QString layerName = rec->layerName();
            const QString subtext = layerName.isEmpty() ? QString() : QStringLiteral("L:'%1'").arg(layerName);
            const QString text = receiverLabelText(rec->srcType(), rec->srcString(), rec->midiSrcType(),
                                                   model_->useNaturalNoteNames());
            drawTriggerOverlay(painter, text, subtext, r);
        }
    }
    if (draggingEntered_ && (proposedDropIndex_ == index || proposedDropIndex_ == index + 1)) {
        QPen marker(QColor(Qt::red));
        marker.setWidthF(3);
        painter.setPen(marker);
        const double x = proposedDropIndex_ == index ? r.left() : r.right();
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
}

void MediaBrowserTriggerView::drawFile(QPainter& painter, const PLFilePtr& file, const QRectF& rect)
{
    const QVariantMap& dict = _mediaBrowserColorDict();
    const int mode = model_->displayMode();
    const qint64 status = file->status();
    if (status != PLFile::statusMissing)
        painter.fillRect(rect, dictColor(dict, "iconBG", QColor::fromRgbF(0, 0, 0, 0.5f)));
    const QImage icon = file->copyLockRetainedIcon();
    const QString name = file->fileName();
    const bool warning = file->showWarning();
    const double pt = titlePointSize(dict);
    const double strip = titleStripHeight(pt);
    const QFont font = titleFont(dict);
    const QColor titleColor = titleAttribs(dict).value(QStringLiteral("NSColor")).value<QColor>();
    const QColor layerTextColor = dictColor(dict, "layerSelText", Qt::white);
    const int sizing = int(file->displaySizeMode());
    const auto drawIcon = [&](const QRectF& into) {
        if (!icon.isNull())
            painter.drawImage(COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(icon.rect()), into, sizing), icon);
        if (warning) {
            const QImage caution = PLFile::cautionImage();
            if (!caution.isNull())
                painter.drawImage(COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
                                      QRectF(caution.rect()), into.adjusted(12, 12, -12, -12),
                                      COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit),
                                  caution);
        }
    };
    // Icons with titles wrap a name to two lines where one is too short for it.
    const QStringList lines = mode == 2 ? titleLines(baseName(name), font, rect.width() - 2) : QStringList{name};
    const double stripHeight = std::min(rect.height(), strip * std::max<qsizetype>(1, lines.size()));
    const QRectF stripRect(rect.left(), rect.bottom() - stripHeight, rect.width(), stripHeight);
    const auto drawTitle = [&](bool centred) {
        painter.fillRect(stripRect, dictColor(dict, "titleBG"));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setFont(font);
        painter.setPen(titleColor.isValid() ? titleColor : QColor(Qt::white));
        const QFontMetricsF fm(font);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString text = ShownText::fitted(lines[i], fm, rect.width() - 2, Qt::ElideMiddle);
            const double tw = fm.horizontalAdvance(text);
            const double x = centred && tw <= rect.width() - 2 ? rect.left() + rect.width() / 2 - tw / 2 : rect.left() + 1;
            painter.drawText(QRectF(x, stripRect.top() + i * strip, rect.right() - x, strip), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    };
    if (mode == 2) {
        drawIcon(QRectF(rect.left(), rect.top(), rect.width(), rect.height() - stripHeight));
        if (!name.isEmpty())
            drawTitle(true);
    } else if (mode == 1) {
        if (!name.isEmpty()) {
            drawTitle(false);
            if (warning)
                painter.fillRect(stripRect, kWarningTint);
        }
    } else if (mode == 0) {
        drawIcon(rect);
    }
    const QStringList players = file->delegateDisplayNames();
    if (!players.isEmpty()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(rect, dictColor(dict, "layerSel"));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (mode == 0 || mode == 2) {
            painter.setFont(font);
            painter.setPen(layerTextColor);
            const double lineHeight = pt + 1;
            int line = 1;
            for (qsizetype i = players.size() - 1; i >= 0; --i, ++line) {
                const double top = rect.top() + (line - 1) * lineHeight + 1;
                if (top + lineHeight > rect.bottom() || top < rect.top())
                    break;
                painter.drawText(QRectF(rect.left() + 1, top, rect.width() - 2, lineHeight),
                                 Qt::AlignLeft | Qt::AlignTop,
                                 QFontMetricsF(font).elidedText(players[i], Qt::ElideMiddle, rect.width() - 2));
            }
        }
    }
    if (const auto item = model_->layerItemForFilePath(file->filePath()); item && item->waitingForTrigger() && item->active()) {
        painter.fillRect(rect, kParkedTint);
        QPen pen(kParkedTint);
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.drawRect(rect);
    }
    if (status == PLFile::statusCacheQueued || status == PLFile::statusLoadAndCacheQueued || status == PLFile::statusCached) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(status == PLFile::statusCached ? QColor(Qt::green) : QColor(Qt::red));
        painter.drawEllipse(QRectF(rect.right() - 13, rect.top() + 1, 10, 10));
        painter.setBrush(Qt::NoBrush);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void MediaBrowserTriggerView::drawTriggerOverlay(QPainter& painter, const QString& text, const QString& subtext,
                                                 const QRectF& rect)
{
    const QVariantMap& dict = _mediaBrowserColorDict();
    const QColor trig = dictColor(dict, "trig", Qt::yellow);
    if (model_->drawReceiverTitles() && (!text.isEmpty() || !subtext.isEmpty())) {
        const auto fontAt = [](double size) {
            QFont f(QStringLiteral("Lucida Grande"));
            f.setPointSizeF(std::max(1.0, size));
            return f;
        };
        const auto measure = [&](double size, bool isSub) {
            const QFontMetricsF m(fontAt(size));
            return QSizeF(m.horizontalAdvance(isSub ? subtext : text), m.height());
        };
        const LabelBox box = receiverLabelBox(rect, !text.isEmpty(), !subtext.isEmpty(), measure);
        painter.fillRect(box.box, dictColor(dict, "trigBG"));
        painter.setPen(trig);
        painter.drawRect(box.box);
        const auto drawShadowed = [&](const QPointF& at, double size, const QString& s) {
            painter.setFont(fontAt(size));
            const QRectF r(at, QSizeF(box.box.right() - at.x(), QFontMetricsF(fontAt(size)).height()));
            painter.setPen(Qt::black);
            painter.drawText(r.translated(2, 2), Qt::AlignLeft | Qt::AlignTop, s);
            painter.setPen(trig);
            painter.drawText(r, Qt::AlignLeft | Qt::AlignTop, s);
        };
        if (!text.isEmpty())
            drawShadowed(box.textOrigin, box.fontSize, text);
        if (!subtext.isEmpty())
            drawShadowed(box.subtextOrigin, box.subFontSize, subtext);
    }
    QPen border(trig);
    border.setWidthF(3);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
}

// ---- tooltips and hit tests

bool MediaBrowserTriggerView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const auto sprite = fileSpriteAtPoint(help->pos());
        const QString tip = sprite ? toolTipForFile(cellFile(sprite->userInfo().toInt())) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this, sprite->rect().toAlignedRect());
        return true;
    }
    return ThreadedCallbackSpriteView::event(event);
}

std::shared_ptr<PLSprite> MediaBrowserTriggerView::fileSpriteAtPoint(const QPointF& point) const
{
    if (deleted())
        return nullptr;
    const auto manager = spriteManager();
    if (!manager)
        return nullptr;
    for (const auto& s : manager->spriteArrayCopy())
        if (!s->locked() && s->checkPoint(point))
            return s;
    return nullptr;
}

int MediaBrowserTriggerView::indexOfSprite(const PLSprite* sprite) const
{
    if (!sprite)
        return -1;
    const auto manager = spriteManager();
    if (!manager)
        return -1;
    const auto sprites = manager->spriteArrayCopy();
    for (int i = 0; i < sprites.size(); ++i)
        if (sprites[i].get() == sprite)
            return i;
    return -1;
}

// ---- selection

void MediaBrowserTriggerView::deselectAll(bool byUser)
{
    if (deleted())
        return;
    selectedIndexes_.clear();
    setNeedsRender();
    if (byUser) {
        proposedSelectedIndexes_.clear();
        userSelectionDidChange();
    }
}

void MediaBrowserTriggerView::deselectIndex(int index)
{
    if (deleted())
        return;
    selectedIndexes_.remove(index);
}

void MediaBrowserTriggerView::selectAll(bool byUser)
{
    if (deleted())
        return;
    selectedIndexes_.clear();
    for (int i = 0; i < layout_.cellCount; ++i)
        selectedIndexes_.insert(i);
    setNeedsRender();
    if (byUser)
        userSelectionDidChange();
}

void MediaBrowserTriggerView::selectIndexes(const QSet<int>& indexes, bool byExtendingSelection)
{
    if (deleted())
        return;
    if (!byExtendingSelection)
        deselectAll(false);
    selectedIndexes_.unite(indexes);
}

void MediaBrowserTriggerView::pruneSelectionToSpriteCount()
{
    const int count = layout_.cellCount;
    const auto prune = [count](QSet<int>& set) {
        for (auto it = set.begin(); it != set.end();)
            it = (*it >= count || *it < 0) ? set.erase(it) : std::next(it);
    };
    prune(selectedIndexes_);
    prune(proposedSelectedIndexes_);
}

QList<int> MediaBrowserTriggerView::selectedIndexes() const
{
    QList<int> out(selectedIndexes_.begin(), selectedIndexes_.end());
    std::sort(out.begin(), out.end());
    return out;
}

QList<int> MediaBrowserTriggerView::proposedSelectedIndexes() const
{
    QList<int> out(proposedSelectedIndexes_.begin(), proposedSelectedIndexes_.end());
    std::sort(out.begin(), out.end());
    return out;
}

PLFileArray MediaBrowserTriggerView::selectedFiles() const
{
    PLFileArray out;
    if (deleted() || selectedIndexes_.isEmpty() || layout_.cellCount == 0)
        return out;
    for (int i : selectedIndexes())
        if (i < layout_.cellCount)
            if (const PLFilePtr f = cellFile(i))
                out.append(f);
    return out;
}

// ---- the link to the file inspector


MediaBrowserTriggerView* MediaBrowserTriggerView::followedBin() { return followed().data(); }

bool MediaBrowserTriggerView::_isInOwnWindow() const
{
    const auto plugin = model_->plugin();
    return plugin && plugin->isInOwnWindow();
}

bool MediaBrowserTriggerView::_isInOwnVisibleWindow() const
{
    return _isInOwnWindow() && window() && window()->isVisible();
}

bool MediaBrowserTriggerView::_selectionGestureInProgress() const
{
    return contextualMenuInUse_ || (mouseIsDown() && (startDragSelect_ || startDragMove_));
}

PLFileArray MediaBrowserTriggerView::_selectedInspectableFiles() const
{
    PLFileArray out;
    const PLFileArray shown = model_->sortedFilterArrayCopy();
    for (int i : selectedIndexes()) {
        if (i >= shown.size())
            break;
        if (shown[i] && !shown[i]->isEmptyFile())
            out.append(shown[i]);
    }
    return out;
}

bool MediaBrowserTriggerView::_isShowingAnyOfFiles(const PLFileArray& files) const
{
    const QSet<const PLFile*> wanted = identities(files);
    for (const PLFilePtr& f : model_->sortedFilterArrayCopy())
        if (wanted.contains(f.get()))
            return true;
    return false;
}

void MediaBrowserTriggerView::_applyFileInspectorSelection(const PLFileArray& files)
{
    const QSet<const PLFile*> wanted = identities(files);
    const PLFileArray shown = model_->sortedFilterArrayCopy();
    selectedIndexes_.clear();
    for (int i = 0; i < shown.size(); ++i)
        if (wanted.contains(shown[i].get()))
            selectedIndexes_.insert(i);
    proposedSelectedIndexes_ = selectedIndexes_;
    setNeedsRender();
    update();
}

void MediaBrowserTriggerView::_clearSelectionQuietly()
{
    if (selectedIndexes_.isEmpty() && proposedSelectedIndexes_.isEmpty())
        return;
    selectedIndexes_.clear();
    proposedSelectedIndexes_.clear();
    setNeedsRender();
    update();
}

void MediaBrowserTriggerView::_becomeFollowedBinWithFiles(const PLFileArray* files)
{
    followed() = this;
    followedFiles() = files ? std::optional(identities(*files)) : std::nullopt;
    for (const auto& g : liveGrids())
        if (g && g != this && !g->deleted() && g->_isInOwnWindow() && !g->_selectionGestureInProgress())
            g->_clearSelectionQuietly();
}

void MediaBrowserTriggerView::userSelectionDidChange()
{
    if (deleted() || !_isInOwnWindow() || !MBGridSeams::fileInspectorVisible().value_or(false))
        return;
    const PLFileArray files = _selectedInspectableFiles();
    if (!files.isEmpty()) {
        const PLFileArray inspected = MBGridSeams::inspectedFiles().value_or(PLFileArray());
        const bool inspectsThem = identities(inspected) == identities(files) && inspected.size() == files.size();
        if (followed() == this && followedFiles() == identities(files) && inspectsThem)
            return;
        _becomeFollowedBinWithFiles(&files);
        if (!inspectsThem)
            MBGridSeams::inspectFiles(files);
        return;
    }
    if (followed() == this && followedFiles()) {
        followedFiles().reset();
        TheApplication::uninspectFiles();
        MBGridSeams::deselectFileInspector();
    }
}

void MediaBrowserTriggerView::_inspectedFilesDidChangeNotification(const QVariantMap& userInfo)
{
    const PLFileArray inspected = MBGridSeams::inspectedFiles().value_or(PLFileArray());
    QList<MediaBrowserTriggerView*> bins;
    for (const auto& g : liveGrids())
        if (g && !g->deleted() && g->_isInOwnWindow())
            bins.append(g);
    MediaBrowserTriggerView* const current = followed();
    if (!inspected.isEmpty()) {
        const QSet<const PLFile*> ids = identities(inspected);
        if (current && bins.contains(current) && followedFiles() == ids)
            return;
        MediaBrowserTriggerView* target = nullptr;
        if (current && bins.contains(current) && current->_isInOwnVisibleWindow() && current->_isShowingAnyOfFiles(inspected))
            target = current;
        for (MediaBrowserTriggerView* b : bins)
            if (!target && b->_isInOwnVisibleWindow() && b->_isShowingAnyOfFiles(inspected))
                target = b;
        for (MediaBrowserTriggerView* b : bins) {
            if (b->_selectionGestureInProgress())
                continue;
            if (b == target)
                b->_applyFileInspectorSelection(inspected);
            else
                b->_clearSelectionQuietly();
        }
        followed() = target;
        followedFiles() = target ? std::optional(ids) : std::nullopt;
        return;
    }
    followedFiles().reset();
    if (userInfo.value(QStringLiteral("byInspectorUserAction")).toBool()) {
        for (MediaBrowserTriggerView* b : bins)
            if (!b->_selectionGestureInProgress())
                b->_clearSelectionQuietly();
        followed() = nullptr;
    }
}

void MediaBrowserTriggerView::inspectSelectedFiles()
{
    if (deleted() || !model_->currentDirectoryFile())
        return;
    MBGridSeams::showFileInspector();
    const PLFileArray files = selectedFiles();
    if (files.isEmpty())
        return;
    if (_isInOwnWindow()) {
        const PLFileArray inspectable = _selectedInspectableFiles();
        _becomeFollowedBinWithFiles(&inspectable);
    }
    MBGridSeams::inspectFiles(files);
}

// ---- cell actions

void MediaBrowserTriggerView::actionFileSprite(PLSprite& sprite)
{
    if (deleted())
        return;
    if (TheApplication::hardwareLearnFlag()) {
        inspectView();
        return;
    }
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionRightMouseDown) {
        contextualMenuInUse_ = true;
        const QPointF at = sprite.lastActionCoords();
        const QPointer<QMenu> menu = menuForPoint(at);
        // The menu runs its own event loop, in which the grid may go away.
        const QPointer<MediaBrowserTriggerView> self(this);
        menu->exec(mapToGlobal(at.toPoint()));
        if (!self)
            return;
        if (menu)
            menu->deleteLater();
        contextualMenuInUse_ = false;
        return;
    }
    const int i = sprite.userInfo().toInt();
    const bool isSelected = selectedIndexes_.contains(i);
    const Qt::KeyboardModifiers mods = sprite.mouseDownModifierFlags();
    const PLFilePtr file = cellFile(i);
    if (type == PLSprite::ActionMouseDown) {
        startDragMove_ = false;
        startDragSelect_ = false;
        mouseDownIndex_ = i;
        if (!file || file->isEmptyFile()) {
            if (model_->ejectOnEmptyClip())
                model_->triggerFile(nullptr, true);
            deselectAll(false);
        } else if (mods & Qt::ShiftModifier) {
            if (isSelected)
                selectedIndexes_.remove(i);
            else
                selectedIndexes_.insert(i);
            startDragSelect_ = true;
        } else if (mods & Qt::ControlModifier) {
            if (isSelected)
                selectedIndexes_.remove(i);
            else
                selectedIndexes_.insert(i);
        } else if (isSelected) {
            startDragMove_ = true;
        } else {
            deselectAll(false);
            userSelectionDidChange();
            model_->triggerFile(file, true);
            if (const auto rows = model_->rows())
                rows->updateDirtyStateForFile(file);
            setNeedsRender();
        }
        proposedSelectedIndexes_ = selectedIndexes_;
        if (!startDragSelect_)
            userSelectionDidChange();
        setNeedsRender();
        update();
        return;
    }
    if (type == PLSprite::ActionDrag) {
        if (startDragSelect_) {
            const auto under = fileSpriteAtPoint(sprite.lastActionCoords());
            if (!under)
                return;
            int j = under->userInfo().toInt();
            const PLFilePtr dir = model_->currentDirectoryFile();
            j = std::min(j, int(dir ? dir->contentsCount() : 0));
            const int n = mouseDownIndex_;
            QSet<int> range;
            const int from = std::min(j, n), to = j < n ? n - 1 : std::max(j, n);
            for (int k = from; k <= to; ++k)
                range.insert(k);
            if (j == n)
                range = {n};
            proposedSelectedIndexes_ = selectedIndexes_ + range;
            if (scrollView_)
                scrollView_->ensureVisible(int(sprite.lastActionCoords().x()), int(sprite.lastActionCoords().y()), 0, 0);
        } else if (startDragMove_) {
            startClipDrag(i);
            return;
        } else if (scrollView_) {
            scrollView_->ensureVisible(int(sprite.lastActionCoords().x()), int(sprite.lastActionCoords().y()), 0, 0);
        }
        setNeedsRender();
        update();
        return;
    }
    // Mouse up and the rest.
    if (startDragSelect_)
        selectIndexes(proposedSelectedIndexes_, false);
    else if (startDragMove_)
        deselectAll(false);
    startDragSelect_ = false;
    startDragMove_ = false;
    proposedSelectedIndexes_ = selectedIndexes_;
    userSelectionDidChange();
    setNeedsRender();
    update();
}

void MediaBrowserTriggerView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deletedSelectedFiles();
        return;
    }
    ThreadedCallbackSpriteView::keyPressEvent(event);
}

void MediaBrowserTriggerView::inspectView()
{
    if (deleted())
        return;
    if (const auto ws = WorkspaceInspector::mainInstance())
        if (ws->tabView())
            ws->tabView()->selectTabViewItemAtIndex(5);
    TheApplication::uninspectLowLevelUIItems();
    inspectThisObject(model_);
    delegate_->refreshInspectorTables();
}

// ---- drag and drop

MediaBrowserTriggerView::PageIndex MediaBrowserTriggerView::pageIndexForGridIndex(const QList<qint64>& lineBreaks,
                                                                                  int pageCount, qint64 gridIndex)
{
    PageIndex out;
    if (pageCount <= 0)
        return out;
    qint64 start = 0;
    for (qint64 b : lineBreaks) {
        if (out.page >= pageCount - 1 || gridIndex < b)
            break;
        ++out.page;
        start = b;
    }
    out.page = std::min(out.page, pageCount - 1);
    out.index = std::max<qint64>(0, gridIndex - start);
    return out;
}

qint64 MediaBrowserTriggerView::proposedDropIndexFor(int cellIndex, const QRectF& rect, double x)
{
    if (cellIndex < 0)
        return -1;
    return cellIndex + (x > rect.left() + rect.width() * 0.5 ? 1 : 0);
}

QMimeData* MediaBrowserTriggerView::mimeDataForPaths(const QStringList& paths)
{
    auto* mime = new QMimeData;
    QVariantList list;
    QList<QUrl> urls;
    for (const QString& p : paths) {
        list.append(p);
        // Only real files: other programs would take library paths for files.
        if (QDir::isAbsolutePath(p) && QFileInfo::exists(p))
            urls.append(QUrl::fromLocalFile(p));
    }
    mime->setData(QString::fromLatin1(kFileDragType), PLPropertyList::write(list, PLPropertyListFormat::Binary));
    if (!urls.isEmpty())
        mime->setUrls(urls);
    return mime;
}

QStringList MediaBrowserTriggerView::pathsFromMimeData(const QMimeData* mime, bool* ok)
{
    if (ok)
        *ok = true;
    QStringList out;
    if (!mime)
        return out;
    const QString dragType = QString::fromLatin1(kFileDragType);
    if (mime->hasUrls()) {
        bool anyLocal = false;
        for (const QUrl& u : mime->urls())
            if (u.isLocalFile()) {
                anyLocal = true;
                out.append(u.toLocalFile());
            }
        if (anyLocal)
            return out;
    }
    if (mime->hasFormat(dragType)) {
        const QVariant v = PLPropertyList::read(mime->data(dragType));
        for (const QVariant& e : v.toList())
            if (e.typeId() == QMetaType::QString && !e.toString().isEmpty())
                out.append(e.toString());
        return out;
    }
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        const QString s = urls.isEmpty() ? QString() : urls.first().toString();
        if (s.isEmpty()) {
            if (ok)
                *ok = false;
            return {};
        }
        return {s};
    }
    return out;
}

void MediaBrowserTriggerView::startClipDrag(int actionIndex)
{
    const QStringList paths = filePaths(selectedFiles());
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeDataForPaths(paths));
    QImage icon;
    if (const PLFilePtr f = cellFile(actionIndex))
        icon = f->copyLockRetainedIcon();
    if (!icon.isNull()) {
        const QRectF fit = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
            QRectF(icon.rect()), QRectF(0, 0, 60, 60 * model_->iconAspectRatio()), COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit);
        drag->setPixmap(QPixmap::fromImage(icon.scaled(fit.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Whatever the drop did, the gesture ends here; the drag's event loop may outlive the grid.
    const QPointer<MediaBrowserTriggerView> self(this);
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    if (!self)
        return;
    selectedIndexes_.clear();
    proposedSelectedIndexes_.clear();
    startDragSelect_ = false;
    startDragMove_ = false;
    clearDropState();
    userSelectionDidChange();
    setNeedsRender();
    update();
}

void MediaBrowserTriggerView::clearDropState()
{
    draggingEntered_ = false;
    proposedDropIndex_ = -1;
    update();
}

void MediaBrowserTriggerView::dragEnterEvent(QDragEnterEvent* event)
{
    if (deleted() || TheApplication::isLockScreenActive()) {
        event->ignore();
        return;
    }
    const QMimeData* mime = event->mimeData();
    if (mime->hasUrls() || mime->hasFormat(QString::fromLatin1(kFileDragType))) {
        draggingEntered_ = true;
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void MediaBrowserTriggerView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPointF at = event->position();
    const auto sprite = fileSpriteAtPoint(at);
    proposedDropIndex_ = sprite ? proposedDropIndexFor(sprite->userInfo().toInt(), sprite->rect(), at.x()) : -1;
    update();
    event->setDropAction(event->possibleActions() == Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void MediaBrowserTriggerView::dragLeaveEvent(QDragLeaveEvent* event)
{
    clearDropState();
    event->accept();
}

void MediaBrowserTriggerView::dropEvent(QDropEvent* event)
{
    if (deleted() || TheApplication::isLockScreenActive()) {
        event->ignore();
        return;
    }
    const bool copy = event->possibleActions() == Qt::CopyAction;
    const PLFilePtr dir = model_->currentDirectoryFile();
    qint64 index = proposedDropIndex_;
    if (index == -1)
        index = dir ? dir->contentsCount() : 0;
    index = std::max<qint64>(0, index);
    const auto finish = [this] {
        selectedIndexes_.clear();
        proposedSelectedIndexes_.clear();
        startDragSelect_ = false;
        startDragMove_ = false;
        clearDropState();
    };
    if (!dir) {
        finish();
        event->ignore();
        return;
    }
    PLFilePtr target = dir;
    if (dir->type() != PLFile::typeMediaPage) {
        const PLFileArray shown = selectedPages();
        if (shown.isEmpty()) {
            finish();
            event->ignore();
            return;
        }
        const PageIndex pi = pageIndexForGridIndex(model_->lineBreaksArray(), int(shown.size()), index);
        target = shown[pi.page];
        index = pi.index;
    }
    bool ok = true;
    const QStringList paths = pathsFromMimeData(event->mimeData(), &ok);
    if (!ok) {
        finish();
        event->ignore();
        return;
    }
    if (!paths.isEmpty()) {
        if (copy)
            target->copyFilesAtPaths(paths, index);
        else
            target->moveFilesAtPaths(paths, index);
    }
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    finish();
}

// ---- context menu

QMenu* MediaBrowserTriggerView::menuForPoint(const QPointF& point)
{
    auto* menu = new QMenu(this);
    if (deleted())
        return menu;
    if (const auto sprite = fileSpriteAtPoint(point)) {
        const int i = sprite->userInfo().toInt();
        mouseDownIndex_ = i;
        const PLFilePtr f = cellFile(i);
        if (f && !f->isEmptyFile()) {
            selectedIndexes_.insert(i);
            proposedSelectedIndexes_ = selectedIndexes_;
            userSelectionDidChange();
        }
        setNeedsRender();
        update();
    }
    fillContextMenu(menu);
    return menu;
}

QMenu* MediaBrowserTriggerView::fileSubmenu(const QString& title, const PLFileArray& folders, qint64 depth, QWidget* parent)
{
    auto* sub = new QMenu(title, parent);
    sub->setObjectName(title);
    PLFileArray files;
    if (folders.size() == 1 && folders.first())
        files = folders.first()->contents();
    else
        files = folders;
    const auto rep = PLFileManager::menuRepForFiles(files, depth);
    if (!rep)
        return sub;
    QMenu* built = PLSystemMenus::createNSMenuFromMe(*rep);
    if (!built)
        return sub;
    const QPointer<MediaBrowserTriggerView> self(this);
    MirxMenuAdditions::forEachLeaf(built, [self](QAction* a) {
        QObject::disconnect(a, nullptr, nullptr, nullptr);
        const QString path = a->data().toString();
        if (path.isEmpty())
            return;
        QObject::connect(a, &QAction::triggered, a, [self, path] {
            if (self)
                self->addFilesMenuUsed(path);
        });
    });
    for (QAction* a : built->actions())
        sub->addAction(a);
    built->setParent(sub);
    return sub;
}

void MediaBrowserTriggerView::fillContextMenu(QMenu* menu)
{
    const bool hasSelection = !selectionIsEmpty();
    const auto add = [&](const QString& title, const char* name, bool enabled, std::function<void()> fn) {
        QAction* a = menu->addAction(title);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        const QPointer<MediaBrowserTriggerView> self(this);
        QObject::connect(a, &QAction::triggered, a, [self, fn = std::move(fn)] {
            if (self)
                fn();
        });
        return a;
    };
    add(QStringLiteral("Select All"), "selectAllMenuItem", true, [this] { selectAll(true); });
    add(QStringLiteral("Select None"), "selectNoneMenuItem", hasSelection, [this] { deselectAll(true); });
    menu->addSeparator();
    add(QStringLiteral("Inspect"), "inspectMenuItem", hasSelection, [this] { inspectSelectedFiles(); });
    add(QStringLiteral("Duplicate"), "duplicateMenuItem", hasSelection, [this] { duplicateSelectedFilesAction(); });
    add(QStringLiteral("Show in File Manager"), "revealMenuItem", hasSelection, [this] { revealInFinder(); });
    bool anyErrorLog = false;
    for (const PLFilePtr& f : selectedFiles()) {
        const PLFilePtr s = subjectOf(f);
        anyErrorLog = anyErrorLog || (s->showWarning() && !s->errorLogURL().isEmpty());
    }
    add(QStringLiteral("Reveal Error Log"), "revealErrorLogMenuItem", anyErrorLog, [this] { revealErrorLogInFinder(); });
    add(QStringLiteral("Add to Favorites"), "addToFavoritesItem", hasSelection, [this] { addToFavoritesUsed(); });
    add(QStringLiteral("Save Selection as Collection..."), "exportSelectionItem", hasSelection,
        [this] { writeSelectedFilesToDisk(); });
    add(QStringLiteral("Delete"), "deleteSelectedFiltesItem", hasSelection, [this] { deletedSelectedFiles(); });
    menu->addSeparator();
    add(QStringLiteral("Load Files from Disk..."), "loadFilesFromDiskMenuItem", true, [this] { loadFilesFromDiskMenuUsed(); });
    const auto fm = PLFileManager::defaultManager();
    if (!model_->favorites())
        model_->setFavorites(PLFile::fileAtPath(QStringLiteral("/Favorites")));
    if (!model_->recentFiles())
        model_->setRecentFiles(PLFile::fileAtPath(QStringLiteral("/Recent Files")));
    if (!model_->recentPlaces())
        model_->setRecentPlaces(PLFile::fileAtPath(QStringLiteral("/Recent Places")));
    if (model_->builtInSources().isEmpty() && fm)
        model_->setBuiltInSources(fm->limitedBuiltInSourceFiles());
    const auto submenu = [&](const QString& title, const char* name, const PLFileArray& folders, qint64 depth) {
        QMenu* sub = fileSubmenu(title, folders, depth, menu);
        sub->menuAction()->setObjectName(QString::fromLatin1(name));
        menu->addMenu(sub);
    };
    const auto one = [](const PLFilePtr& f) { return f ? PLFileArray{f} : PLFileArray(); };
    submenu(QStringLiteral("Favorites"), "favoritesMenuItem", one(model_->favorites()), 3);
    submenu(QStringLiteral("Sources"), "sourcesMenuItem", model_->builtInSources(), 3);
    submenu(QStringLiteral("Recent Files"), "recentFilesMenuItem", one(model_->recentFiles()), 2);
    submenu(QStringLiteral("Recent Places"), "recentPlacesMenuItem", one(model_->recentPlaces()), 1);
    menu->addSeparator();
    add(QStringLiteral("Sort by Name"), "sortByNameMenuItem", true, [this] { sortByNameAction(); });
    add(QStringLiteral("Sort by Path"), "sortByPathMenuItem", true, [this] { sortByPathAction(); });
    add(QStringLiteral("Sort by Date"), "sortByDateMenuItem", true, [this] { sortByDateAction(); });
    add(QStringLiteral("Close Gap"), "closeGapMenuItem", true, [this] { trimEmptyFilesAtClickedIndex(); });
    add(QStringLiteral("Close All Gaps"), "closeAllGapsMenuItem", true, [this] { trimAllEmptyFiles(); });
    menu->addSeparator();
    QAction* autoColumns = add(QStringLiteral("Automatic Columns"), "autoColumnsMenuItem", true,
                               [this] { columnsMenuUsed(0, true); });
    autoColumns->setCheckable(true);
    autoColumns->setChecked(model_->autoSize());
    QMenu* cols = menu->addMenu(QStringLiteral("Columns"));
    cols->menuAction()->setObjectName(QStringLiteral("columnsMenuItem"));
    for (int tag : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16}) {
        QAction* a = cols->addAction(QString::number(tag));
        a->setCheckable(true);
        a->setChecked(tag == model_->columns());
        a->setEnabled(!model_->autoSize());
        const QPointer<MediaBrowserTriggerView> self(this);
        QObject::connect(a, &QAction::triggered, a, [self, tag] {
            if (self)
                self->columnsMenuUsed(tag, false);
        });
    }
}

// ---- context-menu commands

PLFileArray MediaBrowserTriggerView::selectionOrClickedFiles()
{
    // Nothing selected: the clicked cell becomes the selection.
    if (selectedIndexes_.isEmpty() && mouseDownIndex_ != -1)
        selectIndexes({mouseDownIndex_}, false);
    return selectedFiles();
}

void MediaBrowserTriggerView::duplicateSelectedFilesAction()
{
    if (deleted())
        return;
    const PLFilePtr dir = model_->currentDirectoryFile();
    if (!dir)
        return;
    const QStringList paths = filePaths(selectionOrClickedFiles());
    if (!paths.isEmpty())
        dir->copyFilesAtPaths(paths, -1);
}

void MediaBrowserTriggerView::deletedSelectedFiles()
{
    if (deleted())
        return;
    const PLFilePtr dir = model_->currentDirectoryFile();
    if (!dir)
        return;
    const PLFileArray files = selectionOrClickedFiles();
    if (files.isEmpty())
        return;
    if (CanvasOutputs::willFullscreenHideAModal()) {
        PLLog("err: attempted file delete when Canvas willFullscreenHideAModal");
        return;
    }
    const QString message = files.size() == 1
                                ? QStringLiteral("Are you sure you want to remove %1?").arg(files.first()->fileName())
                                : QStringLiteral("Are you sure you want to remove %1 files?").arg(files.size());
    if (PLRunAlertPanel(QStringLiteral("Warning!"), message, QStringLiteral("Yes"), QStringLiteral("Cancel")) != 1000)
        return;
    TheApplication::uninspectFiles();
    // The page deletes on a thread of its own; the files stay alive in the capture.
    std::thread([dir, files] { dir->deleteFilesFromArray(files); }).detach();
    deselectAll(false);
    proposedSelectedIndexes_.clear();
}

void MediaBrowserTriggerView::revealInFinder()
{
    if (deleted() || !model_->currentDirectoryFile())
        return;
    QStringList paths;
    for (const PLFilePtr& f : selectedFiles()) {
        const PLFilePtr s = subjectOf(f);
        const QString path = s == f ? f->filePath() : f->mediaFilePath();
        if (s->isDiskBased() && QDir::isAbsolutePath(path))
            paths.append(path);
    }
    revealPaths(paths);
}

void MediaBrowserTriggerView::revealErrorLogInFinder()
{
    QStringList paths;
    for (const PLFilePtr& f : selectedFiles()) {
        const PLFilePtr s = subjectOf(f);
        if (s->showWarning() && !s->errorLogURL().isEmpty())
            paths.append(s->errorLogURL());
    }
    revealPaths(paths);
}

void MediaBrowserTriggerView::addToFavoritesUsed()
{
    if (deleted() || !model_->currentDirectoryFile())
        return;
    const PLFileArray files = selectionOrClickedFiles();
    const PLFilePtr favorites = PLFile::fileAtPath(QStringLiteral("/Favorites"));
    if (favorites && !files.isEmpty())
        favorites->moveFiles(files, -1);
}

bool MediaBrowserTriggerView::writeCollection(const PLFileArray& files, const QString& path, QString* finalPath)
{
    QString p = path;
    if (QFileInfo(p).suffix() != QLatin1String("fcol"))
        p = QStringLiteral("%1.fcol").arg(p);
    if (finalPath)
        *finalPath = p;
    const auto fm = PLFileManager::defaultManager();
    const PLFilePtr file = fm ? fm->fileAtPath(p, PLFile::typeCollection) : nullptr;
    const auto collection = std::dynamic_pointer_cast<PLFileCollection>(file);
    if (!collection) {
        PLLog("err: could not make a collection at %s", qPrintable(p));
        return false;
    }
    collection->moveFiles(files, -1);
    const bool ok = collection->writeToDisk();
    fm->purgeFile(collection);
    return ok;
}

void MediaBrowserTriggerView::writeSelectedFilesToDisk()
{
    if (deleted() || !model_->currentDirectoryFile() || selectedIndexes_.isEmpty())
        return;
    const QString start = QDir::homePath();
    for (;;) {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Selection"), start,
                                                          QStringLiteral("Collections (*.fcol)"), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty() || !model_->currentDirectoryFile() || selectedIndexes_.isEmpty())
            return;
        QString p = QFileInfo(path).suffix() == QLatin1String("fcol") ? path : QStringLiteral("%1.fcol").arg(path);
        if (QFileInfo::exists(p)
            && PLRunAlertPanel(QStringLiteral("Warning"),
                               QStringLiteral("A file already exists at that location- are you sure you want to erase "
                                              "it and save your project file over it?"),
                               QStringLiteral("Yes"), QStringLiteral("No"))
                   != 1000)
            continue;
        QString written;
        if (!writeCollection(selectedFiles(), p, &written))
            PLRunAlertPanel(QStringLiteral("Error"), QStringLiteral("The selection could not be saved to %1.").arg(written),
                            QStringLiteral("OK"));
        return;
    }
}

void MediaBrowserTriggerView::loadFilesFromDiskMenuUsed()
{
    PLLog("%s", "loadFilesFromDiskMenuUsed");
    int i = mouseDownIndex_;
    mouseDownIndex_ = -1;
    if (TheApplication::isLockScreenActive())
        return;
    const PLFilePtr dir = model_->currentDirectoryFile();
    if (!dir) {
        PLLog("\t\tcurrent page was nil");
        return;
    }
    if (dir->type() != PLFile::typeMediaPage) {
        PLLog("\t\tcurrent page %s was not a page", qPrintable(dir->description()));
        return;
    }
    QString start = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("lastImportLocation")).toString();
    if (start.isEmpty())
        start = QDir::homePath() + QStringLiteral("/Movies");
    start = TheApplication::expandTilde(start);
    QFileDialog dialog(this, QStringLiteral("Import Files"), start);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    dialog.setToolTip(QStringLiteral("Select files to add to the current page"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList paths = dialog.selectedFiles();
    if (!paths.isEmpty())
        dir->copyFilesAtPaths(paths, i == -1 ? 0 : i);
}

void MediaBrowserTriggerView::addFilesMenuUsed(const QString& path)
{
    if (path.isEmpty())
        return;
    qint64 i = mouseDownIndex_;
    mouseDownIndex_ = -1;
    if (i == -1)
        i = 0;
    const PLFilePtr dir = model_->currentDirectoryFile();
    if (!dir)
        return;
    if (dir->type() == PLFile::typeMediaPage) {
        dir->moveFilesAtPaths({path}, i);
        return;
    }
    const PLFileArray shown = selectedPages();
    if (!shown.isEmpty()) {
        const PageIndex pi = pageIndexForGridIndex(model_->lineBreaksArray(), int(shown.size()), i);
        shown[pi.page]->moveFilesAtPaths({path}, pi.index);
    }
    model_->reloadData();
    for (const PLFilePtr& f : model_->sortedFilterArrayCopy())
        f->updateStatus();
    if (const auto plugin = model_->plugin())
        plugin->pagesSelectionDidChange();
}

void MediaBrowserTriggerView::sortMedia(const PLFileLessThan& lessThan)
{
    const PLFilePtr dir = model_->currentDirectoryFile();
    if (!dir)
        return;
    if (dir->type() == PLFile::typeMediaPage) {
        dir->trimAllEmptyFiles();
        dir->sortContentsWithDescriptors(lessThan);
    } else {
        for (const PLFilePtr& p : selectedPages()) {
            p->trimAllEmptyFiles();
            p->sortContentsWithDescriptors(lessThan);
        }
        if (const auto plugin = model_->plugin())
            plugin->pagesSelectionDidChange();
    }
    model_->reloadData();
    for (const PLFilePtr& f : model_->sortedFilterArrayCopy())
        f->updateStatus();
}

void MediaBrowserTriggerView::sortByNameAction()
{
    sortMedia([](const PLFilePtr& a, const PLFilePtr& b) {
        return QString::compare(a->fileName(), b->fileName(), Qt::CaseInsensitive) < 0;
    });
}

void MediaBrowserTriggerView::sortByPathAction()
{
    sortMedia([](const PLFilePtr& a, const PLFilePtr& b) { return a->mediaFilePath() < b->mediaFilePath(); });
}

void MediaBrowserTriggerView::sortByDateAction()
{
    sortMedia([](const PLFilePtr& a, const PLFilePtr& b) {
        return a->modificationDate().toDateTime() < b->modificationDate().toDateTime();
    });
}

void MediaBrowserTriggerView::trimAllEmptyFiles()
{
    const PLFilePtr dir = model_->currentDirectoryFile();
    if (!dir)
        return;
    if (dir->type() == PLFile::typeMediaPage) {
        dir->trimAllEmptyFiles();
    } else {
        for (const PLFilePtr& p : selectedPages())
            p->trimAllEmptyFiles();
    }
    model_->reloadData();
    for (const PLFilePtr& f : model_->sortedFilterArrayCopy())
        f->updateStatus();
    if (const auto plugin = model_->plugin())
        plugin->pagesSelectionDidChange();
}

void MediaBrowserTriggerView::trimEmptyFilesAtClickedIndex()
{
    const PLFilePtr dir = model_->currentDirectoryFile();
    if (!dir || mouseDownIndex_ < 0)
        return;
    if (dir->type() == PLFile::typeMediaPage) {
        dir->trimExcessEmptyFilesAtIndex(mouseDownIndex_);
    } else {
        const PLFileArray shown = selectedPages();
        const QList<qint64> breaks = model_->lineBreaksArray();
        int page = 0;
        qint64 start = 0;
        for (qint64 b : breaks)
            if (b <= mouseDownIndex_) {
                ++page;
                start = b;
            }
        if (page < shown.size())
            shown[page]->trimExcessEmptyFilesAtIndex(mouseDownIndex_ - start);
        if (const auto plugin = model_->plugin())
            plugin->pagesSelectionDidChange();
    }
    model_->reloadData();
    for (const PLFilePtr& f : model_->sortedFilterArrayCopy())
        f->updateStatus();
}

void MediaBrowserTriggerView::columnsMenuUsed(int tag, bool automatic)
{
    if (automatic) {
        if (model_->autoSize()) {
            model_->setAutoSize(false);
            model_->setColumns(layout_.columns);
        } else {
            model_->setAutoSize(true);
            const QPointer<MediaBrowserTriggerView> self(this);
            runOnMain([self] {
                if (self)
                    self->resizeView();
            });
            setNeedsRender();
        }
        return;
    }
    model_->setColumns(tag < 2 ? 1 : tag);
    resizeView();
}

// ---- the pane's controls

void MediaBrowserTriggerView::searchFieldUsed(const QString& text)
{
    if (deleted())
        return;
    model_->searchFieldUsed(text);
}

void MediaBrowserTriggerView::playNextButtonUsed() { model_->playNextButtonUsed(); }
void MediaBrowserTriggerView::playPrevButtonUsed() { model_->playPrevButtonUsed(); }
void MediaBrowserTriggerView::playRandButtonUsed() { model_->playRandButtonUsed(); }
void MediaBrowserTriggerView::layerMenuUsed() { model_->layerMenuUsed(); }

void MediaBrowserTriggerView::showLayersFromLayerMenu()
{
    if (deleted())
        return;
    if (const auto ws = WorkspaceInspector::mainInstance())
        ws->makeVisibleAndShowLayers();
}

void MediaBrowserTriggerView::quantizationMenuUsed()
{
    model_->quantizationMenuUsed();
    updateQuantizedTriggerButtonVisibility();
}

void MediaBrowserTriggerView::quantizedTriggerButtonUsed() { model_->quantizedTriggerButtonUsed(); }

void MediaBrowserTriggerView::reloadOnMain()
{
    if (deleted())
        return;
    model_->reloadData();
    updateQuantizedTriggerButtonVisibility();
}

PLFileArray MediaBrowserTriggerView::selectedPages() const
{
    PLFileArray out;
    if (selectedPagesProvider_)
        for (const PLFilePtr& p : selectedPagesProvider_())
            if (p && p->type() == PLFile::typeMediaPage)
                out.append(p);
    return out;
}
