// The framework tool's persistence: its identity and flags ("vxwCore:5.0.0"), the identities of
// its sub-tools ("subTools"), the plug-in's view data ("vxwToolViewInfo"), and its XML form.
#include <Task/Styles/ETool.h>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Plugins/EToolInfo.h>
#include <Task/Styles/EToolViews.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr ULONGLONG kGuidBytes = 16;

}  // namespace

STDMETHODIMP CvxwETool::Write(CvxwOutStream& out)
{
    const HRESULT base = CvxwEBase::Write(out);
    if (FAILED(base))
        return base;
    {
        CvxwOutChunk core(out, kvxwToolCoreChunk);
        tqWriteGuid(core.Out(), m_ID);
        core.Out() << static_cast<uint8_t>(m_Hidden.load(std::memory_order_acquire) ? 1 : 0);
        core.Out() << static_cast<uint8_t>(m_NameSet.load(std::memory_order_acquire) ? 1 : 0);
    }
    // The sub-tools in set order, each asked for its identity without any lock held.
    IvxwETool** subTools = nullptr;
    ULONG count = 0;
    GetSubTools(&subTools, &count);
    std::vector<GUID> ids;
    for (ULONG i = 0; i < count; ++i) {
        GUID id = GUID_NULL;
        subTools[i]->GetInstanceGuid(&id);
        subTools[i]->Release();
        ids.push_back(id);
    }
    CoTaskMemFree(subTools);
    if (!ids.empty()) {
        CvxwOutChunk chunk(out, kvxwToolSubToolsChunk);
        chunk.Out() << static_cast<uint32_t>(ids.size());
        for (const GUID& id : ids)
            tqWriteGuid(chunk.Out(), id);
    }
    return WriteViewInfo(out);
}

void CvxwETool::SaveViewData()
{
    // The first views object that keeps the view data saves them; with none, the data last read
    // or saved are written again unchanged.
    for (const CtqComPtr<CvxwEToolViews>& views : HoldViews()) {
        if (views->IsSaveViewData() != S_OK)
            continue;
        CtqComPtr<ItqStream> data;
        data.Attach(tqCreateMemoryStream(false));
        // A failed save leaves no view data: nothing half-written is kept.
        if (data && FAILED(static_cast<IvxwEToolViews4*>(views.get())->ViewData(data.get(), 2)))
            data = nullptr;
        CtqSingleLock lock(m_ToolLock);
        m_ViewData = std::move(data);
        return;
    }
}

HRESULT CvxwETool::WriteViewInfo(CvxwOutStream& out)
{
    SaveViewData();
    CtqComPtr<ItqStream> data;
    {
        CtqSingleLock lock(m_ToolLock);
        data = m_ViewData;
    }
    if (!data)
        return S_OK;
    CtqComPtr<ItqStream> info;
    info.Attach(out.CreateSubStream(kvxwToolViewInfoChunk));
    if (!info)
        return S_OK;
    CvxwOutStream inside(info.get(), out.GetContext(), out.GetFlags());
    CtqComPtr<ItqStream> target;
    target.Attach(inside.CreateSubStream(kvxwToolPluginViewDataChunk));
    if (!target)
        return E_FAIL;
    CtqStreamBase::CopyTo(data.get(), target.get());
    return S_OK;
}

STDMETHODIMP CvxwETool::Read(CvxwInStream& in)
{
    const HRESULT base = CvxwEBase::Read(in);
    if (FAILED(base))
        return base;
    const HRESULT result = ReadViewInfo(in);
    const DWORD flags = in.GetFlags();
    {
        CvxwInChunk core(in, kvxwToolCoreChunk);
        if (core) {
            GUID id = GUID_NULL;
            tqReadGuid(core.In(), id);
            if (IsEqualGUID(id, GUID_NULL) || (flags & kvxwStreamNewCopy)) {
                // A copy (or a tool stored without an identity) is a new tool: it remembers whose
                // identity it was read with.
                m_PreviousID = id;
                CoCreateGuid(&id);
            }
            m_ID = id;
            if (core.In().IsVersionAtLeast(5, 0, 13)) {
                uint8_t hidden = 0;
                core.In() >> hidden;
                m_Hidden.store(hidden ? 1 : 0, std::memory_order_release);
            }
            if (core.In().IsVersionAtLeast(5, 0, 14)) {
                uint8_t nameSet = 0;
                core.In() >> nameSet;
                m_NameSet.store(nameSet ? 1 : 0, std::memory_order_release);
            }
        }
    }
    {
        CvxwInChunk chunk(in, kvxwToolSubToolsChunk);
        if (chunk) {
            uint32_t count = 0;
            chunk.In() >> count;
            // A count the chunk cannot hold is corrupt: nothing is reserved for it.
            if (count > chunk.In().Remaining() / kGuidBytes)
                throw CtqEndOfStreamException();
            std::vector<GUID> ids(count);
            for (GUID& id : ids)
                tqReadGuid(chunk.In(), id);
            CtqSingleLock lock(m_ToolLock);
            m_PendingSubToolIDs.insert(m_PendingSubToolIDs.end(), ids.begin(), ids.end());
        }
    }
    if (!m_NameSet.load(std::memory_order_acquire) && m_Info)
        SetNameRaw(static_cast<CvxwEToolInfo*>(m_Info)->m_Name.c_str());
    if (flags & kvxwStreamSnapshot)
        OnElementHook(kvxwStreamSnapshot, nullptr);
    return result;
}

HRESULT CvxwETool::ReadViewInfo(CvxwInStream& in)
{
    CvxwInChunk info(in, kvxwToolViewInfoChunk);
    if (!info)
        return S_OK;
    CtqComPtr<ItqStream> source;
    source.Attach(info.In().OpenSubStream(kvxwToolPluginViewDataChunk));
    if (!source)
        return E_FAIL;
    CtqComPtr<ItqStream> data;
    data.Attach(tqCreateMemoryStream(false));
    CtqStreamBase::CopyTo(source.get(), data.get());
    CtqSingleLock lock(m_ToolLock);
    m_ViewData = std::move(data);
    return S_OK;
}

void CvxwETool::WriteXml(tq::wstring& out)
{
    GUID type = GUID_NULL;
    GetTypeID(&type);
    out += u"<Tool>\n";
    out += u"<Type>" + tqStringFromGuid(type) + u"</Type>\n";
    out += u"<ID>" + tqStringFromGuid(m_ID) + u"</ID>\n";
    out += u"<Name>" + vxwXmlEscape(GetNameText()) + u"</Name>\n";
    BSTR xml = nullptr;
    if (SUCCEEDED(GetPluginXml(&xml)) && xml && SysStringLen(xml) > 0)
        out += tq::wstring(xml, SysStringLen(xml));
    SysFreeString(xml);
    out += u"</Tool>\n";
}
