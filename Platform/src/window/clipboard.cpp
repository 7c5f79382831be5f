// The window clipboard of the process: one set of global-memory blocks by format, opened by one
// thread at a time. The clipboard owns every block it holds.
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <windows.h>
#include <tqsim/clipboard.h>

namespace {

// Everything here is guarded by lock. Each block in data belongs to the clipboard until it is
// replaced or emptied; synthesized names the entries that may be thrown away because they can be
// made again from their counterpart.
struct ClipboardState {
    std::mutex lock;
    DWORD openThread = 0;  // 0: closed
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HGLOBAL> data;
    std::set<UINT> synthesized;  // text formats made from their counterpart
};

ClipboardState& State()
{
    static ClipboardState* state = new ClipboardState;  // lives to the very end of the process
    return *state;
}

// Lock held. Being opened by another thread fails just as being closed does, so the calls that
// check this work for the opening thread only.
bool OpenedByCaller(ClipboardState& s)
{
    if (s.openThread != 0 && s.openThread == GetCurrentThreadId())
        return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

// Lock held. Frees every block.
void EmptyLocked(ClipboardState& s, std::vector<HGLOBAL>& freed)
{
    // Blocks are handed to the caller, which frees them with FreeAll once the lock is released.
    for (auto& entry : s.data)
        freed.push_back(entry.second);
    s.data.clear();
    s.synthesized.clear();
}

void FreeAll(const std::vector<HGLOBAL>& blocks)
{
    for (HGLOBAL block : blocks)
        GlobalFree(block);
}

// A new movable block with these bytes; null when the memory cannot be had.
HGLOBAL BlockWith(const void* bytes, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    // An empty block has no bytes to copy, so bytes may be null with a size of 0.
    if (!block || size == 0)
        return block;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes, size);
    GlobalUnlock(block);
    return block;
}

// Lock held. CF_TEXT from CF_UNICODETEXT or the other way round, read within the block's size
// only (its text need not be terminated); null when there is nothing to make it from.
HGLOBAL Synthesize(ClipboardState& s, UINT format)
{
    const UINT source = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
    auto found = source ? s.data.find(source) : s.data.end();
    if (found == s.data.end())
        return nullptr;
    const SIZE_T size = GlobalSize(found->second);
    // An empty block is not locked; p stays null, the counted length stays 0 and the result is a
    // lone terminator.
    const void* p = size ? GlobalLock(found->second) : nullptr;
    HGLOBAL made = nullptr;
    if (source == CF_UNICODETEXT) {
        const auto* text = static_cast<const WCHAR*>(p);
        size_t units = 0;
        while (text && units < size / 2 && text[units])
            ++units;
        const int bytes =
            units ? WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr) : 0;
        // The lengths passed exclude the terminator, so the conversion adds none; the extra zero
        // element supplies it.
        std::vector<char> converted(static_cast<size_t>(bytes) + 1, 0);
        if (bytes)
            WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(units), converted.data(), bytes, nullptr, nullptr);
        made = BlockWith(converted.data(), converted.size());
    } else {
        const auto* text = static_cast<const char*>(p);
        size_t count = 0;
        while (text && count < size && text[count])
            ++count;
        const int units = count ? MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), nullptr, 0) : 0;
        std::vector<WCHAR> converted(static_cast<size_t>(units) + 1, 0);
        if (units)
            MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), converted.data(), units);
        made = BlockWith(converted.data(), converted.size() * sizeof(WCHAR));
    }
    if (p)
        GlobalUnlock(found->second);
    if (made) {
        s.data[format] = made;
        s.synthesized.insert(format);
    }
    return made;
}

}  // namespace

BOOL OpenClipboard(HWND newOwner)
{
    if (newOwner && !IsWindow(newOwner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const DWORD self = GetCurrentThreadId();
    if (s.openThread != 0 && s.openThread != self) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The same thread may open again; that replaces the window, and opens are not counted, so one
    // close ends them all.
    s.openThread = self;
    s.openWindow = newOwner;
    return TRUE;
}

BOOL CloseClipboard(void)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!OpenedByCaller(s))
        return FALSE;
    // Contents and owner outlive the close.
    s.openThread = 0;
    s.openWindow = nullptr;
    return TRUE;
}

BOOL EmptyClipboard(void)
{
    ClipboardState& s = State();
    std::vector<HGLOBAL> freed;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!OpenedByCaller(s))
            return FALSE;
        EmptyLocked(s, freed);
        // Ownership passes here, not on opening: the window given to OpenClipboard becomes owner,
        // or none if it was null.
        s.owner = s.openWindow;
    }
    FreeAll(freed);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    // Only blocks of the global heap can be owned; rendering on request is not offered.
    if (format == 0 || !data || (GlobalFlags(data) & GMEM_INVALID_HANDLE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ClipboardState& s = State();
    std::vector<HGLOBAL> freed;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!OpenedByCaller(s))
            return nullptr;
        // Setting the block already held under this format must not free it.
        HGLOBAL& slot = s.data[format];
        if (slot && slot != data)
            freed.push_back(slot);
        slot = data;
        // The caller's own block is no longer a by-product, so setting the counterpart later
        // leaves it alone.
        s.synthesized.erase(format);
        // A text made from the previous counterpart is stale now.
        const UINT counterpart = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
        // Example: Unicode text was set and CF_TEXT read, which made a CF_TEXT block. Setting new
        // Unicode text drops that block, and the next read converts afresh. A counterpart the
        // caller set itself stays.
        if (counterpart && s.synthesized.erase(counterpart)) {
            freed.push_back(s.data[counterpart]);
            s.data.erase(counterpart);
        }
    }
    FreeAll(freed);
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!OpenedByCaller(s))
        return nullptr;
    auto found = s.data.find(format);
    // The handle stays the clipboard's: the caller must not free it, and it is invalid once the
    // entry is replaced or emptied.
    if (found != s.data.end())
        return found->second;
    return Synthesize(s, format);
}

// Needs no open clipboard and converts nothing: a text format counts as available when its
// counterpart could supply it.
BOOL IsClipboardFormatAvailable(UINT format)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.data.count(format))
        return TRUE;
    if (format == CF_TEXT)
        return s.data.count(CF_UNICODETEXT) ? TRUE : FALSE;
    if (format == CF_UNICODETEXT)
        return s.data.count(CF_TEXT) ? TRUE : FALSE;
    return FALSE;
}

HWND GetClipboardOwner(void)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.owner;
}

HWND GetOpenClipboardWindow(void)
{
    ClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.openThread ? s.openWindow : nullptr;
}

namespace tqsim {

// Replaces the whole contents without opening the clipboard, and fails while any thread has it
// open, the caller included. The bytes are copied, so the caller keeps its buffer.
bool PutForeignClipboardData(UINT format, const void* bytes, size_t size)
{
    if (format == 0 || (size && !bytes))
        return false;
    HGLOBAL block = BlockWith(bytes, size);
    if (!block)
        return false;
    ClipboardState& s = State();
    std::vector<HGLOBAL> freed;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.openThread != 0) {
            freed.push_back(block);
        } else {
            EmptyLocked(s, freed);
            s.owner = nullptr;
            s.data[format] = block;
            // Null marks the block as taken over; otherwise it is in freed and the result is
            // false.
            block = nullptr;
        }
    }
    FreeAll(freed);
    return block == nullptr;
}

// Also closes the clipboard for whichever thread has it open; that thread's next CloseClipboard
// fails unless it opens again.
void ResetClipboard()
{
    ClipboardState& s = State();
    std::vector<HGLOBAL> freed;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        EmptyLocked(s, freed);
        s.openThread = 0;
        s.openWindow = nullptr;
        s.owner = nullptr;
    }
    FreeAll(freed);
}

}  // namespace tqsim
