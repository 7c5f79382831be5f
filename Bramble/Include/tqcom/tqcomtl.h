// The object library's templates: the root with its reference count, the object template that
// completes a class, the interface-map macros, the owning pointer and the collection helpers.
#pragma once

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <objbase.h>
#include <tqcom/tqcomimpl.h>

// ---------------------------------------------------------------------------------------------
// Offsets for interface maps.

// The offset of a non-virtual base within Derived: a constant adjustment that touches no object.
template <class Base, class Derived>
inline DWORD_PTR tqOffsetOfBase() noexcept
{
    static_assert(std::is_base_of_v<Base, Derived>, "not a base of the class");
    return reinterpret_cast<DWORD_PTR>(static_cast<Base*>(reinterpret_cast<Derived*>(8))) - 8;
}

// The same for an interface that is reached through one particular base (ambiguous bases).
template <class Base, class Through, class Derived>
inline DWORD_PTR tqOffsetOfBase2() noexcept
{
    return reinterpret_cast<DWORD_PTR>(static_cast<Base*>(static_cast<Through*>(reinterpret_cast<Derived*>(8)))) - 8;
}

// The byte offset of a data member within C, also for a member declared in a base of C: the
// conversion of the member pointer adjusts it for the base's place.
template <class C, class M, class B>
inline DWORD_PTR tqOffsetOfMember(M B::*member) noexcept
{
    M C::*inC = member;
    std::ptrdiff_t offset;
    static_assert(sizeof inC == sizeof offset, "a data member pointer is its offset");
    std::memcpy(&offset, &inC, sizeof offset);
    return static_cast<DWORD_PTR>(offset);
}

template <class Base, class Derived>
struct TqChainData {
    static const TQ_CHAINDATA* Get() noexcept
    {
        static const TQ_CHAINDATA data = {tqOffsetOfBase<Base, Derived>(), &Base::_GetEntries};
        return &data;
    }
};

// ---------------------------------------------------------------------------------------------
// Interface maps, declared inside the class as a table:
//
//   TQ_BEGIN_INTERFACE_MAP(CvxwPackageInfo)
//       TQ_INTERFACE_ENTRY(IvxwPackageInfo)
//       TQ_INTERFACE_ENTRY_CHAIN(CvxwBase)
//       TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
//   TQ_END_INTERFACE_MAP()
//
// The first entry answers IUnknown and is the object's identity.

#define TQ_BEGIN_INTERFACE_MAP(cls)                                                               \
public:                                                                                           \
    typedef cls _TqMapClass;                                                                      \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) noexcept                        \
    {                                                                                             \
        return CTQComObjectRootBase::InternalQueryInterface(this, _GetEntries(), iid, ppvObject); \
    }                                                                                             \
    IUnknown* GetUnknown() noexcept                                                               \
    {                                                                                             \
        return reinterpret_cast<IUnknown*>(reinterpret_cast<char*>(this) + _GetEntries()->dw);    \
    }                                                                                             \
    static const TQ_INTMAP_ENTRY* _GetEntries() noexcept                                          \
    {                                                                                             \
        static const TQ_INTMAP_ENTRY _entries[] = {
// An interface of the class, answered for its own IID.
#define TQ_INTERFACE_ENTRY(I) {&tq::uuidof<I>(), tqOffsetOfBase<I, _TqMapClass>(), TQ_OFFSET_ENTRY},
// An interface that the class has on more than one path, taken through the base Through.
#define TQ_INTERFACE_ENTRY2(I, Through) \
    {&tq::uuidof<I>(), tqOffsetOfBase2<I, Through, _TqMapClass>(), TQ_OFFSET_ENTRY},
// Another IID answered by the interface I (an older version answered by a newer one).
#define TQ_INTERFACE_ENTRY_IID(iid, I) {&(iid), tqOffsetOfBase<I, _TqMapClass>(), TQ_OFFSET_ENTRY},
// Go on in the map of a base class.
#define TQ_INTERFACE_ENTRY_CHAIN(Base) \
    {nullptr, reinterpret_cast<DWORD_PTR>(TqChainData<Base, _TqMapClass>::Get()), tqChainInterfaceMap},
// Ask the inner object held in member (an IUnknown pointer) for iid, or for any IID.
#define TQ_INTERFACE_ENTRY_DELEGATE(iid, member) \
    {&(iid), tqOffsetOfMember<_TqMapClass>(&_TqMapClass::member), tqDelegateInterface},
#define TQ_INTERFACE_ENTRY_DELEGATE_BLIND(member) \
    {nullptr, tqOffsetOfMember<_TqMapClass>(&_TqMapClass::member), tqDelegateInterface},
// An entry function of the class's own, for iid or for any IID.
#define TQ_INTERFACE_ENTRY_FUNC(iid, dw, func) {&(iid), static_cast<DWORD_PTR>(dw), func},
#define TQ_INTERFACE_ENTRY_FUNC_BLIND(dw, func) {nullptr, static_cast<DWORD_PTR>(dw), func},
#define TQ_END_INTERFACE_MAP() \
    {nullptr, 0, nullptr}      \
    }                          \
    ;                          \
    return _entries;           \
    }

// ---------------------------------------------------------------------------------------------
// Reference counting.

class CTQComMultiThreadModelNoCS {
public:
    static ULONG Increment(ULONG* p) noexcept { return InterlockedIncrement(p); }
    static ULONG Decrement(ULONG* p) noexcept { return InterlockedDecrement(p); }
};

template <class ThreadModel>
class CTQComObjectRootEx : public CTQComObjectRootBase {
public:
    ULONG InternalAddRef() noexcept { return ThreadModel::Increment(&m_lRefs); }
    ULONG InternalRelease() noexcept { return ThreadModel::Decrement(&m_lRefs); }
    ULONG RefCount() const noexcept { return __atomic_load_n(&m_lRefs, __ATOMIC_ACQUIRE); }

    ULONG m_lRefs = 0;
};

// The object template: completes class T with IUnknown's three operations, a factory and a
// destruction that runs T's final release. A class may replace the counting step of Release by
// declaring an InternalRelease of its own; the deletion at 0 stays the template's.
template <class T>
class CTQComObject : public T {
public:
    typedef T _BaseClass;

    CTQComObject() = default;

    // Destruction: count 1 first, so that references taken and given back during the final
    // release cannot reach 0 a second time.
    virtual ~CTQComObject()
    {
        __atomic_store_n(&this->m_lRefs, 1u, __ATOMIC_RELEASE);
        this->FinalRelease();
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override
    {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(tq::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

    STDMETHOD_(ULONG, AddRef)() override
    {
        TQ_CHECK(this->RefCount() != 0xFFFFFFFFu);
        return this->InternalAddRef();
    }

    STDMETHOD_(ULONG, Release)() override
    {
        TQ_CHECK(static_cast<LONG>(this->RefCount()) > 0);
        const ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }

    // The new object comes with count 0: the caller takes the first reference. Never throws.
    static HRESULT CreateInstance(CTQComObject<T>** pp) noexcept
    {
        TQ_CHECK(pp != nullptr);
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        CTQComObject<T>* p = nullptr;
        try {
            p = new CTQComObject<T>();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        TQ_CHECK(p->RefCount() == 0);
        // A class that hands itself out while it is being set up does so in FinalConstruct, once
        // the object is complete; the count is held at 1 meanwhile, so that references taken and
        // given back cannot delete it. A failure deletes the object and is the result.
        if constexpr (HasFinalConstruct<T>(0)) {
            p->InternalAddRef();
            HRESULT hr = E_FAIL;
            try {
                hr = p->FinalConstruct();
            } catch (HRESULT thrown) {
                hr = thrown;
            } catch (...) {
                hr = E_FAIL;
            }
            p->InternalRelease();
            if (FAILED(hr)) {
                delete p;
                return hr;
            }
        }
        *pp = p;
        return S_OK;
    }

private:
    template <class U>
    static constexpr auto HasFinalConstruct(int) -> decltype(std::declval<U&>().FinalConstruct(), bool())
    {
        return true;
    }
    template <class U>
    static constexpr bool HasFinalConstruct(long)
    {
        return false;
    }

public:
};

// The IUnknown through which a held pointer is counted: the pointer itself for an interface, the
// identity entry of the map for an object class with several interfaces.
template <class T>
inline IUnknown* tqUnknownOf(T* p) noexcept
{
    if constexpr (std::is_convertible_v<T*, IUnknown*>)
        return p;
    else
        return p->GetUnknown();
}

// ---------------------------------------------------------------------------------------------
// The owning interface pointer.

template <class T>
class CtqComPtr {
public:
    CtqComPtr() noexcept = default;
    CtqComPtr(std::nullptr_t) noexcept {}
    CtqComPtr(T* lp) noexcept : p(lp)
    {
        if (p)
            tqUnknownOf(p)->AddRef();
    }
    CtqComPtr(const CtqComPtr& other) noexcept : CtqComPtr(other.p) {}
    CtqComPtr(CtqComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CtqComPtr() { Release(); }

    // Releases the held pointer, if any; the holder is null before the release runs, so code
    // that the release reaches never sees a dying object here.
    void Release() noexcept
    {
        T* old = p;
        p = nullptr;
        if (old)
            tqUnknownOf(old)->Release();
    }

    // Keeps the current pointer when lp denotes the same object (even through another
    // interface). Otherwise the new pointer is referenced before the old one is released: the old
    // object may be all that keeps the new one alive.
    T* operator=(T* lp) noexcept
    {
        if (!IsEqualObject(lp)) {
            if (lp)
                tqUnknownOf(lp)->AddRef();
            T* old = p;
            p = lp;
            if (old)
                tqUnknownOf(old)->Release();
        }
        return p;
    }
    T* operator=(const CtqComPtr& other) noexcept { return *this = other.p; }
    CtqComPtr& operator=(CtqComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            T* old = p;
            p = other.p;
            other.p = nullptr;
            if (old)
                tqUnknownOf(old)->Release();
        }
        return *this;
    }
    T* operator=(std::nullptr_t) noexcept
    {
        Release();
        return nullptr;
    }

    // True when both denote the same object, compared through their IUnknown; a refused query
    // or an exception during the comparison answers false.
    template <class Q>
    bool IsEqualObject(Q* other) const noexcept
    {
        if (!p && !other)
            return true;
        if (!p || !other)
            return false;
        try {
            IUnknown* mine = nullptr;
            IUnknown* theirs = nullptr;
            tqUnknownOf(p)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
            tqUnknownOf(other)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
            const bool same = mine && theirs && mine == theirs;
            if (mine)
                mine->Release();
            if (theirs)
                theirs->Release();
            return same;
        } catch (...) {
            return false;
        }
    }
    bool IsEqualObject(std::nullptr_t) const noexcept { return !p; }

    // Gives up the holder's reference and answers the held object's interface iid (with the
    // reference that query added), or null when there is none.
    void* DetachAs(REFIID iid) noexcept
    {
        void* out = nullptr;
        if (p) {
            if (FAILED(tqUnknownOf(p)->QueryInterface(iid, &out)))
                out = nullptr;
            Release();
        }
        return out;
    }
    template <class Q>
    Q* DetachAs() noexcept
    {
        return static_cast<Q*>(DetachAs(tq::uuidof<Q>()));
    }

    // Takes over a reference the caller owns, and the reverse.
    void Attach(T* lp) noexcept
    {
        T* old = p;
        p = lp;
        if (old)
            tqUnknownOf(old)->Release();
    }
    T* Detach() noexcept
    {
        T* out = p;
        p = nullptr;
        return out;
    }
    HRESULT CopyTo(T** pp) const noexcept
    {
        if (!pp)
            return E_POINTER;
        *pp = p;
        if (p)
            tqUnknownOf(p)->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (!p)
            return E_POINTER;
        return tqUnknownOf(p)->QueryInterface(tq::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

    operator T*() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    T* operator->() const noexcept { return p; }
    // For out-parameters: the holder must be empty.
    T** operator&() noexcept
    {
        TQ_CHECK(p == nullptr);
        return &p;
    }
    bool operator!() const noexcept { return !p; }
    T* get() const noexcept { return p; }

    T* p = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Creation and collection helpers.

// Creates an object of class T with one reference; a failing code is thrown as an HRESULT.
template <class T>
CTQComObject<T>* tqCreateObject()
{
    CTQComObject<T>* p = nullptr;
    const HRESULT hr = CTQComObject<T>::CreateInstance(&p);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    p->AddRef();
    return p;
}

template <class V>
inline V* tqRawPointer(V* v) noexcept
{
    return v;
}
template <class V>
inline V* tqRawPointer(const CtqComPtr<V>& v) noexcept
{
    return v.p;
}

// Copies every value of an ordered map of object pointers, asked for iid, into a new array from
// the task allocator (the caller frees it and releases the entries). An entry is null when the
// value is null or refuses the interface.
template <class I, class Map>
HRESULT tqCollectInterfaces(const Map& map, REFIID iid, I*** ppArray, ULONG* pCount)
{
    if (!ppArray || !pCount)
        return E_POINTER;
    *ppArray = nullptr;
    *pCount = static_cast<ULONG>(map.size());
    if (map.empty())
        return S_OK;
    auto** array = static_cast<I**>(CoTaskMemAlloc(map.size() * sizeof(I*)));
    if (!array) {
        *pCount = 0;
        return E_OUTOFMEMORY;
    }
    size_t i = 0;
    for (const auto& entry : map) {
        auto* value = tqRawPointer(entry.second);
        void* out = nullptr;
        if (value && FAILED(tqUnknownOf(value)->QueryInterface(iid, &out)))
            out = nullptr;
        array[i++] = static_cast<I*>(out);
    }
    *ppArray = array;
    return S_OK;
}

template <class Map>
HRESULT tqCollectUnknowns(const Map& map, IUnknown*** ppArray, ULONG* pCount)
{
    return tqCollectInterfaces(map, IID_IUnknown, ppArray, pCount);
}
