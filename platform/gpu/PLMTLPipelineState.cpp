/*
 * Turns shader functions into linked GL programs and wraps them as render or compute pipeline
 * objects. Both create methods check the functions they are given, then go through linkProgram,
 * which hashes the stages, asks the device's cache first and only on a miss makes a context
 * current, compiles and links. The pipeline objects hold just the program's name, so pipelines
 * built from equal sources share one program. Failures come back as 0 or nullptr, with a message
 * when the caller passed an error string.
 */
#include "platform/gpu/PLMTLPipelineState.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/RenderProperties.h"

#include <QCryptographicHash>
#include <QOpenGLFunctions_4_5_Core>

#include <vector>

namespace {

QString infoLog(QOpenGLFunctions_4_5_Core* gl, GLuint object, bool program)
{
    GLint len = 0;
    if (program)
        gl->glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
    else
        gl->glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
    // GL counts the terminating null in the length, so 1 means an empty log.
    if (len <= 1)
        return QString();
    // One byte more than GL reports, zero filled, so the text always ends in a null.
    std::vector<char> buf(size_t(len) + 1, 0);
    if (program)
        gl->glGetProgramInfoLog(object, len, nullptr, buf.data());
    else
        gl->glGetShaderInfoLog(object, len, nullptr, buf.data());
    return QString::fromUtf8(buf.data()).trimmed();
}

GLuint compile(QOpenGLFunctions_4_5_Core* gl, GLenum stage, const QByteArray& source, const QString& name,
               QString* error)
{
    GLuint shader = gl->glCreateShader(stage);
    const char* src = source.constData();
    const GLint len = GLint(source.size());
    gl->glShaderSource(shader, 1, &src, &len);
    gl->glCompileShader(shader);
    GLint ok = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log belongs to the shader object and has to be read before the delete.
        if (error)
            *error = QStringLiteral("%1: %2").arg(name, infoLog(gl, shader, false));
        gl->glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Links the stages into a program, or answers the device's cached program of the same sources.
GLuint linkProgram(const std::vector<std::pair<GLenum, std::shared_ptr<PLMTLFunction>>>& stages, QString* error)
{
    auto device = RenderProperties::global().device();
    if (!device) {
        if (error)
            *error = QStringLiteral("no render device");
        return 0;
    }
    // The key covers each stage's number and source, not the function names: a vertex stage adds
    // the text 35633 (GL_VERTEX_SHADER) and then its source. Renamed functions with equal sources
    // therefore find the same program.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& [stage, fn] : stages) {
        hash.addData(QByteArray::number(stage));
        hash.addData(fn->source());
    }
    const QByteArray key = hash.result();
    // A hit returns before any context is asked for, so a caller that needs one must bring its own
    // guard.
    if (GLuint cached = device->cachedProgram(key))
        return cached;
    PLGLContextGuard guard;
    if (!guard) {
        if (error)
            *error = QStringLiteral("no GL context");
        return 0;
    }
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    std::vector<GLuint> shaders;
    for (const auto& [stage, fn] : stages) {
        GLuint s = compile(gl, stage, fn->source(), fn->name(), error);
        if (!s) {
            for (GLuint x : shaders)
                gl->glDeleteShader(x);
            return 0;
        }
        shaders.push_back(s);
    }
    GLuint program = gl->glCreateProgram();
    for (GLuint s : shaders)
        gl->glAttachShader(program, s);
    gl->glLinkProgram(program);
    // A linked program keeps its own executable. Detaching first lets the delete free the shader
    // at once; one still attached would only be flagged for deletion.
    for (GLuint s : shaders) {
        gl->glDetachShader(program, s);
        gl->glDeleteShader(s);
    }
    GLint ok = 0;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("link: %1").arg(infoLog(gl, program, true));
        gl->glDeleteProgram(program);
        return 0;
    }
    device->cacheProgram(key, program);
    // Read back from the cache, so the caller gets the name the cache holds for this key.
    return device->cachedProgram(key);
}

}

namespace PLMTLBlend {
GLenum glFactor(PLMTLBlendFactor f)
{
    switch (f) {
    case PLMTLBlendFactor::Zero: return GL_ZERO;
    case PLMTLBlendFactor::One: return GL_ONE;
    case PLMTLBlendFactor::SourceAlpha: return GL_SRC_ALPHA;
    case PLMTLBlendFactor::OneMinusSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case PLMTLBlendFactor::DestinationAlpha: return GL_DST_ALPHA;
    case PLMTLBlendFactor::OneMinusDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case PLMTLBlendFactor::SourceColor: return GL_SRC_COLOR;
    case PLMTLBlendFactor::OneMinusSourceColor: return GL_ONE_MINUS_SRC_COLOR;
    case PLMTLBlendFactor::Source1Alpha: return GL_SRC1_ALPHA;
    }
    return GL_ONE;
}
}

std::shared_ptr<PLMTLRenderPipelineState> PLMTLRenderPipelineState::create(
    const PLMTLRenderPipelineDescriptor& descriptor, QString* error)
{
    if (!descriptor.vertexFunction || !descriptor.fragmentFunction ||
        descriptor.vertexFunction->functionType() != PLMTLFunctionType::Vertex ||
        descriptor.fragmentFunction->functionType() != PLMTLFunctionType::Fragment) {
        if (error)
            *error = QStringLiteral("missing vertex or fragment function");
        return nullptr;
    }
    const GLuint program = linkProgram({{GL_VERTEX_SHADER, descriptor.vertexFunction},
                                        {GL_FRAGMENT_SHADER, descriptor.fragmentFunction}},
                                       error);
    if (!program)
        return nullptr;
    auto pso = std::make_shared<PLMTLRenderPipelineState>();
    pso->program_ = program;
    // The copy holds the functions and blend settings. Blending and pixel format do not enter the
    // program key, so pipelines that differ only there share a program.
    pso->descriptor_ = descriptor;
    return pso;
}

std::shared_ptr<PLMTLComputePipelineState> PLMTLComputePipelineState::create(
    const std::shared_ptr<PLMTLFunction>& kernel, QString* error)
{
    if (!kernel || kernel->functionType() != PLMTLFunctionType::Kernel) {
        if (error)
            *error = QStringLiteral("missing kernel function");
        return nullptr;
    }
    const GLuint program = linkProgram({{GL_COMPUTE_SHADER, kernel}}, error);
    if (!program)
        return nullptr;
    // linkProgram may have answered from the cache without making a context current, and the query
    // below needs one.
    PLGLContextGuard guard;
    if (!guard) {
        if (error)
            *error = QStringLiteral("no GL context");
        return nullptr;
    }
    auto pso = std::make_shared<PLMTLComputePipelineState>();
    pso->program_ = program;
    pso->label_ = kernel->name();
    GLint size[3] = {1, 1, 1};
    guard.gl()->glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, size);
    // At least 1 each, so the product in maxTotalThreadsPerThreadgroup is never 0: a layout of 8,
    // 8, 1 gives 64.
    for (int i = 0; i < 3; ++i)
        pso->localSize_[size_t(i)] = std::max(1, int(size[i]));
    return pso;
}
