// Feeds arbitrary bytes to the OSCQuery server's request-target reader as the target of a GET
// line. Whatever it accepts must be safe to act on: a query path is absolute and free of dot
// segments and control characters, a static file is a relative path with no dot segments, the
// attribute count is bounded, and a path that is encoded again reads back as itself.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/oscquery/DIZAZQuery.h"

#include <QStringList>

namespace {

void checkSegments(const QString& path)
{
    for (const QString& s : path.split(u'/'))
        fuzz::check(s != u"." && s != u"..");
    for (QChar c : path)
        fuzz::check(c.unicode() >= 0x20 && c.unicode() != 0x7f && c != u'\\');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray target = fuzz::bytes(data, size);
    const DIZAZQueryRequestTarget t = DIZAZQueryParseRequestTarget(target);
    switch (t.kind) {
    case DIZAZQueryRequestTarget::Kind::Refused:
        fuzz::check(!t.error.isEmpty());
        fuzz::check(t.refusedStatus == 404 || t.refusedStatus == 414);
        fuzz::check(target.size() <= kDIZAZQueryMaxTargetBytes || t.refusedStatus == 414);
        break;
    case DIZAZQueryRequestTarget::Kind::StaticFile:
        fuzz::check(!t.staticFile.isEmpty() && !t.staticFile.startsWith(u'/'));
        checkSegments(t.staticFile);
        break;
    case DIZAZQueryRequestTarget::Kind::HostInfo:
        break;
    case DIZAZQueryRequestTarget::Kind::Query: {
        fuzz::check(t.query.path.startsWith(u'/'));
        fuzz::check(t.query.path == u"/" || !t.query.path.endsWith(u'/'));
        fuzz::check(!t.query.path.contains(u"//"));
        checkSegments(t.query.path);
        if (t.query.params) {
            fuzz::check(!t.query.params->isEmpty() && t.query.params->size() <= kDIZAZQueryMaxParams);
            for (auto it = t.query.params->cbegin(); it != t.query.params->cend(); ++it)
                fuzz::check(!it.key().isEmpty());
        }
        const DIZAZQueryRequestTarget again = DIZAZQueryParseRequestTarget(DIZAZQueryEncodeRequestTarget(t.query.path, {}));
        if (DIZAZQueryEncodeRequestTarget(t.query.path, {}).size() <= kDIZAZQueryMaxTargetBytes) {
            fuzz::check(again.kind == DIZAZQueryRequestTarget::Kind::Query || again.kind == DIZAZQueryRequestTarget::Kind::StaticFile);
            if (again.kind == DIZAZQueryRequestTarget::Kind::Query)
                fuzz::check(again.query.path == t.query.path);
        }
        break;
    }
    }
    return 0;
}
