// The fixture of the plug-in test kit.
#include "fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <tq/paths.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/TaskManager.h>
#include <Utility/tqUtilities.h>

namespace tqkit {

namespace fs = std::filesystem;

namespace {

// The variable is read afresh on each call. Unset, it gives an empty path, which the first
// assertion of SetUp turns into a failure.
tq::wstring FrameworkPath()
{
    const char* folder = std::getenv("TQKIT_FRAMEWORK");
    return folder ? tq::HostPathToWindows(folder) : tq::wstring();
}

std::string HostOf(const tq::wstring& windowsPath)
{
    std::string host;
    tq::WindowsPathToHost(windowsPath, &host);
    return host;
}

// Answers the Windows form of the target, so "KitAlpha.vxw" gives
// "<framework>\Assistants\KitAlpha.vxw". The path comes back even when the copy failed; the
// failure shows only as a failed expectation.
tq::wstring CopyInto(const std::string& from, const tq::wstring& name)
{
    const tq::wstring target = FrameworkPath() + u"\\Assistants\\" + name;
    // A new file in place of the old one, never written into it: a module this process still has
    // loaded from that path keeps its image, as an installer replacing a file would leave it.
    const std::string host = HostOf(target);
    // The temporary name lies in the target's own folder, so the rename stays within one file
    // system and replaces the old entry in one step.
    const std::string fresh = host + ".new";
    std::error_code error;
    // Overwriting lets a ".new" file left by an interrupted copy be reused instead of failing this
    // one.
    fs::copy_file(from, fresh, fs::copy_options::overwrite_existing, error);
    // After a failed copy the old file stays in place, and the error keeps the copy's reason.
    if (!error)
        fs::rename(fresh, host, error);
    EXPECT_FALSE(error) << "copying " << from << ": " << error.message();
    return target;
}

}  // namespace

// Takes ownership: the caller must not use or free the string afterwards. The length comes from
// the BSTR itself, so embedded nulls survive. A null gives an empty string, and SysFreeString
// accepts null.
tq::wstring TakeBstr(BSTR text)
{
    tq::wstring out = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
    SysFreeString(text);
    return out;
}

// ---- The monitor ---------------------------------------------------------------------------

STDMETHODIMP RecordingMonitor::QueryInterface(REFIID iid, void** out)
{
    // No reference is counted here, because AddRef and Release answer constants: the monitor is a
    // member of the fixture and lives exactly as long as it does.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IvxwDebugMonitor)) {
        *out = static_cast<IvxwDebugMonitor*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Each call adds one entry to both lists, with an empty string for a null, so that index n in
// Lines and in Functions means the same trace.
STDMETHODIMP RecordingMonitor::Trace(double, LPCWSTR, int32_t, LPCWSTR function, LPCWSTR message)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Lines.push_back(message ? message : u"");
    m_Functions.push_back(function ? function : u"");
    return S_OK;
}

// The pointer is kept uncounted, since a reference would prolong the life being observed. Record
// runs under the lock, which isn't recursive, so it must not lead back into this monitor.
STDMETHODIMP RecordingMonitor::ObjectAdded(double, IUnknown* object)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Added.push_back(object);
    Record("framework", "monitor", "added");
    return S_OK;
}

// The address serves for comparison only: the object may be gone when a test reads it, and a later
// object may get the same address.
STDMETHODIMP RecordingMonitor::ObjectRemoved(double, IUnknown* object)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Removed.push_back(object);
    Record("framework", "monitor", "removed");
    return S_OK;
}

// Hands out a copy, so a caller can walk it without the lock while other threads go on tracing.
std::vector<tq::wstring> RecordingMonitor::Lines()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Lines;
}

std::vector<tq::wstring> RecordingMonitor::Functions()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Functions;
}

std::vector<IUnknown*> RecordingMonitor::Added()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Added;
}

std::vector<IUnknown*> RecordingMonitor::Removed()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Removed;
}

// All four lists are emptied under one lock, or a trace arriving in between could leave lines and
// functions out of step.
void RecordingMonitor::Clear()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Lines.clear();
    m_Functions.clear();
    m_Added.clear();
    m_Removed.clear();
}

// ---- The fixture ---------------------------------------------------------------------------

tq::wstring PluginKitTest::FrameworkFolder()
{
    return FrameworkPath();
}

tq::wstring PluginKitTest::AssistantsFolder()
{
    return FrameworkFolder() + u"\\Assistants";
}

tq::wstring PluginKitTest::DataFolder()
{
    tq::wstring folder;
    CreateDataDirectoryIfNecessary(folder);
    return folder;
}

// A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs. The use count is
// therefore raised before the first ASSERT, to match the decrement there.
void PluginKitTest::SetUp()
{
    // The test uses the library as a host does between its start and its clean-up: the last task
    // a test releases leaves the plug-in manager and the other process-wide objects in place.
    ++vxwInUseCount();
    // The framework must be the one of this test's folder.
    ASSERT_FALSE(FrameworkFolder().empty()) << "the kit did not start the test from its framework folder";
    // The framework's form ends in a backslash and the kit's doesn't, hence the one added here.
    ASSERT_EQ(U8(vxwGetFrameworkFolder()), U8(FrameworkFolder() + u"\\"));

    vxwInitDiagnostics();
    vxwSetSuppressAsserts(0);
    vxwSetLogAsserts(1);
    vxwSetTraceLevel(1);
    vxwSetEnableDebugCommands(0);
    vxwClearAssertStatus();
    // The framework gets a pointer to a fixture member, so TearDown has to unregister it before
    // the fixture goes.
    ASSERT_EQ(vxwRegisterDebugMonitor(&m_Monitor), S_OK);

    CtqStreamBase::SetStreamVersion(7, 0, 30);

    // What an installer writes: the assistants' folder.
    HKEY key = nullptr;
    // An existing key is opened rather than refused, so later tests in the same process pass here
    // too.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const tq::wstring path = FrameworkFolder();
    // The size is in bytes and includes the terminator: a path of 12 characters gives (12 + 1) * 2
    // = 26.
    RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);

    // Start-up found no installation folder in the fresh registry; with one now, the language
    // module of the user's language loads as it would in a running system.
    vxwReloadResourceModule();
    ASSERT_NE(g_ResourceModule.load(), nullptr);

    // Cleared last, so that nothing recorded during the steps above reaches the test. The
    // monitor's own lists are not cleared and may hold traces of the language module's loading.
    ClearScenarios();
    ClearCalls();
}

void PluginKitTest::TearDown()
{
    // As a host ends: the final clean-up when the test left no task behind (the plug-in manager
    // goes in any case, so that the next test reads the modules afresh).
    --vxwInUseCount();
    CvxwTaskManager::GetManager().DoFinalCleanup();
    CvxwPluginManager::DestroyManager();
    // Unregistered only after the clean-up and the manager's destruction, so objects leaving the
    // registry during those are still reported.
    vxwUnregisterDebugMonitor(&m_Monitor);
    ClearScenarios();
}

tq::wstring PluginKitTest::InstallPlugin(const tq::wstring& module, const tq::wstring& asName)
{
    return CopyInto(std::string(TQKIT_MODULE_DIR) + "/" + U8(module), asName.empty() ? module : asName);
}

tq::wstring PluginKitTest::InstallFile(const tq::wstring& name, const tq::wstring& asName)
{
    return CopyInto(std::string(TQKIT_RESOURCE_DIR) + "/" + U8(name), asName.empty() ? name : asName);
}

// The altered search path makes the loader look for dependencies beginning in the module's own
// folder, which needs a full path. Nothing here unloads the module.
HMODULE PluginKitTest::LoadPlugin(const tq::wstring& path)
{
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    EXPECT_NE(module, nullptr) << "loading " << U8(path);
    return module;
}

CtqComPtr<IUnknown> PluginKitTest::InfoObject(HMODULE module, const TypeDesc& desc, IUnknown* outer)
{
    CtqComPtr<IUnknown> object;
    // The cast is unchecked: the procedure type must match the module's export exactly.
    auto create = reinterpret_cast<CreateInfoObjectProc>(GetProcAddress(module, "tqkitCreateInfoObject"));
    EXPECT_NE(create, nullptr);
    // EXPECT doesn't stop the test, so a missing export must be caught here; the caller then gets
    // a null object.
    if (create)
        create(&desc, outer, &object);
    return object;
}

CtqComPtr<IUnknown> PluginKitTest::PlainObject(HMODULE module, const char* tag)
{
    CtqComPtr<IUnknown> object;
    auto create = reinterpret_cast<CreatePlainObjectProc>(GetProcAddress(module, "tqkitCreatePlainObject"));
    EXPECT_NE(create, nullptr);
    if (create)
        create(tag, &object);
    return object;
}

std::vector<uint8_t> PluginKitTest::Committed(CtqMemoryStream* root)
{
    ULONG length = 0;
    BYTE* buffer = root->Detach(&length);
    std::vector<uint8_t> out(buffer, buffer + length);
    // Detach hands the buffer to the caller, so it is freed here, after its bytes were copied.
    HeapFree(GetProcessHeap(), 0, buffer);
    return out;
}

CtqComPtr<CtqMemoryStream> PluginKitTest::Loaded(const std::vector<uint8_t>& bytes)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    // Empty input still allocates one byte, so the stream gets a real block, while Attach below is
    // told the true length of 0.
    void* buffer = HeapAlloc(GetProcessHeap(), 0, bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    EXPECT_TRUE(SUCCEEDED(root->Attach(buffer, static_cast<ULONG>(bytes.size()), false)));
    return root;
}

std::vector<uint8_t> PluginKitTest::WriteRecord(CvxwCacheable& object, DWORD flags)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        // The inner scope ends the writer before the root is detached, so anything its destruction
        // writes is among the bytes.
        CvxwOutStream out(root, nullptr, flags);
        object.Write(out);
    }
    return Committed(root);
}

bool PluginKitTest::Reported(const tq::wstring& text)
{
    for (const tq::wstring& line : m_Monitor.Lines())
        if (line.find(text) != tq::wstring::npos)
            return true;
    return false;
}

std::vector<tq::wstring> PluginKitTest::Problems()
{
    std::vector<tq::wstring> problems;
    // rfind with position 0 matches at the start of a line only: "Failure - x" counts, "trace:
    // Failure - x" doesn't.
    for (const tq::wstring& line : m_Monitor.Lines())
        if (line.rfind(u"Assertion Failed - ", 0) == 0 || line.rfind(u"Failure - ", 0) == 0)
            problems.push_back(line);
    return problems;
}

CvxwPluginManager* PluginKitTest::Manager()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    EXPECT_NE(manager, nullptr);
    return manager;
}

tq::wstring PluginKitTest::InstallScenario(const tq::wstring& module, const Scenario& scenario)
{
    // The scenario is set before the manager reads the module, and under the same name the module
    // is installed by.
    SetScenario(module, scenario);
    const tq::wstring path = InstallPlugin(module);
    CvxwPluginManager* plugins = Manager();
    CtqSingleLock lock(plugins->m_Lock);
    plugins->GetModuleInfo(path);
    return path;
}

CvxwEStyle* PluginKitTest::ActivateStyle(CvxwTask* task, const GUID& type)
{
    CvxwEStyle* made = Manager()->CreateStyle(task, type, false);
    EXPECT_NE(made, nullptr);
    if (!made)
        return nullptr;
    task->SetActiveStyle(made);
    // Gives back the reference from CreateStyle, and only after the task has taken the style. The
    // pointer returned is uncounted and good only while the task keeps the style.
    static_cast<IvxwEStyle7*>(made)->Release();
    return made;
}


}  // namespace tqkit
