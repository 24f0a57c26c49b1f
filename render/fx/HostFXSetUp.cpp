/*
 * Runs each kind's own registration in turn, so snapshots and library entries can be turned into
 * effects afterwards.
 */
#include "render/fx/HostFXSetUp.h"

#include "render/fx/CIFXObject.h"
#include "render/fx/QCFXObject.h"
#include "render/fx/TDFXObject.h"
#include "render/fx/VidFXObjectCrop.h"
#include "render/fx/VuoFXObject.h"

void HostFXSetUp::registerEffectKinds()
{
    CIFXObject::registerClass();
    QCFXObject::registerClass();
    TDFXObject::registerClass();
    VuoFXObject::registerClass();
    VidFXObjectCrop::registerClass();
}
