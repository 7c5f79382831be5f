// Blocks and blocklets on the window clipboard, and the paste that inserts them again; the copy of
// a data item through a temporary stream.
//
// The clipboard is another program's as much as ours: a copy writes its stream completely before
// it touches the clipboard, and a paste treats the clipboard's block as outside input that stays
// the clipboard's.
#include <Task/Model/Task.h>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>
#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr DWORD kBlockWriteFlags = 0x12;
constexpr DWORD kBlockletWriteFlags = 0x02;
constexpr DWORD kDataWriting = 2;
constexpr DWORD kDataReading = 1;

// The host window from the task's server site; false without a site.
bool HostWindow(CvxwTask& task, HWND* window)
{
    *window = nullptr;
    CtqComPtr<IvxServerSite> site;
    if (FAILED(task.QueryServerSite(IID_IvxServerSite, reinterpret_cast<void**>(&site))) || !site)
        return false;
    site->GetHostWindow(window);
    return true;
}

// Puts the detached block on the clipboard under the format, the clipboard being opened for the
// window and closed again here; the block is the clipboard's afterwards, or freed when it could not
// be put there. True when the clipboard holds it.
bool PutOnClipboard(HWND window, UINT format, HGLOBAL block)
{
    if (!block)
        return false;
    if (!format || !OpenClipboard(window)) {
        GlobalFree(block);
        return false;
    }
    bool held = false;
    if (EmptyClipboard())
        held = SetClipboardData(format, block) != nullptr;
    CloseClipboard();
    if (!held)
        GlobalFree(block);
    return held;
}

// The stream of an element in the clipboard's layout, detached as a global-memory block; null when
// it cannot be written.
HGLOBAL WrittenBlock(CvxwTask& task, CvxwEBase* element, DWORD flags)
{
    try {
        CtqComPtr<CtqMemoryStream> stream;
        task.WriteBlockClipboardStream(stream, element, flags);
        return stream ? stream->DetachHGlobal() : nullptr;
    } catch (HRESULT) {
    } catch (const CtqStreamException&) {
    }
    return nullptr;
}

// Puts the element on the clipboard in the active style's block format for the host window: the
// stream written completely first, then the clipboard opened, emptied, set and closed. False, and
// the clipboard as it was, without a site, a format or a stream.
bool CopyElement(CvxwTask& task, CvxwEBase* element, DWORD flags)
{
    HWND window = nullptr;
    if (!element || !HostWindow(task, &window))
        return false;
    const UINT format = task.GetBlockClipboardFormat();
    if (!format)
        return false;
    return PutOnClipboard(window, format, WrittenBlock(task, element, flags));
}

// Closes the clipboard when the paste leaves.
struct ClipboardCloser {
    ~ClipboardCloser() { CloseClipboard(); }
};

// Gives the clipboard's block back to the clipboard when the paste leaves, however it leaves: the
// stream must never free or keep memory that the clipboard owns.
struct AttachedBlock {
    CtqMemoryStream* stream;
    ~AttachedBlock() { stream->DetachHGlobal(); }
};

}  // namespace

void CvxwTask::WriteBlockClipboardStream(CtqComPtr<CtqMemoryStream>& stream, CvxwEBase* element, DWORD flags)
{
    stream = nullptr;
    if (!element || !element->m_Info)
        tq::ThrowHr(E_INVALIDARG);
    stream.Attach(tqCreateMemoryStream(true));
    if (!stream)
        tq::ThrowHr(E_OUTOFMEMORY);
    WriteClipboardElement(stream.get(), element, flags);
}

void CvxwTask::WriteClipboardElement(ItqStream* stream, CvxwEBase* element, DWORD flags)
{
    if (!stream || !element || !element->m_Info)
        tq::ThrowHr(E_INVALIDARG);
    CvxwOutStream out(stream, nullptr, flags);
    out << m_TaskGuid << element->m_Info->m_Type;
    const HRESULT written = element->Write(out);
    if (FAILED(written))
        tq::ThrowHr(written);
}

HRESULT CvxwTask::WriteBlockForClipboard(CvxwEBlock* block, ItqStream* stream)
{
    if (!block || !stream)
        return E_POINTER;
    // A running block is not written mid-stage: its execution lock is held meanwhile, with its
    // pending asynchronous work given its turn while the lock is awaited.
    CvxwTransactionBlockLock held(this, block);
    try {
        WriteClipboardElement(stream, block, kBlockWriteFlags);
    } catch (HRESULT code) {
        return FAILED(code) ? code : E_FAIL;
    } catch (const CtqStreamException&) {
        return E_FAIL;
    }
    return S_OK;
}

UINT CvxwTask::GetBlockClipboardFormat()
{
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    if (!style)
        return 0;
    const std::vector<CvxwEStyle::ClipboardFormat> formats = style->GetClipboardFormats();
    return formats.empty() ? 0 : formats[0].format;
}

bool CvxwTask::DoCopyBlock(CvxwEBlock* given)
{
    const CtqComPtr<CvxwEBlock> block = given ? CtqComPtr<CvxwEBlock>(given) : CurrentBlock();
    return CopyElement(*this, block.get(), kBlockWriteFlags);
}

bool CvxwTask::DoCopyBlocklet()
{
    const CtqComPtr<CvxwEBlock> block = CurrentBlock();
    if (!block)
        return false;
    CtqComPtr<IvxwEBlocklet> current;
    block->GetCurrentBlocklet(&current);
    return CopyElement(*this, CvxwEBlocklet::FromUnknown(current.get()).get(), kBlockletWriteFlags);
}

bool CvxwTask::DoPaste(CvxwEBlock* const* given)
{
    const CtqComPtr<CvxwEBlock> predecessor = given ? CtqComPtr<CvxwEBlock>(*given) : CurrentBlock();
    if (!m_ServerSite) {
        VXW_ASSERT(m_ServerSite, u"Where is my server site.");
        return false;
    }
    HWND window = nullptr;
    if (!HostWindow(*this, &window))
        return false;
    const UINT format = GetBlockClipboardFormat();
    if (!format || !OpenClipboard(window))
        return false;
    ClipboardCloser closer;
    HGLOBAL held = GetClipboardData(format);
    if (!held)
        return false;
    CtqComPtr<CtqMemoryStream> stream;
    stream.Attach(tqCreateMemoryStream(false));
    if (!stream)
        return false;
    // Any program can put data in the format: a length word that claims more than the block
    // holds, or a directory that does not fit, is refused before anything is read.
    if (FAILED(stream->AttachHGlobal(held)))
        return false;
    AttachedBlock attached{stream.get()};
    CvxwEBlock* const after = predecessor.get();
    CvxwEBlock* made = nullptr;
    HRESULT result = S_OK;
    // A stream that cannot be read inserts nothing; the clipboard still held data in the format.
    try {
        DoInsertBlock(nullptr, nullptr, stream.get(), 0, &after, true, &made, &result);
    } catch (HRESULT) {
    } catch (const CtqStreamException&) {
    }
    if (made)
        static_cast<IvxwEBlock*>(made)->Release();
    return true;
}

CtqComPtr<IvxwEData> CvxwTask::GetTempCopyOfData(IUnknown* object)
{
    CtqComPtr<IvxwEData> copy;
    try {
        CtqComPtr<IvxwEData> data;
        if (!object || FAILED(object->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&data))) || !data)
            tq::ThrowHr(E_NOINTERFACE);
        const CtqComPtr<CvxwEData> item = CvxwEData::FromUnknown(data.get());
        if (!item)
            tq::ThrowHr(E_NOINTERFACE);
        CtqComPtr<ItqStream> stream;
        stream.Attach(tqCreateMemoryStream(false));
        if (!stream)
            tq::ThrowHr(E_OUTOFMEMORY);
        const HRESULT written = data->Serialize(stream.get(), kDataWriting);
        if (FAILED(written))
            tq::ThrowHr(written);
        copy = vxwCreateTemporaryData(item->m_Task, item->GetTypeGuid());
        if (!copy)
            tq::ThrowHr(E_FAIL);
        CtqComPtr<ItqStream2> rewind;
        if (FAILED(stream->QueryInterface(tq::uuidof<ItqStream2>(), reinterpret_cast<void**>(&rewind))) || !rewind)
            tq::ThrowHr(E_NOINTERFACE);
        rewind->Rewind();
        const HRESULT read = copy->Serialize(stream.get(), kDataReading);
        if (FAILED(read))
            tq::ThrowHr(read);
        return copy;
    } catch (HRESULT) {
    } catch (const CtqStreamException&) {
    }
    copy = nullptr;
    VXW_TRACE(u"Failed to copy data object.");
    return copy;
}
