#include "render/layers/panels/CompositeeQuadVertexInsp.h"

#include "render/layers/CompositeeQuadVertex.h"
#include "ui/workspace/InspChainManager.h"

CompositeeQuadVertexInspector::CompositeeQuadVertexInspector()
    : InspectorObject(QString::fromLatin1(CompositeeQuadVertex::kInspectorClassName))
{
}

QString CompositeeQuadVertexInspector::className() const
{
    return QString::fromLatin1(CompositeeQuadVertex::kInspectorClassName);
}

std::shared_ptr<CompositeeQuadVertexInspector> CompositeeQuadVertexInspector::registerInstance()
{
    // Lives for the process: vertices may outlive main().
    static const auto* instance =
        new std::shared_ptr<CompositeeQuadVertexInspector>(std::make_shared<CompositeeQuadVertexInspector>());
    InspectorChainManager::registerInspectorObject(*instance);   // a second registration is ignored
    return *instance;
}

void CompositeeQuadVertexInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (auto v = std::dynamic_pointer_cast<CompositeeQuadVertex>(object))
        v->setInspected(inspected);
}
