// Helpers of the element-base tests: a plug-in object of the tests' own, an element class on the
// base around it (its chunk-name rule chosen per test), a task with a listener that records the
// hints it delivers, and the byte forms of the typed streams for hand-written fixtures.
#pragma once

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
#include <Task/Model/Task.h>

#include "kit/fixture.h"

namespace elementbase {

using Bytes = std::vector<unsigned char>;

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes U32(uint32_t v)
{
    return Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 24)};
}
inline Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}
// The header of a writer: marker 0, then the version 7.0.30.
inline Bytes Header()
{
    return Bytes{0} + U32(7) + U32(0) + U32(30);
}
inline Bytes Units(const char16_t* s)
{
    Bytes out;
    for (; *s; ++s)
        out = out + Bytes{static_cast<unsigned char>(*s), static_cast<unsigned char>(*s >> 8)};
    return out;
}

inline Bytes AllBytes(ItqStream* s)
{
    ULONGLONG end = 0;
    s->Seek(0, TQSTREAM_SEEK_END, &end);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    Bytes out(static_cast<size_t>(end));
    ULONG got = 0;
    if (end)
        s->Read(out.data(), static_cast<ULONG>(end), &got);
    out.resize(got);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    return out;
}
inline void WriteBytes(ItqStream* s, const Bytes& b)
{
    ULONG written = 0;
    ASSERT_EQ(s->Write(b.data(), static_cast<ULONG>(b.size()), &written), S_OK);
    ASSERT_EQ(written, b.size());
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
}
inline CtqComPtr<ItqStream> NewStream()
{
    CtqComPtr<ItqStream> s;
    s.Attach(tqCreateMemoryStream(false));
    return s;
}
inline CtqComPtr<ItqStream> Child(ItqStream* s, const char16_t* name, bool create = false)
{
    CtqComPtr<ItqStream> child;
    child.Attach(create ? CtqStreamBase::CreateSubStream(s, name) : CtqStreamBase::OpenSubStream(s, name));
    return child;
}
// The names of a stream's children, in the stream's order.
inline std::vector<std::string> ChildNames(ItqStream* s)
{
    std::vector<std::string> names;
    CtqComPtr<ItqStream3> tree;
    if (FAILED(s->QueryInterface(tq::uuidof<ItqStream3>(), reinterpret_cast<void**>(&tree))) || !tree)
        return names;
    BSTR* list = nullptr;
    ULONG count = 0;
    tree->GetSubStreamNames(&list, &count);
    for (ULONG i = 0; i < count; ++i) {
        names.push_back(tq::ToUtf8(tq::wstring(list[i], SysStringLen(list[i]))));
        SysFreeString(list[i]);
    }
    CoTaskMemFree(list);
    return names;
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
    void Cleanup() noexcept override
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

// Records the hints it is told of.
class RecordingListener : public IvxwHintListener {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwHintListener>()))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(OnUpdateHint)(CvxwUpdateHint* hint) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Hints.emplace_back(hint);
        return S_OK;
    }
    std::vector<CtqComPtr<CvxwUpdateHint>> Hints()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Hints;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Hints.clear();
    }

    std::mutex m_Lock;
    std::vector<CtqComPtr<CvxwUpdateHint>> m_Hints;
    std::atomic<ULONG> m_Refs{1};
};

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

}  // namespace elementbase
