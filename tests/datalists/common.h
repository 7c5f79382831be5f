// The fixture of the data-list tests: the data-stream tests' task, work area, producing block and
// stored forms, with items of the data-element module's types and a reader that answers what the
// list reader threw.
#pragma once

#include <vector>

#include <Task/Data/DataList.h>
#include <Task/Data/EnumData.h>

#include "../datastream/common.h"

namespace datalists {

using namespace datastream;
using datakit::kTypePlain;

constexpr HRESULT kTypeNotRegistered = static_cast<HRESULT>(0x80040104);
// What the reader answers for a stream that ended (or a count beyond it).
constexpr HRESULT kEndOfStream = static_cast<HRESULT>(0x80030012);

using List = vxwDataList;

class DataListTest : public DataStreamTest {
protected:
    void TearDown() override
    {
        for (const auto& data : made)
            if (data)
                data->Cleanup();
        made.clear();
        DataStreamTest::TearDown();
    }
    // An item made by the producing block, with the identity, kept until the test ends.
    CvxwEData* Item(const tq::wstring& name, const GUID& id = GUID_NULL, const GUID& type = kTypePlain)
    {
        CtqComPtr<CvxwEData> data = New(type, name, producer, id);
        made.push_back(data);
        return data.get();
    }
    // Takes an item out as if it had never been: its identity may then be read again.
    void Forget(CvxwEData* data)
    {
        data->Cleanup();
        area->m_SymbolTable->RemoveData(data);
    }
    static CtqComPtr<ItqStream> WriteList(const List& list, DWORD flags, bool force, HRESULT expected = S_OK)
    {
        CtqComPtr<ItqStream> s = NewStream();
        {
            CvxwOutStream out(s, nullptr, kvxwStreamWriting | flags);
            EXPECT_EQ(WriteDataList(list, out, force), expected);
        }
        CtqStreamBase::RewindAll(s);
        return s;
    }
    static HRESULT ReadList(List& list, ItqStream* s, DWORD flags, CvxwTask* task, CvxwSymbolTable* table,
                            CvxwEBlock* owner, CvxwEData* group = nullptr)
    {
        CtqStreamBase::RewindAll(s);
        try {
            CvxwInStream in(s, nullptr, kvxwStreamReading | flags);
            return ReadDataList(list, in, task, table, owner, group, nullptr);
        } catch (HRESULT hr) {
            return hr;
        } catch (const CtqEndOfStreamException&) {
            return kEndOfStream;
        } catch (const CtqStreamException&) {
            return E_UNEXPECTED;
        }
    }
    HRESULT ReadBlockList(List& list, ItqStream* s, DWORD flags = 0, CvxwEData* group = nullptr)
    {
        return ReadList(list, s, flags, task, area->m_SymbolTable, producer, group);
    }
    size_t Filed() { return area->m_SymbolTable->GetItems().size(); }
    static std::vector<CvxwEData*> Raw(const List& list)
    {
        std::vector<CvxwEData*> out;
        for (const auto& entry : list)
            out.push_back(entry.get());
        return out;
    }
    static std::vector<tq::wstring> Names(const List& list)
    {
        std::vector<tq::wstring> out;
        for (const auto& entry : list)
            out.push_back(entry ? entry->GetNameText() : u"(null)");
        return out;
    }
    std::vector<CtqComPtr<CvxwEData>> made;
};

}  // namespace datalists
