#pragma once
// The bare GL programs of the benchmarks' baselines: a vertex and a fragment stage linked into
// one program, as the plainest GL program would make it.
#include <QOpenGLFunctions_4_5_Core>

#include <utility>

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
