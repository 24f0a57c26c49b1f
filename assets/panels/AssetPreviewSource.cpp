/*
 * Delivers the picture an asset preview is tested on, either drawn here or taken from a tap. A
 * choice in the pop-up passes through _chosen() to useSourceNamed(), which names the receiver or
 * stores a built-in's index in builtIn_; frame() reads that atomic on the render thread and so
 * needs no lock. Changes to the tap list only refill the menu, and the choice itself stays in
 * builtIn_ and the receiver.
 */
#include "assets/panels/AssetPreviewSource.h"

#include "control/routing/PLTapMenus.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThread>
#include <QtMath>

AssetPreviewSource::AssetPreviewSource(const QString& start, QWidget* parent, const QString& name)
    : tap_(PLTapReceive::create(QString())),
      fallback_(builtInTitles().contains(start) ? start : kCheckerboard)
{
    // An unknown start title has become the checkerboard by now, so the index is never -1 here:
    // "Star Shine" gives 1, "no such title" gives 0.
    builtIn_.store(int(builtInTitles().indexOf(fallback_)));
    // Without a parent there is no pop-up to refill, so nothing is observed; useSourceNamed() and
    // frame() work all the same.
    if (!parent)
        return;
    popUp_ = new PLPopUpButton(parent);
    popUp_->setObjectName(name);
    popUp_->setAccessibleName(QStringLiteral("Preview Source"));
    popUp_->setMinimumSize(120, 22);
    popUp_->setTriggerOnMain(true);
    popUp_->setAction([this](const std::shared_ptr<MirxObject>&, const PLUISender&) { _chosen(); });
    // The tap list changes on any thread; the pop-up is refilled on main.
    const QPointer<PLPopUpButton> guard = popUp_;
    const auto refill = [this, guard](const PLNotification&) {
        if (guard)
            QMetaObject::invokeMethod(guard, [this, guard] {
                if (guard)
                    updatePopUp();
            }, Qt::QueuedConnection);
    };
    auto& center = NotificationCenter::defaultCenter();
    tapsChanged_ = PLObserverToken(center.addObserver(PLTapSendArrayChangedNotification, nullptr, refill));
    tapInfoChanged_ = PLObserverToken(center.addObserver(PLTapSendMenuInfoChangedNotification, nullptr, refill));
    updatePopUp();
}

AssetPreviewSource::~AssetPreviewSource()
{
    // With the application gone, each link is moved into a heap object that is never freed, so
    // that destroying the members does not reach into services that may have ended.
    if (QCoreApplication::instance()) {
        prepareToBeDeleted();
        return;
    }
    // The process is ending (a singleton inspector's source): the tap list and the notification
    // centre may be gone already, so the links are left to the exit.
    (void)new PLObserverToken(std::move(tapsChanged_));
    (void)new PLObserverToken(std::move(tapInfoChanged_));
    (void)new std::shared_ptr<PLTapReceive>(std::move(tap_));
}

void AssetPreviewSource::prepareToBeDeleted()
{
    // The observers go first, so no new refill is asked for while the receiver is torn down. The
    // destructor calls this again after an explicit call, hence the deleted() test. tap_ stays
    // set, since sourceName() and frame() use it without a null test.
    tapsChanged_.reset();
    tapInfoChanged_.reset();
    if (tap_ && !tap_->deleted())
        tap_->prepareToBeDeleted();
}

QString AssetPreviewSource::sourceName() const
{
    const int index = builtIn_.load();
    return index >= 0 ? builtInTitles().value(index) : tap_->desiredName();
}

bool AssetPreviewSource::useSourceNamed(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Any other non-empty name counts as a tap, whether or not such a tap exists. The receiver
    // gets its name before -1 is stored; the other way round, the render thread could show the
    // previously named tap for a frame.
    const int index = int(builtInTitles().indexOf(name));
    if (index < 0)
        tap_->setName(name);
    builtIn_.store(index);
    if (popUp_)
        popUp_->selectItemWithTitle(name, false);
    return true;
}

void AssetPreviewSource::updatePopUp()
{
    if (!popUp_)
        return;
    auto menu = PLMenuRep::create();
    for (const QString& title : builtInTitles())
        menu->addItem(PLMenuItemRep::createWithTitle(title, title));
    // With no tap menu the separator is left out too, and the pop-up ends after the built-ins.
    if (const auto taps = PLTapSendMenus::menuRepOfTapsMatchingMask(tap_->popUpButtonMode(), false, 0)) {
        menu->addItem(PLMenuItemRep::createSeparatorItem());
        menu->addItemsFromMenuRep(taps);
    }
    popUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // The selection is restored from the stored choice and not from the old menu, so a tap that
    // has left the list remains the chosen source.
    popUp_->selectItemWithTitle(sourceName(), false);
}

void AssetPreviewSource::_chosen()
{
    const auto item = popUp_ ? popUp_->selectedItem() : nullptr;
    if (!item)
        return;
    // A built-in is known by its title, while a tap's name is taken from the menu item, not from
    // the title shown.
    const int index = int(builtInTitles().indexOf(item->title()));
    useSourceNamed(index >= 0 ? item->title() : TapNameForMenuItem(item));
}

std::shared_ptr<PLMTLTextureImage> AssetPreviewSource::frame(const QSize& size, bool* still)
{
    if (still)
        *still = false;
    // A tap without a buffer falls through to the built-in picture, and the next call asks the tap
    // again, so its picture appears as soon as there is one.
    if (builtIn_.load() < 0)
        if (auto texture = tap_->allocAndSafelyGetBuffer())
            return texture;
    // Read once more, as main may have chosen a built-in meanwhile; -1 selects fallback_, which is
    // never written after construction and can be read here without a lock.
    const int index = builtIn_.load();
    // No list built here: this runs on the render thread every frame.
    const QString title = index == 0 ? kCheckerboard : index == 1 ? kStarShine : fallback_;
    // The picture is redrawn only for a new title or size. A failed texture leaves cached_ null,
    // so the next call tries again, and `still` stays false for it.
    if (!cached_ || cachedTitle_ != title || cachedSize_ != size) {
        cached_ = CreateTextureFromCGImage(builtInImage(title, size));
        cachedTitle_ = title;
        cachedSize_ = size;
    }
    if (still)
        *still = cached_ != nullptr;
    return cached_;
}

QImage AssetPreviewSource::builtInImage(const QString& title, const QSize& size)
{
    return title == kStarShine ? starShine(size) : checkerboard(size);
}

QImage AssetPreviewSource::checkerboard(const QSize& size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(QColor(255, 255, 255));
    QPainter p(&img);
    const int cell = 16;
    // Odd rows start one cell in, which staggers the grey squares: at a width of 40, row 0 fills
    // from 0 and 32 (the last cut off at the edge) and row 1 from 16.
    for (int y = 0; y < size.height(); y += cell)
        for (int x = (y / cell) % 2 ? cell : 0; x < size.width(); x += 2 * cell)
            p.fillRect(x, y, cell, cell, QColor(204, 204, 204));
    return img;
}

QImage AssetPreviewSource::starShine(const QSize& size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (size.isEmpty())
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    // Half the shorter side, so the star fits either way round: 100 x 60 gives 30, with rays of
    // 28.5 and 18.
    const double reach = std::min(size.width(), size.height()) / 2.0;
    // The rays: thin wedges that fade out towards their tips.
    const int rays = 8;
    for (int i = 0; i < rays; ++i) {
        // Steps of 45 degrees: even rays lie along the axes and are long, odd ones lie on the
        // diagonals and are shorter.
        const double angle = i * M_PI / (rays / 2.0);
        const double length = reach * (i % 2 ? 0.6 : 0.95);
        // In radians, to each side of the ray. The wedge is widest at a fifth of its length and
        // narrows from there to the tip.
        const double half = 0.06;
        QPainterPath wedge;
        wedge.moveTo(centre);
        wedge.lineTo(centre + QPointF(std::cos(angle - half), std::sin(angle - half)) * length * 0.2);
        wedge.lineTo(centre + QPointF(std::cos(angle), std::sin(angle)) * length);
        wedge.lineTo(centre + QPointF(std::cos(angle + half), std::sin(angle + half)) * length * 0.2);
        wedge.closeSubpath();
        QRadialGradient fade(centre, length);
        fade.setColorAt(0.0, QColor(255, 255, 255, 255));
        fade.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.fillPath(wedge, fade);
    }
    // The core: solid in the middle, a glow to transparent.
    QRadialGradient glow(centre, reach * 0.35);
    glow.setColorAt(0.0, QColor(255, 255, 255, 255));
    // The same colour at 0 and 0.5 keeps the inner half solid: with a reach of 30 the core has a
    // radius of 10.5 and starts to fade at 5.25.
    glow.setColorAt(0.5, QColor(255, 255, 255, 255));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(glow);
    // The default pen would draw a dark outline around the faded edge.
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, reach * 0.35, reach * 0.35);
    return img;
}
