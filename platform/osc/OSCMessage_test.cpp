#include "platform/osc/OSCMessage.h"

#include <gtest/gtest.h>

// A pooled message's address refilled from the wire's UTF-8: the text QString::fromUtf8 makes of
// it, any text, written into the buffer the message already has.
TEST(OSCMessageRefill, AnAddressOfAnyTextIsDecodedIntoTheBufferItHas)
{
    struct Case {
        const char* what;
        QByteArray utf8;
        bool wildcards;
    };
    const Case cases[] = {
        {"plain", "/Layers/A/Time", false},
        {"accented", "/Layers/Renomm\xC3\xA9/Time", false},
        {"beyond the basic plane", "/Layers/\xF0\x9F\x8E\xB9/Volume", false},
        {"not UTF-8", "/bad/\xFF\xFE/x", false},
        {"cut short", "/cut/\xE2\x82", false},
        {"a pattern", "/Layers/\xC3\xA9*/Opacity", true},
        {"a mark first", "\xEF\xBB\xBF/x", false},
    };
    auto m = OSCMessage::createWithAddress(QStringLiteral("/x"));
    ASSERT_TRUE(m);
    const QByteArray longest(64, 'a');
    m->_refillAddress(longest.constData(), longest.size());
    const QChar* const buffer = m->address().constData();
    for (const Case& c : cases) {
        m->setMsgInfo(QStringLiteral("info"));
        m->_refillAddress(c.utf8.constData(), c.utf8.size());
        EXPECT_EQ(m->address(), QString::fromUtf8(c.utf8)) << c.what;
        EXPECT_EQ(m->wildcardsInAddress(), c.wildcards) << c.what;
        EXPECT_TRUE(m->msgInfo().isNull()) << c.what;
        EXPECT_EQ(m->address().constData(), buffer) << c.what << ": a new buffer";
    }
}
