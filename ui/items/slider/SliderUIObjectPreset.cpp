/*
 * Stores a slider's local snapshot together with a bit mask of the parts a recall should restore,
 * and describes that snapshot in short texts for the inspector. Loading runs the base load first
 * and then turns whichever flag key is found into the current mask; saving drops the old keys and
 * writes the current one only when the mask is not kAllParts. A new mask or snapshot marks the
 * inspector for refresh, but only while this preset is inspected.
 */
#include "ui/items/slider/SliderUIObjectPreset.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/InspSeams.h"

#include <QDebug>

namespace {
// Newest first: the index is the generation that updateFlagsFromSnapshot() switches on, so the
// order here and the cases there must change together.
const char* const kFlagKeys[] = {"prstUpdFl4", "prstUpdFl3", "prstUpdFl2", "prstUpdFl"};

// Generations before nudges restore nudges exactly when they restore marks.
qint32 nudgesFollowMarks(qint32 v)
{
    // Bit 32 is overwritten, not merely added: 5 has bit 4, so it becomes 37, while 33 lacks it
    // and drops to 1.
    return (v & ~32) | ((v & 4) ? 32 : 0);
}

// "[N items]: x, y, & M others" from the first two entries' numbers under numKey.
QString listText(const QVariantList& list, const char* numKey, const char* noun)
{
    if (list.isEmpty())
        return QString();
    const QVariantMap first = list.at(0).toMap();
    // Only the first entry must hold the key; a second entry without it shows as 0.00.
    if (!first.contains(QLatin1String(numKey)))
        return QString();
    const double x = PLSnapshotValue::number(first.value(QLatin1String(numKey))).value_or(0.0);
    if (list.size() == 1)
        return QString::asprintf("%0.2f", x);
    const double y = PLSnapshotValue::number(list.at(1).toMap().value(QLatin1String(numKey))).value_or(0.0);
    if (list.size() == 2)
        return QString::asprintf("[2 %s]: %0.2f, %0.2f", noun, x, y);
    return QString::asprintf("[%lld %s]: %0.2f, %0.2f, & %lld others", qint64(list.size()), noun, x, y,
                             qint64(list.size() - 2));
}
} // namespace

std::shared_ptr<SliderUIObjectPreset> SliderUIObjectPreset::createWithObject(const std::shared_ptr<SliderUIObject>& slider)
{
    if (!slider) {
        qWarning("\t\terr: %s - dBAIL", "SliderUIObjectPreset::createWithObject");
        return nullptr;
    }
    // The constructor is protected, so std::make_shared cannot reach it; generalInit() runs once
    // the shared_ptr owns the object.
    std::shared_ptr<SliderUIObjectPreset> p(new SliderUIObjectPreset(slider));
    p->generalInit();
    return p;
}

SliderUIObjectPreset::SliderUIObjectPreset(const std::shared_ptr<PLUIObject>& slider) : PLUIObjectPreset(slider) {}

SliderUIObjectPreset::~SliderUIObjectPreset()
{
    if (!deleted())
        SliderUIObjectPreset::prepareToBeDeleted();
}

std::shared_ptr<InspectorPaneProtocol> SliderUIObjectPreset::inspectorInstance()
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorName)).value_or(nullptr);
}

void SliderUIObjectPreset::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        uninspectSelf();
    PLUIObjectPreset::prepareToBeDeleted();
}

qint32 SliderUIObjectPreset::updateFlagsFromSnapshot(const QVariantMap& snapshot)
{
    for (int gen = 0; gen < 4; ++gen) {
        const QVariant v = snapshot.value(QLatin1String(kFlagKeys[gen]));
        if (!v.isValid())
            continue;
        // A key that is present but yields no number counts as 0, not as a missing key, so the
        // search does not go on to older generations.
        const qint32 n = qint32(PLSnapshotValue::number(v).value_or(0.0));
        switch (gen) {
        case 0: return n;
        case 1: return nudgesFollowMarks(n);
        case 2: return nudgesFollowMarks(n | 16);
        // 4 becomes 4 | 8 | 16 = 28, and its marks bit then adds 32, giving 60.
        default: return nudgesFollowMarks(n | 8 | 16);
        }
    }
    return kAllParts;
}

void SliderUIObjectPreset::setPresetUpdateFlag(qint32 flags)
{
    presetUpdateFlag_.store(flags);
    refreshInspectorIfInspected();
}

QVariantMap SliderUIObjectPreset::createSnapshot() const
{
    QVariantMap out = PLUIObjectPreset::createSnapshot();
    if (deleted())
        return out;
    // Older flag keys kept by the base load must not come back next to the current one.
    for (const char* k : kFlagKeys)
        out.remove(QLatin1String(k));
    if (presetUpdateFlag() != kAllParts)
        out.insert(QStringLiteral("prstUpdFl4"), presetUpdateFlag());
    return out;
}

void SliderUIObjectPreset::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    PLUIObjectPreset::loadSnapshot(snapshot, andOutput);
    // A snapshot without a flag key sets 63 here, so a mask from before the load does not survive
    // it.
    setPresetUpdateFlag(updateFlagsFromSnapshot(snapshot));
}

void SliderUIObjectPreset::setSnap(const std::optional<QVariantMap>& snap)
{
    PLUIObjectPreset::setSnap(snap);
    refreshInspectorIfInspected();
}

// Asks for the refresh both on turning on and on turning off, which refreshInspectorIfInspected()
// would miss when turning off.
void SliderUIObjectPreset::setInspected(bool inspected)
{
    PLUIObjectPreset::setInspected(inspected);
    // The inspector's next refresh joins or leaves its chain (and refits the chain views then).
    if (auto i = inspectorInstance()) {
        i->setNeedsRefresh(true);
        InspectionSeams::recalculateChainViews();
    }
}

void SliderUIObjectPreset::refreshInspectorIfInspected() const
{
    if (auto i = inspected() ? inspectorInstance() : nullptr)
        i->setNeedsRefresh(true);
}

std::optional<QString> SliderUIObjectPreset::envStringForInspector() const
{
    const auto s = snap();
    if (!s)
        return std::nullopt;
    const double lo = PLSnapshotValue::number(s->value(QStringLiteral("minEnv"))).value_or(0.0);
    const double hi = PLSnapshotValue::number(s->value(QStringLiteral("maxEnv"))).value_or(1.0);
    return QString::asprintf("%0.4f / %0.4f", lo, hi);
}

std::optional<QString> SliderUIObjectPreset::marksStringForInspector() const
{
    const auto s = snap();
    if (!s)
        return std::nullopt;
    return listText(s->value(QStringLiteral("markArray")).toList(), "mval", "marks");
}

std::optional<QString> SliderUIObjectPreset::nudgesStringForInspector() const
{
    const auto s = snap();
    if (!s)
        return std::nullopt;
    const QVariant n = s->value(QStringLiteral("nudgeArray"));
    // A missing key or another type gives an empty text; null is kept for having no snapshot at
    // all.
    if (n.typeId() != QMetaType::QVariantList)
        return QString();
    return listText(n.toList(), "nval", "nudges");
}
