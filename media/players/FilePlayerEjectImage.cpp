/*
 * Builds the tinted eject strip on first demand, keeps it in one shared image under a mutex and
 * puts it on buttons. A request first makes sure the theme observer is registered, then returns
 * the kept image, or builds one outside the lock and stores it. A theme edit empties the store,
 * refreshes the button colours and then posts the reload notice, in that order, so a button
 * dressed on the notice gets the new colours.
 */
#include "media/players/FilePlayerEjectImage.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QColor>
#include <QVariantMap>

#include <mutex>

const QString kFilePlayerEjectImageReload = QStringLiteral("reloadFPButtonImagesNotification");

namespace {

std::mutex gLock;   // a leaf
QImage gImage;

QImage taken()
{
    std::lock_guard g(gLock);
    return gImage;
}

void classSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        NotificationCenter::defaultCenter().addMainThreadObserver(
            QStringLiteral("PLRedrawButtonsNotification"), nullptr, [](const PLNotification&) {
                {
                    // The inner braces release the lock before the post below: its observers may
                    // ask for the image again, and this mutex is not recursive.
                    std::lock_guard g(gLock);
                    gImage = QImage();
                }
                ButtonUIObject::refreshButtonColorDict();   // the tints come from the new theme
                NotificationCenter::defaultCenter().post(kFilePlayerEjectImageReload);
            });
    });
}

QImage built(const ButtonUIObject& button)
{
    const QString name = button.description();
    const QVariantMap colors = button.relevantColorDict();
    if (colors.isEmpty()) {
        PLLog("\t\terr: couldn't get a color dict, %s", qPrintable(name));
        return {};
    }
    const auto color = [&colors](const char* key) {
        return colors.value(QLatin1String(key)).toMap().value(QStringLiteral("NSColor")).value<QColor>();
    };
    const QColor off = color("offFontAttribs");
    const QColor transition = color("transitionFontAttribs");
    const QColor on = color("onFontAttribs");
    // A missing key comes through the chained lookups as an invalid QColor, so an incomplete theme
    // gives no image.
    if (!off.isValid() || !transition.isValid() || !on.isValid()) {
        PLLog("\t\terr: couldn't get a color, %s", qPrintable(name));
        return {};
    }
    const QString path = PLResourcesFolder() + QStringLiteral("/FilePlayerButton-Eject.png");
    const QImage strip(path);
    if (strip.isNull()) {
        PLLog("\t\terr: couldn't load the button image %s", qPrintable(path));
        return {};
    }
    return tintBWImageTileWithColors(strip, off, transition, on);
}

} // namespace

QImage FilePlayerEjectImage::imageFor(const ButtonUIObject& button)
{
    classSetUp();
    if (QImage image = taken(); !image.isNull())
        return image;
    QImage image = built(button);
    // Two callers may both have built; the first image stored wins and both return it. A failed
    // build leaves the store null, so the next call tries again.
    std::lock_guard g(gLock);
    if (gImage.isNull())
        gImage = image;
    return gImage;
}

void FilePlayerEjectImage::dress(ButtonUIObject& button)
{
    const QImage image = imageFor(button);
    // A strip of 108 by 24 gives tiles of 36 by 24.
    if (!image.isNull())
        button.useThisImageTile(image, QSizeF(image.width() / 3.0, image.height()));
}
