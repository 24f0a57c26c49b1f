#pragma once
// A copy of some bytes laid against the end of readable memory: the page after the last byte is
// PROT_NONE, so a parser that reads even one byte past the input crashes the test instead of
// reading whatever happens to follow. bytes() wraps the copy without copying it again (no
// terminating NUL either), data() and size() give the raw span. A size-only constructor gives
// that many zero bytes, for inputs too large to build twice. Test code only; one thread.
#include <QByteArray>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

class PLGuardedBytes {
public:
    explicit PLGuardedBytes(const QByteArray& in) : PLGuardedBytes(in.size()) { std::memcpy(data_, in.constData(), size_t(in.size())); }
    explicit PLGuardedBytes(qsizetype size) : size_(size)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        readable_ = (size_t(size) + page - 1) / page * page;
        length_ = readable_ + page;
        void* map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED || mprotect(static_cast<char*>(map) + readable_, page, PROT_NONE) != 0)
            std::abort();
        base_ = static_cast<char*>(map);
        data_ = base_ + readable_ - size_t(size);
    }
    ~PLGuardedBytes() { munmap(base_, length_); }
    PLGuardedBytes(const PLGuardedBytes&) = delete;
    PLGuardedBytes& operator=(const PLGuardedBytes&) = delete;

    const char* data() const { return data_; }
    qsizetype size() const { return size_; }
    QByteArray bytes() const { return QByteArray::fromRawData(data_, size_); }

private:
    char* base_ = nullptr;
    char* data_ = nullptr;
    size_t readable_ = 0, length_ = 0;
    qsizetype size_ = 0;
};
