// Feeds arbitrary text to the shader document reader (the JSON header, its inputs, passes, imported
// images and size expressions), then translates what it accepts to GLSL and evaluates its pass
// sizes as the scene does. Shaders come from anywhere; nothing in one may crash the program.
#include "platform/isf/ISFGLSLTranslator.h"
#include "platform/isf/ISFMSLDoc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;   // longer headers only make the JSON and ExprTk parses slower, not different
    PLError error;
    // The path only resolves imported images; nothing is read from it.
    const auto doc = ISFMSLDoc::createFromSource(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), QStringLiteral("/nonexistent/fuzz/Shader.fs"),
                                                 &error);
    if (!doc) {
        if (error.domain.isEmpty())
            std::abort();   // every refusal says why
        return 0;
    }
    (void)doc->isFilter();
    const ISFGLSLProgram program = ISFGLSLTranslator::translate(*doc);
    if (program.fragmentSource.isEmpty() || program.vertexSource.isEmpty() || program.blockSize < 0)
        std::abort();
    for (const ISFPass& pass : doc->passes())
        for (const QString& expr : {pass.widthExpr, pass.heightExpr})
            if (!expr.isEmpty())
                (void)ISFMSLDoc::evaluateSizeExpression(expr, 640, 360, doc->inputs());
    return 0;
}
