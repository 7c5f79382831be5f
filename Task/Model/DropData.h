// The data object of a drag out of a task: one per drag, filled by one initialiser, emptied after
// the drag loop. Other programs read it in the active style's formats and as text; a receiver in
// this process finds the dragged things themselves through the IvxwDropData chain, whose address
// the framework formats carry. That address is honoured only while the object is one of the live
// drag objects (Task/Model/DragSources.h): it is entered there when it is made and leaves when the
// drag ends (ClearLists).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <windows.h>
#include <objidl.h>
#include <tqcom/tqcom.h>
#include <tq/interface.h>
#include <Task/Model/DragSources.h>

class CvxwTask;
class CvxwEBlock;
struct IvxwEBlock;

// The receiver's view of a drag, in slot order. Ours: one table of IIDs, one version each.
//   IvxwDropData   F3A6C1D0-5B27-4E8A-9C14-2D7E60B8A1F3
//   IvxwDropData2  F3A6C1D1-5B27-4E8A-9C14-2D7E60B8A1F3
//   IvxwDropData3  F3A6C1D2-5B27-4E8A-9C14-2D7E60B8A1F3
//   IvxwDropData4  F3A6C1D3-5B27-4E8A-9C14-2D7E60B8A1F3
//   IvxwDropData5  F3A6C1D4-5B27-4E8A-9C14-2D7E60B8A1F3
TQ_INTERFACE(IvxwDropData, IUnknown, "F3A6C1D0-5B27-4E8A-9C14-2D7E60B8A1F3")
{
    // The copy block's data-base interface ({204900F4-...}), else the first item's; E_FAIL when
    // neither answers.
    STDMETHOD(GetCopyBlockBase)(IUnknown** base) PURE;                      // 3
    // The copy block's 16-byte identity; E_FAIL without a copy block.
    STDMETHOD(GetCopyBlockIdentity)(BYTE* identity) PURE;                   // 4
    STDMETHOD(ReservedDropOperation)() PURE;                                // 5: S_OK
};
TQ_INTERFACE(IvxwDropData2, IvxwDropData, "F3A6C1D1-5B27-4E8A-9C14-2D7E60B8A1F3")
{
    // The move block's IvxwEBlock, referenced; E_FAIL without one.
    STDMETHOD(GetMoveBlock)(IvxwEBlock** block) PURE;                       // 6
};
TQ_INTERFACE(IvxwDropData3, IvxwDropData2, "F3A6C1D2-5B27-4E8A-9C14-2D7E60B8A1F3")
{
    STDMETHOD(GetSourceTaskGuid)(GUID* guid) PURE;                          // 7
};
TQ_INTERFACE(IvxwDropData4, IvxwDropData3, "F3A6C1D3-5B27-4E8A-9C14-2D7E60B8A1F3")
{
    // The dragged items (or the copy block alone) in a task-allocator array, each referenced;
    // E_FAIL when there is none.
    STDMETHOD(GetItems)(IUnknown*** items, ULONG* count) PURE;              // 8
    // The dragged groups likewise (null and 0 when none); S_OK.
    STDMETHOD(GetGroups)(IUnknown*** groups, ULONG* count) PURE;            // 9
};
TQ_INTERFACE(IvxwDropData5, IvxwDropData4, "F3A6C1D4-5B27-4E8A-9C14-2D7E60B8A1F3")
{
    // The caller's 20-byte record of a record drag (zeros otherwise).
    STDMETHOD(GetDragRecord)(BYTE* record) PURE;                            // 10
};

// An element's views as a drag reads them: its list of 16-byte view records (kind at offset 4;
// kind 2: the element has a text form) and the view query, whose kind 0x20002 answers the text
// form as a BSTR. Asked of the element and then of its plug-in object; an element that answers
// neither has no text form.
struct vxwViewRecord {
    uint32_t size;
    uint32_t kind;
    uint8_t reserved[8];
};
static_assert(sizeof(vxwViewRecord) == 16, "view record layout");
struct vxwViewRequest {
    uint32_t size;
    uint32_t kind;
    uint8_t reserved[8];
};
static_assert(sizeof(vxwViewRequest) == 16, "view request layout");
struct vxwViewAnswer {
    uint32_t size;
    uint32_t reserved;
    BSTR text;
    uint8_t more[16];
};
static_assert(sizeof(vxwViewAnswer) == 32 && offsetof(vxwViewAnswer, text) == 8, "view answer layout");
TQ_INTERFACE(IvxwElementViews, IUnknown, "8D51E2A4-0C7B-4F36-A9E8-3B6F14C7D295")
{
    // A task-allocator array of the records (the caller frees it).
    STDMETHOD(GetViewList)(vxwViewRecord** records, ULONG* count) PURE;
    STDMETHOD(QueryView)(const vxwViewRequest* request, vxwViewAnswer* answer) PURE;
};

class VXW_INTERNAL CvxwDropData : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                  public IDataObject,
                                  public IvxwDropData5,
                                  public IvxwDragSource {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwDropData)
        TQ_INTERFACE_ENTRY(IDataObject)
        TQ_INTERFACE_ENTRY_IID(tq::uuidof<IvxwDropData>(), IvxwDropData5)
        TQ_INTERFACE_ENTRY_IID(tq::uuidof<IvxwDropData2>(), IvxwDropData5)
        TQ_INTERFACE_ENTRY_IID(tq::uuidof<IvxwDropData3>(), IvxwDropData5)
        TQ_INTERFACE_ENTRY_IID(tq::uuidof<IvxwDropData4>(), IvxwDropData5)
        TQ_INTERFACE_ENTRY(IvxwDropData5)
        TQ_INTERFACE_ENTRY(IvxwDragSource)
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
    TQ_END_INTERFACE_MAP()

    CvxwDropData() = default;
    virtual ~CvxwDropData();
    CvxwDropData(const CvxwDropData&) = delete;
    CvxwDropData& operator=(const CvxwDropData&) = delete;

    // Enters the object among the live drag objects under its IvxwDropData address.
    HRESULT FinalConstruct();
    // The drag object behind an interface, referenced; null for any other object.
    static CtqComPtr<CvxwDropData> FromUnknown(IUnknown* object) noexcept;

    // ---- the initialisers (one per drag)
    void InitForBlock(CvxwTask* task, CvxwEBlock* block);
    void InitForMoveBlock(CvxwTask* task, CvxwEBlock* block);
    void InitForItems(CvxwTask* task, IUnknown* const* items, ULONG count);
    void InitForRecord(CvxwTask* task, const BYTE* record);
    // After the drag loop: the lists emptied, the blocks and the task let go, and the object no
    // longer one of the live drag objects. Safe to call more than once.
    void ClearLists();

    // ---- IDataObject
    STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHOD(GetDataHere)(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHOD(QueryGetData)(FORMATETC* format) override;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* in, FORMATETC* out) override;
    STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC** formats) override;
    STDMETHOD(DAdvise)(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    STDMETHOD(DUnadvise)(DWORD connection) override;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** advises) override;

    // ---- IvxwDropData5
    STDMETHOD(GetCopyBlockBase)(IUnknown** base) override;
    STDMETHOD(GetCopyBlockIdentity)(BYTE* identity) override;
    STDMETHOD(ReservedDropOperation)() override { return S_OK; }
    STDMETHOD(GetMoveBlock)(IvxwEBlock** block) override;
    STDMETHOD(GetSourceTaskGuid)(GUID* guid) override;
    STDMETHOD(GetItems)(IUnknown*** items, ULONG* count) override;
    STDMETHOD(GetGroups)(IUnknown*** groups, ULONG* count) override;
    STDMETHOD(GetDragRecord)(BYTE* record) override;

    // ---- IvxwDragSource: the groups, then the items, for the offline data import
    STDMETHOD_(ULONG, GetElementCount)() override;
    STDMETHOD(GetElements)(IUnknown*** elements, ULONG* count) override;
    STDMETHOD_(CvxwOfflineDataManager*, GetSourceOfflineDataManager)() override;

    // The address the framework formats carry.
    const void* RecordAddress() { return static_cast<IvxwDropData*>(this); }

    // ---- members (all empty at construction). The lists are keyed by the object's identity,
    // so that one object given through two of its interfaces is listed once.
    std::map<IUnknown*, CtqComPtr<IUnknown>> m_Groups;
    std::map<IUnknown*, CtqComPtr<IUnknown>> m_Items;
    // Held: a target may keep the object after the drop while the source deletes a moved block.
    CtqComPtr<CvxwEBlock> m_CopyBlock;
    CtqComPtr<CvxwEBlock> m_MoveBlock;
    CtqComPtr<CvxwTask> m_SourceTask;
    // [0] data, [1] block, [2] data-array, [3] command format of the source's active style.
    std::array<UINT, 4> m_Formats = {0, 0, 0, 0};
    bool m_OffersText = false;
    std::array<uint32_t, 5> m_Record = {0, 0, 0, 0, 0};

private:
    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);
    void LoadFormats();
    bool RecordOffersCommand() const;
    // Whether the object renders the framework format (a storage with the record's address).
    bool RendersFramework(UINT format) const;
    HRESULT RenderText(const FORMATETC& format, STGMEDIUM* medium);
    void AddItem(IUnknown* item);
    bool m_Registered = false;
};
