#include "platform/isf/ISFGLSLTranslator.h"

#include <QRegularExpression>

namespace {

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
    const QRegularExpression re(QStringLiteral("\\b%1\\b").arg(QLatin1String(from)));
    src = QString::fromUtf8(src).replace(re, QLatin1String(to)).toUtf8();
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
        default:
            if (a.isImageLike())
                addImage(a.name, ISFImageSlot::Input);
            break;
        }
    }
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
    int offset = 0;
    for (const Member& m : members) {
        prog.uniforms.insert(m.name, {m.kind, offset});
        block += "    " + QByteArray(glslType(m.kind)) + " " + m.name.toUtf8() + ";\n";
        offset += sizeOf(m.kind);
    }
    block += "};\n";
    prog.blockSize = (offset + 15) / 16 * 16;
    for (ISFImageSlot& s : prog.images) {
        s.rectOffset = prog.uniforms.value(s.name + QStringLiteral("_isfRect")).offset;
        s.sizeOffset = prog.uniforms.value(s.name + QStringLiteral("_isfSize")).offset;
        block += "layout(binding = " + QByteArray::number(s.unit) + ") uniform sampler2D " + s.name.toUtf8() + ";\n";
    }

    QByteArray body = doc.fragmentBody();
    // A body may carry its own version line, which must not follow ours.
    static const QRegularExpression version(QStringLiteral("^[ \\t]*#[ \\t]*version[^\\n]*"),
                                            QRegularExpression::MultilineOption);
    body = QString::fromUtf8(body).replace(version, QString()).toUtf8();
    renameIdentifier(body, "gl_FragColor", "isf_FragColor");
    renameIdentifier(body, "gl_FragCoord", "isf_FragCoord");
    renameIdentifier(body, "texture2D", "texture");
    renameIdentifier(body, "varying", "in");

    prog.vertexSource = kVertex;
    prog.fragmentSource = "#version 450 core\n" + block + kFunctions + "#line " +
                          QByteArray::number(doc.bodyFirstLine()) + "\n" + body;
    return prog;
}
