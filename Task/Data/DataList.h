// Data lists: the one persistent form of a vector of data (a count, then per entry its type and
// its record, inline or in a numbered sub-stream), the collection of data by type out of lists,
// the small list searches, and the enumerator through which a collected list is handed out.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tq/wstring.h>

class CvxwEData;
class CvxwEBlock;
class CvxwTask;
class CvxwSymbolTable;
class CvxwInStream;
class CvxwOutStream;
struct IvxwEData;
struct IvxwEBlock;
struct vxwComPtrLess;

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
// the last entry written or read, except that a writer returns the first entry's failure. The
// writer leaves null entries out, except in place (flag 0x4), where they keep their position.
VXW_INTERNAL HRESULT WriteDataList(const vxwDataList& list, CvxwOutStream& out, bool forceSubStreams);
// The data read for an offline group (its identity, null for any other list) are bound to it.
// The count is checked against the bytes of the types before anything is made; in place it reads
// at most the list's existing entries and skips null ones. An entry that fails leaves the entries
// read before it, and nothing of itself in the list, its group or a symbol table.
VXW_INTERNAL HRESULT ReadDataList(vxwDataList& list, CvxwInStream& in, CvxwTask* task, CvxwSymbolTable* symbolTable,
                                  CvxwEBlock* owner, CvxwEData* dataGroup, IUnknown* offlineGroup);

// Appends the matching items of the source (the default record when the query is null).
VXW_INTERNAL void vxwAppendDataOfType(const vxwDataList& source, vxwDataList& destination, const vxwDataQuery* query,
                                      bool filter);
// Reorders by the query's sub-types: those of the first sub-type first, and so on, then the rest.
VXW_INTERNAL void vxwFilterDataList(vxwDataList& list, const vxwDataQuery* query);
// True when an entry is the data or holds it among its grouped members at any depth.
VXW_INTERNAL bool vxwDataListContains(const vxwDataList& list, CvxwEData* data);
// The list steps of the data index: the index of the list's first item on entry; found, it is the
// data's; not found, it stands past the list's last item (null entries count for nothing).
VXW_INTERNAL bool vxwFindDataIndexInList(const vxwDataList& list, CvxwEData* data, uint32_t& index);
VXW_INTERNAL CvxwEData* vxwGetDataAtIndexInList(const vxwDataList& list, uint32_t& index);
// Appends the data object behind each interface, a null entry for a null one or one that is no
// data object.
VXW_INTERNAL void vxwDataListFromInterfaces(vxwDataList& list, const std::vector<IvxwEData*>& items);
// The text lower-cased as the C run-time does for the current locale.
VXW_INTERNAL tq::wstring vxwLowerCaseCopy(const tq::wstring& text);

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

// The arrays of the consumer and data queries: a COM task allocator array in set order with one
// reference per entry, the entry being the element's answer to QueryInterface for the array's
// interface (a null slot for a null element or one that does not answer it). An empty set, or task
// memory that cannot be had, gives null and 0. The caller releases the entries and frees the array.
// Consumers as their block element interface (IvxwEBlock).
VXW_INTERNAL void GetInterfaceArray(const std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& consumers, IvxwEBlock*** array,
                                    ULONG* count);
// Data items as IvxwEData.
VXW_INTERNAL void GetInterfaceArray(const std::set<CvxwEData*>& data, IvxwEData*** array, ULONG* count);
VXW_INTERNAL void GetInterfaceArray(const std::set<CtqComPtr<CvxwEData>, vxwComPtrLess>& data, IvxwEData*** array,
                                    ULONG* count);

// The pointers themselves, in set order and without a reference; null and 0 for an empty set or
// when task memory cannot be had.
template <class I>
void CopyValuesToCoTaskMemArray(const std::set<I*>& items, I*** array, ULONG* count)
{
    *array = nullptr;
    *count = 0;
    if (items.empty())
        return;
    auto** out = static_cast<I**>(CoTaskMemAlloc(sizeof(I*) * items.size()));
    if (!out)
        return;
    size_t i = 0;
    for (I* item : items)
        out[i++] = item;
    *array = out;
    *count = static_cast<ULONG>(items.size());
}
