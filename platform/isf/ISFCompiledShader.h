#pragma once
// What the cache keeps for one version of a shader file: the document, its translation and,
// when it compiled, the linked program; otherwise the message that says why it did not. The
// error text also names what the header gave with the wrong type (the document's warnings).
// Immutable once made; shared between the cache, scenes and threads.
#include "platform/isf/ISFGLSLTranslator.h"
#include "platform/isf/ISFMSLDoc.h"

#include <QString>

#include <memory>

class PLMTLRenderPipelineState;

struct ISFCompiledShader {
    std::shared_ptr<const ISFMSLDoc> doc;                // nullptr when the header was refused
    ISFGLSLProgram program;
    std::shared_ptr<PLMTLRenderPipelineState> pipeline;   // nullptr when it did not compile
    QString errorLog;   // why it did not compile, then the warnings; only the warnings when it did

    bool compiled() const { return pipeline != nullptr; }
};
