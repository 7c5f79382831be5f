// The user-defined step descriptor.
#include <Task/UserDefinedBlockInfo.h>

#include <tqstream/tqstream.h>

#include <Task/PluginManager.h>
#include <Task/ServiceExports.h>
#include <Task/StaticTables.h>
#include <Utility/vxwDiagnostics.h>

using namespace vxwinfo;

namespace {

// One file holds the data of the user-defined steps, each step's in a sub-stream of its own.
constexpr char16_t kMyStepsDataFile[] = u"vxwMyStepsData.vxc";

// Null counts as empty text, so a setter given null clears its field.
tq::wstring TextOf(LPCWSTR text)
{
    return text ? tq::wstring(text) : tq::wstring();
}

// A change the palettes show: every task is told, under the manager's lock like every change of
// the step lists. Setters are called by tasks, which cannot take a failure of the notice.
void NotifyChanged()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager)
        return;
    // The setter has already stored its value when this runs, so a thrown HRESULT is dropped and
    // the setter still answers S_OK.
    try {
        CtqSingleLock lock(manager->m_Lock);
        manager->BroadcastMyStepsChanged();
    } catch (HRESULT) {
    }
}

}  // namespace

// The sub-stream name that LoadMyStepData opens; whatever stores a step's data must use the same
// name, or the step is not found.
tq::wstring vxwMyStepDataName(const GUID& type)
{
    return tq::GuidToString(type);
}

CvxwUserDefinedBlockInfo::CvxwUserDefinedBlockInfo() = default;
CvxwUserDefinedBlockInfo::~CvxwUserDefinedBlockInfo() = default;

// The order is the format: the base part, then the three fields, exactly as Read takes them. The
// step's data stream is not written here.
void CvxwUserDefinedBlockInfo::Write(CvxwOutStream& out)
{
    CvxwEBlockInfo::Write(out);
    out << m_BaseType << m_MenuPath << m_Group;
}

void CvxwUserDefinedBlockInfo::Read(CvxwInStream& in)
{
    CvxwEBlockInfo::Read(in);
    in >> m_BaseType >> m_MenuPath >> m_Group;
    // A step belongs to no module: an index in a shared file must not bind it to one, whose
    // module would then be loaded for it.
    m_Module = nullptr;
    m_MenuPaths.clear();
}

// Copies the base part of another descriptor by writing it to a memory stream and reading it back
// into this one.
void CvxwUserDefinedBlockInfo::CopyFrom(CvxwEBlockInfo* base)
{
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(copy, nullptr, 2);
        // The qualified call bypasses virtual dispatch: a base that is itself user-defined would
        // otherwise add its own three fields.
        base->CvxwEBlockInfo::Write(out);
    }
    copy->Rewind();
    CvxwInStream in(copy, nullptr, 1);
    // The written form starts with a number that has to be taken off first; without this,
    // CvxwEBlockInfo::Read would start at the wrong place.
    uint32_t kind = 0;
    in >> kind;
    CvxwEBlockInfo::Read(in);
}

// Group "Mail" and name "Send" give "Mail/Send"; with either one empty the other stands alone,
// without a slash. The setters call this under their lock.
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

// The reference is taken under the lock, so a SetData on another thread cannot release the stream
// in between.
CtqComPtr<ItqStream> CvxwUserDefinedBlockInfo::CurrentData()
{
    CtqSingleLock lock(vxwGetMyStepsDataLock());
    return m_Data;
}

// Loads at most once: data already present, whether loaded or given to SetData, is kept. Without a
// folder or file m_Data stays null, and the next call looks again.
void CvxwUserDefinedBlockInfo::LoadMyStepData()
{
    CtqSingleLock lock(vxwGetMyStepsDataLock());
    if (m_Data)
        return;
    try {
        tq::wstring folder;
        CreateDataDirectoryIfNecessary(folder);
        if (folder.empty())
            return;
        if (folder.back() != u'\\')
            folder += u'\\';
        const tq::wstring path = folder + kMyStepsDataFile;
        // Mode 0 tests only that the file exists. A missing file is a normal state and must not
        // reach the throws below, which end in the assertion.
        if (_waccess(path.c_str(), 0) != 0)
            return;
        CtqComPtr<CtqFileStream> file;
        file.Attach(tqCreateFileStream(path, false, true, false, false));
        if (!file)
            throw CtqStreamException(u"The My Steps data file cannot be opened.");
        CvxwInStream in(file, nullptr, 1);
        CtqComPtr<ItqStream> sub;
        sub.Attach(in.OpenSubStream(vxwMyStepDataName(m_Type).c_str()));
        if (!sub)
            throw CtqStreamException(u"The step has no data.");
        CtqComPtr<CtqMemoryStream> data;
        data.Attach(tqCreateMemoryStream(false));
        m_Data = static_cast<ItqStream*>(static_cast<CtqMemoryStream*>(data));
        if (FAILED(CtqStreamBase::CopyTo(sub, m_Data)))
            throw CtqStreamException(u"The step's data cannot be copied.");
    } catch (...) {
        // Nothing may leave here as an exception, since GetData calls this without a handler of
        // its own.
        VXW_ASSERT(false, u"Crash loading My Steps Data.");
    }
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CvxwUserDefinedBlockInfo::CreateNew(IUnknown*, IUnknown** object, LPCWSTR)
{
    // Cleared even though the call fails, so the caller is not left with a stale pointer.
    if (object)
        *object = nullptr;
    VXW_TRACE(u"Failure - %s", u"In CvxwUserDefinedBlockInfo::CreateNew.");
    return E_NOTIMPL;
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetMenuFolder(BSTR* folder)
{
    return CopyText(m_Group, folder);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetBaseType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_BaseType;
    return S_OK;
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetName(BSTR* name)
{
    return CopyText(m_Name, name);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::SetName(LPCWSTR name)
{
    const tq::wstring text = TextOf(name);
    {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        // The casts bring both locks to their common base, so that the conditional yields one
        // reference. Without a manager the data lock stands in.
        CtqSingleLock lock(manager ? static_cast<Bramble::CtqSyncObject&>(manager->m_Lock)
                                   : static_cast<Bramble::CtqSyncObject&>(vxwGetMyStepsDataLock()));
        // The same name again still builds a path that was never built.
        if (text == m_Name && !m_MenuPath.empty())
            return S_OK;
        m_Name = text;
        RebuildMenuPath();
    }
    // Sent after the block above has released its lock, and only for a real change: an unchanged
    // value has returned already.
    NotifyChanged();
    return S_OK;
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetDescription(BSTR* description)
{
    return CopyText(m_Description, description);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::SetDescription(LPCWSTR description)
{
    const tq::wstring text = TextOf(description);
    {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        CtqSingleLock lock(manager ? static_cast<Bramble::CtqSyncObject&>(manager->m_Lock)
                                   : static_cast<Bramble::CtqSyncObject&>(vxwGetMyStepsDataLock()));
        if (text == m_Description)
            return S_OK;
        // The description is no part of the menu path, so nothing is rebuilt.
        m_Description = text;
    }
    NotifyChanged();
    return S_OK;
}

STDMETHODIMP CvxwUserDefinedBlockInfo::GetGroup(BSTR* group)
{
    return CopyText(m_Group, group);
}

STDMETHODIMP CvxwUserDefinedBlockInfo::SetGroup(LPCWSTR group)
{
    const tq::wstring text = TextOf(group);
    {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
        CtqSingleLock lock(manager ? static_cast<Bramble::CtqSyncObject&>(manager->m_Lock)
                                   : static_cast<Bramble::CtqSyncObject&>(vxwGetMyStepsDataLock()));
        if (text == m_Group)
            return S_OK;
        m_Group = text;
        // The group is the front part of the path, which must change with it.
        RebuildMenuPath();
    }
    NotifyChanged();
    return S_OK;
}

// A step without data is no error: the answer is S_OK with a null stream.
STDMETHODIMP CvxwUserDefinedBlockInfo::GetData(ItqStream** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    LoadMyStepData();
    CtqComPtr<ItqStream> current = CurrentData();
    if (current) {
        // Callers share one stream object, not copies, so it may stand wherever the last reader
        // stopped.
        current->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        *data = current.Detach();
    }
    return S_OK;
}

STDMETHODIMP CvxwUserDefinedBlockInfo::SetData(ItqStream* data)
{
    CtqSingleLock lock(vxwGetMyStepsDataLock());
    // The caller's stream itself is kept and nothing is written to the file. Null drops the data,
    // and the next GetData loads from the file again.
    m_Data = data;
    return S_OK;
}
