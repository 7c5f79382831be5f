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
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr DWORD kBlockletWriteFlags = 0x02;
constexpr DWORD kDataWriting = 2;
constexpr DWORD kDataReading = 1;

// The active style's block format; 0 without a style.
UINT BlockFormat(CvxwTask& task)
{
    const CtqComPtr<CvxwEStyle> style = task.GetActiveStyle();
    if (!style)
        return 0;
    const std::vector<CvxwEStyle::ClipboardFormat> formats = style->GetClipboardFormats();
    return formats.empty() ? 0 : formats[0].format;
}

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
    CvxwOutStream out(stream.get(), nullptr, flags);
    out << m_TaskGuid << element->m_Info->m_Type;
    const HRESULT written = element->Write(out);
    if (FAILED(written))
        tq::ThrowHr(written);
}

bool CvxwTask::DoCopyBlock(CvxwEBlock* given)
{
    CtqComPtr<CvxwEBlock> block(given);
    if (!block) {
        const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
        if (area) {
            CtqSingleLock lock(m_WorkAreaManager->m_Lock);
            block = area->m_ActiveBlock;
        }
    }
    if (!block)
        return false;
    HWND window = nullptr;
    if (!HostWindow(*this, &window))
        return false;
    const UINT format = BlockFormat(*this);
    if (!format)
        return false;
    return PutOnClipboard(window, format, WrittenBlock(*this, block.get(), 0x12));
}

bool CvxwTask::DoCopyBlocklet()
{
    CtqComPtr<CvxwEBlock> block;
    const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
    if (area) {
        CtqSingleLock lock(m_WorkAreaManager->m_Lock);
        block = area->m_ActiveBlock;
    }
    if (!block)
        return false;
    CtqComPtr<IvxwEBlocklet> current;
    block->GetCurrentBlocklet(&current);
    const CtqComPtr<CvxwEBlocklet> blocklet = CvxwEBlocklet::FromUnknown(current.get());
    if (!blocklet)
        return false;
    HWND window = nullptr;
    if (!HostWindow(*this, &window))
        return false;
    const UINT format = BlockFormat(*this);
    if (!format)
        return false;
    return PutOnClipboard(window, format, WrittenBlock(*this, blocklet.get(), kBlockletWriteFlags));
}

bool CvxwTask::DoPaste(CvxwEBlock* const* given)
{
    CtqComPtr<CvxwEBlock> predecessor(given ? *given : nullptr);
    if (!given) {
        const CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
        if (area) {
            CtqSingleLock lock(m_WorkAreaManager->m_Lock);
            predecessor = area->m_ActiveBlock;
        }
    }
    if (!m_ServerSite) {
        VXW_ASSERT(m_ServerSite, u"Where is my server site.");
        return false;
    }
    HWND window = nullptr;
    if (!HostWindow(*this, &window))
        return false;
    const UINT format = BlockFormat(*this);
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
