#pragma once
// What the effect tab calls above this folder besides its chain (LayerSeams::makeVidFXChain): the
// video-effect asset library, the workspace inspector, the open project. Each is set by its owner
// at class set-up; an unset seam is skipped (the tab then does nothing for that action). Main
// thread.
#include "platform/foundation/PLSeam.h"

#include "control/chains/ObjectChainObject.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class PopUpButtonUIObjectProtocol;

namespace LayerFXSeams {

// The effects an effect-chain asset (a pop-up item's represented object) yields, in order.
inline const PLSeam<QList<ObjectChainObject::Ptr>(const QVariant& assetRef)> createObjectArrayFromAssetRef{
    "LayerFX.createObjectArrayFromAssetRef"};
// Keeps the effect tab's asset pop-up item (the tab's panel shows it) filled with the whole effect
// library (with search) for as long as the tab holds the answer; unset, the tab fills it from
// vidFXChainAssets.
inline const PLSeam<std::shared_ptr<void>(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp)> attachAssetPopUp{
    "LayerFX.attachAssetPopUp"};
// The display name of an effect-chain asset.
inline const PLSeam<QString(const QVariant& assetRef)> assetName{"LayerFX.assetName"};
// The effect-chain assets the asset pop-up lists: (name, represented object) pairs.
inline const PLSeam<QList<std::pair<QString, QVariant>>()> vidFXChainAssets{"LayerFX.vidFXChainAssets"};
// Saves a chain as a new deletable asset of the video-effect library with the description and
// the chain's snapshot, shows the effect assets and inspects the new asset; false without the
// library.
inline const PLSeam<bool(const QString& description, const QVariantMap& chainSnapshot)> saveVidFXChainAsset{
    "LayerFX.saveVidFXChainAsset"};
// Shows the video-effect assets with the chain-asset inspector's preview on the named source.
inline const PLSeam<void(const QString& sourceName)> showVidFXAssets{"LayerFX.showVidFXAssets"};
// Path of the open project; empty when none is open.
inline const PLSeam<QString()> pathToOpenProject{"LayerFX.pathToOpenProject"};

} // namespace LayerFXSeams
