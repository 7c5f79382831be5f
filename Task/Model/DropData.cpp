// The data object of a drag out of a task: what it offers, how it renders the framework formats
// (a storage whose "Contents" stream holds the object's own address) and text, and the drag
// record a receiver in this process reads.
#include <Task/Model/DropData.h>

#include <cstring>
#include <new>

#include <objbase.h>
#include <oleauto.h>
#include <tqtransfer/tqtransfer.h>
#include <PluginInterface/ItemOwnership.h>
#include <PluginInterface/vxwDataInterfaces.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwEnumData.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/EData.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>

namespace {

// The first value is looked for in a view list, the second is sent with a view query; the two are
// not interchangeable.
constexpr uint32_t kTextViewKind = 2;
constexpr uint32_t kTextViewQuery = 0x20002;

// The element's views: asked of the element, then of its plug-in object; null when neither has
// them.
CtqComPtr<IvxwElementViews> ViewsOf(IUnknown* element)
{
    // A query that succeeds but leaves a null pointer counts as no answer, so the plug-in object
    // is still asked.
    CtqComPtr<IvxwElementViews> views;
    if (!element)
        return views;
    if (SUCCEEDED(element->QueryInterface(tq::uuidof<IvxwElementViews>(), reinterpret_cast<void**>(&views))) && views)
        return views;
    // Cleared so that the second query starts from an empty pointer, whatever the first one left
    // behind.
    views = nullptr;
    CvxwEBase* base = nullptr;
    // Both holders are declared out here because base is only borrowed from one of them: they keep
    // the element alive until its plug-in object has been queried.
    CtqComPtr<CvxwEBlock> block;
    CtqComPtr<CvxwEData> data;
    if ((block = CvxwEBlock::FromUnknown(element)))
        base = block.get();
    else if ((data = CvxwEData::FromUnknown(element)))
        base = data.get();
    if (base && base->m_PluginObject &&
        FAILED(base->m_PluginObject->QueryInterface(tq::uuidof<IvxwElementViews>(), reinterpret_cast<void**>(&views))))
        views = nullptr;
    return views;
}

// Whether the element's view list holds a view with a text form.
bool HasTextView(IUnknown* element)
{
    const CtqComPtr<IvxwElementViews> views = ViewsOf(element);
    if (!views)
        return false;
    vxwViewRecord* records = nullptr;
    ULONG count = 0;
    bool found = false;
    // A list that reports success with a null array is treated as empty. The search stops at the
    // first match.
    if (SUCCEEDED(views->GetViewList(&records, &count)) && records)
        for (ULONG i = 0; i < count && !found; ++i)
            found = records[i].kind == kTextViewKind;
    // Runs on every path past the query, a failed call and an empty list included; CoTaskMemFree
    // accepts null.
    CoTaskMemFree(records);
    return found;
}

// The element's text form; false when it gives none.
bool ViewText(IUnknown* element, tq::wstring* text)
{
    const CtqComPtr<IvxwElementViews> views = ViewsOf(element);
    if (!views)
        return false;
    // Both structures are zeroed before their sizes are set, so answer.text is null unless the
    // query fills it, and SysFreeString can run on the failure path too.
    vxwViewRequest request{};
    request.size = sizeof request;
    request.kind = kTextViewQuery;
    vxwViewAnswer answer{};
    answer.size = sizeof answer;
    // Success with a null string still counts as a text form: the caller gets true and an empty
    // text. SysStringLen supplies the length, so characters after an embedded null are kept.
    const HRESULT hr = views->QueryView(&request, &answer);
    if (FAILED(hr)) {
        SysFreeString(answer.text);
        return false;
    }
    *text = answer.text ? tq::wstring(answer.text, SysStringLen(answer.text)) : tq::wstring();
    SysFreeString(answer.text);
    return true;
}

bool IsDataItem(IUnknown* object)
{
    CtqComPtr<IvxwEData> data;
    return object && SUCCEEDED(object->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&data))) && data;
}

// COM guarantees that one object answers IID_IUnknown with the same pointer through each of its
// interfaces. The result can therefore be compared and used as a map key, which an arbitrary
// interface pointer cannot.
CtqComPtr<IUnknown> IdentityOf(IUnknown* object)
{
    CtqComPtr<IUnknown> identity;
    if (object && FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        identity = nullptr;
    return identity;
}

// The entries of a list in a task-allocator array, each referenced.
HRESULT HandOut(const std::vector<IUnknown*>& entries, IUnknown*** out, ULONG* count)
{
    *out = nullptr;
    *count = 0;
    // An empty list is a success with null and 0. GetGroups relies on this, while GetItems tests
    // for emptiness itself because it reports E_FAIL.
    if (entries.empty())
        return S_OK;
    auto* array = static_cast<IUnknown**>(CoTaskMemAlloc(entries.size() * sizeof(IUnknown*)));
    if (!array)
        return E_OUTOFMEMORY;
    // The entries are borrowed from the lists of the drag object, so each gets a reference of its
    // own; the receiver releases them and then frees the array.
    for (size_t i = 0; i < entries.size(); ++i) {
        array[i] = entries[i];
        array[i]->AddRef();
    }
    *out = array;
    *count = static_cast<ULONG>(entries.size());
    return S_OK;
}

// The pointers carry no reference and are good only while the map keeps its entries. They come in
// the map's key order, which is the order of the identity addresses and not that of insertion.
std::vector<IUnknown*> Values(const std::map<IUnknown*, CtqComPtr<IUnknown>>& list)
{
    std::vector<IUnknown*> values;
    for (const auto& entry : list)
        values.push_back(entry.second.get());
    return values;
}

// Returns a movable block that the caller owns, or null when allocation or locking fails; a block
// that cannot be locked is freed here. It is unlocked again before it is handed out.
HGLOBAL CopyToGlobal(const void* bytes, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes, size);
    GlobalUnlock(block);
    return block;
}

}  // namespace

const IID CvxwDropData::kSelfIid = {0x2B94E7C3, 0x61AF, 0x4D08, {0xB5, 0x3E, 0x90, 0x1C, 0x7A, 0x64, 0xD2, 0x8F}};

// Answers the private IID with the class pointer itself, not with an interface. The class has
// several interface bases at different addresses, so the void pointer must be read back as exactly
// CvxwDropData*, as FromUnknown does. The reference taken here belongs to the caller.
HRESULT CvxwDropData::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* object = static_cast<CvxwDropData*>(self);
    object->GetUnknown()->AddRef();
    *out = object;
    return S_OK;
}

CtqComPtr<CvxwDropData> CvxwDropData::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwDropData> data;
    void* self = nullptr;
    // Attach takes over the reference that AnswerSelf added; an ordinary assignment would add a
    // second one and leak the object.
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        data.Attach(static_cast<CvxwDropData*>(self));
    return data;
}

// Unregistering is not done here: the registry's own reference keeps a registered object alive, so
// ClearLists has to run before the last release can happen.
CvxwDropData::~CvxwDropData() = default;

HRESULT CvxwDropData::FinalConstruct()
{
    // Two different addresses are involved. The registry holds the IvxwDragSource interface but
    // files it under RecordAddress, the IvxwDropData address, because that is the value
    // GetDataHere writes into the drop data and a receiver looks up.
    const HRESULT hr = vxwRegisterDragSource(static_cast<IvxwDragSource*>(this), RecordAddress());
    if (FAILED(hr))
        return hr;
    m_Registered = true;
    return S_OK;
}

void CvxwDropData::LoadFormats()
{
    // Zero marks a slot without a format. All four stay zero when there is no task, no active
    // style or a list shorter than four, and the object then renders no framework format.
    m_Formats = {0, 0, 0, 0};
    const CtqComPtr<CvxwEStyle> style = m_SourceTask ? m_SourceTask->GetActiveStyle() : CtqComPtr<CvxwEStyle>();
    if (!style)
        return;
    // The first two entries change places on the way into m_Formats: a style list of {A, B, C, D}
    // is stored as {B, A, C, D}. The tests on m_Formats elsewhere use the stored order.
    const std::vector<CvxwEStyle::ClipboardFormat> formats = style->GetClipboardFormats();
    if (formats.size() < 4)
        return;
    // The style registers block, data, data-array and command formats in that order.
    m_Formats = {formats[1].format, formats[0].format, formats[2].format, formats[3].format};
}

void CvxwDropData::InitForBlock(CvxwTask* task, CvxwEBlock* block)
{
    m_SourceTask = task;
    m_CopyBlock = block;
    LoadFormats();
    // Settled once at the start of the drag, so that QueryGetData and EnumFormatEtc need not ask
    // the element's views again.
    if (block && HasTextView(block->GetElementIdentity()))
        m_OffersText = true;
}

// Sets neither the copy block nor m_OffersText, so a move drag offers no text.
void CvxwDropData::InitForMoveBlock(CvxwTask* task, CvxwEBlock* block)
{
    m_SourceTask = task;
    m_MoveBlock = block;
    LoadFormats();
}

void CvxwDropData::InitForRecord(CvxwTask* task, const BYTE* record)
{
    m_SourceTask = task;
    // The caller's buffer must hold at least 20 bytes, five 32-bit words. A null record leaves the
    // zeros in place, and then no command format is offered.
    if (record)
        std::memcpy(m_Record.data(), record, sizeof m_Record);
    LoadFormats();
}

void CvxwDropData::AddItem(IUnknown* item)
{
    const CtqComPtr<IUnknown> identity = IdentityOf(item);
    // The value keeps the interface as it was given and holds the reference; the key is a bare
    // pointer used for comparison. emplace leaves an existing entry alone, so a repeated item
    // changes nothing.
    if (identity)
        m_Items.emplace(identity.get(), CtqComPtr<IUnknown>(item));
}

void CvxwDropData::InitForItems(CvxwTask* task, IUnknown* const* items, ULONG count)
{
    m_SourceTask = task;
    // A null array is accepted and gives an empty drag; null entries are skipped.
    for (ULONG i = 0; items && i < count; ++i) {
        IUnknown* given = items[i];
        if (!given)
            continue;
        // A group is listed in m_Groups and its data are added to m_Items one by one; the group
        // itself never becomes an item.
        CtqComPtr<IvxwOfflineDataGroup> group;
        if (SUCCEEDED(given->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&group))) &&
            group) {
            const CtqComPtr<IUnknown> identity = IdentityOf(given);
            if (identity)
                m_Groups.emplace(identity.get(), CtqComPtr<IUnknown>(given));
            CtqComPtr<IvxwEnumData> walk;
            // A group that cannot be enumerated stays in m_Groups and just contributes no items.
            if (FAILED(group->EnumData(nullptr, &walk)) || !walk)
                continue;
            for (;;) {
                IvxwEData* data = nullptr;
                ULONG fetched = 0;
                // Anything but S_OK with exactly one item ends the walk, which covers the S_FALSE
                // at the end of the enumeration as well as an error.
                if (walk->Next(1, &data, &fetched) != S_OK || fetched != 1 || !data)
                    break;
                CtqComPtr<IvxwEData> held;
                // Next hands over a reference, and Attach takes it without adding another.
                held.Attach(data);
                AddItem(held.get());
                if (HasTextView(held.get()))
                    m_OffersText = true;
            }
            continue;
        }
        AddItem(given);
    }
    // Only the outermost items stay: one whose owner chain holds another item of the set goes.
    std::vector<IUnknown*> inner;
    // Each item is checked against the full set, so keys are gathered first and erased afterwards;
    // erasing here would invalidate the iterator and change what later items are compared with. If
    // A owns B and B owns C, both B and C go and A stays. A single item that is not a data item
    // withdraws the text offer for the whole drag.
    for (const auto& entry : m_Items) {
        if (!IsDataItem(entry.second.get())) {
            m_OffersText = false;
            continue;
        }
        for (const auto& other : m_Items)
            if (other.first != entry.first && IsDataItem(other.second.get()) &&
                IsWithinOwnerChain(entry.second.get(), other.second.get())) {
                inner.push_back(entry.first);
                // One enclosing item is enough, and leaving here keeps the key from being gathered
                // twice.
                break;
            }
    }
    for (IUnknown* key : inner)
        m_Items.erase(key);
    LoadFormats();
}

void CvxwDropData::ClearLists()
{
    // Moved out first: releasing an entry may reach code that asks this object again.
    std::map<IUnknown*, CtqComPtr<IUnknown>> items;
    std::map<IUnknown*, CtqComPtr<IUnknown>> groups;
    items.swap(m_Items);
    groups.swap(m_Groups);
    // The locals hold these references until the function returns, so the blocks and the task are
    // released after the members are empty and the address is unregistered.
    CtqComPtr<CvxwEBlock> copyBlock = std::move(m_CopyBlock);
    CtqComPtr<CvxwEBlock> moveBlock = std::move(m_MoveBlock);
    CtqComPtr<CvxwTask> task = std::move(m_SourceTask);
    m_CopyBlock = nullptr;
    m_MoveBlock = nullptr;
    m_SourceTask = nullptr;
    // The drag has ended: its address is no longer honoured. The registry's reference may be the
    // last one but the caller's.
    if (m_Registered) {
        // Cleared before the call, so that a repeated or re-entrant ClearLists does not unregister
        // a second time.
        m_Registered = false;
        vxwUnregisterDragSource(static_cast<IvxwDragSource*>(this), RecordAddress());
    }
}

// The fifth word does not count: {0, 0, 0, 0, 7} offers no command, {0, 0, 1, 0, 0} does.
bool CvxwDropData::RecordOffersCommand() const
{
    // The first 16 bytes: the caller's command id.
    return (m_Record[0] | m_Record[1] | m_Record[2] | m_Record[3]) != 0;
}

bool CvxwDropData::RendersFramework(UINT format) const
{
    // Slots that were not loaded hold 0, so a request for format 0 would otherwise match one of
    // them.
    if (!format)
        return false;
    if (format == m_Formats[0] && m_CopyBlock)
        return true;
    if (format == m_Formats[1] && m_MoveBlock)
        return true;
    // A copy block alone is enough here, in line with GetItems, which hands out the copy block
    // when there are no items.
    if (format == m_Formats[2] && (!m_Items.empty() || m_CopyBlock))
        return true;
    return format == m_Formats[3] && RecordOffersCommand();
}

// ---- IDataObject

STDMETHODIMP CvxwDropData::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    return GetDataHere(format, medium);
}

STDMETHODIMP CvxwDropData::GetDataHere(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    // Exceptions must not cross the COM boundary, so they are turned into result codes here.
    try {
        if (RendersFramework(format->cfFormat)) {
            CtqHGlobalStorage storage;
            IStream* contents = storage.GetContentsStream();
            if (!contents)
                return E_OUTOFMEMORY;
            // Widened to 64 bits, so the stream holds eight bytes whatever the pointer size of the
            // build.
            const uint64_t address = reinterpret_cast<uintptr_t>(RecordAddress());
            ULONG written = 0;
            HRESULT hr = contents->Write(&address, sizeof address, &written);
            // A stream may report success and still have written less; a truncated address must
            // not be handed out.
            if (SUCCEEDED(hr) && written != sizeof address)
                hr = STG_E_MEDIUMFULL;
            if (SUCCEEDED(hr))
                hr = storage.Commit();
            if (FAILED(hr))
                return hr;
            IStorage* handed = storage.GetStorage();
            if (!handed)
                return E_OUTOFMEMORY;
            // The local storage object gives up its own reference at the end of the scope, so the
            // medium needs one. With pUnkForRelease null, ReleaseStgMedium releases the storage on
            // the receiver's side.
            handed->AddRef();
            medium->tymed = TYMED_ISTORAGE;
            medium->pstg = handed;
            medium->pUnkForRelease = nullptr;
            return S_OK;
        }
        if (format->cfFormat != CF_TEXT && format->cfFormat != CF_UNICODETEXT)
            return DV_E_FORMATETC;
        return RenderText(*format, medium);
    } catch (HRESULT hr) {
        // A thrown success code becomes E_FAIL, otherwise the caller would read a medium that was
        // never filled.
        return FAILED(hr) ? hr : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// Takes the text from the copy block if there is one, otherwise from the first item in key order;
// further items add nothing. The text is queried at each request and not cached, and the medium is
// written only after the block exists, so a failure leaves it untouched.
HRESULT CvxwDropData::RenderText(const FORMATETC& format, STGMEDIUM* medium)
{
    IUnknown* element = nullptr;
    CtqComPtr<CvxwEData> data;
    if (m_CopyBlock) {
        element = m_CopyBlock->GetElementIdentity();
    } else if (!m_Items.empty()) {
        CtqComPtr<IvxwEData> asData;
        IUnknown* first = m_Items.begin()->second.get();
        if (SUCCEEDED(first->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&asData))) && asData)
            data = CvxwEData::FromUnknown(asData.get());
        if (data)
            element = data->GetElementIdentity();
    }
    if (!element)
        return DV_E_FORMATETC;
    tq::wstring text;
    if (!ViewText(element, &text))
        return DV_E_FORMATETC;
    if (format.tymed != TYMED_HGLOBAL)
        return DV_E_TYMED;
    HGLOBAL block = nullptr;
    if (format.cfFormat == CF_UNICODETEXT) {
        // The extra unit is the terminating null: five characters take 12 bytes.
        block = CopyToGlobal(text.c_str(), (text.size() + 1) * sizeof(char16_t));
    } else {
        // A blank for each character without an 8-bit form.
        const int units = static_cast<int>(text.size());
        std::string narrow;
        // WideCharToMultiByte fails on a length of 0, so an empty text skips it and becomes a
        // block with just the terminator.
        if (units > 0) {
            // The first call only measures, the second converts. Since the length is passed
            // explicitly, the terminator is not counted: "abc" needs 3 bytes, and the copy below
            // takes 4.
            const int needed = WideCharToMultiByte(CP_ACP, 0, text.c_str(), units, nullptr, 0, " ", nullptr);
            if (needed <= 0)
                return DV_E_FORMATETC;
            narrow.resize(static_cast<size_t>(needed));
            WideCharToMultiByte(CP_ACP, 0, text.c_str(), units, &narrow[0], needed, " ", nullptr);
        }
        block = CopyToGlobal(narrow.c_str(), narrow.size() + 1);
    }
    if (!block)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

STDMETHODIMP CvxwDropData::QueryGetData(FORMATETC* format)
{
    if (!format)
        return E_INVALIDARG;
    const UINT f = format->cfFormat;
    if (f && f == m_Formats[0] && m_CopyBlock)
        return S_OK;
    if (f && f == m_Formats[2])
        return S_OK;
    if (f && f == m_Formats[1] && m_MoveBlock)
        return S_OK;
    if (f && f == m_Formats[3] && RecordOffersCommand())
        return S_OK;
    // Relies on the flag set by the initialiser and does not query the element.
    if ((f == CF_TEXT || f == CF_UNICODETEXT) && m_OffersText)
        return S_OK;
    return DV_E_FORMATETC;
}

STDMETHODIMP CvxwDropData::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*)
{
    return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP CvxwDropData::SetData(FORMATETC*, STGMEDIUM*, BOOL)
{
    return DV_E_FORMATETC;
}

STDMETHODIMP CvxwDropData::EnumFormatEtc(DWORD, IEnumFORMATETC** formats)
{
    if (!formats)
        return E_POINTER;
    *formats = nullptr;
    // The non-throwing form is needed because this method has no handler that would keep
    // std::bad_alloc from the caller.
    auto* list = new (std::nothrow) CtqIEnumFORMATETC();
    if (!list)
        return E_OUTOFMEMORY;
    const auto add = [&](UINT format) {
        FORMATETC entry = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        list->Add(entry);
    };
    if (m_CopyBlock)
        add(m_Formats[0]);
    if (m_MoveBlock)
        add(m_Formats[1]);
    // The first item in key order decides for the whole list.
    if (!m_Items.empty() && IsDataItem(m_Items.begin()->second.get()))
        add(m_Formats[2]);
    if (RecordOffersCommand())
        add(m_Formats[3]);
    if (m_OffersText) {
        add(CF_TEXT);
        add(CF_UNICODETEXT);
    }
    *formats = list;
    return S_OK;
}

STDMETHODIMP CvxwDropData::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD* connection)
{
    // Zero is never a valid connection, so the caller is not left with an unset value.
    if (connection)
        *connection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP CvxwDropData::DUnadvise(DWORD)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP CvxwDropData::EnumDAdvise(IEnumSTATDATA** advises)
{
    if (advises)
        *advises = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

// ---- IvxwDropData5

STDMETHODIMP CvxwDropData::GetCopyBlockBase(IUnknown** base)
{
    if (!base)
        return E_POINTER;
    *base = nullptr;
    // With a copy block its answer is final: if the query fails, that error is returned and the
    // items are not tried.
    if (m_CopyBlock) {
        const HRESULT hr = m_CopyBlock->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwData>(),
                                                                             reinterpret_cast<void**>(base));
        return FAILED(hr) ? hr : S_OK;
    }
    // Success with a null pointer is treated like a failure and ends in E_FAIL.
    if (!m_Items.empty() &&
        SUCCEEDED(m_Items.begin()->second->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(base))) &&
        *base)
        return S_OK;
    *base = nullptr;
    return E_FAIL;
}

STDMETHODIMP CvxwDropData::GetCopyBlockIdentity(BYTE* identity)
{
    if (!identity)
        return E_POINTER;
    if (!m_CopyBlock)
        return E_FAIL;
    // The caller's buffer must have room for 16 bytes.
    std::memcpy(identity, &m_CopyBlock->m_BlockID, sizeof(GUID));
    return S_OK;
}

STDMETHODIMP CvxwDropData::GetMoveBlock(IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    if (!m_MoveBlock)
        return E_FAIL;
    return m_MoveBlock->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(block));
}

STDMETHODIMP CvxwDropData::GetSourceTaskGuid(GUID* guid)
{
    // Also the answer after ClearLists, which lets the task go.
    if (!m_SourceTask)
        return E_FAIL;
    return m_SourceTask->GetTaskInterface()->GetTaskGuid(guid);
}

STDMETHODIMP CvxwDropData::GetItems(IUnknown*** items, ULONG* count)
{
    if (!items || !count)
        return E_POINTER;
    *items = nullptr;
    *count = 0;
    // Items come first, the copy block is only the fallback. Groups are not counted: a drag of
    // groups without data gets E_FAIL here, although GetGroups lists them.
    if (!m_Items.empty())
        return HandOut(Values(m_Items), items, count);
    if (m_CopyBlock)
        return HandOut({m_CopyBlock->GetElementIdentity()}, items, count);
    return E_FAIL;
}

STDMETHODIMP CvxwDropData::GetGroups(IUnknown*** groups, ULONG* count)
{
    if (!groups || !count)
        return E_POINTER;
    return HandOut(Values(m_Groups), groups, count);
}

STDMETHODIMP CvxwDropData::GetDragRecord(BYTE* record)
{
    if (!record)
        return E_POINTER;
    std::memcpy(record, m_Record.data(), sizeof m_Record);
    return S_OK;
}

// ---- IvxwDragSource

STDMETHODIMP_(ULONG) CvxwDropData::GetElementCount()
{
    // Matches the count GetElements delivers: two groups with three outermost items between them
    // give 5. Copy and move blocks are not included, so a block drag gives 0.
    return static_cast<ULONG>(m_Groups.size() + m_Items.size());
}

STDMETHODIMP CvxwDropData::GetElements(IUnknown*** elements, ULONG* count)
{
    if (!elements || !count)
        return E_POINTER;
    std::vector<IUnknown*> all = Values(m_Groups);
    for (IUnknown* item : Values(m_Items))
        all.push_back(item);
    return HandOut(all, elements, count);
}

STDMETHODIMP_(CvxwOfflineDataManager*) CvxwDropData::GetSourceOfflineDataManager()
{
    // Null once ClearLists has let the task go, so a receiver has to ask while the drag is still
    // live.
    return m_SourceTask ? m_SourceTask->GetOfflineDataManager() : nullptr;
}
