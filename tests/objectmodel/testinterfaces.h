// Interfaces and classes shared by the object-model tests.
#pragma once

#include <tqcom/tqcom.h>

TQ_INTERFACE(ITestFoo, IUnknown, "6A1D4E10-0C5B-4C33-9F4A-1E0B7F1D0001")
{
    STDMETHOD_(int, Foo)() PURE;
};

TQ_INTERFACE(ITestFoo2, ITestFoo, "6A1D4E10-0C5B-4C33-9F4A-1E0B7F1D0002")
{
    STDMETHOD_(int, Foo2)() PURE;
};

TQ_INTERFACE(ITestBar, IUnknown, "6A1D4E10-0C5B-4C33-9F4A-1E0B7F1D0003")
{
    STDMETHOD_(int, Bar)() PURE;
};

TQ_INTERFACE(ITestBaz, IUnknown, "6A1D4E10-0C5B-4C33-9F4A-1E0B7F1D0004")
{
    STDMETHOD_(int, Baz)() PURE;
};

TQ_DEFINE_GUID(IID_ITestMissing, "6A1D4E10-0C5B-4C33-9F4A-1E0B7F1D00FF");

// Counts live objects of the test classes, so tests can see destruction.
struct LiveCount {
    static int& Value()
    {
        static int v = 0;
        return v;
    }
};

// Two interfaces, the newer version also answering the older one's IID.
class CTestFoo : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ITestFoo2, public ITestBar {
public:
    TQ_BEGIN_INTERFACE_MAP(CTestFoo)
        TQ_INTERFACE_ENTRY(ITestFoo2)
        TQ_INTERFACE_ENTRY(ITestFoo)
        TQ_INTERFACE_ENTRY(ITestBar)
    TQ_END_INTERFACE_MAP()

    CTestFoo() { ++LiveCount::Value(); }
    ~CTestFoo() { --LiveCount::Value(); }

    STDMETHOD_(int, Foo)() override { return 1; }
    STDMETHOD_(int, Foo2)() override { return 2; }
    STDMETHOD_(int, Bar)() override { return 3; }
};

class CTestBaz : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ITestBaz {
public:
    TQ_BEGIN_INTERFACE_MAP(CTestBaz)
        TQ_INTERFACE_ENTRY(ITestBaz)
    TQ_END_INTERFACE_MAP()

    CTestBaz() { ++LiveCount::Value(); }
    ~CTestBaz() { --LiveCount::Value(); }
    STDMETHOD_(int, Baz)() override { return 4; }
};

template <class T>
CtqComPtr<CTQComObject<T>> MakeObject()
{
    CTQComObject<T>* p = nullptr;
    if (FAILED(CTQComObject<T>::CreateInstance(&p)))
        return nullptr;
    return CtqComPtr<CTQComObject<T>>(p);
}
