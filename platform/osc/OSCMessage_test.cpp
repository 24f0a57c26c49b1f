#include "platform/osc/OSCMessage.h"

#include <memory>
#include <thread>
#include <vector>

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
        // Each wildcard, and the characters 64 apart from them, which are none.
        {"?", "/a?", true},
        {"*", "/a*", true},
        {"[", "/a[b]", true},
        {"]", "/a]", true},
        {"{", "/a{b,c}", true},
        {"}", "/a}", true},
        {"near the wildcards", "/\x7F/j/\x1B/\x1D/;/=", false},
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

// One message refilled again and again, as a publisher refills its own: each refill reads as a
// fresh message of that address and those values, whether it brings the same string and list
// objects as the last one, equal copies of them, or others.
TEST(OSCMessageRefill, EachRefillReadsAsAFreshMessageWhateverItShares)
{
    const QString plain = QStringLiteral("/cell/1"), pattern = QStringLiteral("/cell/*");
    const QString plainCopy = QString::fromLatin1("/cell/1");   // equal, not shared
    const QList<OSCValue::Ptr> on{OSCValue::createWithBool(true)}, off{OSCValue::createWithBool(false)};
    const QList<OSCValue::Ptr> withNull{nullptr, OSCValue::createWithFloat(0.5f)};
    QList<OSCValue::Ptr> growing{OSCValue::createWithInt(1)};
    struct Step {
        const char* what;
        const QString* address;
        const QList<OSCValue::Ptr>* values;
        bool wildcards;
        QString tags;
    };
    const Step steps[] = {
        {"first", &plain, &on, false, "T"},
        {"the same objects", &plain, &on, false, "T"},
        {"the other list", &plain, &off, false, "F"},
        {"an equal address", &plainCopy, &off, false, "F"},
        {"a pattern, the same list", &pattern, &off, true, "F"},
        {"back to plain", &plain, &off, false, "F"},
        {"a list with a null", &plain, &withNull, false, "f"},
        {"the same list with a null", &plain, &withNull, false, "f"},
        {"a list", &plain, &growing, false, "i"},
    };
    auto m = OSCMessage::createWithAddress(QStringLiteral("/x"));
    for (const Step& st : steps) {
        m->setMsgInfo(QStringLiteral("info"));
        m->setTxPort(9000);
        m->_refill(*st.address, *st.values);
        EXPECT_EQ(m->address(), *st.address) << st.what;
        EXPECT_EQ(m->wildcardsInAddress(), st.wildcards) << st.what;
        EXPECT_EQ(m->typeTagString(), st.tags) << st.what;
        EXPECT_TRUE(m->msgInfo().isNull()) << st.what;
        EXPECT_EQ(m->txPort(), 0) << st.what;
    }
    // The list the message shares, changed by its owner afterwards: the next refill with it
    // brings the new values, and the message meanwhile keeps the ones it was given.
    growing.append(OSCValue::createWithString(QStringLiteral("s")));
    EXPECT_EQ(m->typeTagString(), "i");
    m->_refill(plain, growing);
    EXPECT_EQ(m->typeTagString(), "is");
}

// A pool's messages outlive it: let go after its end, on its thread or another, each is freed
// with what it holds, and one refilled before the end still reads as it was filled.
TEST(OSCMessagePool, ItsMessagesOutliveItOnAnyThread)
{
    std::vector<OSCMessage::Ptr> held;
    {
        OSCMessagePool pool;
        for (int i = 0; i < 8; ++i) {
            auto m = pool.take();
            ASSERT_TRUE(m);
            EXPECT_TRUE(OSCMessagePool::comesBackHere(m));
            const QByteArray address = "/held/" + QByteArray::number(i);
            m->_refillAddress(address.constData(), address.size());
            held.push_back(std::move(m));
        }
        held.pop_back();   // back to the pool, which frees it at its end
    }
    EXPECT_FALSE(OSCMessagePool::comesBackHere(OSCMessage::createWithAddress(QStringLiteral("/plain"))));
    std::vector<OSCMessage::Ptr> elsewhere(held.begin() + 4, held.end());
    held.resize(4);
    std::thread([&] {
        for (const auto& m : elsewhere)
            EXPECT_FALSE(OSCMessagePool::comesBackHere(m));
        elsewhere.clear();
    }).join();
    for (int i = 0; i < int(held.size()); ++i)
        EXPECT_EQ(held[std::size_t(i)]->address(), QStringLiteral("/held/%1").arg(i));
    held.clear();
}
