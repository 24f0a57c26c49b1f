/*
 * Judges a drag by its mime formats and later hands the decoded payload to the item. Both steps
 * test the data-source format before the OSC one, so a drag carrying both is treated alike in
 * each. conclude() decodes again but does not ask the item whether it accepts, so acceptance() has
 * to come first.
 */
#include "ui/controls/UIItemDropTarget.h"

#include "control/routing/DataSourceDrag.h"
#include "ui/controls/models/PLUIObjectProtocol.h"

#include <QMimeData>

UIItemDropTarget::Kind UIItemDropTarget::acceptance(const PLUIObjectProtocol& item, const QMimeData& mime)
{
    // A data-source drag is judged by its own payload only, whatever else the drag carries.
    if (mime.hasFormat(DataSourceDrag::kPasteboardType)) {
        const auto dict = DataSourceDrag::dataSourcePayloadOf(&mime);
        if (!dict)
            return Kind::None;
        // One accepted key is enough; an empty payload falls through to None.
        for (auto it = dict->cbegin(); it != dict->cend(); ++it)
            if (item.acceptsDataSourceReceiverClass(it.key()))
                return Kind::DataSource;
        return Kind::None;
    }
    if (mime.hasFormat(DataSourceDrag::kOSCSendValueType)) {
        const auto dict = DataSourceDrag::oscSendPayloadOf(&mime);
        if (!dict || !item.acceptsOSCSendDrop(*dict))
            return Kind::None;
        return Kind::OSCSend;
    }
    return Kind::None;
}

void UIItemDropTarget::conclude(PLUIObjectProtocol& item, const QMimeData& mime, const std::function<qint64()>& presetAt)
{
    if (mime.hasFormat(DataSourceDrag::kPasteboardType)) {
        const auto dict = DataSourceDrag::dataSourcePayloadOf(&mime);
        if (!dict)
            return;
        // Without a callback the index is -1 and the item itself gets the drop; 0 is a real
        // preset.
        const qint64 preset = presetAt ? presetAt() : -1;
        if (preset >= 0)
            item.presetDataSourceDropHappened(preset, *dict);
        else
            item.dataSourceDropHappened(*dict);
        return;
    }
    if (const auto dict = DataSourceDrag::oscSendPayloadOf(&mime))
        item.oscSendDropHappened(*dict);
}

UIItemDropTarget::Flags UIItemDropTarget::flags() const
{
    // Both flags are copied under one lock, so a reader cannot see half of an update.
    std::lock_guard g(lock_);
    return flags_;
}

void UIItemDropTarget::setFlags(Flags flags)
{
    std::lock_guard g(lock_);
    flags_ = flags;
}
