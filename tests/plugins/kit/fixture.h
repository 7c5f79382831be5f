// The fixture of the plug-in test kit. Every test process runs the framework from a folder of its
// own inside its sandbox (kit/relaunch.cpp makes it and starts the process again from it):
//
//   <sandbox>/Framework/                 links to the built libvxwTask.so and libtqplat.so and the
//                                        framework's language resource modules ("vxwRCEng.dll" ...)
//   <sandbox>/Framework/Assistants/      empty; tests install kit modules here
//   <sandbox>/ProgramData/Quorvane/Assistants/   the data folder
//   <sandbox>/registry.sqlite            the registry, with the installer's "Assistants" "Path"
//
// SetUp opens reporting to a recording monitor (logging on, so no dialog waits), sets the stream
// version new streams write, loads the language module into the framework's resource handles and
// clears the probe; TearDown destroys the plug-in manager.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqstream/tqstream.h>

#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

#include "tqkit.h"

class CvxwEStyle;
class CvxwTask;

namespace tqkit {

// Records the trace lines of the reporter (assertions, failures, traces) and the objects that
// enter and leave the valid-object registry (also in the probe, as "monitor" "added" and
// "removed", so that their order with the modules' records shows).
class RecordingMonitor : public IvxwDebugMonitor {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(Trace)(double time, LPCWSTR file, int32_t line, LPCWSTR function, LPCWSTR message) override;
    STDMETHOD(ObjectAdded)(double time, IUnknown* object) override;
    STDMETHOD(ObjectRemoved)(double time, IUnknown* object) override;

    std::vector<tq::wstring> Lines();
    std::vector<tq::wstring> Functions();
    std::vector<IUnknown*> Added();
    std::vector<IUnknown*> Removed();
    void Clear();

private:
    std::mutex m_Lock;
    std::vector<tq::wstring> m_Lines;
    std::vector<tq::wstring> m_Functions;
    std::vector<IUnknown*> m_Added;
    std::vector<IUnknown*> m_Removed;
};

class PluginKitTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Windows-form folders without a trailing backslash.
    static tq::wstring FrameworkFolder();
    static tq::wstring AssistantsFolder();
    static tq::wstring DataFolder();

    // Copies a kit module ("KitAlpha.vxw", "KitBeta.vxw", "KitNoRegister.vxw") into the Assistants
    // folder, under another name when given; answers its path. A copy, not a link: two names are
    // two modules.
    static tq::wstring InstallPlugin(const tq::wstring& module, const tq::wstring& asName = tq::wstring());
    // Copies a file of the kit's resources (an icon file) into the Assistants folder.
    static tq::wstring InstallFile(const tq::wstring& name, const tq::wstring& asName = tq::wstring());
    // Loads an installed module as code, for a test's own use of its exports.
    static HMODULE LoadPlugin(const tq::wstring& path);

    // A registration object of a loaded kit module (inner IUnknown when aggregated in outer).
    static CtqComPtr<IUnknown> InfoObject(HMODULE module, const TypeDesc& desc, IUnknown* outer = nullptr);
    // A plain counted object of the module that records its last release.
    static CtqComPtr<IUnknown> PlainObject(HMODULE module, const char* tag);

    // A descriptor of class T made and initialised from the type description's registration object as
    // registration does: registered in the valid-object registry, then Init with the object
    // (Register form) or with the object aggregated in the descriptor (BeginEnd form).
    template <class T>
    static CtqComPtr<CTQComObject<T>> Describe(HMODULE module, const TypeDesc& desc,
                                              const GUID& package = GUID_vxwDefaultPackage)
    {
        CTQComObject<T>* made = nullptr;
        EXPECT_EQ(CTQComObject<T>::CreateInstance(&made), S_OK);
        CtqComPtr<CTQComObject<T>> info(made);
        info->OnConstructed();
        if (desc.form == Form::Register) {
            CtqComPtr<IUnknown> object = InfoObject(module, desc);
            info->Init(object, 0, package);
        } else {
            IUnknown* outer = info->GetUnknown();
            CtqComPtr<IUnknown> inner = InfoObject(module, desc, outer);
            info->Init(inner, 1, package);
        }
        return info;
    }

    // Streams: the bytes of a committed memory root (its data, sub-streams and directory), and a
    // memory root loaded from such bytes.
    static std::vector<uint8_t> Committed(CtqMemoryStream* root);
    static CtqComPtr<CtqMemoryStream> Loaded(const std::vector<uint8_t>& bytes);
    // A cacheable object's record as the plug-in cache writes it (through a CvxwOutStream with
    // the flags word), committed; and an object of class T read back from such a record as the
    // cache reads one (the kind first, then OnConstructed and Read). Stream failures throw.
    static std::vector<uint8_t> WriteRecord(CvxwCacheable& object, DWORD flags = 0);
    template <class T>
    static CtqComPtr<CTQComObject<T>> ReadRecord(const std::vector<uint8_t>& bytes, DWORD flags = 0,
                                                uint32_t* kind = nullptr)
    {
        CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
        CvxwInStream in(root, nullptr, flags);
        uint32_t recorded = 0;
        in >> recorded;
        if (kind)
            *kind = recorded;
        CTQComObject<T>* made = nullptr;
        EXPECT_EQ(CTQComObject<T>::CreateInstance(&made), S_OK);
        CtqComPtr<CTQComObject<T>> object(made);
        object->OnConstructed();
        object->Read(in);
        return object;
    }

    // A descriptor's own IvxwBaseInfo (its kind's interface chain begins with another copy).
    static IvxwBaseInfo* Base(CvxwEBaseInfo* info) { return static_cast<IvxwBaseInfo*>(info); }

    // The reporter's trace lines since SetUp ("Assertion Failed - ...", "Failure - ...", traces).
    std::vector<tq::wstring> Reports() { return m_Monitor.Lines(); }
    // Only the assertions and failures among them (no traces): what a test that expects nothing to
    // go wrong checks, now that loading traces its work.
    std::vector<tq::wstring> Problems();
    // Whether a line contains the text.
    bool Reported(const tq::wstring& text);
    RecordingMonitor& Monitor() { return m_Monitor; }

    // The plug-in manager, made when needed.
    static CvxwPluginManager* Manager();
    // Installs the kit module with the scenario and has the plug-in manager read it; its path.
    static tq::wstring InstallScenario(const tq::wstring& module, const Scenario& scenario);
    // The plug-in manager's style of the type made the task's active style: the style element
    // (the task holds it), or null when none was made.
    static CvxwEStyle* ActivateStyle(CvxwTask* task, const GUID& type);

private:
    RecordingMonitor m_Monitor;
};

// Text helpers for assertions.
inline std::string U8(const tq::wstring& text)
{
    return tq::ToUtf8(text);
}
tq::wstring TakeBstr(BSTR text);

}  // namespace tqkit
