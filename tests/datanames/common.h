// The fixture of the data-name tests: the run tests' fixture (kit blocks, data of the data-element
// tests' module, the kit's cluster engine and the recording of the module's calls) with data of any
// of the module's types and an object that is not a framework data and counts its references.
#pragma once

#include <atomic>

#include "../datarun/common.h"

namespace datanames {

// Any object that is not a framework data; it counts its references.
class Foreign : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Handed where a data interface is asked: only its IUnknown part is ever called.
    IvxwEData* AsData() { return reinterpret_cast<IvxwEData*>(static_cast<IUnknown*>(this)); }

    std::atomic<ULONG> refs{1};
};

class NamesTest : public datarun::RunTest {
protected:
    // A data of the type that no block owns.
    CtqComPtr<CvxwEData> FreeOf(const GUID& type, const tq::wstring& name)
    {
        CvxwEDataInfo* info = nullptr;
        {
            CtqSingleLock lock(Manager()->m_Lock);
            info = dynamic_cast<CvxwEDataInfo*>(Manager()->GetInfoByType(type, false, false));
        }
        CtqComPtr<CvxwEData> data;
        if (info)
            data.Attach(vxwCreateDataObject(info, area->m_SymbolTable, name, nullptr, nullptr, nullptr, true));
        return data;
    }
    static std::vector<CvxwEData*> Related(CvxwEData* data)
    {
        IvxwEData** array = nullptr;
        ULONG count = 0;
        EXPECT_EQ(data->GetRelatedData(&array, &count), S_OK);
        return Take(array, count);
    }
    // The framework data of the array (null where an entry is null); the array and its references go.
    static std::vector<CvxwEData*> Take(IvxwEData** array, ULONG count)
    {
        std::vector<CvxwEData*> out;
        for (ULONG i = 0; i < count; ++i) {
            out.push_back(array[i] ? CvxwEData::FromUnknown(array[i]).get() : nullptr);
            if (array[i])
                array[i]->Release();
        }
        CoTaskMemFree(array);
        return out;
    }
    static HRESULT SetRelated(CvxwEData* data, std::vector<IvxwEData*> list)
    {
        return data->SetRelatedData(list.data(), static_cast<ULONG>(list.size()));
    }
};

}  // namespace datanames
