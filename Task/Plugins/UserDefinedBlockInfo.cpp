// The user-defined step descriptor.
#include <Task/Plugins/UserDefinedBlockInfo.h>

#include <map>

#include <tqstream/tqstream.h>

#include <Task/Plugins/PluginCache.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Core/StaticTables.h>
#include <Utility/vxwDiagnostics.h>

using namespace vxwinfo;

namespace {

constexpr char16_t kMyStepsDataFile[] = u"vxwMyStepsData.vxc";

tq::wstring TextOf(LPCWSTR text)
{
    return text ? tq::wstring(text) : tq::wstring();
}

// A change the palettes show: every task is told, and the manager that holds the step writes its
// files at the end. Setters are called by tasks, which cannot take a failure of the notice.
void NotifyChanged(CvxwUserDefinedBlockInfo* step)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager)
        return;
    manager->NoteMyStepChanged(step);
    try {
        manager->BroadcastMyStepsChanged();
    } catch (HRESULT) {
    }
}

// The lock over a step's texts: the manager's, which also guards the lists and the menu built from
// the texts (the data lock when there is no manager).
Bramble::CtqSyncObject& TextLock()
{
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(false))
        return manager->m_Lock;
    return vxwGetMyStepsDataLock();
}

// A copy of a text taken under the lock.
HRESULT CopyLocked(const tq::wstring& text, BSTR* out)
{
    tq::wstring copy;
    {
        CtqSingleLock lock(TextLock());
        copy = text;
    }
    return CopyText(copy, out);
}

void RestoreTranslations(CvxwPluginManager* manager, std::map<tq::wstring, tq::wstring>& translations)
{
    if (!manager)
        return;
    CtqSingleLock lock(manager->m_Lock);
    manager->m_MenuTranslations.swap(translations);
}

}  // namespace

tq::wstring vxwMyStepDataName(const GUID& type)
{
    return tq::GuidToString(type);
}

bool vxwMyStepsNameIsThere(const tq::wstring& path)
{
    if (path.empty())
        return false;
    // The folder's own entry: unlike the attributes, it is found for a link that leads nowhere.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

CvxwUserDefinedBlockInfo::CvxwUserDefinedBlockInfo() = default;
CvxwUserDefinedBlockInfo::~CvxwUserDefinedBlockInfo() = default;

void CvxwUserDefinedBlockInfo::Write(CvxwOutStream& out)
{
    CvxwEBlockInfo::Write(out);
    out << m_BaseType << m_MenuPath << m_Group;
}

void CvxwUserDefinedBlockInfo::Read(CvxwInStream& in)
{
    // The block record teaches the manager how menu folders are shown; a step's folders are a
    // copy of its base type's, which taught it already, and a shared file must not rename the
    // menus of other types. The manager the block reader would teach keeps what it knew.
    CvxwPluginManager* manager =
        __atomic_load_n(&CvxwPluginManager::s_ConstructingThread, __ATOMIC_ACQUIRE) == GetCurrentThreadId()
            ? CvxwPluginManager::s_ConstructingManager
            : CvxwPluginManager::GetManager(false);
    std::map<tq::wstring, tq::wstring> translations;
    if (manager) {
        CtqSingleLock lock(manager->m_Lock);
        translations = manager->m_MenuTranslations;
    }
    try {
        CvxwEBlockInfo::Read(in);
    } catch (...) {
        RestoreTranslations(manager, translations);
        throw;
    }
    RestoreTranslations(manager, translations);
    in >> m_BaseType >> m_MenuPath >> m_Group;
    // A step belongs to no module: an index in a shared file must not bind it to one, whose
    // module would then be loaded for it.
    m_Module = nullptr;
    m_MenuPaths.clear();
}

void CvxwUserDefinedBlockInfo::CopyFrom(CvxwEBlockInfo* base)
{
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(copy, nullptr, 2);
        base->CvxwEBlockInfo::Write(out);
    }
    copy->Rewind();
    CvxwInStream in(copy, nullptr, 1);
    uint32_t kind = 0;
    in >> kind;
    CvxwEBlockInfo::Read(in);
}

void CvxwUserDefinedBlockInfo::RebuildMenuPath()
{
    m_MenuPath = m_Group;
    if (!m_Name.empty()) {
        if (!m_MenuPath.empty())
            m_MenuPath += u'/';
        m_MenuPath += m_Name;
    }
    m_MenuPaths.clear();
}

CtqComPtr<ItqStream> CvxwUserDefinedBlockInfo::CurrentData()
{
    CtqSingleLock lock(vxwGetMyStepsDataLock());
    return m_Data;
}

void CvxwUserDefinedBlockInfo::LoadMyStepData()
{
    CtqSingleLock lock(vxwGetMyStepsDataLock());
    // Once per step and process: a step saved without data stays without, and data that cannot
    // be read are reported once.
    if (m_Data || m_DataLoadTried)
        return;
    m_DataLoadTried = true;
    try {
        const tq::wstring path = vxwDataFilePath(kMyStepsDataFile);
        if (!vxwMyStepsNameIsThere(path))
            return;
        std::vector<uint8_t> bytes;
        CtqComPtr<CtqMemoryStream> file;
        file.Attach(vxwOpenSharedStream(path, &bytes));
        if (!file)
            throw CtqStreamException(u"The My Steps data file cannot be opened.");
        CvxwInStream in(file, nullptr, 1);
        CtqComPtr<ItqStream> sub;
        sub.Attach(in.OpenSubStream(vxwMyStepDataName(m_Type).c_str()));
        if (!sub) {
            // A step saved without data has no sub-stream; a file with bytes after its header
            // and no sub-stream at all has lost its directory.
            ULONG count = 0;
            if (FAILED(file->GetSubStreamCount(&count)) || (count == 0 && in.Remaining() > 0))
                throw CtqStreamException(u"The My Steps data file is damaged.");
            return;
        }
        // Only a whole copy becomes the step's data: a part of a block would build a broken one.
        CtqComPtr<CtqMemoryStream> data;
        data.Attach(tqCreateMemoryStream(false));
        if (FAILED(CtqStreamBase::CopyTo(sub, data)))
            throw CtqStreamException(u"The step's data cannot be copied.");
        m_Data = static_cast<ItqStream*>(static_cast<CtqMemoryStream*>(data));
    } catch (...) {
        m_DataLoadFailed = true;
        VXW_ASSERT(false, u"Crash loading My Steps Data.");
    }
}

bool CvxwUserDefinedBlockInfo::DataLoadFailed()
{
    CtqSingleLock lock(vxwGetMyStepsDataLock());
    return m_DataLoadFailed;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CvxwUserDefinedBlockInfo::CreateNew(IUnknown*, IUnknown** object, LPCWSTR)
{
    if (object)
        *object = nullptr;
    VXW_TRACE(u"Failure - %s", u"In CvxwUserDefinedBlockInfo::CreateNew.");
    return E_NOTIMPL;
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetMenuFolder(BSTR* folder)
{
    return CopyLocked(m_Group, folder);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetBaseType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_BaseType;
    return S_OK;
}

HRESULT CvxwUserDefinedBlockInfo::ReplaceText(tq::wstring& member, LPCWSTR value, bool pathFollows,
                                              bool buildMissingPath)
{
    const tq::wstring text = TextOf(value);
    {
        CtqSingleLock lock(TextLock());
        // The same text again changes nothing; for the name it still builds a path that was
        // never built.
        if (text == member && !(buildMissingPath && m_MenuPath.empty()))
            return S_OK;
        member = text;
        if (pathFollows)
            RebuildMenuPath();
    }
    NotifyChanged(this);
    return S_OK;
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetName(BSTR* name)
{
    return CopyLocked(m_Name, name);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::SetName(LPCWSTR name)
{
    return ReplaceText(m_Name, name, true, true);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetDescription(BSTR* description)
{
    return CopyLocked(m_Description, description);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::SetDescription(LPCWSTR description)
{
    return ReplaceText(m_Description, description, false, false);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetGroup(BSTR* group)
{
    return CopyLocked(m_Group, group);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::SetGroup(LPCWSTR group)
{
    return ReplaceText(m_Group, group, true, false);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetData(ItqStream** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    LoadMyStepData();
    CtqComPtr<ItqStream> current = CurrentData();
    if (current) {
        CtqStreamBase::RewindAll(current);
        *data = current.Detach();
    }
    return S_OK;
}

STDMETHODIMP CvxwUserDefinedBlockInfo::SetData(ItqStream* data)
{
    {
        CtqSingleLock lock(vxwGetMyStepsDataLock());
        m_Data = data;
        // What is given replaces what the file holds, also when it is nothing.
        m_DataLoadTried = true;
    }
    // Outside the data lock: the manager's lock comes first.
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(false))
        manager->NoteMyStepChanged(this);
    return S_OK;
}
