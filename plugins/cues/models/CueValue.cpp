/*
 * Holds one cue: its values, timing and flags, its media file and its jump receiver, or, as a
 * group, a list of sub-cues. Fields are guarded by propLock_, and changes are reported to the
 * delegate after that lock is released, except while a snapshot loads. Time, enabled, locked and
 * index changes are passed on to the sub-cues, which inserting and loading keep one level deep. A
 * cue starts with createAtStartTime() and ends with prepareToBeDeleted(), after which the field
 * getters return fallback values.
 */
#include "plugins/cues/models/CueValue.h"

#include "control/routing/BoolNodeReceiver.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileTypeIcons.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CueValueDelegateProtocol.h"
#include "ui/controls/additions/TimeColorStrings.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {
const QString kNoSource = QStringLiteral("/<No Src Chosen>");

// A number a cue can hold: integers and reals, bools as 0 / 1.
bool isNumber(const QVariant& v)
{
    // Decided by the stored type, not by whether it converts: a string "5" is refused although
    // QVariant could turn it into a number.
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: return true;
    default: return false;
    }
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
} // namespace

CueValue::Ptr CueValue::createAtStartTime(double startTime)
{
    auto cue = std::make_shared<CueValue>(Key{}, startTime);
    // A second step, because the receiver's delegate is taken from shared_from_this(), which needs
    // the shared pointer to exist.
    cue->generalInit(startTime);
    return cue;
}

// A start that is not finite becomes 0. The mirror repeats startTime_, and each write of the one
// must be paired with a write of the other.
CueValue::CueValue(Key, double startTime) : startTime_(finiteOr(startTime, 0)) { startTimeMirror_.store(startTime_); }

CueValue::~CueValue()
{
    // Covers a cue that was dropped without an explicit teardown. This works from a destructor
    // because the file node is left by raw pointer, not through shared_from_this().
    if (!deleted())
        prepareToBeDeleted();
    subCuesArray_.lockRemoveAllObjects();
}

void CueValue::generalInit(double startTime)
{
    jumpRxr_ = BoolNodeReceiver::createWithSrc(kNoSource, false);
    if (jumpRxr_)
        jumpRxr_->setDelegate(std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(shared_from_this()));
    // The silent setter, as a new cue has no delegate yet. For a time that is not finite it does
    // nothing and the constructor's 0 stays.
    justSetStartTime(startTime);
}

void CueValue::prepareToBeDeleted()
{
    {
        // Both change under one lock, so whoever holds propLock_ sees a cue that is either live or
        // disabled and deleted.
        std::lock_guard g(propLock_);
        enabled_ = false;
        deleted_.store(true);
    }
    if (jumpRxr_)
        jumpRxr_->prepareToBeDeleted();
    // Works on a copy, so the array is not locked while the sub-cues tear themselves down. They
    // stay in the array until the destructor empties it.
    for (const Ptr& sub : subCuesArray_.lockCreateArrayCopy())
        sub->prepareToBeDeleted();
    {
        std::lock_guard g(propLock_);
        filePath_.clear();
    }
    // Comes after deleted_ is set: a setFilePath() still running on another thread then finds the
    // cue deleted and does not keep its node.
    dropFileObject();
}

void CueValue::reportChanged()
{
    if (loadingSnapshot())
        return;
    // delegate() has released propLock_ by the time of the call, so the delegate can read this
    // cue's fields from inside it. The strong pointer keeps the delegate alive until the call
    // returns.
    if (auto d = delegate())
        d->cueValueChanged(this);
}

// The lighter of the two reports, used for name, note and lock, which alter how the cue looks but
// not what it sends or when.
void CueValue::reportDisplayChanged()
{
    if (loadingSnapshot())
        return;
    if (auto d = delegate())
        d->cueValueDisplayChanged(this);
}

// ---------------------------------------------------------------- fields

#define CUE_GET(T, field, none)               \
    if (deleted())                            \
        return none;                          \
    std::lock_guard g(propLock_);             \
    return field;

// These getters copy the field under the lock. Once the cue is deleted they give the last macro
// argument instead: a null text, 0, false, or -1 for the possible-value index.
QString CueValue::cueName() const { CUE_GET(QString, cueName_, QString()) }
QString CueValue::targetName() const { CUE_GET(QString, targetName_, QString()) }
QString CueValue::cueNote() const { CUE_GET(QString, cueNote_, QString()) }
std::int64_t CueValue::type() const { CUE_GET(std::int64_t, type_, 0) }
std::int64_t CueValue::fadeCurve() const { CUE_GET(std::int64_t, fadeCurve_, 0) }
QString CueValue::stringValue() const { CUE_GET(QString, stringValue_, QString()) }
QVariant CueValue::numberValue() const { CUE_GET(QVariant, numberValue_, QVariant()) }
QColor CueValue::colorValue() const { CUE_GET(QColor, colorValue_, QColor()) }
std::int32_t CueValue::possibleValIndex() const { CUE_GET(std::int32_t, possibleValIndex_, -1) }
std::uint64_t CueValue::timeIndex() const { CUE_GET(std::uint64_t, timeIndex_, 0) }
bool CueValue::enabled() const { CUE_GET(bool, enabled_, false) }
bool CueValue::locked() const { CUE_GET(bool, locked_, false) }
QString CueValue::filePath() const { CUE_GET(QString, filePath_, QString()) }
#undef CUE_GET

void CueValue::setCueName(const QString& name)
{
    store(cueName_, name);
    reportDisplayChanged();
}

void CueValue::setTargetName(const QString& name)
{
    store(targetName_, name);
    reportChanged();
}

void CueValue::setCueNote(const QString& note)
{
    store(cueNote_, note);
    reportDisplayChanged();
}

void CueValue::setType(std::int64_t type)
{
    justSetType(type);
    reportChanged();
}

// Stores the type without a report, for a caller that does its own reporting or wants none.
void CueValue::justSetType(std::int64_t type)
{
    std::lock_guard g(propLock_);
    type_ = type;
}

void CueValue::setFadeCurve(std::int64_t curve)
{
    store(fadeCurve_, curve);
    reportChanged();
}

void CueValue::setStringValue(const QString& value)
{
    store(stringValue_, value);
    reportChanged();
}

void CueValue::setNumberValue(const QVariant& value)
{
    // A bad number is ignored and the old value stays; nothing is reported then.
    if (!isNumber(value) || !std::isfinite(value.toDouble()))
        return;
    {
        std::lock_guard g(propLock_);
        numberValue_ = value;
        // Kept as a double beside the typed value and changed under the same lock, so the two
        // agree.
        numberMirror_.store(value.toDouble());
    }
    reportChanged();
}

void CueValue::setColorValue(const QColor& color)
{
    if (!color.isValid())
        return;
    {
        std::lock_guard g(propLock_);
        // Stored as RGB whatever the colour's own model, so later readers deal with one form.
        colorValue_ = color.toRgb();
    }
    reportChanged();
}

void CueValue::setPossibleValIndex(std::int32_t index)
{
    store(possibleValIndex_, index);
    // Sub-cues take the same index. Neither this nor setTimeIndex() reports a change.
    for (const Ptr& sub : subCuesArray_.lockCreateArrayCopy())
        sub->setPossibleValIndex(index);
}

void CueValue::setTimeIndex(std::uint64_t index)
{
    store(timeIndex_, index);
    for (const Ptr& sub : subCuesArray_.lockCreateArrayCopy())
        sub->setTimeIndex(index);
}

void CueValue::setStartTime(double time)
{
    if (!std::isfinite(time))
        return;
    bool report = false;
    {
        std::lock_guard g(propLock_);
        // A locked cue keeps its time and sends no report.
        if (!locked_) {
            startTime_ = time;
            startTimeMirror_.store(time);
            report = !loadingSnapshot();
        }
    }
    // Done with propLock_ free, as each sub-cue takes its own lock and checks its own locked_
    // flag.
    for (const Ptr& sub : subCuesArray_.lockCreateArrayCopy())
        sub->setStartTime(time);
    // Last, so that a delegate reading the group finds the sub-cues already offered the new time.
    if (report)
        reportChanged();
}

// The same move without a report. Creation, inserting several cues and snapshot loading use it,
// where a report for each cue would be noise or come too early.
void CueValue::justSetStartTime(double time)
{
    if (!std::isfinite(time))
        return;
    {
        std::lock_guard g(propLock_);
        if (!locked_) {
            startTime_ = time;
            startTimeMirror_.store(time);
        }
    }
    for (const Ptr& sub : subCuesArray_.lockCreateArrayCopy())
        sub->justSetStartTime(time);
}

void CueValue::setEnabled(bool enabled)
{
    bool report = false;
    {
        std::lock_guard g(propLock_);
        // Compared before the write, so setting the same state again passes to the sub-cues but
        // reports nothing for this cue.
        report = enabled_ != enabled && !loadingSnapshot();
        enabled_ = enabled;
    }
    // Needed for groups, whose enabledState() is counted from the sub-cues and not from the
    // group's own flag.
    for (const Ptr& sub : subCuesArray_.lockCreateArrayCopy())
        sub->setEnabled(enabled);
    if (report)
        reportChanged();
}

void CueValue::setLocked(bool locked)
{
    bool report = false;
    {
        std::lock_guard g(propLock_);
        report = locked_ != locked && !loadingSnapshot();
        locked_ = locked;
    }
    // lockedState() counts sub-cues in the same way, so the flag must reach them too.
    for (const Ptr& sub : subCuesArray_.lockCreateArrayCopy())
        sub->setLocked(locked);
    if (report)
        reportDisplayChanged();
}

std::int32_t CueValue::intValue() const
{
    const double v = doubleValue();
    // Written as a negated range so that NaN fails it as well. 3e9 gives the largest int32, while
    // NaN and large negative values give the smallest; the cast below is then defined.
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return v > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

bool CueValue::boolValue() const { return doubleValue() != 0.0; }

QVariant CueValue::currentTypeValue() const
{
    if (deleted())
        return {};
    switch (type()) {
    case CueTypes::Float:
    case CueTypes::Index:
    case CueTypes::Bool: return numberValue();
    // Colours travel as text, the same form that createSnapshot() writes.
    case CueTypes::Color: return stringForRGBColor(colorValue(), true);
    case CueTypes::String: return stringValue();
    case CueTypes::Media: return filePath();
    // An event carries no value, but the answer must still be a valid QVariant: groupValue() takes
    // an invalid one to mean no action.
    case CueTypes::Event: return QStringLiteral("");
    default: return {};
    }
}

// ---------------------------------------------------------------- owner and group

std::shared_ptr<CueValueDelegateProtocol> CueValue::delegate() const
{
    // The weak pointer is locked under propLock_ because setDelegate() may replace it from another
    // thread.
    std::lock_guard g(propLock_);
    return delegate_.lock();
}

void CueValue::setDelegate(const std::weak_ptr<CueValueDelegateProtocol>& delegate)
{
    std::lock_guard g(propLock_);
    delegate_ = delegate;
}

CueValue::Ptr CueValue::parentCue() const
{
    std::lock_guard g(propLock_);
    // The link upward is weak, since a group holds its sub-cues strongly and two strong links
    // would keep both alive for good.
    return parentCue_.lock();
}

void CueValue::setParentCue(const std::weak_ptr<CueValue>& parent)
{
    std::lock_guard g(propLock_);
    parentCue_ = parent;
}

void CueValue::dissolveInto(const Ptr& group, std::int32_t index, bool front)
{
    // The order matters here. The sub-cues are copied, then detached, then inserted, because
    // detaching clears the parent that inserting sets, and the teardown at the end reaches
    // whatever is still in this cue's array.
    const QList<Ptr> subs = subCues();
    removeSubCues(subs);
    // insertSubCues() gives the moved cues their new parent and the target group's start time.
    group->insertSubCues(subs, front ? 0 : index);
    const QString groupName = group->cueName();
    // The target group takes over this name only if it has none of its own.
    if (groupName.isEmpty())
        group->setCueName(cueName());
    prepareToBeDeleted();
}

bool CueValue::insertSubCue(const Ptr& cue, std::int32_t index)
{
    // Only a live group takes sub-cues, and a cue cannot be put into itself.
    if (!cue || cue.get() == this || deleted() || !isGroup())
        return false;
    const Ptr self = shared_from_this();
    const qsizetype count = subCuesArray_.lockCount();
    // Clamped to an existing place, or 0 for an empty group: with 3 sub-cues an index of 9 becomes
    // 2.
    const qsizetype clamped = std::clamp<qsizetype>(index, 0, std::max<qsizetype>(0, count - 1));
    // A cue that is already a member is moved. It is taken out first, so the array is one shorter
    // and the position is clamped again: of 3, moved to 2, it lands at the end.
    if (cue->parentCue().get() == this) {
        auto w = subCuesArray_.writeGuard();
        auto& a = subCuesArray_.array();
        const qsizetype at = a.indexOf(cue);
        if (at >= 0)
            a.removeAt(at);
        a.insert(std::clamp<qsizetype>(clamped, 0, a.size()), cue);
        return true;
    }
    if (cue->isGroup()) {
        // Groups do not nest: the group's sub-cues move in here and the emptied group is torn
        // down, so the caller must not use it afterwards.
        cue->dissolveInto(self, std::int32_t(clamped), false);
        return true;
    }
    // Sub-cues share the group's start time; a locked cue keeps its own.
    cue->setStartTime(startTime());
    cue->setParentCue(self);
    auto w = subCuesArray_.writeGuard();
    auto& a = subCuesArray_.array();
    const qsizetype at = a.indexOf(cue);
    // Guards against a duplicate when the array holds the cue although its parent link says
    // otherwise.
    if (at >= 0) {
        a.removeAt(at);
        a.insert(std::clamp<qsizetype>(clamped, 0, a.size()), cue);
    } else if (a.isEmpty() || index >= a.size()) {
        // Tested with the index as given, because the clamped one cannot reach the end: with 3
        // sub-cues index 3 is clamped to 2, which would put the cue before the last.
        a.append(cue);
    } else {
        a.insert(clamped, cue);
    }
    return true;
}

bool CueValue::insertSubCues(const QList<Ptr>& cues, std::int32_t index)
{
    if (deleted() || !isGroup())
        return false;
    const Ptr self = shared_from_this();
    const qsizetype before = subCuesArray_.lockCount();
    const qsizetype clamped = std::clamp<qsizetype>(index, 0, std::max<qsizetype>(0, before - 1));
    // In a group that already holds sub-cues, going backwards and putting each new cue at the same
    // place leaves them in the order given: y goes to 0, then x to 0, which reads x, y.
    for (auto it = cues.crbegin(); it != cues.crend(); ++it) {
        const Ptr& cue = *it;
        if (!cue || cue.get() == this)
            continue;
        if (cue->parentCue().get() == this) {
            auto w = subCuesArray_.writeGuard();
            auto& a = subCuesArray_.array();
            const qsizetype at = a.indexOf(cue);
            if (at >= 0)
                a.removeAt(at);
            a.insert(std::clamp<qsizetype>(clamped, 0, a.size()), cue);
            continue;
        }
        if (cue->isGroup()) {
            cue->dissolveInto(self, 0, true);
            continue;
        }
        // The silent setter, so a list of cues does not send a report for each one.
        cue->justSetStartTime(startTime());
        cue->setParentCue(self);
        auto w = subCuesArray_.writeGuard();
        auto& a = subCuesArray_.array();
        const qsizetype at = a.indexOf(cue);
        if (at >= 0) {
            a.removeAt(at);
            a.insert(std::clamp<qsizetype>(clamped, 0, a.size()), cue);
        } else if (before > 0) {
            a.insert(std::clamp<qsizetype>(clamped, 0, a.size()), cue);
        } else {
            a.append(cue);
        }
    }
    return true;
}

void CueValue::removeSubCue(const Ptr& cue) { removeSubCues({cue}); }

void CueValue::removeSubCues(const QList<Ptr>& cues)
{
    // Only the links are cut. The cues themselves are not torn down, which dissolveInto() and
    // loadSnapshot() rely on when they move them elsewhere.
    for (const Ptr& c : cues)
        if (c)
            c->setParentCue({});
    auto w = subCuesArray_.writeGuard();
    auto& a = subCuesArray_.array();
    a.removeIf([&cues](const Ptr& c) { return cues.contains(c); });
}

std::int32_t CueValue::subCueCount() const { return std::int32_t(subCuesArray_.lockCount()); }

CueValue::Ptr CueValue::subCueAtIndex(std::int32_t index) const { return subCuesArray_.lockObjectAtIndex(index); }

QList<CueValue::Ptr> CueValue::subCues() const
{
    if (deleted())
        return {};
    return subCuesArray_.lockCreateArrayCopy();
}

std::int64_t CueValue::enabledState() const
{
    if (!isGroup())
        return enabled() ? 1 : 0;
    const QList<Ptr> subs = subCues();
    const auto on = std::count_if(subs.begin(), subs.end(), [](const Ptr& c) { return c->enabled(); });
    // 0 for none, 1 for all and -1 for some: 2 of 3 enabled gives -1. A group without sub-cues
    // gives 0, as the test for none comes first.
    return on == 0 ? 0 : (on == subs.size() ? 1 : -1);
}

std::int64_t CueValue::lockedState() const
{
    if (!isGroup())
        return locked() ? 1 : 0;
    const QList<Ptr> subs = subCues();
    const auto on = std::count_if(subs.begin(), subs.end(), [](const Ptr& c) { return c->locked(); });
    // The same three states as enabledState(), for the locks.
    return on == 0 ? 0 : (on == subs.size() ? 1 : -1);
}

QString CueValue::groupValue() const
{
    if (deleted() || !isGroup())
        return {};
    const QList<Ptr> subs = subCues();
    // Comes before the targets are looked at, so a fully disabled group shows its size, as in "<3
    // Disabled>".
    if (enabledState() == 0)
        return QStringLiteral("<%1 Disabled>").arg(subs.size());
    // Only enabled sub-cues with a target do something. One of them is written out in full, while
    // several are summed up.
    QList<Ptr> acting;
    for (const Ptr& c : subs)
        if (c->enabled() && !c->targetName().isEmpty())
            acting.append(c);
    if (acting.isEmpty())
        return QStringLiteral("<No Actions>");
    if (acting.size() > 1)
        return QStringLiteral("<Multiple>");
    const Ptr& one = acting.first();
    switch (one->type()) {
    case CueTypes::None: return QStringLiteral("<No Actions>");
    case CueTypes::Media:
        // A media cue with a target but no file stands for emptying that target.
        if (one->filePath().isEmpty())
            return QStringLiteral("Eject %1").arg(one->targetName());
        // Both texts go into one arg() call, so a "%2" inside a target name is not replaced in
        // turn.
        return QStringLiteral("%1/%2").arg(one->targetName(), one->fileName());
    default: {
        const QVariant v = one->currentTypeValue();
        if (!v.isValid())
            return QStringLiteral("<No Actions>");
        return QStringLiteral("%1/%2").arg(one->targetName(), v.toString());
    }
    }
}

// ---------------------------------------------------------------- media

void CueValue::setFilePath(const QString& path)
{
    store(filePath_, path);
    // The old node is left before the new one is looked up, so it no longer calls this cue about a
    // file it has dropped.
    dropFileObject();
    if (!path.isEmpty() && !deleted()) {
        const auto manager = PLFileManager::defaultManager();
        const PLFilePtr file = manager ? manager->fileAtPath(path) : nullptr;
        // Unlike shared_from_this(), this gives null instead of throwing when no shared owner is
        // left.
        const auto self = weak_from_this().lock();
        if (file && self && file->addDelegate(PLFileDelegatePtr(self), false)) {
            bool current = false;
            {
                // The lookup ran without the lock, so the path is compared again before the node
                // is kept. Path and node would otherwise come from different calls.
                std::lock_guard g(propLock_);
                current = filePath_ == path && !deleted();
                if (current)
                    fileObject_ = file;
            }
            // Another path came in meanwhile (or the cue went): that one keeps its own node.
            if (!current)
                file->removeDelegate(this);
        }
    }
    updateFileStatus();
    if (!deleted())
        reportChanged();
}

void CueValue::dropFileObject()
{
    PLFilePtr old;
    {
        std::lock_guard g(propLock_);
        // Swapped out under the lock and released outside it, so the node's code does not run
        // while propLock_ is held. The local pointer keeps the node alive through
        // removeDelegate().
        old.swap(fileObject_);
    }
    if (old)
        old->removeDelegate(this);
}

PLFilePtr CueValue::fileObject() const
{
    if (deleted())
        return nullptr;
    std::lock_guard g(propLock_);
    return fileObject_;
}

QString CueValue::mediaFilePath() const
{
    const PLFilePtr file = fileObject();
    return file ? file->mediaFilePath() : QString();
}

void CueValue::updateFileStatus()
{
    // A path can be set on a cue of another type; its file is then left alone.
    if (type() != CueTypes::Media)
        return;
    if (const PLFilePtr file = fileObject())
        file->updateStatus();
}

QImage CueValue::thumbnail() const
{
    const PLFilePtr file = fileObject();
    if (!file)
        return QImage();
    const QImage icon = file->copyLockRetainedIcon();
    // An existing icon is used as it is. Only a node that has a media path but no icon gets the
    // theme's stop image.
    if (!icon.isNull() || file->mediaFilePath().isEmpty())
        return icon;
    return PLFileTypeIcons::themeImage(QStringLiteral("process-stop"));
}

void CueValue::reportMediaUpdated()
{
    if (loadingSnapshot() || deleted())
        return;
    if (auto d = delegate())
        d->cueValueMediaUpdated(this);
}

void CueValue::fileDidLoad(PLFile* file)
{
    (void)file;
    reportMediaUpdated();
}

void CueValue::fileDidChange(PLFile* file)
{
    (void)file;
    reportMediaUpdated();
}

// A new thumbnail changes what the outline shows.
void CueValue::fileIconDidChange(PLFile* file)
{
    (void)file;
    reportMediaUpdated();
}

qint64 CueValue::statusForFile(PLFile* file)
{
    (void)file;
    // A deleted cue asks for nothing, so it does not hold the file in memory.
    if (deleted())
        return PLFile::statusIdle;
    const auto d = delegate();
    // Cached is asked for only if the delegate wants media preloaded. Without a delegate, loaded
    // is enough.
    return d && d->preloadMedia() ? PLFile::statusCached : PLFile::statusLoaded;
}

void CueValue::fileWillBeDeleted(PLFile* file)
{
    {
        std::lock_guard g(propLock_);
        // A late notice from an earlier node must not clear the one that has replaced it. The path
        // itself stays.
        if (fileObject_.get() != file)
            return;
        fileObject_.reset();
    }
    if (!deleted())
        reportChanged();
}

QString CueValue::fileName() const
{
    const QString path = filePath();
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

// ---------------------------------------------------------------- jump receiver

std::shared_ptr<BoolNodeReceiver> CueValue::jumpRxr() const { return jumpRxr_; }

bool CueValue::enabledReceiver() const { return jumpRxr_ && jumpRxr_->enabled(); }

void CueValue::setUIItemDescription(const QString& description)
{
    if (!jumpRxr_)
        return;
    if (description.isNull()) {
        jumpRxr_->setReceiverDescription(QStringLiteral("Untitled Cue"));
        return;
    }
    const QString name = cueName();
    // The null test tells a cue without a name from a named one, and both texts go into a single
    // arg() call.
    jumpRxr_->setReceiverDescription(name.isNull() ? QStringLiteral("%1 -> Jump to Untitled Cue").arg(description)
                                                   : QStringLiteral("%1 -> Jump to %2").arg(description, name));
    for (const Ptr& sub : subCuesArray_.lockCreateArrayCopy())
        sub->setUIItemDescription(description);
}

void CueValue::jumpButtonUsed()
{
    if (deleted())
        return;
    if (auto d = delegate())
        d->jumpToCue(this);
}

bool CueValue::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    auto d = delegate();
    // Without a delegate there is no list whose addresses could be followed by mistake, so any
    // path is accepted.
    return d ? d->cueValueIsPathSafe(this, path) : true;
}

void CueValue::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
{
    (void)receiver;
    // Only true jumps. The false that follows when a button is let go would otherwise jump a
    // second time.
    if (value)
        jumpButtonUsed();
}

void CueValue::boolReceiverToggleReceived(BoolNodeReceiver* receiver)
{
    (void)receiver;
    // A toggle carries no value, so each one counts as a press.
    jumpButtonUsed();
}

void CueValue::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    reportChanged();
}

void CueValue::nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    reportChanged();
}

// ---------------------------------------------------------------- possible values

void CueValue::cueValueDataSourceNamedPossibleValsChanged(const QString& name, const QVariantList& oldVals,
                                                          const QVariantList& newVals)
{
    // Only cues that target the changed source by exactly this name are concerned.
    if (name.isEmpty() || deleted() || targetName() != name)
        return;
    const std::int32_t index = possibleValIndex();
    if (index < 0 || index >= oldVals.size())
        return;
    const std::int64_t t = type();
    // The selection follows the value, not the place: with index 1 in A, B and a new list B, C, a
    // string cue looks for B and ends at 0.
    const QVariant key = oldVals.at(index);
    qsizetype match = -1;
    for (qsizetype i = 0; i < newVals.size() && match < 0; ++i) {
        const QVariant& v = newVals.at(i);
        // Values are compared in the cue's own type. Other types find no match here and go by the
        // list sizes below.
        if ((t == CueTypes::String && v.toString() == key.toString())
            || (t == CueTypes::Index && v.toInt() == key.toInt())
            || (t == CueTypes::Float && v.toFloat() == key.toFloat()))
            match = i;
    }
    std::lock_guard g(propLock_);
    // Without a match a list of the same size counts as edited in place and the index stays, while
    // a different size makes it -1.
    if (match >= 0)
        possibleValIndex_ = std::int32_t(match);
    else if (oldVals.size() != newVals.size())
        possibleValIndex_ = -1;
}

// ---------------------------------------------------------------- snapshots

QVariantMap CueValue::createSnapshot() const
{
    QVariantMap s;
    const std::int64_t t = type();
    const QString str = stringValue();
    const QString path = filePath();
    // One value is written, the one that fits the type. If that is missing, a valid number is
    // written instead.
    if (t == CueTypes::String && !str.isNull())
        s.insert(QStringLiteral("stringValue"), str);
    else if (t == CueTypes::Color && colorValue().isValid())
        s.insert(QStringLiteral("colorString"), stringForRGBColor(colorValue(), true));
    else if (t == CueTypes::Media && !path.isEmpty())
        s.insert(QStringLiteral("filePath"), path);
    else if (numberValue().isValid())
        s.insert(QStringLiteral("numberValue"), numberValue());
    if (!cueName().isNull())
        s.insert(QStringLiteral("cueName"), cueName());
    if (!targetName().isNull())
        s.insert(QStringLiteral("targetName"), targetName());
    if (!cueNote().isNull())
        s.insert(QStringLiteral("cueNote"), cueNote());
    // Narrowed to 32 bits before it is written as a 64-bit number, so a larger code would not come
    // back unchanged.
    s.insert(QStringLiteral("type"), qint64(std::int32_t(t)));
    s.insert(QStringLiteral("fadeCurve"), qint64(std::int32_t(fadeCurve())));
    s.insert(QStringLiteral("startTime1"), startTime());
    s.insert(QStringLiteral("enabled"), enabled());
    s.insert(QStringLiteral("locked"), locked());
    s.insert(QStringLiteral("possibleValIndex"), qint64(possibleValIndex()));
    if (jumpRxr_) {
        const QVariantMap rx = jumpRxr_->createSnapshot();
        if (!rx.isEmpty())
            s.insert(QStringLiteral("jumpRxr"), rx);
    }
    if (isGroup()) {
        QVariantList subs;
        // Sub-cues write themselves in order, and loading puts them back in that order.
        for (const Ptr& c : subCues())
            subs.append(c->createSnapshot());
        s.insert(QStringLiteral("subCues"), subs);
    }
    return s;
}

namespace {
template <class T>
bool read(const QVariantMap& s, const char* key, T& out)
{
    const auto it = s.constFind(QLatin1String(key));
    if (it == s.constEnd())
        return false;
    // On a missing or unusable entry the function returns with the target untouched, so the field
    // keeps its present value.
    bool ok = false;
    if constexpr (std::is_same_v<T, double>) {
        const double v = it->toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        out = v;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!it->canConvert<bool>())
            return false;
        out = it->toBool();
    } else {
        const qint64 v = it->toLongLong(&ok);
        if (!ok)
            return false;
        // Clamped to the field's range instead of wrapped: 5000000000 for a 32-bit index becomes
        // 2147483647.
        out = T(std::clamp<qint64>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
    return true;
}
} // namespace

void CueValue::loadSnapshot(const QVariantMap& s)
{
    if (deleted())
        return;
    // Silences the reports of the setters used below, so the delegate does not see a half-loaded
    // cue.
    snapshotLoading_.store(true);
    {
        std::lock_guard g(propLock_);
        // Written directly and not through setStartTime(), which would refuse the saved time on a
        // locked cue.
        if (read(s, "startTime1", startTime_))
            startTimeMirror_.store(startTime_);
        read(s, "type", type_);
        read(s, "fadeCurve", fadeCurve_);
        read(s, "enabled", enabled_);
        read(s, "locked", locked_);
        read(s, "possibleValIndex", possibleValIndex_);
    }
    if (s.contains(QStringLiteral("cueNote")))
        setCueNote(s.value(QStringLiteral("cueNote")).toString());
    if (s.contains(QStringLiteral("targetName")))
        setTargetName(s.value(QStringLiteral("targetName")).toString());
    // Set without a test for the key, so a snapshot without a name clears the present one. The
    // other texts stay when their key is absent.
    setCueName(s.value(QStringLiteral("cueName")).toString());
    if (s.contains(QStringLiteral("numberValue")))
        setNumberValue(s.value(QStringLiteral("numberValue")));
    // The text form wins; a stored QColor is read only when there is no text.
    if (s.contains(QStringLiteral("colorString")))
        setColorValue(colorFromRGBString(s.value(QStringLiteral("colorString")).toString()));
    else if (s.value(QStringLiteral("colorValue")).canConvert<QColor>())
        setColorValue(s.value(QStringLiteral("colorValue")).value<QColor>());
    if (s.contains(QStringLiteral("stringValue")))
        setStringValue(s.value(QStringLiteral("stringValue")).toString());
    // Must come after the type has been read, as setFilePath() updates the file's status only for
    // media cues.
    if (s.contains(QStringLiteral("filePath")))
        setFilePath(s.value(QStringLiteral("filePath")).toString());
    if (jumpRxr_ && s.value(QStringLiteral("jumpRxr")).typeId() == QMetaType::QVariantMap)
        jumpRxr_->loadSnapshot(s.value(QStringLiteral("jumpRxr")).toMap());
    const auto subsIt = s.constFind(QStringLiteral("subCues"));
    // Without a list of sub-cues in the snapshot the present ones stay. With one, even an empty
    // one, they are torn down and replaced.
    if (subsIt != s.constEnd() && subsIt->typeId() == QMetaType::QVariantList) {
        for (const Ptr& old : subCuesArray_.lockCreateArrayCopy())
            old->prepareToBeDeleted();
        subCuesArray_.lockRemoveAllObjects();
        const double start = startTime();
        const Ptr self = shared_from_this();
        for (const QVariant& entry : subsIt->toList()) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const Ptr sub = createAtStartTime(start);
            sub->loadSnapshot(entry.toMap());
            // A group saved in a group gives up its sub-cues to this one: groups never nest.
            QList<Ptr> taken{sub};
            if (sub->isGroup()) {
                taken = sub->subCues();
                // Detached before the teardown that follows, which would otherwise reach the cues
                // being taken over.
                sub->removeSubCues(taken);
                sub->prepareToBeDeleted();
            }
            for (const Ptr& c : taken) {
                // The group's time replaces the one each sub-cue has just loaded, except on a
                // locked sub-cue, which keeps its own.
                c->justSetStartTime(start);
                c->setDelegate(delegate());
                c->setParentCue(self);
                subCuesArray_.lockAddObject(c);
            }
        }
    }
    snapshotLoading_.store(false);
}

void CueValue::loadLegacySnapshot(const QVariantMap& snapshot, double fps)
{
    // The negated test also catches NaN. Without a usable rate the snapshot is loaded as it
    // stands.
    if (!(fps > 0)) {
        loadSnapshot(snapshot);
        return;
    }
    QVariantMap s = snapshot;
    bool ok = false;
    double old = s.value(QStringLiteral("startTime")).toDouble(&ok);
    if (!ok || !std::isfinite(old))
        old = 0;
    s.remove(QStringLiteral("startTime"));
    // The old key is replaced by the present one, one frame later: 2.0 at 25 frames a second
    // becomes 2.04. A missing or unreadable time counts as 0 and gives 0.04.
    s.insert(QStringLiteral("startTime1"), old + 1.0 / fps);
    loadSnapshot(s);
}
