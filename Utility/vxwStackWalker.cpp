#include <Utility/vxwStackWalker.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <tq/paths.h>

#if TQ_HAVE_LIBBACKTRACE
#include <backtrace.h>
#endif

namespace {

bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void EraseAll(std::string& s, const char* what)
{
    const size_t n = std::strlen(what);
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, n);
}

std::string Demangled(const char* name)
{
    if (!name)
        return std::string();
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && plain) ? std::string(plain) : std::string(name);
    std::free(plain);
    return out;
}

std::string Capped(std::string s)
{
    if (s.size() > VecStackWalker::kMaxName - 1)
        s.resize(VecStackWalker::kMaxName - 1);
    return s;
}

// Files as the framework shows paths: in Windows form.
std::string ShownFile(const char* file)
{
    if (!file || !*file)
        return std::string();
    if (file[0] == '/')
        return tq::ToUtf8(tq::HostPathToWindows(file));
    return file;
}

struct WalkFrame {
    uintptr_t pc = 0;
    std::string function;
    std::string file;
    int line = 0;
};

#if TQ_HAVE_LIBBACKTRACE
void IgnoreError(void*, const char*, int)
{
}

// One state for the process: the debug information is read once and kept, as the library wants.
backtrace_state* State()
{
    static backtrace_state* state = backtrace_create_state(nullptr, 1, IgnoreError, nullptr);
    return state;
}

int OnFrame(void* data, uintptr_t pc, const char* filename, int lineno, const char* function)
{
    auto* frames = static_cast<std::vector<WalkFrame>*>(data);
    if (frames->size() >= VecStackWalker::kMaxFrames)
        return 1;
    WalkFrame f;
    f.pc = pc;
    if (function)
        f.function = vxwQualifiedName(Demangled(function).c_str());
    f.file = ShownFile(filename);
    f.line = lineno;
    frames->push_back(std::move(f));
    return 0;
}

void OnSymbol(void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t)
{
    if (symname)
        *static_cast<std::string*>(data) = symname;
}

bool EndsWithComponent(const std::string& qualified, const std::string& name)
{
    if (qualified == name)
        return true;
    return qualified.size() > name.size() + 2 && qualified.compare(qualified.size() - name.size(), name.size(), name) == 0 &&
           qualified.compare(qualified.size() - name.size() - 2, 2, "::") == 0;
}

// The debug information names a member function by its own name only; the symbol of the frame's
// function gives its class. Inlined frames share their caller's address and keep their name.
void QualifyFromSymbols(backtrace_state* state, std::vector<WalkFrame>* frames)
{
    for (size_t i = 0; i < frames->size(); ++i) {
        WalkFrame& f = (*frames)[i];
        const bool physical = i + 1 == frames->size() || (*frames)[i + 1].pc != f.pc;
        if (!physical || f.function.find("::") != std::string::npos)
            continue;
        std::string symbol;
        backtrace_syminfo(state, f.pc, OnSymbol, IgnoreError, &symbol);
        if (symbol.empty())
            continue;
        const std::string qualified = vxwQualifiedName(Demangled(symbol.c_str()).c_str());
        if (f.function.empty() || EndsWithComponent(qualified, f.function))
            f.function = qualified;
    }
}
#endif

// The walk itself; kept out of line so that the frames it reports start at the walker's caller.
__attribute__((noinline)) void Walk(std::vector<WalkFrame>* frames)
{
#if TQ_HAVE_LIBBACKTRACE
    if (backtrace_state* state = State()) {
        // Skip this function: the walk starts at ShowCallstack.
        backtrace_full(state, 1, OnFrame, IgnoreError, frames);
        if (!frames->empty()) {
            QualifyFromSymbols(state, frames);
            return;
        }
    }
#endif
    void* pcs[VecStackWalker::kMaxFrames + 1];
    const int n = backtrace(pcs, static_cast<int>(VecStackWalker::kMaxFrames + 1));
    for (int i = 1; i < n; ++i) {
        WalkFrame f;
        f.pc = reinterpret_cast<uintptr_t>(pcs[i]);
        frames->push_back(std::move(f));
    }
}

}  // namespace

std::string vxwQualifiedName(const char* signature)
{
    if (!signature)
        return std::string();
    std::string s(signature);
    const size_t with = s.find(" [with ");
    if (with != std::string::npos)
        s.resize(with);
    EraseAll(s, "(anonymous namespace)::");
    EraseAll(s, "{anonymous}::");

    // The name ends at the parameter list: the first "(" outside template brackets; it starts
    // after the last blank before that (the return type's end) outside template brackets.
    size_t nameEnd = s.size();
    size_t lastBlank = std::string::npos;
    int angle = 0;
    int paren = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (angle == 0 && paren == 0 && s.compare(i, 8, "operator") == 0 &&
            (i == 0 || !IsIdentifierChar(s[i - 1])) && (i + 8 >= s.size() || !IsIdentifierChar(s[i + 8]))) {
            // The operator's own symbol may hold brackets: "operator()", "operator<", "operator->".
            i += 8;
            while (i < s.size() && s[i] == ' ')
                ++i;
            if (s.compare(i, 2, "()") == 0)
                i += 2;
            while (i < s.size() && s[i] != '(')
                ++i;
            nameEnd = i;
            break;
        }
        if (c == '<') {
            ++angle;
        } else if (c == '>') {
            if (angle > 0)
                --angle;
        } else if (c == '(') {
            if (angle == 0 && paren == 0) {
                nameEnd = i;
                break;
            }
            ++paren;
        } else if (c == ')') {
            if (paren > 0)
                --paren;
        } else if (c == ' ' && angle == 0 && paren == 0) {
            lastBlank = i;
        }
    }
    const size_t start = lastBlank == std::string::npos ? 0 : lastBlank + 1;
    std::string name = s.substr(start, nameEnd - start);
    while (!name.empty() && (name[0] == '*' || name[0] == '&'))
        name.erase(0, 1);
    return name;
}

VecStackWalker::VecStackWalker(HANDLE process, DWORD processId) : m_hProcess(process), m_dwProcessId(processId)
{
}

VecStackWalker::~VecStackWalker() = default;

__attribute__((noinline)) bool VecStackWalker::ShowCallstack()
{
    std::vector<WalkFrame> frames;
    {
        // One walk at a time: the debug-information reader fills its tables lazily and shares them
        // between threads, and failures may be reported on several threads at once.
        static std::mutex walking;
        std::lock_guard<std::mutex> guard(walking);
        Walk(&frames);
    }
    for (WalkFrame& f : frames) {
        if (f.function.empty()) {
            // No debug information: the exported symbol, when there is one.
            Dl_info info;
            if (dladdr(reinterpret_cast<void*>(f.pc), &info) && info.dli_sname)
                f.function = vxwQualifiedName(Demangled(info.dli_sname).c_str());
        }
        vxwCallstackEntry entry;
        entry.function = Capped(std::move(f.function));
        entry.file = Capped(std::move(f.file));
        entry.line = f.line > 0 ? static_cast<uint32_t>(f.line) : 0;
        OnCallstackEntry(entry);
    }
    // Keeps the frame of this function on the stack while the walk runs (no tail call).
    asm volatile("" ::: "memory");
    return !frames.empty();
}

void VecStackWalker::OnCallstackEntry(vxwCallstackEntry& entry)
{
    if (entry.function.empty())
        entry.function = "(function-name not available)";
    if (entry.file.empty())
        entry.file = "(filename not available)";
    m_Frames.push_back(entry);
}

std::vector<const vxwCallstackEntry*> VecStackWalker::ShownFrames() const
{
    std::vector<const vxwCallstackEntry*> shown;
    const size_t first = m_Frames.size() > kHiddenFrames ? kHiddenFrames : 0;
    for (size_t i = first; i < m_Frames.size(); ++i)
        shown.push_back(&m_Frames[i]);
    return shown;
}
