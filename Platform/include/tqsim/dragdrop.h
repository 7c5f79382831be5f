// Test control: what the person holding the mouse does during a drag. A test scripts the steps
// before it starts the drag; the stand-in's DoDragDrop takes one step per round of its loop.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <windef.h>

namespace tqsim {

struct DragStep {
    enum class Kind {
        Move,     // the cursor goes over window (null: over no window) at point
        Keys,     // the modifier keys become keys (MK_SHIFT, MK_CONTROL; the buttons stay)
        Release,  // the mouse buttons go up
        Escape,   // Escape is pressed
        Call,     // the test's own code runs inside the loop (a second drag, a lock holder, ...)
    };
    Kind kind = Kind::Move;
    HWND window = nullptr;
    POINT point = {0, 0};
    DWORD keys = 0;
    std::function<void()> call;
};

inline DragStep DragMove(HWND window, POINT point = {10, 10})
{
    DragStep step;
    step.kind = DragStep::Kind::Move;
    step.window = window;
    step.point = point;
    return step;
}
inline DragStep DragKeys(DWORD keys)
{
    DragStep step;
    step.kind = DragStep::Kind::Keys;
    step.keys = keys;
    return step;
}
inline DragStep DragRelease()
{
    DragStep step;
    step.kind = DragStep::Kind::Release;
    return step;
}
inline DragStep DragEscape()
{
    DragStep step;
    step.kind = DragStep::Kind::Escape;
    return step;
}
inline DragStep DragCall(std::function<void()> call)
{
    DragStep step;
    step.kind = DragStep::Kind::Call;
    step.call = std::move(call);
    return step;
}

// The steps of the next drags (appended to what is left); buttons are the mouse buttons held when
// a drag starts (MK_LBUTTON, MK_RBUTTON).
TQPLAT_API void ScriptDrag(std::vector<DragStep> steps, DWORD buttons = 0x0001u);
// The steps not taken yet.
TQPLAT_API size_t PendingDragSteps();
// Forgets the script and revokes every drop target: the state at process start.
TQPLAT_API void ResetDragDrop();

}  // namespace tqsim
