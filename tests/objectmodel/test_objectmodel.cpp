/*
 * Checks the rules that the library's COM objects keep: the order of operations in the vtable, the
 * walk through an interface map, the reference count from creation to destruction, and the
 * module's mutex, record and exported query. Small classes between the tests each set up one kind
 * of map or lifetime. A library check that fails writes a debug text and lets the call go on, so
 * the tests start a DebugCapture before the call and look for the text afterwards. Pointers that
 * QueryInterface hands out carry a reference, which enters the counts compared here.
 */
#include <dlfcn.h>

#include <cstring>

#include <gtest/gtest.h>

#include <tqsim/tqsim.h>

#include "testinterfaces.h"

namespace {

// The slot of a virtual operation, read from its member-function pointer (for a virtual function
// the pointer holds 1 + the byte offset of its slot).
template <class PMF>
size_t Slot(PMF pmf)
{
    // A member-function pointer is taken as two words, the function part and the adjustment of
    // this. With 8-byte pointers Release has byte offset 16 and is stored as 17, so (17 - 1) / 8
    // gives slot 2.
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } rep;
    // Stops the build where member-function pointers have another size, as the copy below would
    // then read the wrong bytes.
    static_assert(sizeof rep == sizeof pmf);
    std::memcpy(&rep, &pmf, sizeof rep);
    return (rep.ptr - 1) / sizeof(void*);
}

TEST(Interfaces, SlotNIsTheNthDeclaredOperation)
{
    // The cast picks the form with an IID by its signature. A derived interface goes on counting
    // after its base: IUnknown has slots 0 to 2, Foo gets 3 and Foo2 gets 4.
    EXPECT_EQ(Slot(static_cast<HRESULT (IUnknown::*)(REFIID, void**)>(&IUnknown::QueryInterface)), 0u);
    EXPECT_EQ(Slot(&IUnknown::AddRef), 1u);
    EXPECT_EQ(Slot(&IUnknown::Release), 2u);
    EXPECT_EQ(Slot(&ITestFoo::Foo), 3u);
    EXPECT_EQ(Slot(&ITestFoo2::Foo2), 4u);
    // No virtual destructor: an interface is exactly its vtable pointer.
    static_assert(sizeof(ITestFoo2) == sizeof(void*));
    static_assert(!std::has_virtual_destructor_v<ITestFoo2>);
    EXPECT_EQ(tq::uuidof<ITestFoo2>(), tq::MakeGuid("6A1D4E10-0C5B-4C33-9F4A-1E0B7F1D0002"));
}

TEST(QueryInterface, IUnknownIsTheFirstEntryInBothByteForms)
{
    auto obj = MakeObject<CTestFoo>();
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(a, b);
    // Every query for IUnknown gives this one address, so comparing IUnknown pointers tells
    // whether two interfaces belong to one object.
    EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(static_cast<ITestFoo2*>(obj.p)));

    GUID other = IID_IUnknown;  // bytes 8 to 11 read 00 C0 00 00
    // The usual form starts Data4 with C0 00; here the two bytes are swapped, and the query must
    // be answered just the same.
    other.Data4[0] = 0x00;
    other.Data4[1] = 0xC0;
    IUnknown* c = nullptr;
    ASSERT_EQ(obj->QueryInterface(other, reinterpret_cast<void**>(&c)), S_OK);
    EXPECT_EQ(c, a);
    // One reference from MakeObject and one from each of the three queries.
    EXPECT_EQ(obj->RefCount(), 4u);
    a->Release();
    b->Release();
    c->Release();
}

TEST(QueryInterface, EntriesAndMisses)
{
    auto obj = MakeObject<CTestFoo>();
    ITestFoo* foo = nullptr;
    ASSERT_EQ(obj->QueryInterface(IID_ITestFoo, reinterpret_cast<void**>(&foo)), S_OK);
    EXPECT_EQ(foo->Foo(), 1);
    ITestBar* bar = nullptr;
    ASSERT_EQ(obj->QueryInterface(&bar), S_OK);
    EXPECT_EQ(bar->Bar(), 3);
    foo->Release();
    bar->Release();

    // A value other than null, so that the check below proves that a miss writes null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(obj->QueryInterface(IID_ITestMissing, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    {
        tqsim::DebugCapture capture;
        EXPECT_EQ(obj->QueryInterface(IID_ITestFoo, nullptr), E_POINTER);
        EXPECT_NE(capture.Text().find(u"tqcom check failed"), tq::wstring::npos);
    }
    // Only the reference from MakeObject is left: the failed queries took none.
    EXPECT_EQ(obj->RefCount(), 1u);
}

// An entry function that answers its data word as the result.
HRESULT Refuse(void*, REFIID, void** ppv, DWORD_PTR dw)
{
    *ppv = nullptr;
    // The code comes from the map entry, so one function serves for E_FAIL as well as
    // E_ACCESSDENIED.
    return static_cast<HRESULT>(dw);
}

// An entry function that hands out a new object's ITestBaz.
HRESULT GiveBaz(void*, REFIID, void** ppv, DWORD_PTR)
{
    CTQComObject<CTestBaz>* baz = nullptr;
    if (FAILED(CTQComObject<CTestBaz>::CreateInstance(&baz)))
        return E_OUTOFMEMORY;
    // CreateInstance gives an object with count 0, so the reference taken here is the only one and
    // the caller's Release destroys the object.
    return baz->QueryInterface(IID_ITestBaz, ppv);
}

// The element pattern: the root is a virtual base shared by the base classes.
class CChainBase : public virtual CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ITestBar {
public:
    TQ_BEGIN_INTERFACE_MAP(CChainBase)
        TQ_INTERFACE_ENTRY(ITestBar)
    TQ_END_INTERFACE_MAP()
    STDMETHOD_(int, Bar)() override { return 30; }
};

// The map is walked from top to bottom, so the order of its entries decides. A blind function is
// asked whatever the IID, and its failure lets the walk go on. ITestFoo2 has two entries, and the
// refusal by the first keeps the second from being asked.
class CChained : public CChainBase, public ITestFoo {
public:
    TQ_BEGIN_INTERFACE_MAP(CChained)
        TQ_INTERFACE_ENTRY(ITestFoo)
        TQ_INTERFACE_ENTRY_CHAIN(CChainBase)
        TQ_INTERFACE_ENTRY_FUNC_BLIND(E_FAIL, Refuse)
        TQ_INTERFACE_ENTRY_FUNC(IID_ITestFoo2, E_ACCESSDENIED, Refuse)
        TQ_INTERFACE_ENTRY_FUNC(IID_ITestFoo2, 0, GiveBaz)
        TQ_INTERFACE_ENTRY_FUNC(IID_ITestBaz, 0, GiveBaz)
    TQ_END_INTERFACE_MAP()
    STDMETHOD_(int, Foo)() override { return 10; }
};

TEST(QueryInterface, ChainedMapsAndEntryFunctions)
{
    auto obj = MakeObject<CChained>();
    CtqComPtr<ITestBar> bar;
    ASSERT_EQ(obj->QueryInterface(IID_ITestBar, reinterpret_cast<void**>(&bar)), S_OK);
    EXPECT_EQ(bar->Bar(), 30);

    // The chained map misses and a blind function fails: the walk goes on to the entry for ITestBaz.
    CtqComPtr<ITestBaz> baz;
    ASSERT_EQ(obj->QueryInterface(IID_ITestBaz, reinterpret_cast<void**>(&baz)), S_OK);
    EXPECT_EQ(baz->Baz(), 4);

    // A failing function entry for the IID itself answers its code at once.
    void* out = nullptr;
    EXPECT_EQ(obj->QueryInterface(IID_ITestFoo2, &out), E_ACCESSDENIED);
    EXPECT_EQ(out, nullptr);
    // The blind function fails with E_FAIL here too, but the caller sees E_NOINTERFACE, the result
    // of a walk that found nothing.
    EXPECT_EQ(obj->QueryInterface(IID_ITestMissing, &out), E_NOINTERFACE);
}

// Passes ITestBar on to m_Named, and what no earlier entry answers to m_Inner. A member that is
// still null counts as a miss.
class COuter : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ITestFoo {
public:
    TQ_BEGIN_INTERFACE_MAP(COuter)
        TQ_INTERFACE_ENTRY(ITestFoo)
        TQ_INTERFACE_ENTRY_DELEGATE(IID_ITestBar, m_Named)
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_Inner)
    TQ_END_INTERFACE_MAP()

    void FinalRelease()
    {
        m_Inner.Release();
        m_Named.Release();
    }
    STDMETHOD_(int, Foo)() override { return 100; }

    CtqComPtr<IUnknown> m_Named;
    CtqComPtr<IUnknown> m_Inner;
};

TEST(QueryInterface, DelegationReachesTheInnerObject)
{
    auto outer = MakeObject<COuter>();
    void* out = nullptr;
    EXPECT_EQ(outer->QueryInterface(IID_ITestBaz, &out), E_NOINTERFACE);  // no inner object yet
    EXPECT_EQ(outer->QueryInterface(IID_ITestBar, &out), E_NOINTERFACE);

    auto inner = MakeObject<CTestBaz>();
    outer->m_Inner = inner->GetUnknown();
    CtqComPtr<ITestBaz> baz;
    ASSERT_EQ(outer->QueryInterface(IID_ITestBaz, reinterpret_cast<void**>(&baz)), S_OK);
    // The caller gets the inner object's own pointer, so its references count on the inner object
    // and not on the outer one.
    EXPECT_EQ(static_cast<ITestBaz*>(baz), static_cast<ITestBaz*>(inner.p));

    auto named = MakeObject<CTestFoo>();
    outer->m_Named = named->GetUnknown();
    CtqComPtr<ITestBar> bar;
    ASSERT_EQ(outer->QueryInterface(IID_ITestBar, reinterpret_cast<void**>(&bar)), S_OK);
    EXPECT_EQ(bar->Bar(), 3);
}

// The map begins with a function entry, which the library's check objects to. The entry for
// ITestBar comes second and must still be found.
class CBadMap : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ITestBar {
public:
    TQ_BEGIN_INTERFACE_MAP(CBadMap)
        TQ_INTERFACE_ENTRY_FUNC(IID_ITestBaz, 0, GiveBaz)
        TQ_INTERFACE_ENTRY(ITestBar)
    TQ_END_INTERFACE_MAP()
    STDMETHOD_(int, Bar)() override { return 5; }
};

TEST(QueryInterface, AMapThatDoesNotStartWithAnOffsetEntryFailsTheCheckAndGoesOn)
{
    auto obj = MakeObject<CBadMap>();
    tqsim::DebugCapture capture;
    CtqComPtr<ITestBar> bar;
    EXPECT_EQ(obj->QueryInterface(IID_ITestBar, reinterpret_cast<void**>(&bar)), S_OK);
    EXPECT_NE(capture.Text().find(u"tqcom check failed: tqcom.cpp("), tq::wstring::npos);
}

TEST(Lifetime, CreatedWithCountZeroAndDestroyedByTheLastRelease)
{
    const int live = LiveCount::Value();
    CTQComObject<CTestFoo>* p = nullptr;
    ASSERT_EQ(CTQComObject<CTestFoo>::CreateInstance(&p), S_OK);
    // CreateInstance leaves the first AddRef to the caller, while tqCreateObject below returns an
    // object that already counts 1.
    EXPECT_EQ(p->RefCount(), 0u);
    EXPECT_EQ(LiveCount::Value(), live + 1);
    EXPECT_EQ(p->AddRef(), 1u);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(LiveCount::Value(), live);

    CTQComObject<CTestFoo>* q = tqCreateObject<CTestFoo>();
    EXPECT_EQ(q->RefCount(), 1u);
    q->Release();
    EXPECT_EQ(LiveCount::Value(), live);
}

class CThrowsInConstructor : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ITestBar {
public:
    TQ_BEGIN_INTERFACE_MAP(CThrowsInConstructor)
        TQ_INTERFACE_ENTRY(ITestBar)
    TQ_END_INTERFACE_MAP()
    CThrowsInConstructor() { throw std::bad_alloc(); }
    STDMETHOD_(int, Bar)() override { return 0; }
};

TEST(Lifetime, AFailingConstructorGivesOutOfMemoryAndNoObject)
{
    // The start value is not null and is not dereferenced; it shows that a failed creation sets
    // the pointer to null.
    CTQComObject<CThrowsInConstructor>* p = reinterpret_cast<CTQComObject<CThrowsInConstructor>*>(8);
    EXPECT_EQ(CTQComObject<CThrowsInConstructor>::CreateInstance(&p), E_OUTOFMEMORY);
    EXPECT_EQ(p, nullptr);
    // tqCreateObject returns the pointer itself, so it reports the failure by throwing the
    // HRESULT.
    try {
        tqCreateObject<CThrowsInConstructor>();
        FAIL() << "no exception";
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, E_OUTOFMEMORY);
    }
}

class CSelfTouching : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public ITestFoo {
public:
    TQ_BEGIN_INTERFACE_MAP(CSelfTouching)
        TQ_INTERFACE_ENTRY(ITestFoo)
    TQ_END_INTERFACE_MAP()
    static int& Destroyed()
    {
        // The count lives outside the objects, since it is read when they are gone; the test
        // compares it with its value from before.
        static int n = 0;
        return n;
    }
    // Code run by the final release may take and give back references to the dying object.
    void FinalRelease()
    {
        ITestFoo* me = this;
        // The count goes up by two, through this call and the holder. One is given back by hand,
        // the other when the holder leaves the scope. Neither may start a second destruction.
        me->AddRef();
        CtqComPtr<ITestFoo> holder(me);
        me->Release();
        m_CountSeen = RefCount();
    }
    ~CSelfTouching() { ++Destroyed(); }
    STDMETHOD_(int, Foo)() override { return 0; }
    ULONG m_CountSeen = 0;
};

TEST(Lifetime, ReferencesTakenDuringTheFinalReleaseDoNotDestroyTwice)
{
    const int before = CSelfTouching::Destroyed();
    CTQComObject<CSelfTouching>* p = tqCreateObject<CSelfTouching>();
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(CSelfTouching::Destroyed(), before + 1);
}

// Passes the three IUnknown operations on to the base class. The destructor counts into a variable
// of the test, which can still be read after the object is deleted.
class CLight : public CtqIUnknown {
public:
    explicit CLight(int* destroyed) : m_Destroyed(destroyed) {}
    ~CLight() override { ++*m_Destroyed; }
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return InternalQueryInterface(riid, ppv); }
    STDMETHOD_(ULONG, AddRef)() override { return InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return InternalRelease(); }
    int* m_Destroyed;
};

TEST(LightObject, CountStartsAtOneAndTheDeleteFlagDecides)
{
    int destroyed = 0;
    auto* kept = new CLight(&destroyed);
    EXPECT_EQ(kept->m_RefCount, 1u);
    EXPECT_EQ(kept->AddRef(), 2u);
    EXPECT_EQ(kept->Release(), 1u);
    EXPECT_EQ(kept->Release(), 0u);  // no delete flag: reports 0 and stays for its owner
    EXPECT_EQ(destroyed, 0);
    delete kept;
    EXPECT_EQ(destroyed, 1);

    auto* owned = new CLight(&destroyed);
    // From here on the last Release deletes the object, so the test must not delete it as well.
    owned->m_DeleteOnLastRelease = true;
    IUnknown* unk = nullptr;
    EXPECT_EQ(owned->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(unk, static_cast<IUnknown*>(owned));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(owned->QueryInterface(IID_ITestFoo, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The count began at 1 and the query for IUnknown made it 2; the refused one took nothing. So
    // two releases lead to 0.
    EXPECT_EQ(owned->Release(), 1u);
    EXPECT_EQ(owned->Release(), 0u);
    EXPECT_EQ(destroyed, 2);
}

TEST(ModuleMutex, ALockByTheHolderFailsTheCheck)
{
    CTQMutex mutex;
    EXPECT_TRUE(mutex.Lock());
    tqsim::DebugCapture capture;
    // The same thread gets the lock a second time, with the failed check as a warning, so it has
    // to unlock twice. The capture starts after the first Lock, so the text comes from the second.
    EXPECT_TRUE(mutex.Lock());
    EXPECT_NE(capture.Text().find(u"tqcom check failed"), tq::wstring::npos);
    mutex.Unlock();
    mutex.Unlock();
}

TEST(ModuleRecord, SetOnceOnly)
{
    TQ_MODULE_RECORD first{sizeof(TQ_MODULE_RECORD), nullptr, nullptr};
    TQ_MODULE_RECORD second = first;
    // The record is global to the process: it is put aside, set to null so that the first call
    // finds it unset, and restored at the end.
    TQ_MODULE_RECORD* saved = g_tqModuleRecord;
    g_tqModuleRecord = nullptr;
    tqSetModuleRecord(&first);
    EXPECT_EQ(g_tqModuleRecord, &first);
    tqsim::DebugCapture capture;
    tqSetModuleRecord(&second);
    EXPECT_NE(capture.Text().find(u"tqcom check failed"), tq::wstring::npos);
    g_tqModuleRecord = saved;
}

TEST(ModuleInfo, ExportedWithCLinkage)
{
    // The symbol is looked up by its plain name in the running program, which works only if it is
    // exported without C++ name decoration.
    auto query = reinterpret_cast<HRESULT (*)(int32_t, uint32_t*)>(dlsym(RTLD_DEFAULT, "TQGetModuleInfo"));
    ASSERT_NE(query, nullptr);
    const struct {
        int32_t kind;
        HRESULT result;
        uint32_t value;
    } cases[] = {
        {1, S_OK, 0},
        {2, E_FAIL, 0xABCDEF01u},
        {0, E_FAIL, 0xABCDEF01u},
        {-1, E_FAIL, 0xABCDEF01u},
    };
    for (const auto& c : cases) {
        // The value is filled in beforehand, so the table can show that kind 1 writes 0 and that
        // the refused kinds leave it untouched.
        uint32_t value = 0xABCDEF01u;
        EXPECT_EQ(query(c.kind, &value), c.result) << c.kind;
        EXPECT_EQ(value, c.value) << c.kind;
    }
    EXPECT_EQ(query(1, nullptr), E_POINTER);
}

}  // namespace
