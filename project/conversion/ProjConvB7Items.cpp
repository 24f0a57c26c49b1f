/*
 * Guards the item kinds' own converters against loosely typed input: an entry is first checked to
 * be a dictionary or a string, and otherwise comes back as nothing. Callers pass these results to
 * insertIf, so an entry that fails to convert just leaves its key out. Local presets differ: they
 * give a snapshot even for a missing entry, and their stored snapshots can then be rewritten in
 * place through a callback.
 */
#include "project/conversion/ProjConvB7Items.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/PLTapReceive.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QVariantList>

namespace ProjConvB7Items {

// The exact type test keeps toMap() from converting other types, such as a QVariantHash, so a
// lookup through several missing levels ends in an empty dictionary.
QVariantMap map(const QVariantMap& dict, const char* key)
{
    const QVariant v = dict.value(QLatin1String(key));
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

bool flag(const QVariantMap& dict, const char* key)
{
    return PLSnapshotValue::boolean(dict.value(QLatin1String(key))).value_or(false);
}

std::optional<QVariantMap> button(const QVariant& old)
{
    if (old.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return ButtonUIObject::convertOldFormatSnapshot(old.toMap());
}

std::optional<QVariantMap> slider(const QVariant& old)
{
    if (old.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return SliderUIObject::_convertB7SnapDict(old.toMap());
}

std::optional<QVariantMap> receiver(const QVariant& old)
{
    if (old.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return BoolNodeReceiver::_convertB7ButtonSnapDict(old.toMap());
}

std::optional<QVariantMap> popup(const QString& name)
{
    // Only a null name is refused; an empty, non-null one still reaches the pop-up's converter.
    if (name.isNull())
        return std::nullopt;
    return PopUpButtonUIObject::convertOldFormatItemName(name);
}

QVariantMap localPreset(const QVariant& old)
{
    return LocalPresetUIObject::_convertB7SnapDict(old.typeId() == QMetaType::QVariantMap ? old.toMap() : QVariantMap());
}

void convertStoredPresetSnaps(QVariantMap& localPresetSnap, const std::function<void(QVariantMap& snap)>& convert)
{
    if (!localPresetSnap.contains(QStringLiteral("prsts")))
        return;
    // toList() and toMap() hand out copies, so each level has to be written back: snapshot into
    // entry, entry into list, list into dictionary. Otherwise the callback's changes would be
    // lost.
    QVariantList stored = localPresetSnap.value(QStringLiteral("prsts")).toList();
    for (QVariant& entry : stored) {
        QVariantMap e = entry.toMap();
        if (entry.typeId() != QMetaType::QVariantMap || e.value(QStringLiteral("snap")).typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap snap = e.value(QStringLiteral("snap")).toMap();
        convert(snap);
        e.insert(QStringLiteral("snap"), snap);
        entry = e;
    }
    localPresetSnap.insert(QStringLiteral("prsts"), stored);
}

std::optional<QVariantMap> tapName(const QVariant& title)
{
    if (title.typeId() != QMetaType::QString)
        return std::nullopt;
    const QVariantMap m = PLTapReceive::_convertB7TapName(title.toString());
    // An empty result becomes nothing, so that insertIf leaves the key out instead of storing an
    // empty dictionary.
    if (m.isEmpty())
        return std::nullopt;
    return m;
}

void insertIf(QVariantMap& dict, const QString& key, const std::optional<QVariantMap>& value)
{
    if (value)
        dict.insert(key, *value);
}

QVariantMap groupController(const ProjConvContext& ctx)
{
    return {
        {QStringLiteral("wide"), qint64(ctx.canvasWidth)},
        {QStringLiteral("high"), qint64(ctx.canvasHeight)},
        {QStringLiteral("RestWin"), true},
        {QStringLiteral("RestContent"), true},
        {QStringLiteral("RndInt"), 1.0 / ctx.canvasFPS},
    };
}

// Each button present becomes a menu item, with a receiver if it converts, and the last one whose
// value is 1 is selected: values 1, 0, 1 select the third title. With no buttons stored the choice
// is "Loop" and the menu is empty.
std::optional<QVariantMap> loopModePopUp(const QVariantMap& old, const LoopButton (&buttons)[3])
{
    QString selected = QStringLiteral("Loop");
    QVariantList items;
    for (int i = 0; i < 3; ++i) {
        const QLatin1String key(buttons[i].oldKey);
        if (!old.contains(key))
            continue;
        const QVariant b = old.value(key);
        QVariantMap item{{QStringLiteral("title"), QString::fromLatin1(buttons[i].title)}};
        insertIf(item, QStringLiteral("receiver"), receiver(b));
        items.append(item);
        const bool on = PLSnapshotValue::integer(b.toMap().value(QStringLiteral("buttonValue"))) == 1;
        if (on)
            selected = QString::fromLatin1(buttons[i].title);
        else if (i == 0)
            selected = QStringLiteral("Loop");
    }
    auto pop = popup(selected);
    if (pop)
        pop->insert(QStringLiteral("menuItemArray"), items);
    return pop;
}

} // namespace ProjConvB7Items
