// Data lists: the one persistent form of a vector of data (a count, then per entry its type and
// its record, inline or in a numbered sub-stream), the collection of data by type out of lists,
// the small list searches, and the enumerator through which a collected list is handed out.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>

class CvxwEData;
class CvxwEBlock;
class CvxwTask;
class CvxwSymbolTable;
class CvxwInStream;
class CvxwOutStream;
struct IvxwEData;

using vxwDataList = std::vector<CtqComPtr<CvxwEData>>;

// The 96-byte record through which data are asked for by type and kind.
struct vxwDataQuery {
    uint32_t cbSize = 96;               // 0
    GUID type = GUID_NULL;              // 4
    const GUID* subTypes = nullptr;     // 24
    uint32_t subTypeCount = 0;          // 32
    uint32_t field36 = 1;               // 36
    uint32_t includeHidden = 0;         // 40
    uint32_t reserved44 = 0;            // 44 (padding before the pointer)
    uint64_t field48 = 0;               // 48
    uint32_t includeGroups = 0;         // 56
    uint32_t recurse = 1;               // 60
    uint32_t searchWorkAreaFirst = 0;   // 64
    uint32_t field68 = 0;               // 68
    uint32_t includeUserGroups = 0;     // 72
    uint32_t requireSubType = 0;        // 76
    IvxwEData* referenceData = nullptr; // 80
    uint32_t descendUserGroups = 0;     // 88
    uint32_t groupsOnly = 0;            // 92
};
static_assert(sizeof(vxwDataQuery) == 96, "the query record is 96 bytes");
static_assert(offsetof(vxwDataQuery, subTypes) == 24 && offsetof(vxwDataQuery, field36) == 36 &&
                  offsetof(vxwDataQuery, field48) == 48 && offsetof(vxwDataQuery, includeGroups) == 56 &&
                  offsetof(vxwDataQuery, includeUserGroups) == 72 && offsetof(vxwDataQuery, referenceData) == 80 &&
                  offsetof(vxwDataQuery, groupsOnly) == 92,
              "the query record's layout");

// Failures are thrown (HRESULT, CtqStreamException, CtqEndOfStreamException); the result is that of
// the last entry written or read, except that a writer returns the first entry's failure.
VXW_INTERNAL HRESULT WriteDataList(const vxwDataList& list, CvxwOutStream& out, bool forceSubStreams);
// The data read for an offline group (its identity, null for any other list) are bound to it.
VXW_INTERNAL HRESULT ReadDataList(vxwDataList& list, CvxwInStream& in, CvxwTask* task, CvxwSymbolTable* symbolTable,
                                  CvxwEBlock* owner, CvxwEData* dataGroup, IUnknown* offlineGroup);

VXW_INTERNAL void vxwAppendDataOfType(const vxwDataList& source, vxwDataList& destination, const vxwDataQuery* query,
                                      bool filter);
VXW_INTERNAL void vxwFilterDataList(vxwDataList& list, const vxwDataQuery* query);
VXW_INTERNAL bool vxwDataListContains(const vxwDataList& list, CvxwEData* data);

// A COM task allocator array with a reference per entry; null and 0 for an empty vector.
template <class I, class P>
void CopyToCoTaskMemArray(const std::vector<P>& items, I*** array, ULONG* count)
{
    *array = nullptr;
    *count = 0;
    if (items.empty())
        return;
    auto** out = static_cast<I**>(CoTaskMemAlloc(sizeof(I*) * items.size()));
    if (!out)
        return;
    for (size_t i = 0; i < items.size(); ++i) {
        out[i] = items[i];
        if (out[i])
            out[i]->AddRef();
    }
    *array = out;
    *count = static_cast<ULONG>(items.size());
}
