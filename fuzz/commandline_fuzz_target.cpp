// Fuzz target: a byte string as the command line an editor hands the task's style (the first
// byte's low bit the first-time flag, the rest UTF-16 units), applied to a task whose active style
// is the task-stream target's and whose block types are the block-list target's (both registered
// in-process, their sources linked in with their entry points renamed). Its server site is a site
// of the target's own that checks the modal state. Nothing may crash or read outside the line, the
// host is never left modal, and the style answers 0.
#include <atomic>
#include <cstring>

#include <objbase.h>
#include <oleauto.h>

#include <Hosts/Include/vxServerSite.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <tqstream/tqstream.h>

void RegisterFuzzBlockTypes();
void RegisterFuzzStyleType();

namespace {

// The task-stream target's style type.
constexpr GUID kFuzzStyleType = {0xF0221003, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 3}};

// A server site that keeps its modal depth; a leave without an enter is a fault.
class ModalSite final : public IvxServerSite {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxServerSite>())
                   ? static_cast<IvxServerSite*>(this)
                   : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHOD(SetModalState)(LONG modal) override
    {
        m_Depth += modal ? 1 : -1;
        if (m_Depth < 0)
            __builtin_trap();
        return S_OK;
    }
    STDMETHOD(ShowMessageBox)(LPCWSTR, LPCWSTR, UINT, int*) override { return S_OK; }
    STDMETHOD(Placeholder5)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder6)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder7)() override { return E_NOTIMPL; }
    STDMETHOD(Placeholder8)() override { return E_NOTIMPL; }
    STDMETHOD(ShowPopupMenu)(IvxPopupMenu*, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHOD(GetHostWindow)(HWND* window) override
    {
        if (window)
            *window = nullptr;
        return E_FAIL;
    }
    int Depth() const { return m_Depth; }

private:
    std::atomic<ULONG> m_Refs{1};
    int m_Depth = 0;
};

void Apply(const uint8_t* data, size_t size)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager)
        return;
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();  // tqCreateObject's reference now belongs to the holder
    CvxwWorkAreaManager* areas = task->GetWorkAreaManager();
    if (!areas->GetActiveWorkArea()) {
        CtqComPtr<CTQComObject<CvxwWorkArea>> area = areas->CreateWorkArea(u"Fuzz", u"", false);
        areas->SetActiveWorkArea(area.get());
    }
    CvxwEStyle* style = manager->CreateStyle(task.get(), kFuzzStyleType, true);
    if (!style)
        __builtin_trap();
    task->SetActiveStyle(style);
    ModalSite* site = new ModalSite();
    task->GetTaskInterface()->SetServerSite(site);

    const bool firstTime = size > 0 && (data[0] & 1);
    const size_t units = size > 1 ? (size - 1) / 2 : 0;
    // The line as the host hands it: a BSTR of exactly its units.
    BSTR line = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    if (line && units)
        std::memcpy(line, data + 1, units * sizeof(char16_t));
    if (style->ProcessCommandLineV7(line, nullptr, firstTime ? TRUE : FALSE) != S_OK)
        __builtin_trap();
    SysFreeString(line);
    if (site->Depth() != 0)
        __builtin_trap();

    task->GetTaskInterface()->SetServerSite(nullptr);
    site->Release();
    static_cast<IvxwEStyle7*>(style)->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every insert switch makes a block: a line is kept to a size an editor would be given.
    if (size > 4096)
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    RegisterFuzzBlockTypes();
    RegisterFuzzStyleType();
    Apply(data, size);
    return 0;
}
