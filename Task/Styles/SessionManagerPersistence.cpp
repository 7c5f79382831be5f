// The session manager's persistence: the "vxwSessionManager" chunk of a work area in its three
// forms (each item's data in a sub-stream of its own, each item stored as an element in the chunk
// itself, or everything in place under the single-stream flag), and the XML fragment.
#include <Task/Styles/SessionManager.h>

#include <new>
#include <string>

#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Elements/EBase.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>

namespace {

constexpr const char16_t* kSessionManagerChunk = u"vxwSessionManager";

// "vxwSessionItem:" and the record's index in decimal.
tq::wstring ItemChunkName(size_t index)
{
    tq::wstring name = u"vxwSessionItem:";
    for (char c : std::to_string(index))
        name += static_cast<char16_t>(c);
    return name;
}

void ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        tq::ThrowHr(hr);
}

uint32_t Reversed(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

bool CvxwSessionManager::StoresItemsAsElements() const
{
    if (!m_Task)
        return false;
    const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle();
    return style && style->UsesElementStorage();
}

CtqComPtr<CvxwESessionItem> CvxwSessionManager::ItemForRecord(const GUID& type)
{
    // The first item of the type is looked up under the lock and asked without it: ReuseOnLoad
    // is plug-in code.
    CtqComPtr<CvxwESessionItem> first;
    {
        CtqSingleLock lock(m_Lock);
        const auto it = m_SessionItems.lower_bound(type);
        if (it != m_SessionItems.end() && IsEqualGUID(it->first, type))
            first = it->second;
    }
    const bool createNew = !first || first->ReuseOnLoad() == S_OK;
    first = nullptr;
    try {
        return GetSessionItem(nullptr, createNew, &type, true, true);
    } catch (HRESULT) {
    } catch (const std::bad_alloc&) {
    }
    // An item that cannot be made is a record that cannot be read, as an unknown type is.
    return nullptr;
}

HRESULT CvxwSessionManager::Write(CvxwOutStream* out)
{
    if (!out)
        return E_FAIL;
    if (out->GetFlags() & kvxwStreamInline)
        return WriteItems(out);
    try {
        CtqComPtr<ItqStream> chunk;
        chunk.Attach(out->CreateSubStream(kSessionManagerChunk));
        if (!chunk)
            return E_FAIL;
        CvxwOutStream writer(chunk, nullptr, out->GetFlags());
        return WriteItems(&writer);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CvxwSessionManager::WriteItems(CvxwOutStream* out)
{
    if (!out)
        return E_FAIL;
    const DWORD flags = out->GetFlags();
    const bool inPlace = (flags & kvxwStreamInline) != 0;
    try {
        const bool asElements = !inPlace && StoresItemsAsElements();
        // The items are copied under the map lock and saved without it: IsNonPersistent and
        // Serialize are plug-in code, which may ask the manager for an item, and a creation in
        // progress holds the creation lock while it waits for the map lock.
        std::vector<std::pair<GUID, CtqComPtr<CvxwESessionItem>>> saved;
        for (auto& entry : Snapshot())
            if (entry.second->IsNonPersistent() == S_OK)
                saved.emplace_back(entry.first, std::move(entry.second));

        const auto count = static_cast<int32_t>(saved.size());
        ULONG written = 0;
        const HRESULT hr = out->GetStream()->Write(&count, sizeof count, &written);
        if (FAILED(hr) || written != sizeof count)
            throw CtqStreamException();

        for (size_t n = 0; n < saved.size(); ++n) {
            tqWriteGuid(*out, saved[n].first);
            CvxwESessionItem* item = saved[n].second.get();
            if (inPlace) {
                ThrowIfFailed(item->Serialize(out->GetStream(), flags));
                continue;
            }
            CtqComPtr<ItqStream> chunk;
            chunk.Attach(out->CreateSubStream(ItemChunkName(n).c_str()));
            if (!chunk)
                return E_FAIL;
            CvxwOutStream writer(chunk, nullptr, flags);
            // As an element, the item's chunks go into this stream under their own names: the
            // stream reuses a sub-stream of one name from where the last item left it, so the
            // items' parts follow one another and are read back in the same order.
            ThrowIfFailed(asElements ? item->Write(*out) : item->Serialize(chunk, flags));
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CvxwSessionManager::Read(CvxwInStream* in)
{
    if (!in)
        return E_FAIL;
    CvxwPluginManager::GetManager(true);
    const DWORD flags = in->GetFlags();
    const bool inPlace = (flags & kvxwStreamInline) != 0;
    try {
        const bool asElements = !inPlace && in->IsVersionAtLeast(5, 0, 0) && StoresItemsAsElements();

        uint32_t raw = 0;
        ULONG got = 0;
        const HRESULT hr = in->GetStream()->Read(&raw, sizeof raw, &got);
        if (hr == TQ_E_ENDOFSTREAM || (SUCCEEDED(hr) && got != sizeof raw))
            throw CtqEndOfStreamException();
        if (FAILED(hr))
            return E_FAIL;
        if (in->IsByteOrderForeign())
            raw = Reversed(raw);
        const auto count = static_cast<int32_t>(raw);

        for (int32_t i = 0; i < count; ++i) {
            GUID type = GUID_NULL;
            tqReadGuid(*in, type);
            const CtqComPtr<CvxwESessionItem> item = ItemForRecord(type);
            if (!item) {
                // In place, the record's data cannot be told from the next record.
                if (inPlace)
                    return E_FAIL;
                if (asElements) {
                    // The record's in-place part (the element's name) is read past; its shares of
                    // the shared chunks cannot be, so no later record can be found.
                    tq::wstring name;
                    *in >> name;
                    if (i + 1 < count)
                        return E_FAIL;
                }
                continue;
            }
            if (inPlace) {
                ThrowIfFailed(item->Serialize(in->GetStream(), flags));
                continue;
            }
            CtqComPtr<ItqStream> chunk;
            chunk.Attach(in->OpenSubStream(ItemChunkName(static_cast<size_t>(i)).c_str()));
            if (!chunk)
                return E_FAIL;
            CvxwInStream reader(chunk, nullptr, flags);
            ThrowIfFailed(asElements ? item->Read(*in) : item->Serialize(chunk, flags));
        }
        return S_OK;
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

void CvxwSessionManager::WriteXml(tq::wstring& out)
{
    // Every item, whether it is saved or not, written without the lock.
    const ItemMap items = Snapshot();
    if (items.empty())
        return;
    out += u"<SessionItems>";
    for (const auto& entry : items)
        entry.second->WriteXml(out);
    out += u"</SessionItems>\n";
}
