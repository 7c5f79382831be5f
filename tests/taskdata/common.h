// The fixture of the task-data tests: the persistence tests' task with two kit blocks and their
// outputs, the task interface, a data watcher that records what it is told, and the data module's
// record of the values its objects were given.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <PluginInterface/vxwEnumData.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Model/TaskServices.h>

#include "../taskpersistence/common.h"

namespace taskdata {

constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

inline std::string NameOf(IUnknown* data)
{
    const CtqComPtr<CvxwEData> own = CvxwEData::FromUnknown(data);
    return own ? tq::ToUtf8(own->GetNameText()) : std::string(data ? "?" : "null");
}

// A data watcher: "SetWatchedData(<name>,<name>)" and "Notify(<value>)" in call order, from any
// thread. A second interface of the same object shows the task's identity compare; a notice may
// run the test's action.
class Watcher : public IvxwDataWatcher {
public:
    class Side : public IUnknown {
    public:
        explicit Side(Watcher* owner) : m_Owner(owner) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Owner->QueryInterface(iid, out); }
        STDMETHOD_(ULONG, AddRef)() override { return m_Owner->AddRef(); }
        STDMETHOD_(ULONG, Release)() override { return m_Owner->Release(); }

    private:
        Watcher* m_Owner;
    };

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(SetWatchedData)(IUnknown* data, IUnknown* data2) override
    {
        Note("SetWatchedData(" + NameOf(data) + "," + NameOf(data2) + ")");
        return S_OK;
    }
    STDMETHOD(Notify)(ULONG value) override
    {
        Note("Notify(" + std::to_string(value) + ")");
        if (onNotify)
            onNotify(value);
        return S_OK;
    }

    IUnknown* Unknown() { return static_cast<IUnknown*>(this); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Calls;
    }

    std::atomic<ULONG> refs{1};
    Side side{this};
    std::function<void(ULONG)> onNotify;

private:
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Calls.push_back(line);
    }
    std::mutex m_Lock;
    std::vector<std::string> m_Calls;
};

// A BSTR for the duration of a call.
class Text {
public:
    explicit Text(const char16_t* text) : m_Text(SysAllocString(text)) {}
    ~Text() { SysFreeString(m_Text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator BSTR() const { return m_Text; }

private:
    BSTR m_Text;
};

class TaskDataTest : public persistence::PersistenceTest {
protected:
    void SetUp() override
    {
        persistence::PersistenceTest::SetUp();
        producer = Append();
        second = Append();
        ASSERT_TRUE(producer && second);
        a = Output(producer, u"a", datakit::kTypePlain);
        b = Output(producer, u"b", datakit::kTypePlain);
        c = Output(second, u"c", datakit::kTypeA);
        ASSERT_TRUE(a && b && c);
        Exit();
        HMODULE module = LoadPlugin(AssistantsFolder() + u"\\DataKit.vxw");
        ASSERT_NE(module, nullptr);
        getLog = reinterpret_cast<datakit::GetLogFn>(GetProcAddress(module, "dkGetLog"));
        clearLog = reinterpret_cast<datakit::ClearLogFn>(GetProcAddress(module, "dkClearLog"));
        ASSERT_TRUE(getLog && clearLog);
        dataKit = module;
    }
    void TearDown() override
    {
        persistence::PersistenceTest::TearDown();
        if (dataKit)
            FreeLibrary(dataKit);
    }

    IvxwTask12* Chain() { return task->GetTaskInterface(); }
    // A new external input through the task interface; null when none was made.
    CtqComPtr<CvxwEData> Input(const char16_t* name, const GUID& type = datakit::kTypePlain)
    {
        IvxwEData* made = nullptr;
        EXPECT_EQ(Chain()->CreateExternalInput(&type, Text(name), &made), S_OK);
        CtqComPtr<IvxwEData> held;
        held.Attach(made);
        return CvxwEData::FromUnknown(held.get());
    }
    // The names of a handed-out array, which is freed with the references it held; "empty" for a
    // null array, which must come with count 0.
    static std::vector<std::string> Taken(IvxwEData** array, ULONG count)
    {
        std::vector<std::string> names;
        if (!array) {
            EXPECT_EQ(count, 0u);
            return {"empty"};
        }
        for (ULONG i = 0; i < count; ++i) {
            names.push_back(NameOf(array[i]));
            array[i]->Release();
        }
        CoTaskMemFree(array);
        return names;
    }
    static GUID IdOf(CvxwEData* data)
    {
        GUID id = GUID_NULL;
        data->GetDataId(&id);
        return id;
    }
    static ULONG RefCount(IUnknown* object)
    {
        object->AddRef();
        return object->Release();
    }
    // The value operations the data module's objects were asked since the log was cleared, as
    // "<type tag>:<operation>".
    std::vector<std::string> ValueCalls()
    {
        const ULONG size = getLog(nullptr, 0);
        std::string text(size + 1, '\0');
        getLog(text.data(), size + 1);
        text.resize(size);
        std::vector<std::string> out;
        for (const std::string& line : datakit::SplitLines(text))
            if (line.find("Value") != std::string::npos)
                out.push_back(line.substr(0, line.find('#')) + line.substr(line.find(':')));
        return out;
    }
    size_t Entries() { return task->GetUndoStack()->GetCount(); }

    CvxwEBlock* producer = nullptr;
    CvxwEBlock* second = nullptr;
    CvxwEData* a = nullptr;
    CvxwEData* b = nullptr;
    CvxwEData* c = nullptr;
    HMODULE dataKit = nullptr;
    datakit::GetLogFn getLog = nullptr;
    datakit::ClearLogFn clearLog = nullptr;
};

}  // namespace taskdata
