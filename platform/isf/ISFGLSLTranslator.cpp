/*
 * Builds the GLSL program for one parsed shader document and tells whether its pictures are sure
 * to be opaque. translate gathers every uniform as a Member, sorts the members by size, and writes
 * the block text and the offset table from that one sorted list, so the two agree. The body is
 * then cleaned of its version line and old names, judged by writesOpaquePictures, and joined
 * behind the prelude. The order matters: image offsets exist only after the sort, and the opacity
 * check looks for the renamed output. No state is kept between calls.
 */
#include "platform/isf/ISFGLSLTranslator.h"

#include <QRegularExpression>

#include <cctype>

namespace {

// Needs no vertex buffer: bit 0 of the vertex number gives x and bit 1 gives y, so vertices 0 to 3
// are the corners in triangle-strip order. Vertex 2, for example, has p = (0, 1) and lands at clip
// (-1, 1).
const char* kVertex = R"(#version 450 core
out vec2 isf_FragNormCoord;
void main()
{
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    isf_FragNormCoord = p;
    // Clip y = +1 lands on texture row 0, the picture's top; ISF counts y up from the bottom.
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The image macros paste the image's name onto _isfRect and _isfSize, so their argument must be
// the bare name of a declared image. The rect holds an origin in xy and a step in zw: with (0, 1,
// 1, -1), the point (0.25, 0.25) samples (0.25, 0.75), which flips the picture. IMG_PIXEL first
// divides by the size, so pixel (320, 90) of a 640 by 360 image becomes (0.5, 0.25).
const char* kFunctions = R"(in vec2 isf_FragNormCoord;
layout(location = 0) out vec4 isf_FragColor;
#define vv_FragNormCoord isf_FragNormCoord
#define isf_FragCoord vec4(isf_FragNormCoord * RENDERSIZE, gl_FragCoord.z, gl_FragCoord.w)
vec2 isf_texCoord(vec4 r, vec2 c) { return r.xy + c * r.zw; }
#define IMG_SIZE(img) (img##_isfSize)
#define IMG_NORM_PIXEL(img, c) texture(img, isf_texCoord(img##_isfRect, (c)))
#define IMG_PIXEL(img, c) texture(img, isf_texCoord(img##_isfRect, (c) / (img##_isfSize)))
#define IMG_THIS_NORM_PIXEL(img) IMG_NORM_PIXEL(img, isf_FragNormCoord)
#define IMG_THIS_PIXEL(img) IMG_NORM_PIXEL(img, isf_FragNormCoord)
)";

struct Member {
    QString decl;
    QString name;
    ISFUniformSlot::Kind kind;
};

// For these kinds the std140 size equals the alignment, so one number serves as both the sort key
// and the offset step. A bool takes 4 bytes in the block, like the other scalars.
int sizeOf(ISFUniformSlot::Kind k)
{
    switch (k) {
    case ISFUniformSlot::Vec4:
        return 16;
    case ISFUniformSlot::Vec2:
        return 8;
    default:
        return 4;
    }
}

// Must stay in step with sizeOf: a kind added to the enum but to neither switch would be declared
// as a float of 4 bytes.
const char* glslType(ISFUniformSlot::Kind k)
{
    switch (k) {
    case ISFUniformSlot::Vec4:
        return "vec4";
    case ISFUniformSlot::Vec2:
        return "vec2";
    case ISFUniformSlot::Int:
        return "int";
    case ISFUniformSlot::Bool:
        return "bool";
    default:
        return "float";
    }
}

// Renames whole identifiers only, so that e.g. "mytexture2D" stays.
void renameIdentifier(QByteArray& src, const char* from, const char* to)
{
    // An underscore and a digit count as word characters, so a longer name such as texture2DLod is
    // left alone too.
    const QRegularExpression re(QStringLiteral("\\b%1\\b").arg(QLatin1String(from)));
    src = QString::fromUtf8(src).replace(re, QLatin1String(to)).toUtf8();
}

// The body without comments, with continued lines joined.
QByteArray withoutComments(const QByteArray& in)
{
    QByteArray src = in;
    // Joining first puts a macro written over several lines on one line, which the line-by-line
    // reading of directives relies on.
    src.replace("\\\r\n", "").replace("\\\n", "");
    QByteArray out;
    out.reserve(src.size());
    for (qsizetype i = 0; i < src.size(); ++i) {
        if (src[i] == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n')
                ++i;
            // The loop above stops on the newline and the for step then passes it, so it is put
            // back here; otherwise a directive on the next line would no longer start its line.
            out += '\n';
        } else if (src[i] == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            // A comment that is never closed swallows the rest of the body. A closed one becomes a
            // space, so that the words on either side of it do not join.
            const qsizetype end = src.indexOf("*/", i + 2);
            if (end < 0)
                break;
            out += ' ';
            i = end + 1;
        } else {
            out += src[i];
        }
    }
    return out;
}

bool isIdentChar(char c)
{
    // The cast matters because the C character functions are undefined for negative values, which
    // bytes of UTF-8 text can have where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Returns s.size() when only white space is left, so callers check the bound before they read the
// character.
qsizetype skipSpace(const QByteArray& s, qsizetype i)
{
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

// The last character before i that is not white space, or 0.
char previousSignificant(const QByteArray& s, qsizetype i)
{
    while (--i >= 0)
        if (!std::isspace(static_cast<unsigned char>(s[i])))
            return s[i];
    return 0;
}

// Whether the parentheses close in order and no comma stands outside them.
bool balancedWithoutTopComma(const QByteArray& s)
{
    // For instance "(a, b)" passes, while "0.5, 0.5" fails at its comma and ")(" fails when the
    // depth drops below 0.
    int depth = 0;
    for (const char c : s) {
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth < 0)
            return false;
        else if (c == ',' && depth == 0)
            return false;
    }
    return depth == 0;
}

// Whether every picture the body draws has alpha 1 at every pixel: main writes the output
// unconditionally, every write is `isf_FragColor = vec4(..., 1.0);` and nothing can leave a
// pixel unwritten (discard, return, compiled-out code) or write it by another name. Shaders it
// cannot tell about are taken as translucent.
bool writesOpaquePictures(const QByteArray& body)
{
    // Read as Latin-1, one character per byte, so that matches index the bytes.
    const QByteArray src = withoutComments(body);
    // Conditional directives are refused because nothing here evaluates them, and ## because it
    // can build the output's name out of pieces. Comments are already gone, so a commented-out
    // discard does not count.
    static const QRegularExpression refused(
        QStringLiteral("\\b(discard|gl_FragData|layout)\\b|#\\s*(if|ifdef|ifndef|elif|else)\\b|##"));
    if (QString::fromLatin1(src).contains(refused))
        return false;
    // Macros may neither write the output nor bend the argument list of a write.
    QByteArray code;
    // Splits the text in two: ordinary lines go to code, which the later steps scan, and
    // directives are dropped after each #define has been checked. Macros are not expanded, so one
    // that could mislead those scans has to be refused here.
    for (const QByteArray& line : src.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.startsWith('#')) {
            code += line + '\n';
            continue;
        }
        static const QRegularExpression define(QStringLiteral("^#\\s*define\\s+(\\w+)(\\([^)]*\\))?(.*)$"));
        const auto m = define.match(QString::fromLatin1(t));
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        const QByteArray replacement = m.captured(3).toLatin1();
        // Nor leave main, nor open or close a block the write's depth is counted by.
        static const QRegularExpression leaves(QStringLiteral("\\b(return|break|continue)\\b|[{}]"));
        // Redefining vec4 would change what the constructor means. An unbalanced replacement or
        // one with a bare comma could shift which argument is last, the one read as alpha.
        if (name == QLatin1String("vec4") || name == QLatin1String("isf_FragColor") ||
            replacement.contains("isf_FragColor") || !balancedWithoutTopComma(replacement) ||
            QString::fromLatin1(replacement).contains(leaves))
            return false;
    }
    // Another output: a storage qualifier anywhere but in a parameter list.
    static const QRegularExpression outWord(QStringLiteral("\\b(out|inout)\\b"));
    // After '(' or ',' the word qualifies a function parameter, which is allowed. Anywhere else,
    // the start of the text included, it is taken to declare another output.
    for (auto it = outWord.globalMatch(QString::fromLatin1(code)); it.hasNext();) {
        const char before = previousSignificant(code, it.next().capturedStart());
        if (before != '(' && before != ',')
            return false;
    }
    static const QRegularExpression mainHead(QStringLiteral("\\bvoid\\s+main\\s*\\(\\s*(void\\s*)?\\)\\s*\\{"));
    const QString text = QString::fromLatin1(code);
    auto heads = mainHead.globalMatch(text);
    if (!heads.hasNext())
        return false;
    // The match ends on the opening brace, so this is the brace's own index, from which the depth
    // is counted. A second main with a body makes the answer false.
    const qsizetype mainOpen = heads.next().capturedEnd() - 1;
    if (heads.hasNext())
        return false;
    qsizetype mainClose = -1;
    for (qsizetype i = mainOpen, depth = 0; i < code.size(); ++i) {
        if (code[i] == '{')
            ++depth;
        else if (code[i] == '}' && --depth == 0) {
            mainClose = i;
            break;
        }
    }
    // Only main's own text is searched, so helper functions may return.
    static const QRegularExpression returnWord(QStringLiteral("\\breturn\\b"));
    if (mainClose < 0 || text.mid(mainOpen, mainClose - mainOpen).contains(returnWord))
        return false;

    bool unconditional = false;
    static const QByteArray out("isf_FragColor");
    // Looks at each mention of the output, in helpers too. One that is not a plain opaque write
    // ends the check with false, while only a write directly in main can set unconditional.
    for (qsizetype at = code.indexOf(out); at >= 0; at = code.indexOf(out, at + out.size())) {
        // Part of a longer identifier, such as isf_FragColor2, is another variable.
        if ((at > 0 && isIdentChar(code[at - 1])) ||
            (at + out.size() < code.size() && isIdentChar(code[at + out.size()])))
            continue;
        qsizetype i = skipSpace(code, at + out.size());
        // Stops at a read, a comparison, a swizzle such as .a, a compound assignment, or the
        // output passed as an argument.
        if (i >= code.size() || code[i] != '=' || (i + 1 < code.size() && code[i + 1] == '='))
            return false;
        i = skipSpace(code, i + 1);
        if (!code.mid(i).startsWith("vec4") || (i + 4 < code.size() && isIdentChar(code[i + 4])))
            return false;
        i = skipSpace(code, i + 4);
        if (i >= code.size() || code[i] != '(')
            return false;
        // Only commas at depth 1 separate the constructor's arguments. In vec4(mix(c, d, 0.25), 1)
        // the inner commas are at depth 2, so the last argument is 1. With vec4(1.0) there is no
        // comma, and the single value is the alpha as well.
        qsizetype lastArg = i + 1, close = -1;
        for (qsizetype k = i + 1, depth = 1; k < code.size(); ++k) {
            if (code[k] == '(') {
                ++depth;
            } else if (code[k] == ')' && --depth == 0) {
                close = k;
                break;
            } else if (code[k] == ',' && depth == 1) {
                lastArg = k + 1;
            }
        }
        if (close < 0)
            return false;
        // Accepts 1, 1., 1.0 and 1.00. A name or an expression is refused even if it would come to
        // 1.
        static const QRegularExpression one(QStringLiteral("^1(\\.0*)?$"));
        if (!QString::fromLatin1(code.mid(lastArg, close - lastArg).trimmed()).contains(one))
            return false;
        // The statement must end right after the constructor, so that a factor such as "* level"
        // cannot change the alpha.
        const qsizetype end = skipSpace(code, close + 1);
        if (end >= code.size() || code[end] != ';')
            return false;
        if (at > mainOpen && at < mainClose) {
            int depth = 0;
            for (qsizetype k = mainOpen; k < at; ++k)
                depth += code[k] == '{' ? 1 : code[k] == '}' ? -1 : 0;
            // Depth 1 rules out a write inside a nested block. The character before rules out one
            // governed by an if without braces, where it would be ')'.
            const char before = previousSignificant(code, at);
            if (depth == 1 && (before == '{' || before == ';' || before == '}'))
                unconditional = true;
        }
    }
    return unconditional;
}

}

ISFGLSLProgram ISFGLSLTranslator::translate(const ISFMSLDoc& doc)
{
    ISFGLSLProgram prog;
    QList<Member> members;
    auto add = [&](const QString& name, ISFUniformSlot::Kind kind) { members.append({QString(), name, kind}); };

    add(QStringLiteral("DATE"), ISFUniformSlot::Vec4);
    add(QStringLiteral("RENDERSIZE"), ISFUniformSlot::Vec2);
    add(QStringLiteral("TIME"), ISFUniformSlot::Float);
    add(QStringLiteral("TIMEDELTA"), ISFUniformSlot::Float);
    add(QStringLiteral("FRAMEINDEX"), ISFUniformSlot::Int);
    add(QStringLiteral("PASSINDEX"), ISFUniformSlot::Int);

    // The unit is the image's index in prog.images, so inputs come first, then pass targets, then
    // imported images. The two members added here are the ones the image macros paste together.
    auto addImage = [&](const QString& name, ISFImageSlot::Source source) {
        ISFImageSlot s;
        s.name = name;
        s.source = source;
        s.unit = int(prog.images.size());
        prog.images.append(s);
        add(name + QStringLiteral("_isfRect"), ISFUniformSlot::Vec4);
        add(name + QStringLiteral("_isfSize"), ISFUniformSlot::Vec2);
    };
    for (const ISFAttr& a : doc.inputs()) {
        switch (a.type) {
        case ISFValType::Event:
        case ISFValType::Bool:
            add(a.name, ISFUniformSlot::Bool);
            break;
        case ISFValType::Long:
            add(a.name, ISFUniformSlot::Int);
            break;
        case ISFValType::Float:
            add(a.name, ISFUniformSlot::Float);
            break;
        case ISFValType::Point2D:
            add(a.name, ISFUniformSlot::Vec2);
            break;
        case ISFValType::Color:
            add(a.name, ISFUniformSlot::Vec4);
            break;
        // Image-like inputs get a sampler and two members; a kind that is not listed gets nothing
        // in the program.
        default:
            if (a.isImageLike())
                addImage(a.name, ISFImageSlot::Input);
            break;
        }
    }
    // Several passes may draw into the same target, which must be declared only once.
    QStringList targets;
    for (const ISFPass& p : doc.passes())
        if (!p.target.isEmpty() && !targets.contains(p.target)) {
            targets.append(p.target);
            addImage(p.target, ISFImageSlot::Target);
        }
    for (const ISFImported& i : doc.imported())
        addImage(i.name, ISFImageSlot::Imported);

    // std140 packs this order without gaps: all vec4, then all vec2, then the scalars.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return sizeOf(a.kind) > sizeOf(b.kind); });
    QByteArray block = "layout(std140, binding = " + QByteArray::number(uniformBinding) + ") uniform ISFUniforms {\n";
    // With no inputs and no images, DATE is at 0, RENDERSIZE at 16, TIME at 24, TIMEDELTA at 28,
    // FRAMEINDEX at 32 and PASSINDEX at 36. The offset ends at 40, and the block size is rounded
    // up to 48.
    int offset = 0;
    for (const Member& m : members) {
        prog.uniforms.insert(m.name, {m.kind, offset});
        block += "    " + QByteArray(glslType(m.kind)) + " " + m.name.toUtf8() + ";\n";
        offset += sizeOf(m.kind);
    }
    block += "};\n";
    prog.blockSize = (offset + 15) / 16 * 16;
    // Runs after the loop above because the sort decides where each image's rect and size land.
    for (ISFImageSlot& s : prog.images) {
        s.rectOffset = prog.uniforms.value(s.name + QStringLiteral("_isfRect")).offset;
        s.sizeOffset = prog.uniforms.value(s.name + QStringLiteral("_isfSize")).offset;
        block += "layout(binding = " + QByteArray::number(s.unit) + ") uniform sampler2D " + s.name.toUtf8() + ";\n";
    }

    QByteArray body = doc.fragmentBody();
    // A body may carry its own version line, which must not follow ours.
    static const QRegularExpression version(QStringLiteral("^[ \\t]*#[ \\t]*version[^\\n]*"),
                                            QRegularExpression::MultilineOption);
    // The match stops before the newline, so the emptied line remains and the line numbers do not
    // shift.
    body = QString::fromUtf8(body).replace(version, QString()).toUtf8();
    // Only the body is renamed. The prelude's own gl_FragCoord must stay, since isf_FragCoord is
    // defined from it.
    renameIdentifier(body, "gl_FragColor", "isf_FragColor");
    renameIdentifier(body, "gl_FragCoord", "isf_FragCoord");
    renameIdentifier(body, "texture2D", "texture");
    renameIdentifier(body, "varying", "in");
    // Has to follow the renaming: the check knows the output only as isf_FragColor, and a body
    // still using the old name would count as translucent.
    prog.opaqueOutput = writesOpaquePictures(body);

    prog.vertexSource = kVertex;
    // GLSL wants the version line first. The number after #line applies to the line that follows
    // it, so with a first line of 12 an error in the body's first line is reported at 12.
    prog.fragmentSource = "#version 450 core\n" + block + kFunctions + "#line " +
                          QByteArray::number(doc.bodyFirstLine()) + "\n" + body;
    return prog;
}
