/*
 * Runs one inspector row for a file attribute: whether the inspected files carry their own value,
 * what is written to them, and the line of text that says so. Binding a descriptor keeps the
 * inspector's value of that moment as the original. refresh() goes from the files to the row;
 * opening or closing the row goes the other way through updateAttributeStateIfNeeded(), which
 * writes the attribute or removes it. A Mixed enable state blocks that second path, so the order
 * of setting the state and opening or closing the row matters. Changes are told through
 * _stateChanged().
 */
#include "ui/builder/FIChainObject.h"

#include "ui/builder/FIRowKinds.h"

#include "media/library/FileAttributeDescriptor.h"
#include "media/library/PLFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/models/RedrawNotifications.h"

namespace {
// The value as a dictionary when it is one (snapshots compare as dictionaries).
bool sameValue(const QVariant& a, const QVariant& b, bool asDictionaries)
{
    if (asDictionaries && a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap)
        return a.toMap() == b.toMap();
    return a == b;
}

QColor colorFrom(const QVariantMap& dict, const QString& key, const QColor& fallback)
{
    // A string can convert to QColor and still name no colour, so the result is checked for
    // validity too. A missing key ends at the fallback as well.
    const QVariant v = dict.value(key);
    if (v.canConvert<QColor>()) {
        const QColor c = v.value<QColor>();
        if (c.isValid())
            return c;
    }
    return fallback;
}
} // namespace

FIChainObject::FIChainObject()
{
    setName(QStringLiteral("FIChainObject"));
}

FIChainObject::~FIChainObject()
{
    if (!deleted())
        FIChainObject::prepareToBeDeleted();
    attributeDescriptor_.reset();
    originalAttributeDict_.reset();
    lastAttributeDict_.reset();
}

void FIChainObject::awakeFromNib()
{
    // Needs the row to be held by a shared_ptr already, which it is not inside its constructor:
    // weak_from_this() would be empty there. The weak pointer keeps the observer from holding the
    // row alive.
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kMB), nullptr, [weak = weak_from_this()](const PLNotification&) {
            if (auto self = std::static_pointer_cast<FIChainObject>(weak.lock()))
                self->updateInfoTextField();
        }));
}

void FIChainObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    ObjectChainObject::prepareToBeDeleted();
    redrawObserver_.reset();
    // setEnableState() and the enable-button calls do not ask deleted(), so clearing the callback
    // is what keeps them silent after teardown.
    stateChanged_ = nullptr;
}

void FIChainObject::_stateChanged() const
{
    if (stateChanged_)
        stateChanged_();
}

bool FIChainObject::_files(QList<std::shared_ptr<PLFile>>& out) const
{
    // False means that there is no list to ask; true with an empty list means that nothing is
    // inspected. Callers get a copy with the nulls dropped, so they can work on the files without
    // holding the list's lock.
    out.clear();
    const auto inspector = fileInspector();
    auto* list = inspector ? inspector->inspectedFiles() : nullptr;
    if (!list)
        return false;
    out = list->lockCreateArrayCopy();
    out.removeAll(nullptr);
    return true;
}

// ---- binding

std::shared_ptr<FileAttributeDescriptor> FIChainObject::attributeDescriptor() const
{
    return deleted() ? nullptr : attributeDescriptor_;
}

void FIChainObject::setAttributeDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor)
{
    if (deleted())
        return;
    // What belonged to the previous descriptor goes first, so a null descriptor leaves the row
    // unbound.
    attributeDescriptor_.reset();
    originalAttributeDict_.reset();
    storePresetState_.reset();
    if (!descriptor) {
        _stateChanged();
        return;
    }
    attributeDescriptor_ = descriptor;
    // A group of exactly two contents offers the choice between them and starts on the first. This
    // has to come before currentAttributeKey(), which reads the choice.
    if (descriptor->attributeType() == FileAttributeDescriptor::element && descriptor->contents().size() == 2)
        storePresetState_ = CheckState::Off;
    const QString key = currentAttributeKey();
    if (const auto inspector = fileInspector()) {
        // Kept so that closing the row can put it back into the inspector. An invalid value leaves
        // no original, and then nothing is put back.
        const QVariant value = inspector->valueForAttributeKey(key);
        if (value.isValid())
            originalAttributeDict_ = QVariantMap{{key, value}};
    }
    _bindKind();
    setName(descriptor->attributeName());
    _stateChanged();
}

QString FIChainObject::currentAttributeKey() const
{
    const auto d = attributeDescriptor();
    if (!d)
        return QString();
    if (d->attributeType() != FileAttributeDescriptor::element)
        return d->attributeKey();
    // Off or no choice takes the first content, On the second. An index past the end gives a null
    // content and so an empty key, which the writing code refuses.
    const int index = storePresetState_ && *storePresetState_ != CheckState::Off ? 1 : 0;
    const auto content = d->contents().value(index);
    return content ? content->attributeKey() : QString();
}

// ---- state from the files

void FIChainObject::refresh()
{
    // Without a descriptor, an inspector or a list of files the row stays as it is; with an empty
    // list it closes.
    const auto d = attributeDescriptor();
    QList<std::shared_ptr<PLFile>> files;
    if (!d || !fileInspector() || !_files(files))
        return;
    if (files.isEmpty()) {
        collapseView();
        setEnableState(CheckState::Off);
        updateInfoTextField();   // a row that was already collapsed must not keep a stale line
        return;
    }
    // The kinds of stored value per file: plain values and snapshots, each compared with the first
    // of its kind.
    QList<std::shared_ptr<FileAttributeDescriptor>> looked;
    if (d->attributeType() == FileAttributeDescriptor::element)
        looked = d->contents();
    else
        looked = {d};
    qsizetype values = 0, snapshots = 0;
    QVariant firstValue, firstSnapshot;
    bool differ = false;
    for (const auto& c : looked) {
        if (!c)
            continue;
        const bool plain = c->attributeType() == FileAttributeDescriptor::value;
        for (const auto& file : files) {
            const QVariant v = file->attributeForKey(c->attributeKey());
            // A file without the attribute is not counted, and shows up below as a count short of
            // the number of files.
            if (!v.isValid())
                continue;
            QVariant& first = plain ? firstValue : firstSnapshot;
            (plain ? values : snapshots) += 1;
            if (!first.isValid())
                first = v;
            else if (!sameValue(first, v, !plain))
                differ = true;
        }
    }
    const qsizetype n = files.size();
    // With three files, two plain values give 2 != 3 and so mixed; two plain values and one
    // snapshot are mixed as well. Three plain values are uniform as long as they are equal.
    const bool mixed = (values > 0 && snapshots > 0) || (values > 0 && values != n) || (snapshots > 0 && snapshots != n) || differ;
    // The order matters: a collapse while mixed leaves the files alone.
    if (values + snapshots == 0) {
        collapseView();
        setEnableState(CheckState::Off);
    } else if (mixed) {
        setEnableState(CheckState::Mixed);
        collapseView();
    } else {
        expandView();
        setEnableState(CheckState::On);
    }
    // On needs snapshots alone: one plain value among them turns it Off.
    if (storePresetState_)
        storePresetState_ = snapshots > 0 && values == 0 ? CheckState::On : CheckState::Off;
    updateInfoTextField();
}

// ---- writing

void FIChainObject::writeAttributeToFile()
{
    const auto inspector = fileInspector();
    const QString key = currentAttributeKey();
    QList<std::shared_ptr<PLFile>> files;
    // Values go to the files only while the inspector says that it describes them.
    if (!inspector || !inspector->describesInspectedFiles() || key.isEmpty() || !_files(files))
        return;
    // Read before the removal below, so that what gets written does not hang on what the removal
    // does.
    const QVariant value = inspector->valueForAttributeKey(key);
    const auto d = attributeDescriptor();
    // Only one form of a group is ever stored.
    if (d && d->attributeType() == FileAttributeDescriptor::element && d->contents().size() > 1)
        removeAttributeFromFile();
    // Without a valid value a group has by now lost its stored forms and gets none back, while a
    // single attribute stays as it was.
    if (!value.isValid())
        return;
    for (const auto& file : files)
        file->setAttribute(value, key);
}

void FIChainObject::writeAttributeToFileIfNeeded()
{
    if (expanded())
        writeAttributeToFile();
}

void FIChainObject::removeAttributeFromFile()
{
    const auto d = attributeDescriptor();
    const auto inspector = fileInspector();
    QList<std::shared_ptr<PLFile>> files;
    if (!d || !inspector || !inspector->describesInspectedFiles() || !_files(files))
        return;
    QStringList keys;
    // A group gives up the keys of all its contents, whichever is chosen. Other types than these
    // add no key, so the loops below do nothing.
    switch (d->attributeType()) {
    case FileAttributeDescriptor::element:
        for (const auto& c : d->contents())
            if (c)
                keys << c->attributeKey();
        break;
    case FileAttributeDescriptor::value:
    case FileAttributeDescriptor::control: keys << d->attributeKey(); break;
    default: break;
    }
    for (const auto& key : keys)
        for (const auto& file : files)
            file->removeAttributeForKey(key);
}

// ---- the view's state

void FIChainObject::_setExpanded(bool expanded)
{
    // Leaving when nothing changes keeps a repeated call from writing or removing the attribute
    // again.
    if (deleted() || this->expanded() == expanded)
        return;
    // The flag comes first because the call below reads expanded() to choose between writing and
    // removing.
    setCollapsed(!expanded);
    viewCollapseFlagChanged();
    _stateChanged();
}

void FIChainObject::viewCollapseFlagChanged()
{
    updateAttributeStateIfNeeded();
    updateInfoTextField();
}

void FIChainObject::setEnableState(CheckState state)
{
    if (enableState_ == state)
        return;
    enableState_ = state;
    _stateChanged();
}

void FIChainObject::enableButtonUsed(CheckState clickedState)
{
    if (deleted())
        return;
    // Here the state is set before the row opens or closes, the reverse of the uniform cases in
    // refresh(). A click is meant to reach the files, and a state still Mixed would stop it. A
    // click that reports Mixed counts as On.
    switch (clickedState) {
    case CheckState::Off:
        setEnableState(CheckState::Off);
        collapseView();
        break;
    case CheckState::Mixed:
    case CheckState::On:
        setEnableState(CheckState::On);
        expandView();
        break;
    }
    updateInfoTextField();
}

void FIChainObject::hideEnableButton()
{
    enableButtonHidden_ = true;
    _stateChanged();
}

void FIChainObject::showEnableButton()
{
    enableButtonHidden_ = false;
    _stateChanged();
}

void FIChainObject::storePresetButtonUsed(CheckState clickedState)
{
    // Without a group of two there is no choice to make, and the click is ignored.
    if (deleted() || !storePresetState_)
        return;
    // Set before the write, since it decides which content's key is written. The write then
    // removes both forms and stores the chosen one.
    storePresetState_ = clickedState == CheckState::Mixed ? CheckState::On : clickedState;
    writeAttributeToFile();
    updateInfoTextField();
}

// ---- override on / off

void FIChainObject::updateAttributeStateIfNeeded()
{
    const auto inspector = fileInspector();
    // While the files disagree, opening or closing the row must not flatten or strip their values.
    if (enableState_ == CheckState::Mixed || !inspector)
        return;
    const QString key = currentAttributeKey();
    if (!expanded()) {
        // Example: the original is 5 and the inspector now shows 8. Closing remembers 8, removes
        // the attribute from the files and puts 5 back; opening again restores 8 and writes it.
        // The value has to be read before the original overwrites it.
        const QVariant showing = key.isEmpty() ? QVariant() : inspector->valueForAttributeKey(key);
        lastAttributeDict_.reset();
        if (showing.isValid())
            lastAttributeDict_ = QVariantMap{{key, showing}};
        removeAttributeFromFile();
        // The dictionary holds a single pair, so first() and firstKey() belong together.
        if (originalAttributeDict_ && !originalAttributeDict_->isEmpty())
            inspector->setValueForAttributeKey(originalAttributeDict_->first(), originalAttributeDict_->firstKey());
        return;
    }
    if (lastAttributeDict_ && !lastAttributeDict_->isEmpty()) {
        inspector->setValueForAttributeKey(lastAttributeDict_->first(), lastAttributeDict_->firstKey());
        // Used once: the next closing takes a fresh value.
        lastAttributeDict_.reset();
    }
    writeAttributeToFile();
}

// ---- the info line

void FIChainObject::updateInfoTextField()
{
    const auto inspector = fileInspector();
    const QVariantMap colors = inspector ? inspector->mediaBrowserColorDict() : QVariantMap();
    const QColor valueColor = colorFrom(colors, QStringLiteral("attrVal"), QColor::fromRgbF(1, 0.6, 0.302419, 1));
    // Asked before expanded(), because refresh() closes a mixed row and it would otherwise read as
    // one that uses the layer's setting.
    if (enableState_ == CheckState::Mixed) {
        infoText_ = QStringLiteral("<Mixed Values>");
        infoColor_ = colorFrom(colors, QStringLiteral("attrMix"), QColor::fromRgbF(1, 0.3, 0.3, 1));
    } else if (!expanded()) {
        infoText_ = QStringLiteral("<Use Layer Setting>");
        infoColor_ = QColor();
    } else if (storePresetState_ && *storePresetState_ == CheckState::On) {
        infoText_ = QStringLiteral("<All Settings>");
        infoColor_ = colorFrom(colors, QStringLiteral("attrSnap"), QColor::fromRgbF(0.302419, 1, 0.302419, 1));
    } else if (storePresetState_) {
        // A choice exists but is not On, so the files carry the plain form of the group.
        infoText_ = QStringLiteral("<Custom Value>");
        infoColor_ = valueColor;
    } else {
        infoText_ = QStringLiteral("<Custom Setting>");
        infoColor_ = valueColor;
    }
    // Sent even when text and colour stay the same, so a callback that called this method again
    // would not end.
    _stateChanged();
}

void FIChainObject::setUIItemDescription(const QString& description)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the description stays
    // as text and does not take the name.
    ObjectChainObject::setUIItemDescription(description.isEmpty()
                                                ? QStringLiteral("File Attrib Inspector '%1'").arg(name())
                                                : QStringLiteral("%1 -> File Attrib Inspector '%2'").arg(description, name()));
}

FIChainObject::Ptr FIChainObject::createRowForDescriptor(const std::shared_ptr<FileAttributeDescriptor>& descriptor,
                                                         const std::shared_ptr<FIFileInspectorProtocol>& inspector)
{
    return FIRowKinds::createRowForDescriptor(descriptor, inspector);
}
