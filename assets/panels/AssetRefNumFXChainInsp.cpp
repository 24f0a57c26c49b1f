/*
 * Builds a temporary chain from a number-effect asset, runs a test value through it and shows the
 * result as a level. inspectAsset calls _end before _begin, so edits reach the old asset before
 * the new one is loaded. The slider and the tick callback meet in evaluateNumFXAndOutput, which
 * takes inspectLock_ by try-lock and then evalLock_. The test input and the result are atomics, so
 * they pass between threads without those locks. A chain that lost items while being rebuilt is
 * kept out of the asset by both _end and a rename.
 */
#include "assets/panels/AssetRefNumFXChainInsp.h"

#include "assets/AssetMgrNumFX.h"
#include "control/routing/NumFXChain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "render/fx/panels/NumFXChainInsp.h"

#include <QProgressBar>
#include <QSlider>

#include <cmath>

namespace {

const QString kItemArray = QStringLiteral("itemArray");
constexpr int kSliderSteps = 1000;   // the test slider spans 0..1
constexpr double kConsistentEvalInterval = 0.015;

// A missing key or a value that is not a QVariantList counts as 0, so such a snapshot can never be
// reported as having lost items.
qsizetype storedItemCount(const QVariantMap& snap)
{
    const QVariant items = snap.value(kItemArray);
    return items.typeId() == QMetaType::QVariantList ? items.toList().size() : 0;
}

} // namespace

AssetRefNumFXChainInspector::AssetRefNumFXChainInspector() : AssetRefChainInsp(QStringLiteral("Number FX & Chain Asset Inspector"))
{
    setWorkspaceInspector(true);
    _buildView("numFXAssetInspector", nullptr, [this](QWidget* view, QFormLayout* form, QVBoxLayout*) {
        slider_ = new QSlider(Qt::Horizontal, view);
        slider_->setObjectName(QStringLiteral("testSlider"));
        slider_->setRange(0, kSliderSteps);
        // Set before valueChanged is connected, so building the pane starts no evaluation. Full
        // scale is 1.0, which matches the initial lastReceivedVal_.
        slider_->setValue(kSliderSteps);
        levelView_ = new QProgressBar(view);
        levelView_->setObjectName(QStringLiteral("levelView"));
        levelView_->setRange(0, kSliderSteps);
        levelView_->setTextVisible(false);
        levelView_->setValue(kSliderSteps);
        form->addRow(QStringLiteral("Test:"), slider_);
        form->addRow(QStringLiteral("Output:"), levelView_);
        QObject::connect(slider_, &QSlider::valueChanged, view, [this](int v) { sliderUsed(v); });
    });
}

AssetRefNumFXChainInspector::~AssetRefNumFXChainInspector()
{
    _deleteView();
}

void AssetRefNumFXChainInspector::inspectAsset(const AssetRef::Ptr& asset)
{
    if (deleted())
        return;
    const auto chainAsset = std::dynamic_pointer_cast<AssetRefNumFXChain>(asset);
    const auto current = inspectedAsset();
    // Selecting the same asset again must not end its inspection. A null or an asset of another
    // kind falls through to _end and starts nothing new.
    if (chainAsset && chainAsset == current)
        return;
    _end();
    if (chainAsset)
        _begin(chainAsset);
}

void AssetRefNumFXChainInspector::_begin(const AssetRefNumFXChain::Ptr& asset)
{
    const auto& manager = NumFXChainManager::mainManager();
    if (!manager)
        return;
    auto chain = manager->createChain();
    if (!chain)
        return;
    const QVariantMap stored = asset->assetSnapDict();
    const QString storedName = stored.value(QStringLiteral("chainName")).toString();
    chain->setChainName(storedName.isEmpty() ? asset->name() : storedName);
    const AssetNumFXRef ref(asset);
    // A rebuild that yields no list is treated as an empty one; if items were stored, the
    // comparison below then marks them as lost.
    const auto effects = manager->createObjectArrayFromAssetRef(&ref).value_or(QList<NumFXObject::Ptr>());
    const qsizetype storedCount = storedItemCount(stored);
    // With three stored items and one of an unknown class, 2 < 3 marks the chain as lost. A
    // built-in with nothing stored gives 1 < 0, which is not a loss.
    const bool lost = effects.size() < storedCount;
    if (lost)
        PLLog("\t\terr: %s : rebuilt %lld of %lld items in %s, leaving its stored chain alone", "setInspected",
              static_cast<long long>(effects.size()), static_cast<long long>(storedCount),
              qUtf8Printable(QStringLiteral("<AssetRefNumFXChain:%1:%2>").arg(asset->type()).arg(asset->name())));
    for (const auto& fx : effects)
        chain->addObject(fx);
    // The asset and chain must be in place before joining the tick list, since a tick may arrive
    // as soon as the inspector is on it.
    _startInspection(asset, chain, stored, lost);
    // Without a shared owner the lock gives null: the inspector then gets no ticks and skips its
    // own refresh.
    const auto self = std::dynamic_pointer_cast<AssetRefNumFXChainInspector>(weak_from_this().lock());
    if (self)
        manager->evalCallbackDelegates().lockAddObject(std::static_pointer_cast<NumFXEvalCallbackProtocol>(self));
    bool joined = self ? refresh() : false;
    if (const auto chainInspector = NumFXChainInspector::inspectorInstance()) {
        chainInspector->setWorkspaceInspector(true);
        NumFXChain::inspectThisObject(chain);
        // One built-in modifier is set up, never removed; a saved chain is edited freely.
        chainInspector->setChainEditable(asset->type() != AssetRef::NumFXClass);
        // refresh() stands left of || so that it runs even when joined is already true.
        joined = chainInspector->refresh() || joined;
        if (asset->type() == AssetRef::NumFXClass)
            AssetInspForm::lockSingleEffect(*chain);
    }
    evaluateNumFXAndOutput();
    if (joined)
        InspectorChainManager::resizeChainViews();
    else
        InspectorChainManager::recalculateChainViews();
}

bool AssetRefNumFXChainInspector::_end()
{
    bool changed = false;
    {
        // Held until the inspection is cleared, so an evaluation that arrives meanwhile skips and
        // does not use a chain that is being taken apart.
        std::lock_guard lock(inspectLock_);
        const auto [asset, chain] = _inspection();
        if (!asset)
            return false;
        NumFXChain::uninspectAll();
        // Off the tick list before the chain goes: a running tick finishes first.
        if (const auto& manager = NumFXChainManager::mainManager()) {
            // The cast gives the address of the protocol base, the same pointer that _begin added.
            // A raw pointer is enough here, so removal needs no shared owner.
            manager->evalCallbackDelegates().lockRemoveIdenticalPtr(static_cast<NumFXEvalCallbackProtocol*>(this));
            manager->evalCallbackDelegates().lockPurgeEmptyHolders();
        }
        if (!rebuildLostItems_ && chain) {
            const QVariantMap now = chain->createSnapshot();
            // Nothing is written when the snapshot equals the stored one, or when nothing was
            // stored and the chain is still empty. A built-in with nothing stored has one item, so
            // its first inspection counts as changed even without an edit.
            changed = !(hadStored_ && now == preInspect_) && !(!hadStored_ && now.value(kItemArray).toList().isEmpty());
            if (changed)
                asset->setAssetSnapDict(now);
        }
        _clearInspection();
    }
    // Runs after the inspection is cleared, so _showFields finds no asset and leaves the test
    // value alone.
    refresh();
    return _ended(changed);
}


bool AssetRefNumFXChainInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    _showFields();
    // The chain's panels may be made after the inspection began.
    const auto asset = inspectedAsset();
    const auto chain = tmpNumFXChain();
    if (asset && chain && asset->type() == AssetRef::NumFXClass)
        AssetInspForm::lockSingleEffect(*chain);
    return changed;
}

void AssetRefNumFXChainInspector::_showFields()
{
    const auto asset = inspectedAsset();
    if (!asset || !name_)
        return;
    name_->setText(asset->name());
    const QString description = asset->fxDescription();
    // The placeholder is display text; the asset's own description stays empty.
    description_->setText(description.isEmpty() ? QStringLiteral("<No Description>") : description);
    const bool editable = asset->type() != AssetRef::NumFXClass;
    name_->setReadOnly(!editable);
    description_->setReadOnly(!editable);
    if (slider_)
        sliderUsed(slider_->value());
}

void AssetRefNumFXChainInspector::setLastReceivedVal(double value)
{
    lastReceivedVal_.store(value);
    evaluateNumFXAndOutput();
}

void AssetRefNumFXChainInspector::evaluateNumFXAndOutput()
{
    const double in = lastReceivedVal_.load();
    double out = in;
    {
        // Waiting here could deadlock, because _end holds this lock while it waits for the tick
        // list that a running tick has locked. On a skip, level_ keeps its last value.
        std::unique_lock inspect(inspectLock_, std::try_to_lock);
        if (!inspect.owns_lock())
            return;   // the inspection is changing: the next tick shows it
        const auto chain = tmpNumFXChain();
        if (chain && !chain->deleted()) {
            std::lock_guard g(evalLock_);
            carrier_.in.store(in);
            // Each pass starts again from the input. Otherwise a factor of 2 on 0.25 would give
            // 0.5, then 1.0 on the next pass.
            carrier_.value.store(in);
            chain->passPtrThruChain(carrier_);
            out = carrier_.value.load();
        }
    }
    level_.store(out);
    _showLevel();
}

void AssetRefNumFXChainInspector::_showLevel()
{
    if (!levelView_)
        return;
    // From the "NumFX" queue the display is updated on main.
    QMetaObject::invokeMethod(levelView_.data(), [bar = levelView_, this] {
        if (bar) {
            const double v = level_.load();
            // 0.2 shows as 200 and 1.7 is clamped to 1000. NaN and infinities show 0, since clamp
            // would pass a NaN on to lround.
            bar->setValue(std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * kSliderSteps)) : 0);
        }
    });
}

void AssetRefNumFXChainInspector::numFXEvalCallback()
{
    if (deleted())
        return;
    const auto chain = tmpNumFXChain();
    if (!chain)
        return;
    // Reads the chain without inspectLock_; evaluateNumFXAndOutput fetches it again under the
    // lock, in case the inspection ended in between.
    if (chain->needsEval() || (chain->evalConsistently() && chain->timeSinceLastEval() > kConsistentEvalInterval))
        evaluateNumFXAndOutput();
}

void AssetRefNumFXChainInspector::sliderUsed(int position)
{
    // The cast keeps the division from being an integer one: position 250 gives 0.25, not 0.
    setLastReceivedVal(static_cast<double>(position) / kSliderSteps);
}

void AssetRefNumFXChainInspector::selectedItemNameUsed(const QString& name)
{
    const auto asset = inspectedAsset();
    if (_nameRefused(asset, name))
        return;
    asset->setName(name);
    {
        std::lock_guard lock(inspectLock_);
        const auto chain = tmpNumFXChain();
        // A rename also stores the chain's current edits, so the save below writes both. A partly
        // rebuilt chain is left out, or its lost items would vanish from the asset.
        if (chain && !rebuildLostItems_)
            asset->setAssetSnapDict(chain->createSnapshot());
    }
    setNeedsRefresh(true);
    // library() is not null here, because _nameRefused already refuses when there is none.
    library()->saveLib();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(AssetMgrNumFX::kListChangedNotification));
}

void AssetRefNumFXChainInspector::prepareToBeDeleted()
{
    // Stores pending edits and leaves the tick list while the inspector is still whole.
    _end();
    InspectorObject::prepareToBeDeleted();
}
