// The fixture of the data-element tests: the task and parameter helpers of the element-base
// tests, the area's plug-in module installed and loaded with its exports, a block of the tests'
// own (a block element that tells whether it is inside its in-use-data update), and data made
// through the factory.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <Task/Data/DataObject.h>
#include <Task/Data/DataOwner.h>
#include <Task/Data/EData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/EBlock.h>
#include <Task/Plugins/EDataInfo.h>

#include "../elementbase/common.h"
#include "datakit.h"

namespace dataelement {

// A block that was never bound: enough to own data and to end before it. It answers the owner
// questions itself (a bound block takes them from its update and its work area).
class TestBlock : public CvxwEBlock {
public:
    TQ_BEGIN_INTERFACE_MAP(TestBlock)
        TQ_INTERFACE_ENTRY(IvxwBase)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBlock)
    TQ_END_INTERFACE_MAP()

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    STDMETHOD_(bool, IsInUpdateInUseData)() override { return m_InUpdate; }
    STDMETHOD_(CvxwSymbolTable*, GetWorkAreaSymbolTable)() override { return m_Table; }

    bool m_InUpdate = false;
    CvxwSymbolTable* m_Table = nullptr;
};

inline CtqComPtr<CTQComObject<TestBlock>> NewBlock(CvxwSymbolTable* table, bool inUpdate = false)
{
    CTQComObject<TestBlock>* made = nullptr;
    EXPECT_EQ(CTQComObject<TestBlock>::CreateInstance(&made), S_OK);
    CtqComPtr<CTQComObject<TestBlock>> block(made);
    block->m_Table = table;
    block->m_InUpdate = inUpdate;
    return block;
}

inline CvxwEBlock* AsBlock(TestBlock* block)
{
    return block;
}

class DataElementTest : public elementbase::ElementBaseTest {
protected:
    void SetUp() override
    {
        elementbase::ElementBaseTest::SetUp();
        const tq::wstring path = InstallPlugin(u"DataKit.vxw");
        InstallMorePlugins();
        manager = CvxwPluginManager::GetManager(true);
        ASSERT_NE(manager, nullptr);
        module = LoadPlugin(path);
        ASSERT_NE(module, nullptr);
        getLog = reinterpret_cast<datakit::GetLogFn>(GetProcAddress(module, "dkGetLog"));
        clearLog = reinterpret_cast<datakit::ClearLogFn>(GetProcAddress(module, "dkClearLog"));
        liveObjects = reinterpret_cast<datakit::LiveObjectsFn>(GetProcAddress(module, "dkLiveObjects"));
        setDelegating = reinterpret_cast<datakit::SetDelegatingSubclassFn>(GetProcAddress(module, "dkSetDelegatingSubclass"));
        ASSERT_TRUE(getLog && clearLog && liveObjects && setDelegating);
        // A table of the task's as a work area keeps one (the task's second table holds its
        // external inputs).
        ownTable = std::make_unique<CvxwSymbolTable>(task.get(), true);
        table = ownTable.get();
    }
    // What a fixture installs beside the data types before the plug-in manager scans the folder.
    virtual void InstallMorePlugins() {}
    void TearDown() override
    {
        if (setDelegating)
            setDelegating(FALSE);
        if (ownTable)
            ownTable->Clear();
        ownTable.reset();
        elementbase::ElementBaseTest::TearDown();
        if (module)
            FreeLibrary(module);
    }

    CvxwEDataInfo* Info(const GUID& type)
    {
        CtqSingleLock lock(manager->m_Lock);
        return dynamic_cast<CvxwEDataInfo*>(manager->GetInfoByType(type, false, false));
    }
    // A new data of the type in the table (the task's general one unless given), one reference.
    CtqComPtr<CvxwEData> Make(const GUID& type, const tq::wstring& name = u"Voltage", CvxwEBlock* owner = nullptr,
                              CvxwSymbolTable* in = nullptr)
    {
        CtqComPtr<CvxwEData> data;
        CvxwEDataInfo* info = Info(type);
        EXPECT_NE(info, nullptr);
        if (info)
            data.Attach(vxwCreateDataObject(info, in ? in : table, name, owner, nullptr, nullptr, true));
        return data;
    }
    std::vector<std::string> Log()
    {
        const ULONG size = getLog(nullptr, 0);
        std::string text(size + 1, '\0');
        getLog(text.data(), size + 1);
        text.resize(size);
        return datakit::SplitLines(text);
    }
    // The operations of the log, without the objects' serials.
    std::vector<std::string> Operations()
    {
        std::vector<std::string> out;
        for (const std::string& line : Log()) {
            const size_t hash = line.find('#');
            const size_t colon = line.find(':');
            out.push_back(line.substr(0, hash) + line.substr(colon));
        }
        return out;
    }
    size_t CountReports(const char16_t* message)
    {
        size_t n = 0;
        for (const tq::wstring& line : Reports())
            if (line.find(message) != tq::wstring::npos)
                ++n;
        return n;
    }
    static std::string TagOf(IUnknown* object)
    {
        CtqComPtr<datakit::IDataKitTagged> tagged;
        if (!object || FAILED(object->QueryInterface(tq::uuidof<datakit::IDataKitTagged>(),
                                                     reinterpret_cast<void**>(&tagged))) || !tagged)
            return std::string();
        char tag[32] = {};
        tagged->GetTag(tag, sizeof tag);
        return tag + std::string("#") + std::to_string(tagged->GetSerial());
    }
    static tq::wstring NameOf(CvxwEData* data)
    {
        BSTR name = nullptr;
        if (data->GetName(&name) != S_OK)
            return u"<none>";
        tq::wstring text(name, SysStringLen(name));
        SysFreeString(name);
        return text;
    }
    static GUID IdOf(CvxwEData* data)
    {
        GUID id = GUID_NULL;
        data->GetDataId(&id);
        return id;
    }
    static IvxwEData* AsEData(CvxwEData* data) { return static_cast<IvxwEData8*>(data); }

    CvxwPluginManager* manager = nullptr;
    HMODULE module = nullptr;
    datakit::GetLogFn getLog = nullptr;
    datakit::ClearLogFn clearLog = nullptr;
    datakit::LiveObjectsFn liveObjects = nullptr;
    datakit::SetDelegatingSubclassFn setDelegating = nullptr;
    std::unique_ptr<CvxwSymbolTable> ownTable;
    CvxwSymbolTable* table = nullptr;
};

}  // namespace dataelement
