/*
 * Connects three class names to the factories that make their effects, and describes the same
 * three for the video-effect library. registerEffectKinds hands the chain manager one factory per
 * class and one for the library type, and both lead to SafeCustomVidFXClassFromString. It then
 * passes the list from libraryEntries on to the library. The class names appear in the factory
 * function, the registration loop and the entry table, and have to agree in all three.
 */
#include "render/fx/LUTFXSetUp.h"

#include "app/canvas/Canvas.h"
#include "assets/AssetMgrVidFX.h"
#include "platform/foundation/PLLog.h"
#include "render/fx/PLLUTMaskMixer.h"
#include "render/fx/PLLUTMixer.h"
#include "render/fx/PLLUTVidFXObject.h"
#include "render/fx/VidFXChainManager.h"

namespace {

// The allow-list of class effects: a stored name becomes an effect only through this table.
VidFXObject::Ptr SafeCustomVidFXClassFromString(const QString& className, const QSizeF& size)
{
    // A null name gives nothing silently, whereas an empty but non-null one falls through to the
    // log below.
    if (className.isNull())
        return nullptr;
    const auto device = Canvas::sharedDevice();
    if (className == QLatin1String("PLLUTVidFXObject"))
        return PLLUTVidFXObject::createWithSharedContext(device, size);
    if (className == QLatin1String("PLLUTMixer"))
        return PLLUTMixer::createWithSharedContext(device, size);
    if (className == QLatin1String("PLLUTMaskMixer"))
        return PLLUTMaskMixer::createWithSharedContext(device, size);
    PLLog("*****************ERR: %s UNRECOGNZED %s", "SafeCustomVidFXClassFromString", qPrintable(className));
    return nullptr;
}

} // namespace

void LUTFXSetUp::registerEffectKinds()
{
    // A new kind needs its name here as well as a branch in the function above; with the name
    // alone, its factory would log and return null.
    for (const char* name : {"PLLUTVidFXObject", "PLLUTMixer", "PLLUTMaskMixer"}) {
        const QString className = QString::fromLatin1(name);
        // className is captured by value because the factory outlives this loop. The snapshot item
        // is not read: the registered name already settles the class.
        VidFXChainManager::registerEffectClass(className, [className](const QVariantMap&, const QSizeF& size) {
            return SafeCustomVidFXClassFromString(className, size);
        });
    }
    // Here the class comes from the entry's resource name, so any string can arrive and the
    // function above sorts out unknown ones. The number must equal the "type" written in
    // libraryEntries.
    VidFXChainManager::registerAssetType(10, [](const QString& resourceName, const QSizeF& size) {
        return SafeCustomVidFXClassFromString(resourceName, size);
    });
    // The library lists them from its next load on.
    for (const QVariant& v : libraryEntries()) {
        // The keys read here are those libraryEntries writes. A misspelt one would give an empty
        // string or list without any error.
        const QVariantMap e = v.toMap();
        AssetMgrVidFX::registerClassEffect(e.value(QStringLiteral("name")).toString(),
                                           e.value(QStringLiteral("resourceName")).toString(),
                                           e.value(QStringLiteral("description")).toString(),
                                           e.value(QStringLiteral("categories")).toStringList());
    }
}

QVariantList LUTFXSetUp::libraryEntries()
{
    const QStringList categories = {QStringLiteral("Palund"), QStringLiteral("Color Effect"),
                                    QStringLiteral("Color Adjustment"), QStringLiteral("Film"), QStringLiteral("LUT")};
    // The order of these rows is the order of the returned list and of registration. className is
    // what later comes back as the resource name, so it must be a name the factory function knows.
    const struct {
        const char* name;
        const char* className;
        const char* description;
    } entries[] = {{"LUT", "PLLUTVidFXObject", ".cube LUT loader"},
                   {"LUT Mixer", "PLLUTMixer", ".cube LUT mixer"},
                   {"LUT Mask Mixer", "PLLUTMaskMixer", "masked .cube LUT mixer"}};
    QVariantList list;
    // qint64 is spelled out so that the variant holds a 64-bit integer; a plain 10 would be stored
    // as an int. Every entry shares the same categories and is marked as not deletable.
    for (const auto& e : entries)
        list.append(QVariantMap{{QStringLiteral("type"), qint64(10)},
                                {QStringLiteral("resourceName"), QString::fromLatin1(e.className)},
                                {QStringLiteral("name"), QString::fromLatin1(e.name)},
                                {QStringLiteral("description"), QString::fromLatin1(e.description)},
                                {QStringLiteral("categories"), categories},
                                {QStringLiteral("deletable"), false}});
    return list;
}
