#include "platform/osc/OSCMessage.h"

#include <QStringList>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {
void appendTags(const QList<OSCValue::Ptr>& values, QString& out)
{
    for (const OSCValue::Ptr& v : values) {
        if (v->type() == OSCValArray) {
            out.append(QLatin1Char('['));
            appendTags(v->valueArray(), out);
            out.append(QLatin1Char(']'));
        } else {
            out.append(QLatin1Char(v->typeTagChar()));
        }
    }
}
} // namespace

OSCMessage::Ptr OSCMessage::createWithAddress(const QString& address)
{
    if (address.isEmpty() || address.at(0) != QLatin1Char('/'))
        return nullptr;
    return std::make_shared<OSCMessage>(address);
}

OSCMessage::OSCMessage(const QString& address) : address_(address), wildcards_(addressHasWildcards(address)) {}

namespace {
bool isWildcard(char16_t c)
{
    switch (c) {
    case '?': case '*': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}
} // namespace

bool OSCMessage::addressHasWildcards(const QString& address)
{
    for (const QChar c : address)
        if (isWildcard(c.unicode()))
            return true;
    return false;
}

QString OSCMessage::typeTagString() const
{
    QString s;
    appendTags(values_, s);
    return s;
}

void OSCMessage::addValue(const OSCValue::Ptr& v)
{
    if (v)
        values_.append(v);
}

void OSCMessage::addValue(OSCValue::Ptr&& v)
{
    if (v)
        values_.append(std::move(v));
}

QString OSCMessage::description() const
{
    QStringList parts;
    for (const OSCValue::Ptr& v : values_)
        parts.append(v->lengthyDescription());
    return QStringLiteral("<OSCMessage %1 (%2)>").arg(address_, parts.join(QLatin1String(", ")));
}

void OSCMessage::_refillAddress(const char* utf8, qsizetype length)
{
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
    if (ascii) {
        // Written into the string's own buffer: no allocation once it is large enough.
        address_.resize(length);
        QChar* d = address_.data();
        bool wild = false;
        for (qsizetype i = 0; i < length; ++i) {
            d[i] = QLatin1Char(utf8[i]);
            wild = wild || isWildcard(char16_t(utf8[i]));
        }
        wildcards_ = wild;
    } else {
        address_ = QString::fromUtf8(utf8, length);
        wildcards_ = addressHasWildcards(address_);
    }
    if (!msgInfo_.isNull())
        msgInfo_ = QString();
    txAddress_ = 0;
    txPort_ = 0;
}

bool OSCMessage::_refillNumberAt(int i, OSCValueType t, std::int64_t integer, double real)
{
    if (i < 0 || i >= values_.size())
        return false;
    OSCValue::Ptr& v = values_[i];   // a list shared with a copy is copied first: its values are then held twice
    if (!v || v.use_count() != 1)
        return false;
    // The holder that let go last did so with a release: its reads happen before the refill.
    std::atomic_thread_fence(std::memory_order_acquire);
    return v->_refillNumber(t, integer, real);
}

void OSCMessage::_placeValue(int i, OSCValue::Ptr&& v)
{
    if (!v || i < 0)
        return;
    if (i < values_.size())
        values_[i] = std::move(v);
    else
        values_.append(std::move(v));
}

void OSCMessage::_truncateValues(int count)
{
    if (count >= 0 && count < values_.size())
        values_.resize(count);
}

// --- the pool

struct OSCMessagePool::Core {
    // Room for the shared pointers' control blocks, kept too.
    static constexpr std::size_t kBlockBytes = 64;
    std::mutex lock;   // a leaf: the two lists
    std::vector<OSCMessage*> idle;
    std::vector<void*> blocks;

    Core()
    {
        idle.reserve(kMaxKept);
        blocks.reserve(kMaxKept);
    }
    ~Core()
    {
        for (OSCMessage* m : idle)
            delete m;
        for (void* b : blocks)
            ::operator delete(b);
    }
    void giveBack(OSCMessage* m)
    {
        {
            std::lock_guard g(lock);
            if (idle.size() < kMaxKept) {
                idle.push_back(m);
                return;
            }
        }
        delete m;
    }
    void* takeBlock()
    {
        {
            std::lock_guard g(lock);
            if (!blocks.empty()) {
                void* b = blocks.back();
                blocks.pop_back();
                return b;
            }
        }
        return ::operator new(kBlockBytes);
    }
    void giveBlock(void* b)
    {
        {
            std::lock_guard g(lock);
            if (blocks.size() < kMaxKept) {
                blocks.push_back(b);
                return;
            }
        }
        ::operator delete(b);
    }
};

namespace {
using Core = OSCMessagePool::Core;

struct GiveBack {
    std::shared_ptr<Core> core;
    void operator()(OSCMessage* m) const { core->giveBack(m); }
};

// The control blocks' memory, from the pool when it fits a block.
template <class T> struct BlockAllocator {
    using value_type = T;
    std::shared_ptr<Core> core;
    explicit BlockAllocator(std::shared_ptr<Core> c) : core(std::move(c)) {}
    template <class U> BlockAllocator(const BlockAllocator<U>& o) : core(o.core) {}
    static constexpr bool fits(std::size_t n)
    {
        return n == 1 && sizeof(T) <= Core::kBlockBytes && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    }
    T* allocate(std::size_t n)
    {
        return static_cast<T*>(fits(n) ? core->takeBlock() : ::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n)
    {
        if (fits(n))
            core->giveBlock(p);
        else
            ::operator delete(p);
    }
    template <class U> bool operator==(const BlockAllocator<U>& o) const { return core == o.core; }
    template <class U> bool operator!=(const BlockAllocator<U>& o) const { return core != o.core; }
};
} // namespace

OSCMessagePool::OSCMessagePool() : core_(std::make_shared<Core>()) {}
OSCMessagePool::~OSCMessagePool() = default;

OSCMessage::Ptr OSCMessagePool::take()
{
    OSCMessage* m = nullptr;
    {
        std::lock_guard g(core_->lock);
        if (!core_->idle.empty()) {
            m = core_->idle.back();
            core_->idle.pop_back();
        }
    }
    if (!m)
        m = new OSCMessage(QStringLiteral("/"));
    return OSCMessage::Ptr(m, GiveBack{core_}, BlockAllocator<OSCMessage>(core_));
}
