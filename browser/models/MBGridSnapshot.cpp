/*
 * Converts the grid's state to a flat map of named values and back. Both directions must use the
 * same key names and value types, since load checks the type of what it finds and passes over what
 * does not fit. Loading goes from the automatic-adding options through the layer and page entries
 * to the shown page, then the controls, the trigger options and the layout. The rows, the redraw
 * and preloading come last, when the rest of the state is in place.
 */
#include "browser/models/MBGridSnapshot.h"

#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <limits>
#include <optional>

QVariantMap MBGridSnapshot::create(const MediaBrowserTriggerViewModel& grid)
{
    QVariantMap snap;
    snap.insert(QStringLiteral("quantizationPopUpButton"), grid.quantizationPopUpButton()->createSnapshot());
    snap.insert(QStringLiteral("quantizedTriggerButton"), grid.quantizedTriggerButton()->createSnapshot());
    snap.insert(QStringLiteral("voiceMode"), grid.voiceMode());
    snap.insert(QStringLiteral("stopOnNoteOff"), grid.stopOnNoteOff());
    snap.insert(QStringLiteral("ejectOnEmptyClip"), grid.ejectOnEmptyClip());
    snap.insert(QStringLiteral("skipClipsOnOtherLayers"), grid.skipClipsOnOtherLayers());
    snap.insert(QStringLiteral("preloadFiles"), grid.preloadFiles());
    // Written only when on; load therefore reads a missing key as off.
    if (grid.ignoreReceiversIfNotVisible())
        snap.insert(QStringLiteral("NoRcrNoVis"), true);
    // Stored as a float, so a value of higher precision comes back rounded to float.
    snap.insert(QStringLiteral("iconAspectRatio"), QVariant::fromValue(static_cast<float>(grid.iconAspectRatio())));
    snap.insert(QStringLiteral("layersArray"), grid.layerEntries().createSnapshot());
    snap.insert(QStringLiteral("autoAddLayers"), grid.autoAddLayers());
    snap.insert(QStringLiteral("pagesArray"), grid.pageEntries().createSnapshot());
    snap.insert(QStringLiteral("autoAddPages"), grid.autoAddPages());
    // Without a shown page the key is left out, and loading such a snapshot keeps whatever page
    // the grid shows then.
    if (const PLFilePtr cur = grid.currentDirectoryFile())
        snap.insert(QStringLiteral("currentDirectoryFileID"), cur->uniqueFileID());
    snap.insert(QStringLiteral("playNextButton"), grid.playNextButton()->createSnapshot());
    snap.insert(QStringLiteral("playPrevButton"), grid.playPrevButton()->createSnapshot());
    snap.insert(QStringLiteral("playRandButton"), grid.playRandButton()->createSnapshot());
    // The rows write into this same map, so their keys must differ from the grid's own: inserting
    // an existing key replaces its value.
    grid.rows()->addSnapshotKeys(snap);
    snap.insert(QStringLiteral("autoSize"), grid.autoSize());
    snap.insert(QStringLiteral("displayMode"), grid.displayMode());
    snap.insert(QStringLiteral("columns"), grid.columns());
    snap.insert(QStringLiteral("drawReceiverTitles"), grid.drawReceiverTitles());
    return snap;
}

void MBGridSnapshot::load(MediaBrowserTriggerViewModel& grid, const QVariantMap& s)
{
    // These helpers return an optional, so that a value which cannot be read is told apart from
    // false or 0 and the setter is not called.
    const auto boolean = [&](const char* key) { return PLSnapshotValue::boolean(s.value(QString::fromLatin1(key))); };
    // The limits passed are those of qint32, which the casts at the setters below depend on.
    const auto int32 = [&](const char* key) {
        return PLSnapshotValue::integer(s.value(QString::fromLatin1(key)), std::numeric_limits<qint32>::min(),
                                        std::numeric_limits<qint32>::max());
    };
    // Only a real map counts. An empty map is still handed to its control, while a missing key or
    // another type leaves the control alone.
    const auto map = [&](const char* key) -> std::optional<QVariantMap> {
        const QVariant v = s.value(QString::fromLatin1(key));
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return v.toMap();
    };

    if (const auto v = boolean("autoAddLayers"))
        grid.setAutoAddLayers(*v);
    if (const auto v = boolean("autoAddPages"))
        grid.setAutoAddPages(*v);
    if (const auto v = PLSnapshotValue::number(s.value(QStringLiteral("iconAspectRatio"))))
        grid.setIconAspectRatio(*v);
    // Set on each load, unlike the other options, because create omits the key when the option is
    // off. Otherwise an option that is on now would survive loading a snapshot saved with it off.
    grid.setIgnoreReceiversIfNotVisible(boolean("NoRcrNoVis").value_or(false));

    const QVariant layers = s.value(QStringLiteral("layersArray"));
    if (layers.typeId() == QMetaType::QVariantList) {
        // The entries are brought up to date before the saved list is applied to them, and the
        // menu is refreshed afterwards so that it follows the loaded result.
        grid.updateLayerItems();
        // Gives the name a saved entry goes by. "itemName" wins unless it is missing or empty: an
        // entry with an empty "itemName" and "layerName" set to "Back" yields "Back". With
        // neither, the name is null.
        grid.layerEntries().loadSnapshot(layers.toList(), [](const QVariantMap& e) {
            const auto name = PLSnapshotValue::string(e.value(QStringLiteral("itemName")));
            if (name && !name->isEmpty())
                return *name;
            return PLSnapshotValue::string(e.value(QStringLiteral("layerName"))).value_or(QString());
        });
        grid.updateLayerMenu();
    }

    const QVariant pages = s.value(QStringLiteral("pagesArray"));
    if (pages.typeId() == QMetaType::QVariantList) {
        grid.updatePageItemsNow();
        const PLFilePtr pageList = grid.pageController();
        // The saved ID takes precedence over the saved name, so a renamed page is still
        // recognised: an entry saved as "Intro" whose ID now belongs to the page "Opening" yields
        // "Opening". The saved name serves when there is no page list, no such ID, or the ID
        // belongs to something other than a media page.
        grid.pageEntries().loadSnapshot(pages.toList(), [pageList](const QVariantMap& e) {
            if (const auto id = PLSnapshotValue::integer(e.value(QStringLiteral("uniqueID"))); id && pageList)
                if (const PLFilePtr page = pageList->fileForUniqueID(*id); page && page->type() == PLFile::typeMediaPage)
                    return page->fileName();
            return PLSnapshotValue::string(e.value(QStringLiteral("itemName"))).value_or(QString());
        });
        grid.updatePageMenu();
    }

    if (const auto id = PLSnapshotValue::integer(s.value(QStringLiteral("currentDirectoryFileID")))) {
        const PLFilePtr pageList = grid.pageListForUpdate();
        // create saves the ID of whatever directory is shown, but only a media page is taken back.
        // For other nodes and unknown IDs the grid keeps its page.
        if (const PLFilePtr page = pageList ? pageList->fileForUniqueID(*id) : nullptr;
            page && page->type() == PLFile::typeMediaPage)
            grid.setCurrentDirectoryFile(page);
    }

    if (const auto v = map("quantizationPopUpButton"))
        grid.quantizationPopUpButton()->loadSnapshot(*v, true);
    if (const auto v = map("quantizedTriggerButton"))
        grid.quantizedTriggerButton()->loadSnapshot(*v, false);

    if (const auto v = int32("voiceMode"))
        grid.setVoiceMode(static_cast<qint32>(*v));
    if (const auto v = boolean("stopOnNoteOff"))
        grid.setStopOnNoteOff(*v);
    if (const auto v = boolean("ejectOnEmptyClip"))
        grid.setEjectOnEmptyClip(*v);
    if (const auto v = boolean("skipClipsOnOtherLayers"))
        grid.setSkipClipsOnOtherLayers(*v);

    if (const auto v = map("playNextButton"))
        grid.playNextButton()->loadSnapshot(*v, false);
    if (const auto v = map("playPrevButton"))
        grid.playPrevButton()->loadSnapshot(*v, false);
    if (const auto v = map("playRandButton"))
        grid.playRandButton()->loadSnapshot(*v, false);

    if (const auto v = boolean("autoSize"))
        grid.setAutoSize(*v);
    if (const auto v = int32("displayMode"))
        grid.setDisplayMode(static_cast<qint32>(*v));
    if (const auto v = int32("columns"))
        grid.setColumns(static_cast<qint32>(*v));
    if (const auto v = boolean("drawReceiverTitles"))
        grid.setDrawReceiverTitles(*v);

    // Takes the whole map, since the rows' keys lie beside the grid's own. Their states are marked
    // stale before the redraw is requested.
    grid.rows()->loadSnapshotKeys(s);
    grid.rows()->setStatesNeedRefresh();
    grid.requestRedraw();

    if (const auto v = boolean("preloadFiles"))
        grid.setPreloadFiles(*v);
}
