// Helpers of the element-base tests: a plug-in object of the tests' own, an element class on the
// base around it (its chunk-name rule chosen per test), a task with a listener that records the
// hints it delivers, and the byte forms of the typed streams for hand-written fixtures.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <oleauto.h>
#include <tqstream/tqstream.h>
#include <Task/Elements/EBase.h>
#include <Task/Elements/EParamData.h>
#include <Task/Elements/ParameterBinding.h>
#include <Task/Model/Task.h>

#include "kit/fixture.h"
#include "kit/bytes.h"
#include "kit/hints.h"

namespace elementbase {

using tqkit::AllBytes;
using tqkit::Bytes;
using tqkit::Child;
using tqkit::ChildNames;
using tqkit::Header;
using tqkit::NewStream;
using tqkit::Text;
using tqkit::U32;
using tqkit::Units;
using tqkit::operator+;

inline void WriteBytes(ItqStream* s, const Bytes& b)
{
    ULONG written = 0;
    ASSERT_EQ(s->Write(b.data(), static_cast<ULONG>(b.size()), &written), S_OK);
    ASSERT_EQ(written, b.size());
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
}

// A plug-in object: four bytes of its own data, written and read raw by Serialize. Records the
// flags it was handed and when it was released; it can be told to fail or to lack IvxwBase.
class TestPlugin : public IvxwBase {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || (IsEqualGUID(iid, tq::uuidof<IvxwBase>()) && !m_NoBase))
            *out = static_cast<IvxwBase*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            m_ReleasedAfterCleanups = m_CleanupsSeen ? m_CleanupsSeen->load() : 0;
        return left;
    }
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override
    {
        m_Flags.push_back(flags);
        if (m_Fail)
            return E_FAIL;
        ULONG done = 0;
        if (flags & 0x2)
            return stream->Write(m_Data, sizeof m_Data, &done);
        const HRESULT hr = stream->Read(m_Data, sizeof m_Data, &done);
        return FAILED(hr) || done != sizeof m_Data ? E_FAIL : S_OK;
    }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    unsigned char m_Data[4] = {0xD1, 0xD2, 0xD3, 0xD4};
    std::vector<ULONG> m_Flags;
    bool m_Fail = false;
    bool m_NoBase = false;
    std::atomic<ULONG> m_Refs{1};
    const std::atomic<int>* m_CleanupsSeen = nullptr;
    int m_ReleasedAfterCleanups = -1;
};

// Where an element keeps its plug-in's data.
enum class Chunk {
    Inline,          // the base's rule: always in the element's stream
    UnlessInline,    // "vxwPluginData", in the element's stream in inline mode (blocks, data, ...)
    Always,          // "vxwPluginData" always (tools, styles)
};

class TestElement : public CvxwEBase {
public:
    TQ_BEGIN_INTERFACE_MAP(TestElement)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBase5, IvxwEBase5)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
    TQ_END_INTERFACE_MAP()

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    void Init(TestPlugin* plugin, CvxwTask* task, const tq::wstring& name)
    {
        InitBase(static_cast<IvxwBase*>(plugin), nullptr, task, name);
        RegisterLiveObject();
    }
    void OnLastRelease() noexcept override
    {
        ++m_Cleanups;
        if (m_DuringCleanup)
            m_DuringCleanup();
    }

    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override
    {
        workArea = m_WorkArea;
        return S_OK;
    }
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override
    {
        workArea = m_WorkArea;
        return S_OK;
    }
    STDMETHOD(GetTypeName)(BSTR* name) override
    {
        *name = SysAllocString(u"Test");
        return S_OK;
    }
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override
    {
        if (m_Chunk == Chunk::Inline)
            return CvxwEBase::GetPluginDataChunkName(name, inlineMode);
        name = m_Chunk == Chunk::UnlessInline && inlineMode ? u"" : kvxwPluginDataChunk;
        return S_OK;
    }

    Chunk m_Chunk = Chunk::UnlessInline;
    CtqComPtr<IUnknown> m_WorkArea;
    std::atomic<int> m_Cleanups{0};
    std::function<void()> m_DuringCleanup;
};

using RecordingListener = tqkit::RecordingListener;

class ElementBaseTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        task->AddHintListener(&listener);
    }
    void TearDown() override
    {
        listener.Clear();
        task = nullptr;
        // Hints of the task's end may name its blocks: they go before the plug-ins do.
        listener.Clear();
        CtqStreamBase::SetStreamVersion(0, 0, 0);
        tqkit::PluginKitTest::TearDown();
    }

    // A bound element with one reference for the test.
    CtqComPtr<CTQComObject<TestElement>> MakeElement(TestPlugin& plugin, const tq::wstring& name = u"Step",
                                                     Chunk chunk = Chunk::UnlessInline, bool inTask = true)
    {
        CtqComPtr<CTQComObject<TestElement>> element = tqCreateObject<TestElement>();
        element->Release();
        element->m_Chunk = chunk;
        element->Init(&plugin, inTask ? static_cast<CvxwTask*>(task.get()) : nullptr, name);
        return element;
    }
    bool Enter() { return task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false); }
    void Exit() { task->DoModifyExit(0, 0, true); }

    // The delivered hints that name the plug-in object among their changed elements (or changed
    // data elements).
    size_t HintsNaming(TestPlugin& plugin, bool data = false)
    {
        size_t n = 0;
        for (const auto& hint : listener.Hints()) {
            const auto& set = data ? hint->m_ChangedDataElements : hint->m_ChangedElements;
            for (const auto& entry : set)
                if (entry.get() == static_cast<IvxwBase*>(&plugin))
                    ++n;
        }
        return n;
    }
    size_t ChangedElementsRecorded()
    {
        CtqSingleLock lock(task->m_ChangedElementLock);
        return task->m_ChangedElements.size();
    }
    size_t UndoCount() { return task->GetUndoStack()->GetCount(); }

    // A plug-in object that lives as long as the fixture.
    TestPlugin& NewPlugin() { return plugins.emplace_back(); }

    // Declared first, so that they outlive the task and the hints that refer to them.
    TestPlugin plugin, other;
    std::deque<TestPlugin> plugins;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    RecordingListener listener;
};


// ---- Programmatic parameters -------------------------------------------------------------------

// A plug-in's parameter object: the first interface always, the second and third when asked to
// have them. Answers values of its own so that forwarding shows, and records what it is told of
// its binding.
class TestParameter : public IvxwProgrammaticParameter, public IvxwProgrammaticParameter3 {
public:
    TestParameter(const char16_t* name, bool second, bool third, ULONG flags)
        : m_Name(name ? name : u""), m_NoName(name == nullptr), m_Second(second), m_Third(third), m_Flags(flags)
    {
    }
    virtual ~TestParameter() = default;
    IUnknown* GetUnknown() { return static_cast<IvxwProgrammaticParameter*>(this); }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxwProgrammaticParameter>()))
            *out = static_cast<IvxwProgrammaticParameter*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxwProgrammaticParameter2>()) && m_Second)
            *out = static_cast<IvxwProgrammaticParameter2*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxwProgrammaticParameter3>()) && m_Third)
            *out = static_cast<IvxwProgrammaticParameter3*>(this);
        else if (IsEqualGUID(iid, m_ExtraIid) && !IsEqualGUID(m_ExtraIid, GUID_NULL))
            *out = static_cast<IvxwProgrammaticParameter*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHOD(GetName)(BSTR* name) override
    {
        *name = m_NoName ? nullptr : SysAllocStringLen(m_Name.data(), static_cast<UINT>(m_Name.size()));
        return S_OK;
    }
    STDMETHOD(GetDescription)(BSTR* description) override
    {
        *description = SysAllocString(u"described");
        return S_OK;
    }
    STDMETHOD(GetValue)(VARIANT* value) override
    {
        value->vt = VT_I4;
        value->lVal = m_Value;
        return S_OK;
    }
    STDMETHOD(SetValue)(const VARIANT* value) override
    {
        m_Value = value->lVal;
        return S_OK;
    }
    STDMETHOD(GetDataType)(GUID* type) override
    {
        *type = kType;
        return S_OK;
    }
    STDMETHOD(SetBoundData)(IvxwEData* data) override
    {
        std::lock_guard<std::mutex> guard(m_BoundLock);
        m_BoundCalls.push_back(data);
        return S_OK;
    }

    STDMETHOD(GetUnits)(BSTR* units) override
    {
        *units = SysAllocString(u"mm");
        return S_OK;
    }
    STDMETHOD(GetDefaultValue)(VARIANT* value) override
    {
        value->vt = VT_I4;
        value->lVal = 7;
        return S_OK;
    }
    STDMETHOD(GetFlags)(ULONG* flags) override
    {
        *flags = m_Flags;
        return S_OK;
    }
    // The framework answers these itself; reaching the plug-in's object is a fault.
    STDMETHOD(HasChildren)() override { return E_UNEXPECTED; }
    STDMETHOD(GetParent)(int, IvxwProgrammaticParameter**) override { return E_UNEXPECTED; }
    STDMETHOD(GetChildren)(IvxwProgrammaticParameter***, ULONG*) override { return E_UNEXPECTED; }
    STDMETHOD(HasGroupMembers)() override { return E_UNEXPECTED; }
    STDMETHOD(GetGroup)(int, IvxwProgrammaticParameter**) override { return E_UNEXPECTED; }
    STDMETHOD(GetGroupMembers)(IvxwProgrammaticParameter***, ULONG*) override { return E_UNEXPECTED; }
    STDMETHOD(GetRange)(VARIANT* minimum, VARIANT* maximum) override
    {
        minimum->vt = maximum->vt = VT_I4;
        minimum->lVal = -3;
        maximum->lVal = 9;
        return S_OK;
    }
    STDMETHOD(GetOwner)(IUnknown**) override { return E_UNEXPECTED; }
    STDMETHOD(CheckValue)(const VARIANT* value) override { return value->lVal <= 9 ? S_OK : kOutOfRange; }

    STDMETHOD(GetLoopingSource)(IUnknown** source) override
    {
        *source = nullptr;
        return kLoopingAnswer;
    }
    STDMETHOD(SetLoopingSource)(IUnknown*) override { return kLoopingAnswer; }
    STDMETHOD(SetLoopValue)(ULONG iteration, double value) override
    {
        m_LoopIteration = iteration;
        m_LoopValue = value;
        return S_OK;
    }
    STDMETHOD(GetLoopValueCount)(ULONG* count) override
    {
        *count = m_LoopCount;
        return S_OK;
    }

    std::vector<IvxwEData*> BoundCalls()
    {
        std::lock_guard<std::mutex> guard(m_BoundLock);
        return m_BoundCalls;
    }
    void ClearBoundCalls()
    {
        std::lock_guard<std::mutex> guard(m_BoundLock);
        m_BoundCalls.clear();
    }

    static constexpr GUID kType = {0x0A1B2C3D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    static constexpr HRESULT kOutOfRange = static_cast<HRESULT>(0x80040777);
    static constexpr HRESULT kLoopingAnswer = static_cast<HRESULT>(0x00040123);

    tq::wstring m_Name;
    bool m_NoName;
    bool m_Second;
    bool m_Third;
    ULONG m_Flags;
    // Another interface the object answers (to show that queries reach it).
    GUID m_ExtraIid = GUID_NULL;
    LONG m_Value = 0;
    ULONG m_LoopCount = 5;
    ULONG m_LoopIteration = 0;
    double m_LoopValue = 0;
    std::atomic<ULONG> m_Refs{1};
    std::mutex m_BoundLock;
    std::vector<IvxwEData*> m_BoundCalls;
};

inline CtqComPtr<TestParameter> NewParameter(const char16_t* name, bool second = true, bool third = true,
                                             ULONG flags = kvxwParameterDataBindable)
{
    CtqComPtr<TestParameter> p;
    p.Attach(new TestParameter(name, second, third, flags));
    return p;
}

// A data element as a binding sees it: its id, the parameters bound to it (under a lock of its
// own that its binding operations take again), and the unbinding a deleted data does while it
// holds that lock.
class TestData : public IvxwParameterBinding {
public:
    explicit TestData(const GUID& id) : m_Id(id) {}
    virtual ~TestData() = default;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwParameterBinding>()) &&
            !IsEqualGUID(iid, IID_IvxwEData))
            return E_NOINTERFACE;
        *out = static_cast<IvxwParameterBinding*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(GetBindingDataId)(GUID* id) override
    {
        *id = m_Id;
        return S_OK;
    }
    STDMETHOD(AddBindingParameter)(IvxwEProgrammaticParameter* parameter) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        m_Added.push_back(parameter);
        if (std::find(m_Bound.begin(), m_Bound.end(), parameter) == m_Bound.end())
            m_Bound.push_back(parameter);
        return S_OK;
    }
    STDMETHOD(RemoveBindingParameter)(IvxwEProgrammaticParameter* parameter) override
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        m_Removed.push_back(parameter);
        m_Bound.erase(std::remove(m_Bound.begin(), m_Bound.end(), parameter), m_Bound.end());
        return S_OK;
    }

    // What a data being deleted does: under its lock, every parameter bound to it is unbound.
    void Unbind()
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        const std::vector<IvxwEProgrammaticParameter*> bound = m_Bound;
        for (IvxwEProgrammaticParameter* parameter : bound)
            parameter->SetBoundData(nullptr);
    }

    IvxwEData* AsData() { return reinterpret_cast<IvxwEData*>(static_cast<IUnknown*>(this)); }
    std::vector<IvxwEProgrammaticParameter*> Bound()
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        return m_Bound;
    }
    size_t Adds()
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        return m_Added.size();
    }
    size_t Removes()
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        return m_Removed.size();
    }
    void ClearRecords()
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        m_Added.clear();
        m_Removed.clear();
    }

    GUID m_Id;
    std::atomic<ULONG> m_Refs{1};
    std::recursive_mutex m_Lock;
    std::vector<IvxwEProgrammaticParameter*> m_Bound;
    std::vector<IvxwEProgrammaticParameter*> m_Added;
    std::vector<IvxwEProgrammaticParameter*> m_Removed;
};

inline CtqComPtr<TestData> NewData(const GUID& id)
{
    CtqComPtr<TestData> d;
    d.Attach(new TestData(id));
    return d;
}

// Declares a parameter on the element (under a parent or in a group when given).
inline CtqComPtr<IvxwEProgrammaticParameter> Declare(CvxwEBase* element, IUnknown* contained,
                                                     IvxwEProgrammaticParameter* parent = nullptr,
                                                     IvxwEProgrammaticParameter* group = nullptr)
{
    CtqComPtr<IvxwEProgrammaticParameter> p;
    EXPECT_EQ(element->CreateProgrammaticParameter(contained, parent, group, &p), S_OK);
    return p;
}
inline CtqComPtr<IvxwEProgrammaticParameter> Declare(CvxwEBase* element, TestParameter* contained,
                                                     IvxwEProgrammaticParameter* parent = nullptr,
                                                     IvxwEProgrammaticParameter* group = nullptr)
{
    return Declare(element, contained->GetUnknown(), parent, group);
}

// The framework parameter behind an interface pointer of its.
inline CvxwEProgrammaticParameter* Framework(IUnknown* p)
{
    // The caller's reference keeps it alive.
    return CvxwEProgrammaticParameter::FromUnknown(p).get();
}

// The second-chain view of a framework parameter.
inline CtqComPtr<IvxwProgrammaticParameter2> Second(IUnknown* p)
{
    CtqComPtr<IvxwProgrammaticParameter2> second;
    p->QueryInterface(tq::uuidof<IvxwProgrammaticParameter2>(), reinterpret_cast<void**>(&second));
    return second;
}

// Takes an interface array handed out by the framework: references released, memory freed.
template <class I>
std::vector<CtqComPtr<I>> TakeArray(I** array, ULONG count)
{
    std::vector<CtqComPtr<I>> out;
    for (ULONG i = 0; i < count; ++i) {
        out.emplace_back(array[i]);
        if (array[i])
            array[i]->Release();
    }
    CoTaskMemFree(array);
    return out;
}

}  // namespace elementbase
