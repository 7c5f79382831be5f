// The task's code-generation command: one item per registered code generator, whose id is the
// generator's dynamic id in the plug-in manager. The generation itself is the task's own
// (DoGenerateCode); the command adds the refusal of a second generation while one runs, the task
// lock, and the options a generation from the menu starts with.
#include <Task/Commands/TaskCommandsDetail.h>

#include <atomic>

#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/GenerateCodeOptions.h>
#include <PluginInterface/vxwCodeGenerator.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/PluginManager.h>
#include <tq/hresult.h>

namespace {

constexpr UINT kAlreadyGeneratingCaption = 685;
constexpr UINT kAlreadyGeneratingText = 686;
// OK button, topmost.
constexpr UINT kAlreadyGeneratingStyle = 0x40000;

// Set while a generation command runs anywhere in the process: frames run on threads of their own
// and a generation pumps messages while it waits, so a second request can come from this thread
// or from another one. Taken and given back with one atomic exchange.
std::atomic<bool> g_GeneratingCode{false};

// The in-progress mark of one command, given back on every way out, also when the generation
// throws.
class GenerationInProgress {
public:
    GenerationInProgress() : m_Taken(!g_GeneratingCode.exchange(true, std::memory_order_acq_rel)) {}
    ~GenerationInProgress()
    {
        if (m_Taken)
            g_GeneratingCode.store(false, std::memory_order_release);
    }
    GenerationInProgress(const GenerationInProgress&) = delete;
    GenerationInProgress& operator=(const GenerationInProgress&) = delete;

    // False when another generation holds the mark.
    explicit operator bool() const noexcept { return m_Taken; }

private:
    const bool m_Taken;
};

// Tells the user that a generation is already running; without a server site nobody is told.
void ShowAlreadyGenerating(CvxwTask* task)
{
    CtqComPtr<IvxServerSite> site;
    if (FAILED(task->QueryServerSite(IID_IvxServerSite, reinterpret_cast<void**>(&site))) || !site)
        return;
    const tq::wstring text = vxwLoadResourceString(kAlreadyGeneratingText);
    const tq::wstring caption = vxwLoadResourceString(kAlreadyGeneratingCaption);
    int button = IDOK;
    site->ShowMessageBox(text.c_str(), caption.c_str(), kAlreadyGeneratingStyle, &button);
}

// The type GUID the command id names (the null GUID when none), and its registered code
// generator (null when there is none).
GUID TypeOfId(uint32_t id)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return GUID_NULL;
    CtqSingleLock lock(manager->m_Lock);
    return manager->GetTypeGuidFromID(id);
}

CvxwECodeGenerator* GeneratorOfId(uint32_t id)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return nullptr;
    CtqSingleLock lock(manager->m_Lock);
    const GUID type = manager->GetTypeGuidFromID(id);
    return IsEqualGUID(type, GUID_NULL) ? nullptr : manager->GetCodeGenerator(type);
}

// Whether the generator can be used: its plug-in loads and gives the code-generator interface.
bool GeneratorUsable(CvxwECodeGenerator* generator)
{
    IUnknown* object = generator ? generator->operator->() : nullptr;
    if (!object)
        return false;
    CtqComPtr<IvxwCodeGenerator> usable;
    return SUCCEEDED(object->QueryInterface(tq::uuidof<IvxwCodeGenerator>(), reinterpret_cast<void**>(&usable))) &&
           usable;
}

}  // namespace

void CvxwTask::OnGenerateCode(uint32_t id)
{
    const GenerationInProgress inProgress;
    if (!inProgress) {
        ShowAlreadyGenerating(this);
        return;
    }
    // Declared before the lock: the lock is left first, then the options go, then the mark.
    CtqComPtr<CTQComObject<CvxwGenericGenerateCodeOptions>> options;
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Plain);
    if (!lock)
        return;
    const GUID type = TypeOfId(id);

    CTQComObject<CvxwGenericGenerateCodeOptions>* made = nullptr;
    const HRESULT created = CTQComObject<CvxwGenericGenerateCodeOptions>::CreateInstance(&made);
    if (FAILED(created))
        tq::ThrowHr(created);
    options = made;
    // A generation from the menu decides its output itself: no path and no function name of the
    // defaults.
    options->SetOutputPath(u"");
    options->SetFunctionName(u"");
    options->SetFlag(TRUE);

    // The generation's result is the generator's business; the views and the host heard of it.
    DoGenerateCode(type, static_cast<IvxwGenericGenerateCodeOptions5*>(options.get()), nullptr);
}

void CvxwTask::OnUpdateGenerateCode(vxCommandStateHolder* holder, uint32_t id)
{
    bool enabled = IsIdle(true);
    if (enabled) {
        const vxwcmd::ActiveArea active(this);
        enabled = !vxwcmd::IsRunning(active.engine);
    }
    enabled = enabled && GeneratorUsable(GeneratorOfId(id));
    vxwcmd::SetEnabled(holder, enabled);
}
