// The stack walk of assertion reports: the calling thread's frames with function, file and line,
// taken from the modules' debug information.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

// One frame: narrow texts of at most 1024 bytes each, as the walk gives them.
struct vxwCallstackEntry {
    std::string function;
    uint32_t line = 0;
    std::string file;
};

class VXW_INTERNAL VecStackWalker {
public:
    // The process whose threads are walked: only the current one can be.
    VecStackWalker(HANDLE process, DWORD processId);
    virtual ~VecStackWalker();
    VecStackWalker(const VecStackWalker&) = delete;
    VecStackWalker& operator=(const VecStackWalker&) = delete;

    // Walks the calling thread's stack, innermost frame first (this function's own frame is the
    // first), calling OnCallstackEntry for each. False when nothing could be walked.
    bool ShowCallstack();

    // Completes an entry (default names for what the walk did not find) and records it.
    virtual void OnCallstackEntry(vxwCallstackEntry& entry);

    // The frames a report shows: all of them when there are three or fewer, else all but the
    // first three (the walker's and the reporter's own).
    std::vector<const vxwCallstackEntry*> ShownFrames() const;

    std::vector<vxwCallstackEntry> m_Frames;

    static constexpr size_t kMaxName = 1024;
    static constexpr size_t kMaxFrames = 256;
    static constexpr size_t kHiddenFrames = 3;

private:
    // Kept for the walker's callers; the walk itself reads only the current process.
    [[maybe_unused]] HANDLE m_hProcess;
    [[maybe_unused]] DWORD m_dwProcessId;
};

// "Class::Method" from a compiler's function signature ("void Ns::Class::Method(int) const"):
// the qualified name without return type, parameters and template-argument notes.
VXW_INTERNAL std::string vxwQualifiedName(const char* signature);
