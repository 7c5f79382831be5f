/*
 * Keeps the process-wide map from 32-bit handle values to shared objects, with one mutex guarding
 * the map and the next value to hand out. Lookup returns a shared reference, so an object in use
 * survives the removal of its handle by another thread.
 */
#include "handletable.h"

#include <tqsim/kernel.h>

#include <mutex>
#include <unordered_map>

namespace tqplat {

namespace {

constexpr uint32_t kFirst = 0x104;
constexpr uint32_t kLast = 0x3FFFFFFC;

struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<HandleObject>> entries;
    uint32_t next = kFirst;
};

Table& TheTable()
{
    static Table* table = new Table;  // outlives every static destructor that may close a handle
    return *table;
}

}  // namespace

uint32_t InsertHandle(std::shared_ptr<HandleObject> object)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    // The limit is one below the number of possible values, so the search below is sure to find a
    // free one.
    if (t.entries.size() >= (kLast - kFirst) / 4)
        return 0;
    // Values rise until they wrap, so a stale handle does not name a new object soon.
    while (t.entries.count(t.next))
        t.next = t.next >= kLast ? kFirst : t.next + 4;
    const uint32_t value = t.next;
    t.next = t.next >= kLast ? kFirst : t.next + 4;
    t.entries.emplace(value, std::move(object));
    return value;
}

std::shared_ptr<HandleObject> LookupHandle(uint32_t value)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(value);
    return it == t.entries.end() ? nullptr : it->second;
}

std::shared_ptr<HandleObject> RemoveHandle(uint32_t value)
{
    std::shared_ptr<HandleObject> object;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(value);
        if (it == t.entries.end())
            return nullptr;
        object = std::move(it->second);
        t.entries.erase(it);
    }
    // Runs after the lock is released, so an object's close handler can use the table without
    // deadlocking on the mutex.
    object->OnHandleClosed();
    return object;
}

}  // namespace tqplat

size_t tqsim::OpenHandleCount()
{
    tqplat::Table& t = tqplat::TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.size();
}
