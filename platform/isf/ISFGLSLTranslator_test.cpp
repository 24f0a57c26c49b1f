/*
 * Runs small fragment bodies through the document parser and the translator and compares
 * opaqueOutput with the expected answer. The rows go from plain opaque writes to the ways a pixel
 * could get another alpha or none.
 */
#include "platform/isf/ISFGLSLTranslator.h"

#include <gtest/gtest.h>

namespace {

// Wraps the body in a header that declares one float input, level, which the rows use as a value
// unknown at translation time.
bool opaque(const char* body)
{
    const auto doc = ISFMSLDoc::createFromSource(QByteArray("/*{\"INPUTS\":[{\"NAME\":\"level\",\"TYPE\":\"float\"}]}*/\n") + body,
                                                 QStringLiteral("/tmp/shaders/Test.fs"));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A null document then gives false instead of being dereferenced.
    EXPECT_NE(doc, nullptr);
    return doc && ISFGLSLTranslator::translate(*doc).opaqueOutput;
}

}

TEST(ISFGLSLTranslator, OnlyAShaderSureToWriteAlphaOneEverywhereMakesOpaquePictures)
{
    // Some rows are caught by the macro check alone. With WHEN, the unexpanded text shows main
    // closing at the first '}' and the write at depth 1 after a ';', so it would look
    // unconditional if the '{' in the macro were not refused. BAIL likewise hides the word return
    // from the search of main.
    const struct Row {
        const char* name;
        const char* body;
        bool opaque;
    } rows[] = {
        {"a colour and a literal 1.0", "void main() { gl_FragColor = vec4(vec3(level), 1.0); }", true},
        {"four components, helpers, comments and macros",
         "#define TINT vec3(0.2, level, 0.4)\n"
         "float wave(float x) { return 0.5 + 0.5 * sin(x); }  // a helper may return\n"
         "void main()\n{\n    vec3 c = TINT * wave(isf_FragNormCoord.x);\n"
         "    if (level > 0.5) { gl_FragColor = vec4(c.r, c.g, c.b, 1.); }\n"
         "    /* gl_FragColor = vec4(c, 0.5); */\n    gl_FragColor = vec4(mix(c, vec3(1.0, 0.0, 0.0), 0.25), 1);\n}",
         true},
        {"one value for all four", "void main() { gl_FragColor = vec4(1.0); }", true},
        {"alpha below 1", "void main() { gl_FragColor = vec4(vec3(level), 0.999); }", false},
        {"alpha from a value", "void main() { gl_FragColor = vec4(vec3(1.0), level); }", false},
        {"a colour of unknown alpha", "void main() { vec4 c = vec4(level); gl_FragColor = c; }", false},
        {"alpha changed after the write",
         "void main() { gl_FragColor = vec4(vec3(level), 1.0); gl_FragColor.a *= level; }", false},
        {"a write scaled after the constructor", "void main() { gl_FragColor = vec4(vec3(level), 1.0) * level; }", false},
        {"only a conditional write", "void main() { if (level > 0.5) gl_FragColor = vec4(vec3(level), 1.0); }", false},
        {"only a write in a block", "void main() { if (level > 0.5) { gl_FragColor = vec4(vec3(level), 1.0); } }", false},
        {"an early return", "void main() { if (level > 0.5) return; gl_FragColor = vec4(vec3(level), 1.0); }", false},
        {"a discard", "void main() { if (level > 0.5) discard; gl_FragColor = vec4(vec3(level), 1.0); }", false},
        {"a write through an out parameter",
         "void paint(out vec4 c) { c = vec4(0.5); }\nvoid main() { gl_FragColor = vec4(1.0); paint(gl_FragColor); }", false},
        {"an output of its own", "out vec4 other;\nvoid main() { gl_FragColor = vec4(1.0); other = vec4(0.5); }", false},
        {"a macro that writes", "#define PAINT gl_FragColor = vec4(0.5)\nvoid main() { gl_FragColor = vec4(1.0); PAINT; }",
         false},
        {"a macro that bends the arguments",
         "#define C 0.5, 0.5, 0.5, 0.5), vec4(0.0\nvoid main() { gl_FragColor = vec4(C, 1.0); }", false},
        {"compiled-out code",
         "void main() {\n#if 0\n    gl_FragColor = vec4(1.0);\n#endif\n}", false},
        {"a macro that leaves main",
         "#define BAIL return\nvoid main() { if (level < 0.1) BAIL; gl_FragColor = vec4(vec3(level), 1.0); }", false},
        {"a macro that opens a block",
         "#define WHEN if (level < 0.1) {\nvoid main() { WHEN ;gl_FragColor = vec4(vec3(level), 1.0); } }", false},
    };
    for (const Row& r : rows) {
        // Adds the row's name to a failure message, since all rows share one EXPECT line.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(opaque(r.body), r.opaque);
    }
}
