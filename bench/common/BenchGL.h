#pragma once
// The bare GL side of the benchmarks' baselines: its own context and programs, made as the
// plainest GL program would make them.
#include "platform/gpu/GLScene.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>

#include <utility>
#include <vector>

// Makes the context on the surface (both with the application's pixel format) current on this
// thread; its GL 4.5 functions, or null when it cannot be made.
inline QOpenGLFunctions_4_5_Core* benchMakeBareContext(QOffscreenSurface& surface, QOpenGLContext& ctx)
{
    surface.setFormat(GLScene::defaultPixelFormat());
    surface.create();
    ctx.setFormat(GLScene::defaultPixelFormat());
    if (!ctx.create() || !ctx.makeCurrent(&surface))
        return nullptr;
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(&ctx);
    return gl && gl->initializeOpenGLFunctions() ? gl : nullptr;
}

// The linked program; 0 when it does not link.
inline GLuint benchLinkProgram(QOpenGLFunctions_4_5_Core* gl, const char* vs, const char* fs)
{
    const GLuint prog = gl->glCreateProgram();
    for (const auto& [type, src] : {std::pair{GLenum(GL_VERTEX_SHADER), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER), fs}}) {
        const GLuint s = gl->glCreateShader(type);
        gl->glShaderSource(s, 1, &src, nullptr);
        gl->glCompileShader(s);
        gl->glAttachShader(prog, s);
        gl->glDeleteShader(s);
    }
    gl->glLinkProgram(prog);
    GLint linked = 0;
    gl->glGetProgramiv(prog, GL_LINK_STATUS, &linked);
    if (linked)
        return prog;
    gl->glDeleteProgram(prog);
    return 0;
}

// Level 0 of a width x height texture as RGBA8 bytes, rows as stored.
inline std::vector<unsigned char> benchTexturePixels(QOpenGLFunctions_4_5_Core* gl, GLuint texture, int width, int height)
{
    std::vector<unsigned char> px(size_t(width) * size_t(height) * 4);
    gl->glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(px.size()), px.data());
    return px;
}
