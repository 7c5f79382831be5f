// How an interface is declared: an abstract struct with no virtual destructor, IUnknown's three
// slots first and each version deriving from the one before, so that the n-th declared operation
// is slot n. TQ_INTERFACE declares the struct together with its IID.
#pragma once

#include <type_traits>

#include <guiddef.h>

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" type STDAPICALLTYPE

namespace tq {

template <class T>
struct IidTag {
};

// The IID of interface I, as declared with TQ_INTERFACE or TQ_DECLARE_IID.
template <class I>
inline const IID& uuidof() noexcept
{
    return tqIIDOf(IidTag<std::remove_cv_t<I>>{});
}

}  // namespace tq

// Associates an IID with an interface type declared elsewhere.
#define TQ_DECLARE_IID(Name, text)     \
    struct Name;                       \
    TQ_DEFINE_GUID(IID_##Name, text);  \
    inline const IID& tqIIDOf(tq::IidTag<Name>) noexcept \
    {                                  \
        return IID_##Name;             \
    }

// TQ_INTERFACE(IvxwFoo2, IvxwFoo, "XXXXXXXX-...") { STDMETHOD(Bar)(int) PURE; };
#define TQ_INTERFACE(Name, Base, text) \
    TQ_DECLARE_IID(Name, text)         \
    struct Name : public Base

#define IID_PPV_ARGS(pp) \
    tq::uuidof<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), reinterpret_cast<void**>(pp)
