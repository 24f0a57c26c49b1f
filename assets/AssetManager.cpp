/*
 * Ties the page indexes 0 to 3 to the four library singletons and runs their loading and saving
 * together. The index is the only link between a title and its library, so the order in pageTitles
 * and typeController has to change together.
 */
#include "assets/AssetManager.h"

#include "assets/AssetMgrCompModes.h"
#include "assets/AssetMgrNumFX.h"
#include "assets/AssetMgrTXTIMG.h"
#include "assets/AssetMgrVidFX.h"

QStringList AssetManager::pageTitles()
{
    return {QStringLiteral("Composition Modes"), QStringLiteral("Number FX + Chains"),
            QStringLiteral("Text + Image Styles"), QStringLiteral("Video FX + Chains")};
}

AssetTypeController* AssetManager::typeController(int index)
{
    switch (index) {
    case 0:
        return AssetMgrCompModes::mainInstance().get();
    case 1:
        return AssetMgrNumFX::mainInstance().get();
    case 2:
        return AssetMgrTXTIMG::mainInstance().get();
    case 3:
        return AssetMgrVidFX::mainInstance().get();
    default:
        return nullptr;
    }
}

void AssetManager::setUp()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a call that comes back in while a library announces its list
    // returns at once.
    done = true;
    AssetMgrVidFX::mainInstance()->watchEffectFolders();
    AssetMgrCompModes::mainInstance()->loadAssets();
    AssetMgrNumFX::mainInstance()->loadAssets();
    AssetMgrTXTIMG::mainInstance()->loadAssets();
    AssetMgrTXTIMG::connectSourceMenus();
}

void AssetManager::saveAll()
{
    AssetMgrVidFX::mainInstance()->saveLib();
    AssetMgrCompModes::mainInstance()->saveLib();
    AssetMgrNumFX::mainInstance()->saveLib();
    AssetMgrTXTIMG::mainInstance()->saveLib();
}
