// The allocator of the hub tests: the next allocation of an armed size fails once, which is how a
// companion hint that cannot be made is brought about without touching the hub. Kept in a unit of
// its own so that no caller sees through these replacements.
#include <atomic>
#include <cstdlib>
#include <new>

std::atomic<size_t> g_FailAllocationOfSize{0};

void* operator new(std::size_t size)
{
    size_t armed = size;
    if (size != 0 && g_FailAllocationOfSize.compare_exchange_strong(armed, 0))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// The rest of the family goes the same way, so that every allocation and release of the program
// meets its partner.
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return ::operator new(size, std::nothrow);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
