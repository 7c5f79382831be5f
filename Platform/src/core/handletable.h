// The stand-in's one handle table: kernel objects, files, windows, modules, GDI objects, image
// lists, registry keys and global memory all get their handles here. Values fit in 32 bits, are
// multiples of 4, never 0 and never all ones, and are not reused soon after a close.
#pragma once

#include <memory>

#include <windef.h>

namespace tqplat {

enum class HandleKind : uint8_t {
    Event,
    Mutex,
    Semaphore,
    Thread,
    Process,
    FileMapping,
    File,
    FindFile,
    Module,
    Window,
    GdiObject,
    ImageList,
    RegistryKey,
    GlobalMemory,
    Other,
};

class HandleObject {
public:
    explicit HandleObject(HandleKind kind) : m_Kind(kind) {}
    virtual ~HandleObject() = default;
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    HandleKind Kind() const { return m_Kind; }
    // Called when a handle to the object is closed (the object may have further handles).
    virtual void OnHandleClosed() {}

private:
    HandleKind m_Kind;
};

// Inserts the object under a new value; 0 when the table is full.
uint32_t InsertHandle(std::shared_ptr<HandleObject> object);
// The object behind a value, or null for a closed or unknown value.
std::shared_ptr<HandleObject> LookupHandle(uint32_t value);
// Removes the value; the object (returned) lives on while other handles or users hold it.
std::shared_ptr<HandleObject> RemoveHandle(uint32_t value);

// The 32-bit value of a handle of any pointer type, and back.
inline uint32_t HandleValue(const void* handle)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}
template <class H = HANDLE>
inline H ToHandle(uint32_t value)
{
    return reinterpret_cast<H>(static_cast<uintptr_t>(value));
}

// The object of the given kind and class behind a handle, or null.
template <class T>
std::shared_ptr<T> LookupAs(const void* handle, HandleKind kind)
{
    std::shared_ptr<HandleObject> object = LookupHandle(HandleValue(handle));
    if (!object || object->Kind() != kind)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}

}  // namespace tqplat
