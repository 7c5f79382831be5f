// CodeGenKit.vxw: one code generator, registered by the module's vxwRegister, that names itself,
// counts the references the framework holds on it, and records in the kit's probe what a
// code-generation run asks of it (see ../codegenkit.h).
//
// Compiled against the plug-in interface and the platform headers only, as a plug-in is.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include <windows.h>
#include <oleauto.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwCodeGenerator.h>
#include <PluginInterface/vxwPlugin.h>

#include <tests/plugins/kit/tqkit.h>

#include "../codegenkit.h"

namespace {

// The module's file name, the name the kit's modules record under.
std::string ModuleName()
{
    // The lookup goes by the address of this function, so it finds the module this code was linked
    // into, whatever its file is called. The unchanged-refcount flag means that no FreeLibrary has
    // to follow.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleName), &module);
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    const tq::wstring name = path;
    // For "C:\kit\CodeGenKit.vxw" the last separator is at index 6, so the name is cut from 7 to
    // "CodeGenKit.vxw". Without a separator the whole string is used.
    const size_t slash = name.find_last_of(u"\\/");
    return tq::ToUtf8(slash == tq::wstring::npos ? name : name.substr(slash + 1));
}

void Record(const std::string& what)
{
    tqkit::Record(ModuleName(), "generator", what);
}

// A counted object of the module, with no interface but IUnknown: the generator's run options.
class RunOptions final : public IUnknown {
public:
    // Constructor and destructor move the module's object count by one each way, so an object
    // whose references are not all released stays visible in the count.
    RunOptions() { tqkit::CountObject(ModuleName(), 1); }
    ~RunOptions() { tqkit::CountObject(ModuleName(), -1); }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The new count is kept in a local because m_Refs must not be read once the object has
        // deleted itself.
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_Refs{1};
};

// Three interfaces share one reference count. m_Lock guards the configured answers, the run
// options of the last Bind and the context that Generate keeps until CloseRun.
class Generator final : public IvxwCodeGenerator, public IvxwCodeGeneratorClose, public IvxwKitGeneratorControl {
public:
    Generator() { tqkit::CountObject(ModuleName(), 1); }
    ~Generator()
    {
        // Both pointers own a reference: the options stay after a run, and a context is still here
        // when Generate was not followed by CloseRun.
        if (m_RunOptions)
            m_RunOptions->Release();
        if (m_Context)
            m_Context->Release();
        tqkit::CountObject(ModuleName(), -1);
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Each of the three bases brings its own IUnknown, so a direct cast would be ambiguous.
        // Going through IvxwCodeGenerator each time also gives the object a single COM identity.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxwCodeGenerator>()))
            *out = static_cast<IvxwCodeGenerator*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxwCodeGeneratorClose>()))
            *out = static_cast<IvxwCodeGeneratorClose*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxwKitGeneratorControl>()))
            *out = static_cast<IvxwKitGeneratorControl*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }

    // ---- IvxwCodeGenerator
    STDMETHOD(GetName)(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocString(codegenkit::kGeneratorName);
        // The string belongs to the caller, who frees it with SysFreeString.
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHOD(GetDescription)(BSTR* description) override
    {
        if (!description)
            return E_POINTER;
        *description = SysAllocString(u"Generates test code");
        return *description ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHOD(GetSmallIcon)(HICON* icon) override
    {
        if (icon)
            *icon = nullptr;
        return S_FALSE;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override
    {
        if (icon)
            *icon = nullptr;
        return S_FALSE;
    }
    STDMETHOD(Bind)(IUnknown* options, IUnknown** runOptions) override
    {
        // Recorded before the pointer check, so a call refused with E_POINTER leaves a record too.
        Record(std::string("Bind(options=") + (options ? "set" : "null") + ")");
        if (!runOptions)
            return E_POINTER;
        IUnknown* made = nullptr;
        std::lock_guard<std::mutex> guard(m_Lock);
        // Mode 2 with null options falls through both branches and hands out null with S_OK, just
        // as mode 0 does.
        if (m_GivesRunOptions == 1) {
            made = new RunOptions;
        } else if (m_GivesRunOptions == 2 && options) {
            made = options;
            // Matches the reference a new RunOptions is born with, so in both modes `made` carries
            // one reference for m_RunOptions; the AddRef further down is the caller's.
            made->AddRef();
        }
        // The old options go only after the new ones hold their reference. In mode 2 both can be
        // the same object, which must not drop to zero in between.
        if (m_RunOptions)
            m_RunOptions->Release();
        m_RunOptions = made;
        if (made)
            made->AddRef();
        *runOptions = made;
        return S_OK;
    }
    STDMETHOD(Generate)(vxwCodeGenerationRecipe* recipe, IUnknown* runOptions, IvxwGenerateCodeContext* context) override
    {
        std::string path;
        IvxwGenerateCodeContext2* context2 = nullptr;
        if (context)
            context->QueryInterface(tq::uuidof<IvxwGenerateCodeContext2>(), reinterpret_cast<void**>(&context2));
        // A context without the second interface leaves the pointer null, and the record then ends
        // with an empty path.
        if (context2) {
            BSTR text = nullptr;
            if (SUCCEEDED(context2->GetOutputPath(&text)) && text)
                path = tq::ToUtf8(text);
            SysFreeString(text);
            context2->Release();
        }
        // Taken after the path was fetched, so GetOutputPath does not run under m_Lock. Whose and
        // the members below need it.
        std::lock_guard<std::mutex> guard(m_Lock);
        Record("Generate(size=" + std::to_string(recipe ? recipe->cbSize : 0) +
               " items=" + std::to_string(recipe ? recipe->itemCount : 0) + " options=" + Whose(runOptions) +
               " path=" + path + ")");
        // AddRef comes before the release of the kept context, so being handed the same context
        // twice does not destroy it.
        if (context)
            context->AddRef();
        if (m_Context)
            m_Context->Release();
        m_Context = context;
        // A configured failure is returned only after the context was stored, so CloseRun can
        // still query it.
        return m_GenerateResult;
    }

    // ---- IvxwCodeGeneratorClose
    STDMETHOD(CloseRun)(IUnknown* runOptions) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        std::string task = "none";
        if (m_Context) {
            IvxwTask* given = nullptr;
            char text[16];
            // The text takes ten characters and a terminator, which fits the 16 bytes; S_OK reads
            // "0x00000000".
            std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(m_Context->GetTask(&given)));
            task = text;
            if (given)
                given->Release();
            // The context is given up here, so a second CloseRun without a Generate in between
            // records task=none.
            m_Context->Release();
            m_Context = nullptr;
        }
        Record("CloseRun(options=" + Whose(runOptions) + " task=" + task + ")");
        return S_OK;
    }

    // ---- IvxwKitGeneratorControl
    STDMETHOD(SetGenerateResult)(HRESULT result) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_GenerateResult = result;
        return S_OK;
    }
    STDMETHOD(SetGivesRunOptions)(BOOL gives) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Stored as the plain integer, not reduced to true or false, because Bind tells 1 from 2.
        m_GivesRunOptions = gives;
        return S_OK;
    }
    STDMETHOD(GetRunOptions)(IUnknown** runOptions) override
    {
        if (!runOptions)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_Lock);
        *runOptions = m_RunOptions;
        if (m_RunOptions)
            m_RunOptions->AddRef();
        return S_OK;
    }

private:
    // Whether the run options are the ones the last Bind handed out (the lock is held).
    std::string Whose(IUnknown* runOptions) const
    {
        // Tested first, since a null argument would otherwise equal a null m_RunOptions and count
        // as "mine".
        if (!runOptions)
            return "null";
        return runOptions == m_RunOptions ? "mine" : "other";
    }

    std::atomic<ULONG> m_Refs{1};
    std::mutex m_Lock;
    HRESULT m_GenerateResult = S_OK;
    BOOL m_GivesRunOptions = 1;
    IUnknown* m_RunOptions = nullptr;
    IvxwGenerateCodeContext* m_Context = nullptr;
};

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    Generator* generator = new Generator;
    const HRESULT hr =
        helper->RegisterCodeGenerator(&codegenkit::kGenerator, static_cast<IvxwCodeGenerator*>(generator));
    // Gives up the creator's reference. From here the generator lives on the references the helper
    // took; if registration took none, it is deleted now.
    generator->Release();
    return hr;
}
