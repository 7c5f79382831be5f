// The drag loop of one process: drop targets by window, and DoDragDrop following the steps that
// tests script in place of a mouse.
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <ole2.h>
#include <winuser.h>
#include <tqsim/dragdrop.h>

namespace {

constexpr DWORD kButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;
constexpr DWORD kModifiers = MK_SHIFT | MK_CONTROL;

struct DragState {
    std::mutex lock;
    std::map<HWND, IDropTarget*> targets;  // each referenced
    std::deque<tqsim::DragStep> steps;
    DWORD buttons = MK_LBUTTON;
};

DragState& State()
{
    static DragState* state = new DragState;  // lives to the end of the process: no exit order
    return *state;
}

thread_local bool t_InDragLoop = false;

// The target of the window, referenced; null when it has none. A window that is gone loses its
// target here.
IDropTarget* FindTarget(HWND window)
{
    if (!window)
        return nullptr;
    IDropTarget* stale = nullptr;
    IDropTarget* found = nullptr;
    {
        DragState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        const auto it = state.targets.find(window);
        if (it == state.targets.end())
            return nullptr;
        if (!IsWindow(window)) {
            stale = it->second;
            state.targets.erase(it);
        } else {
            found = it->second;
            found->AddRef();
        }
    }
    if (stale)
        stale->Release();
    return found;
}

bool TakeStep(tqsim::DragStep& step)
{
    DragState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.steps.empty())
        return false;
    step = std::move(state.steps.front());
    state.steps.pop_front();
    return true;
}

// The window under the cursor and its target; the target is held for the whole stay.
class Hover {
public:
    Hover(IDataObject* data, DWORD allowed) : m_Data(data), m_Allowed(allowed) {}
    ~Hover() { Leave(); }
    Hover(const Hover&) = delete;
    Hover& operator=(const Hover&) = delete;

    void MoveTo(HWND window, POINTL point, DWORD keys)
    {
        m_Point = point;
        IDropTarget* target = FindTarget(window);
        if (window == m_Window && target == m_Target) {
            if (target)
                target->Release();
            Over(keys);
            return;
        }
        Leave();
        m_Window = window;
        m_Target = target;
        if (m_Target) {
            DWORD effect = m_Allowed;
            m_Effect = SUCCEEDED(m_Target->DragEnter(m_Data, keys, m_Point, &effect)) ? effect & m_Allowed
                                                                                        : DROPEFFECT_NONE;
        }
    }
    void Over(DWORD keys)
    {
        if (!m_Target)
            return;
        DWORD effect = m_Allowed;
        m_Effect = SUCCEEDED(m_Target->DragOver(keys, m_Point, &effect)) ? effect & m_Allowed : DROPEFFECT_NONE;
    }
    void Leave()
    {
        if (m_Target) {
            m_Target->DragLeave();
            m_Target->Release();
        }
        m_Target = nullptr;
        m_Window = nullptr;
        m_Effect = DROPEFFECT_NONE;
    }
    // The drop onto the target, which is left afterwards without DragLeave. False when there is
    // nothing to drop onto (then the drag is cancelled).
    bool Drop(DWORD keys, HRESULT* result, DWORD* effect)
    {
        if (!m_Target || m_Effect == DROPEFFECT_NONE)
            return false;
        IDropTarget* target = m_Target;
        m_Target = nullptr;
        m_Window = nullptr;
        DWORD taken = m_Allowed;
        *result = target->Drop(m_Data, keys, m_Point, &taken);
        target->Release();
        *effect = SUCCEEDED(*result) ? taken & m_Allowed : DROPEFFECT_NONE;
        return true;
    }
    DWORD Effect() const { return m_Effect; }

private:
    IDataObject* m_Data;
    DWORD m_Allowed;
    HWND m_Window = nullptr;
    IDropTarget* m_Target = nullptr;
    POINTL m_Point = {0, 0};
    DWORD m_Effect = DROPEFFECT_NONE;
};

struct LoopFlag {
    LoopFlag() { t_InDragLoop = true; }
    ~LoopFlag() { t_InDragLoop = false; }
};

}  // namespace

TQ_EXTERN_C TQPLAT_API HRESULT RegisterDragDrop(HWND window, LPDROPTARGET target)
{
    if (!window || !IsWindow(window))
        return DRAGDROP_E_INVALIDHWND;
    if (!target)
        return E_INVALIDARG;
    DragState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.targets.emplace(window, target).second)
        return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    return S_OK;
}

TQ_EXTERN_C TQPLAT_API HRESULT RevokeDragDrop(HWND window)
{
    if (!window)
        return DRAGDROP_E_INVALIDHWND;
    IDropTarget* target = nullptr;
    {
        DragState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        const auto it = state.targets.find(window);
        if (it == state.targets.end())
            return IsWindow(window) ? DRAGDROP_E_NOTREGISTERED : DRAGDROP_E_INVALIDHWND;
        target = it->second;
        state.targets.erase(it);
    }
    target->Release();
    return S_OK;
}

TQ_EXTERN_C TQPLAT_API HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect)
{
    if (!data || !source || !effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    if (t_InDragLoop)
        return E_UNEXPECTED;
    LoopFlag inLoop;
    DWORD keys = 0;
    {
        DragState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        keys = state.buttons & kButtons;
    }
    Hover hover(data, okEffects);
    BOOL escape = FALSE;
    for (;;) {
        const HRESULT asked = source->QueryContinueDrag(escape, keys);
        escape = FALSE;
        if (asked == DRAGDROP_S_DROP) {
            HRESULT result = DRAGDROP_S_DROP;
            DWORD taken = DROPEFFECT_NONE;
            if (!hover.Drop(keys, &result, &taken))
                return DRAGDROP_S_CANCEL;
            *effect = taken;
            return FAILED(result) ? result : DRAGDROP_S_DROP;
        }
        if (asked != S_OK)
            return FAILED(asked) ? asked : DRAGDROP_S_CANCEL;
        tqsim::DragStep step;
        // Nobody is left to finish the drag: it ends as the person would let go over nothing.
        if (!TakeStep(step))
            return DRAGDROP_S_CANCEL;
        switch (step.kind) {
        case tqsim::DragStep::Kind::Move:
            hover.MoveTo(step.window, POINTL{step.point.x, step.point.y}, keys);
            source->GiveFeedback(hover.Effect());
            break;
        case tqsim::DragStep::Kind::Keys:
            keys = (keys & kButtons) | (step.keys & kModifiers);
            hover.Over(keys);
            source->GiveFeedback(hover.Effect());
            break;
        case tqsim::DragStep::Kind::Release:
            keys &= ~kButtons;
            break;
        case tqsim::DragStep::Kind::Escape:
            escape = TRUE;
            break;
        case tqsim::DragStep::Kind::Call:
            if (step.call)
                step.call();
            break;
        }
    }
}

namespace tqsim {

TQPLAT_API void ScriptDrag(std::vector<DragStep> steps, DWORD buttons)
{
    DragState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (DragStep& step : steps)
        state.steps.push_back(std::move(step));
    state.buttons = buttons & kButtons;
}

TQPLAT_API size_t PendingDragSteps()
{
    DragState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.steps.size();
}

TQPLAT_API void ResetDragDrop()
{
    std::vector<IDropTarget*> targets;
    std::deque<DragStep> steps;
    {
        DragState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        for (auto& entry : state.targets)
            targets.push_back(entry.second);
        state.targets.clear();
        steps.swap(state.steps);
        state.buttons = MK_LBUTTON;
    }
    // Released outside the lock: a target's release may register or revoke again.
    for (IDropTarget* target : targets)
        target->Release();
}

}  // namespace tqsim
