#include "platform/osc/OSCMessage.h"

#include <QStringConverter>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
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

void OSCMessage::addValues(const QList<OSCValue::Ptr>& v)
{
    if (values_.isEmpty() && !v.contains(nullptr)) {
        values_ = v;
        return;
    }
    values_.reserve(values_.size() + v.size());
    for (const OSCValue::Ptr& x : v)
        addValue(x);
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
    // Written into the string's own buffer as ASCII in one pass (no allocation once it is large
    // enough); text beyond ASCII is decoded again below.
    address_.resize(length);
    char16_t* const d = reinterpret_cast<char16_t*>(address_.data());
    // The wildcard characters ? * [ ] { } as bits of the upper half of ASCII.
    constexpr std::uint64_t kWild = (1ull << ('?' - 0)) | (1ull << ('*' - 0));
    constexpr std::uint64_t kWildHigh = (1ull << ('[' - 64)) | (1ull << (']' - 64)) | (1ull << ('{' - 64)) | (1ull << ('}' - 64));
    unsigned high = 0;
    std::uint64_t wild = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned c = static_cast<unsigned char>(utf8[i]);
        high |= c;
        d[i] = char16_t(c);
        wild |= ((c & 64) ? kWildHigh : kWild) >> (c & 63);
    }
    if (high < 0x80) {
        wildcards_ = (wild & 1) != 0;
    } else {
        // Decoded into the string's own buffer too (a layer's name may be any text).
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        address_.resize(decoder.requiredSpace(length));
        QChar* const d = address_.data();
        address_.resize(decoder.appendToBuffer(d, QByteArrayView(utf8, length)) - d);
        wildcards_ = addressHasWildcards(address_);
    }
    if (!msgInfo_.isNull())
        msgInfo_ = QString();
    txAddress_ = 0;
    txPort_ = 0;
}

void OSCMessage::_refill(const QString& address, const QList<OSCValue::Ptr>& values)
{
    // A message refilled for the address and the list it holds already (a publisher's own
    // message for one node) keeps them: no count is taken or dropped, no address scanned.
    if (!(address_.isSharedWith(address) && address_.constData() == address.constData() && address_.size() == address.size())) {
        address_ = address;
        wildcards_ = addressHasWildcards(address_);
    }
    if (!msgInfo_.isNull())
        msgInfo_ = QString();
    txAddress_ = 0;
    txPort_ = 0;
    if (!values_.isSharedWith(values)) {
        values_ = QList<OSCValue::Ptr>();
        addValues(values);
    }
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

// What the taking thread lets go of comes back without a lock (the common case: a node lets go of
// its last message when it takes the next one); other threads hand theirs over under the lock.
struct OSCMessagePool::Core {
    // Room for the shared pointers' control blocks, kept too.
    static constexpr std::size_t kBlockBytes = 64;
    template <class T> struct Kept {
        std::vector<T*> own;       // the taking thread's only
        std::vector<T*> handed;    // from other threads, under `lock`
        std::atomic<bool> anyHanded{false};
        Kept()
        {
            own.reserve(kMaxKept);
            handed.reserve(kMaxKept);
        }
    };
    const std::thread::id owner = std::this_thread::get_id();
    // The pool's own hold and one for each message's control block: plain pointers to the core
    // in the deleter and the allocator, so that a take and its release cost one count each way
    // rather than a shared pointer's copies at every step.
    std::atomic<std::size_t> holds{1};
    std::mutex lock;   // a leaf: the handed lists
    Kept<OSCMessage> messages;
    Kept<void> blocks;

    ~Core()
    {
        for (auto* list : {&messages.own, &messages.handed})
            for (OSCMessage* m : *list)
                delete m;
        for (auto* list : {&blocks.own, &blocks.handed})
            for (void* b : *list)
                ::operator delete(b);
    }
    // False when the list is full: the caller frees it.
    template <class T> bool giveBack(Kept<T>& k, T* p)
    {
        if (std::this_thread::get_id() == owner) {
            if (k.own.size() >= kMaxKept)
                return false;
            k.own.push_back(p);
            return true;
        }
        std::lock_guard g(lock);
        if (k.handed.size() >= kMaxKept)
            return false;
        k.handed.push_back(p);
        k.anyHanded.store(true, std::memory_order_release);
        return true;
    }
    // On the owner's thread; nullptr when none is kept.
    template <class T> T* take(Kept<T>& k)
    {
        if (k.own.empty() && k.anyHanded.load(std::memory_order_acquire)) {
            std::lock_guard g(lock);
            k.own.swap(k.handed);   // both keep their reserved room
            k.anyHanded.store(false, std::memory_order_relaxed);
        }
        if (k.own.empty())
            return nullptr;
        T* p = k.own.back();
        k.own.pop_back();
        return p;
    }
    void giveBackMessage(OSCMessage* m)
    {
        if (!giveBack(messages, m))
            delete m;
    }
    void* takeBlock()
    {
        void* b = take(blocks);
        return b ? b : ::operator new(kBlockBytes);
    }
    void giveBlock(void* b)
    {
        if (!giveBack(blocks, b))
            ::operator delete(b);
    }
};

namespace {
using Core = OSCMessagePool::Core;

void release(Core* core)
{
    if (core->holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete core;
}

// Runs before the control block goes back, which still holds the core.
struct GiveBack {
    Core* core;
    void operator()(OSCMessage* m) const { core->giveBackMessage(m); }
};

// The control blocks' memory, from the pool when it fits a block. A block holds the core from its
// allocation to its return, the message's last use of it.
template <class T> struct BlockAllocator {
    using value_type = T;
    Core* core;
    explicit BlockAllocator(Core* c) : core(c) {}
    template <class U> BlockAllocator(const BlockAllocator<U>& o) : core(o.core) {}
    static constexpr bool fits(std::size_t n)
    {
        return n == 1 && sizeof(T) <= Core::kBlockBytes && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    }
    T* allocate(std::size_t n)
    {
        T* p = static_cast<T*>(fits(n) ? core->takeBlock() : ::operator new(n * sizeof(T)));
        core->holds.fetch_add(1, std::memory_order_relaxed);
        return p;
    }
    void deallocate(T* p, std::size_t n)
    {
        Core* const c = core;   // the allocator may live in the block given back
        if (fits(n))
            c->giveBlock(p);
        else
            ::operator delete(p);
        release(c);
    }
    template <class U> bool operator==(const BlockAllocator<U>& o) const { return core == o.core; }
    template <class U> bool operator!=(const BlockAllocator<U>& o) const { return core != o.core; }
};
} // namespace

OSCMessagePool::OSCMessagePool() : core_(new Core) {}
OSCMessagePool::~OSCMessagePool() { release(core_); }

bool OSCMessagePool::comesBackHere(const OSCMessage::Ptr& m)
{
    const GiveBack* d = std::get_deleter<GiveBack>(m);
    return d && d->core->owner == std::this_thread::get_id();
}

OSCMessage::Ptr OSCMessagePool::take()
{
    OSCMessage* m = core_->take(core_->messages);
    if (!m)
        m = new OSCMessage(QStringLiteral("/"));
    return OSCMessage::Ptr(m, GiveBack{core_}, BlockAllocator<OSCMessage>(core_));
}
