// The base of every object the plug-in cache keeps: the type descriptors, the application
// personality and the code-generator entry. The cache writes and reads each object through it
// and recreates objects by their kind numbers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <tqcom/tqexport.h>

class CvxwPluginModule;
class CvxwPluginManager;
class CvxwInStream;
class CvxwOutStream;

class VXW_INTERNAL CvxwCacheable {
public:
    // Kind numbers, written first in every cache record.
    static constexpr uint32_t kBlockKind = 0;
    static constexpr uint32_t kBlockletKind = 1;
    static constexpr uint32_t kDataTypeKind = 2;
    static constexpr uint32_t kToolKind = 3;
    static constexpr uint32_t kSessionItemKind = 4;
    static constexpr uint32_t kStyleKind = 5;
    static constexpr uint32_t kCodeGeneratorKind = 6;
    static constexpr uint32_t kAppPersonalityKind = 10;
    static constexpr uint32_t kSubclassKind = 11;
    static constexpr uint32_t kUserDefinedStepKind = 12;

    CvxwCacheable() = default;
    CvxwCacheable(const CvxwCacheable&) = delete;
    CvxwCacheable& operator=(const CvxwCacheable&) = delete;

    // The table of every cacheable class, in this order.
    virtual ~CvxwCacheable();
    // Binds the object to its module's live object, loading the module when needed.
    virtual void EnsureLoaded() = 0;
    // Called by the cache reader right after it made the object, before Read.
    virtual void OnConstructed();
    // The kind (u32), then the module index (u32, 0xFFFFFFFF for none) on the live manager; each
    // class then writes its own fields.
    virtual void Write(CvxwOutStream& out);
    // The module index (the kind was read by the caller), resolved on the manager by the
    // constructing-manager rule; each class then reads its own fields.
    virtual void Read(CvxwInStream& in);
    virtual uint32_t GetKind() const = 0;

    // Has the manager load the object's module (which registers again and so binds the object).
    // Nothing happens for an object of no module.
    void Load();

    // The object's EnsureLoaded: loads its module the first time it is used unbound, once also
    // when threads race. The manager lock is taken before the load lock: the module's
    // registration takes the manager lock, and nothing may wait for it while holding the load
    // lock. Registration binds under the manager lock, so once isBound was seen true there, every
    // field the binding stored is visible to a thread that finds m_BindingSeen set, and later
    // uses skip the locks. A module that fails to load leaves the object unbound; the next use
    // tries again (a module loaded already is not loaded twice).
    void LoadOnDemand(const std::function<bool()>& isBound);

    // Reads one cached object: its kind, then the object of that kind (a descriptor with one
    // reference for the caller, a code-generator entry owned by the caller), OnConstructed, then
    // Read. An unknown kind is reported and thrown as a stream exception; a failing read releases
    // the object and passes the failure on.
    static CvxwCacheable* Construct(CvxwInStream& in);
    // Gives up an object Construct made: a descriptor's reference is released, an entry deleted.
    static void Discard(CvxwCacheable* object);

    // While one lives on a thread, module indices written and read there are those of its
    // manager's module list instead of the process's manager: the cache reader runs before the
    // manager it fills is published, and tests read records into managers of their own.
    class VXW_INTERNAL ManagerScope {
    public:
        explicit ManagerScope(CvxwPluginManager* manager);
        ~ManagerScope();
        ManagerScope(const ManagerScope&) = delete;
        ManagerScope& operator=(const ManagerScope&) = delete;

    private:
        CvxwPluginManager* m_Previous;
    };

    // The module that registered the object; not owned, null for none.
    CvxwPluginModule* m_Module = nullptr;

protected:
    // Set by LoadOnDemand once it found the object bound under the manager's lock.
    std::atomic<bool> m_BindingSeen{false};
};
