/*
 * Routes the program's plain and array operator new through malloc and, between Start and Stop,
 * keeps the largest size requested by any thread. The size is noted before malloc runs, so a
 * request that fails counts too. The peak stays readable after Stop, until the next Start clears
 * it.
 */
#include "allocprobe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_Active{false};
std::atomic<size_t> g_Largest{0};

void* Allocate(size_t size)
{
    if (g_Active.load(std::memory_order_relaxed)) {
        size_t seen = g_Largest.load();
        // A failed exchange reloads seen, so the loop ends once another thread has stored an equal
        // or larger size.
        while (size > seen && !g_Largest.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, which would look like a failure.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

namespace allocprobe {

void Start()
{
    g_Largest = 0;
    g_Active = true;
}

size_t Largest()
{
    return g_Largest.load();
}

void Stop()
{
    g_Active = false;
}

}  // namespace allocprobe

// Replaces the program's operator new, so that the framework library's allocations are seen too.
void* operator new(size_t size)
{
    return Allocate(size);
}
void* operator new[](size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
