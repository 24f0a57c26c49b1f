#pragma once
// An allocator for std::allocate_shared whose blocks are kept once freed and handed out again,
// for the small objects a render pass makes every time (a picture's image, a frame, a pooled
// texture's count): after the first passes a make takes a block freed before, without malloc
// or a lock, and a block freed on any thread is kept for the next make. Blocks of one size are
// shared by every type of that size; they are made 64 at a time when none is free and never go
// back to the heap. With AddressSanitizer the heap is used, so that a use after free still shows.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace plrecycling {

template <std::size_t Size, std::size_t Align>
class Blocks {
public:
    static Blocks& shared()
    {
        static Blocks* const blocks = new Blocks;   // never destroyed: blocks come back at exit too
        return *blocks;
    }

    void* take()
    {
        std::uint64_t h = head_.load(std::memory_order_acquire);
        while (std::uint32_t(h) != 0) {
            const std::uint32_t i = std::uint32_t(h) - 1;
            const std::uint64_t to = (((h >> 32) + 1) << 32) | link(i).load(std::memory_order_relaxed);
            if (head_.compare_exchange_weak(h, to, std::memory_order_acquire, std::memory_order_acquire))
                return block(i)->bytes;
        }
        return grow();
    }

    void give(void* p)
    {
        Block* b = reinterpret_cast<Block*>(p);
        if (b->index == kHeap) {
            b->~Block();
            ::operator delete(b, std::align_val_t(alignof(Block)));
            return;
        }
        push(b->index);
    }

private:
    static constexpr std::uint32_t kPerChunk = 64;
    static constexpr std::uint32_t kMaxChunks = 4096;
    static constexpr std::uint32_t kHeap = UINT32_MAX;

    struct Block {
        alignas(Align) unsigned char bytes[Size];
        std::uint32_t index;
    };
    struct Chunk {
        Block blocks[kPerChunk];
        // 1 + the index of the free block after this one, 0 for none. Apart from the blocks, so
        // that a taker's look at a block handed out meanwhile reads no object's bytes.
        std::atomic<std::uint32_t> next[kPerChunk];
    };

    Block* block(std::uint32_t i) const
    {
        return &chunks_[i / kPerChunk].load(std::memory_order_acquire)->blocks[i % kPerChunk];
    }
    std::atomic<std::uint32_t>& link(std::uint32_t i) const
    {
        return chunks_[i / kPerChunk].load(std::memory_order_acquire)->next[i % kPerChunk];
    }

    void push(std::uint32_t i)
    {
        std::uint64_t h = head_.load(std::memory_order_relaxed);
        std::uint64_t to = 0;
        do {
            link(i).store(std::uint32_t(h), std::memory_order_relaxed);
            to = (((h >> 32) + 1) << 32) | (i + 1);
        } while (!head_.compare_exchange_weak(h, to, std::memory_order_release, std::memory_order_relaxed));
    }

    void* grow()
    {
        std::uint32_t c = chunkCount_.load(std::memory_order_relaxed);
        do {
            if (c >= kMaxChunks) {
                Block* b = new (::operator new(sizeof(Block), std::align_val_t(alignof(Block)))) Block;
                b->index = kHeap;
                return b->bytes;
            }
        } while (!chunkCount_.compare_exchange_weak(c, c + 1, std::memory_order_relaxed));
        Chunk* chunk = new Chunk;
        for (std::uint32_t k = 0; k < kPerChunk; ++k)
            chunk->blocks[k].index = c * kPerChunk + k;
        chunks_[c].store(chunk, std::memory_order_release);
        for (std::uint32_t k = 1; k < kPerChunk; ++k)
            push(c * kPerChunk + k);
        return chunk->blocks[0].bytes;
    }

    mutable std::atomic<Chunk*> chunks_[kMaxChunks] = {};
    std::atomic<std::uint32_t> chunkCount_{0};
    // The free blocks' first: 1 + its index in the low half, 0 for none; the high half counts
    // changes, so that a block taken and given back between a taker's two looks fails its swap.
    std::atomic<std::uint64_t> head_{0};
};

} // namespace plrecycling

template <class T>
struct PLRecyclingAllocator {
    using value_type = T;

    PLRecyclingAllocator() noexcept = default;
    template <class U>
    PLRecyclingAllocator(const PLRecyclingAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
#ifndef __SANITIZE_ADDRESS__
        if (n == 1)
            return static_cast<T*>(plrecycling::Blocks<sizeof(T), alignof(T)>::shared().take());
#endif
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
#ifndef __SANITIZE_ADDRESS__
        if (n == 1) {
            plrecycling::Blocks<sizeof(T), alignof(T)>::shared().give(p);
            return;
        }
#endif
        std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const PLRecyclingAllocator<U>&) const noexcept
    {
        return true;
    }
};
