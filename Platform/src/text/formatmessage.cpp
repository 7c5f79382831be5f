// FormatMessageW for message texts given as strings and for the system's texts of the error codes
// the stand-in sets: inserts with printf forms, the escapes, the argument array and va_list forms,
// and the allocated buffer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <tq/wstring.h>

#include "../core/lasterror.h"

namespace {

constexpr DWORD kKnownFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                              FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                              FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_MAX_WIDTH_MASK;
// A printf form between the exclamation marks is short; a longer one is a malformed message.
constexpr size_t kMaxFormLength = 32;

// One piece of the parsed message: literal text, or an insert with its printf form.
struct Piece {
    std::u16string text;  // literal text; empty for an insert
    int number = 0;       // 1..99 for an insert
    std::u16string form;  // the printf form without "%", "s" when none was given
    int stars = 0;        // "*" in the form: each takes one argument before the value
};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Splits the message into literal runs and inserts. False for a malformed insert (an unclosed or
// overlong form). With ignoreInserts the inserts stay in the text as written.
bool Parse(const char16_t* s, bool ignoreInserts, std::vector<Piece>* pieces)
{
    std::u16string literal;
    auto flush = [&] {
        if (!literal.empty()) {
            Piece p;
            p.text.swap(literal);
            pieces->push_back(std::move(p));
        }
    };
    while (*s) {
        if (*s != u'%') {
            literal += *s++;
            continue;
        }
        ++s;
        const char16_t c = *s;
        if (c == 0) {
            literal += u'%';
            break;
        }
        if (c == u'0')
            break;  // ends the message, without a line break
        if (c >= u'1' && c <= u'9') {
            const char16_t* start = s - 1;
            int number = *s++ - u'0';
            if (IsDigit(*s))
                number = number * 10 + (*s++ - u'0');
            std::u16string form = u"s";
            if (*s == u'!') {
                const char16_t* end = s + 1;
                while (*end && *end != u'!' && static_cast<size_t>(end - s) <= kMaxFormLength)
                    ++end;
                if (*end != u'!' || end == s + 1)
                    return false;
                form.assign(s + 1, end);
                s = end + 1;
            }
            if (ignoreInserts) {
                literal.append(start, s);
                continue;
            }
            flush();
            Piece p;
            p.number = number;
            p.form = std::move(form);
            for (char16_t f : p.form)
                p.stars += f == u'*';
            if (p.stars > 2)
                return false;
            pieces->push_back(std::move(p));
            continue;
        }
        ++s;
        switch (c) {
        case u'n':
            literal += u"\r\n";
            break;
        case u'r':
            literal += u'\r';
            break;
        case u't':
            literal += u'\t';
            break;
        default:  // "%%", "% ", "%.", "%!" and any other character stand for the character
            literal += c;
            break;
        }
    }
    flush();
    return true;
}

// The conversion of a printf form and the size of its value.
struct Conversion {
    char16_t type = 0;
    bool wide64 = false;  // ll, I64, I: a 64-bit value
};

bool ReadConversion(const std::u16string& form, Conversion* conv)
{
    if (form.empty())
        return false;
    conv->type = form.back();
    const std::u16string_view rest(form.data(), form.size() - 1);
    conv->wide64 = rest.find(u"ll") != std::u16string_view::npos || rest.find(u"I64") != std::u16string_view::npos ||
                   (rest.find(u'I') != std::u16string_view::npos && rest.find(u"I32") == std::u16string_view::npos);
    switch (conv->type) {
    case u's':
    case u'S':
    case u'c':
    case u'C':
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    case u'p':
        return true;
    default:  // floating point is not supported, as on the platform
        return false;
    }
}

// Formats one insert through the printf engine. Star arguments are taken as int.
bool FormatInsert(const Piece& p, const DWORD_PTR* args, std::u16string* out)
{
    Conversion conv;
    if (!ReadConversion(p.form, &conv))
        return false;
    const std::u16string format = u"%" + p.form;
    const DWORD_PTR value = args[p.stars];
    const int a0 = p.stars > 0 ? static_cast<int>(args[0]) : 0;
    const int a1 = p.stars > 1 ? static_cast<int>(args[1]) : 0;
    auto run = [&](auto v) {
        if (p.stars == 0)
            return tq::FormatString(format.c_str(), v);
        if (p.stars == 1)
            return tq::FormatString(format.c_str(), a0, v);
        return tq::FormatString(format.c_str(), a0, a1, v);
    };
    switch (conv.type) {
    case u's':
    case u'S':
    case u'p':
        *out += run(reinterpret_cast<const void*>(value));
        break;
    case u'c':
    case u'C':
        *out += run(static_cast<int>(value));
        break;
    default:
        if (conv.wide64)
            *out += run(static_cast<unsigned long long>(value));
        else
            *out += run(static_cast<unsigned>(value));
        break;
    }
    return true;
}

// The system's texts for the codes the stand-in sets; each ends in a line break, as on the platform.
struct SystemMessage {
    DWORD code;
    const char16_t* text;
};
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, u"The data is invalid."},
    {ERROR_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, u"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_CALL_NOT_IMPLEMENTED, u"This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, u"%1 is not a valid Win32 application."},
    {ERROR_MORE_DATA, u"More data is available."},
    {WAIT_TIMEOUT, u"The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_NOACCESS, u"Invalid access to memory location."},
    {ERROR_KEY_DELETED, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_DLL_INIT_FAILED, u"A dynamic link library (DLL) initialization routine failed."},
    {ERROR_NOT_FOUND, u"Element not found."},
    {ERROR_CANCELLED, u"The operation was canceled by the user."},
    {ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle."},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired."},
};

const char16_t* SystemText(DWORD code)
{
    for (const SystemMessage& m : kSystemMessages) {
        if (m.code == code)
            return m.text;
    }
    return nullptr;
}

DWORD Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

}  // namespace

DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments)
{
    const bool allocate = (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    if (allocate && lpBuffer)
        *reinterpret_cast<LPWSTR*>(lpBuffer) = nullptr;
    if ((dwFlags & ~kKnownFlags) || (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) || !lpBuffer)
        return Fail(ERROR_INVALID_PARAMETER);
    // Modules have no message tables, so FORMAT_MESSAGE_FROM_HMODULE finds a text only in the
    // system's table, when that is asked for too.
    const char16_t* source = nullptr;
    std::u16string cause;
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        if (!lpSource)
            return Fail(ERROR_INVALID_PARAMETER);
        source = static_cast<const char16_t*>(lpSource);
    } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        source = SystemText(dwMessageId);
        if (!source)
            return Fail(ERROR_MR_MID_NOT_FOUND);
        // Asked right after a failed load, the loader's own message says more than the code.
        cause = tq::FromUtf8(tqplat::CurrentLoadFailure(dwMessageId));
    } else {
        return Fail(ERROR_MR_MID_NOT_FOUND);
    }

    const bool ignoreInserts = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    std::vector<Piece> pieces;
    if (!Parse(source, ignoreInserts, &pieces))
        return Fail(ERROR_INVALID_PARAMETER);

    // The arguments the inserts use, by number; only as many are read as the highest one needs.
    int needed = 0;
    for (const Piece& p : pieces) {
        if (p.number)
            needed = std::max(needed, p.number + p.stars);
    }
    std::vector<DWORD_PTR> args(static_cast<size_t>(needed));
    if (needed > 0) {
        if (!Arguments)
            return Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
            const auto* array = reinterpret_cast<const DWORD_PTR*>(Arguments);
            std::memcpy(args.data(), array, args.size() * sizeof(DWORD_PTR));
        } else {
            va_list copy;
            va_copy(copy, *Arguments);
            for (DWORD_PTR& a : args)
                a = va_arg(copy, DWORD_PTR);
            va_end(copy);
        }
    }

    std::u16string text;
    for (const Piece& p : pieces) {
        if (!p.number) {
            text += p.text;
            continue;
        }
        if (!FormatInsert(p, args.data() + (p.number - 1), &text))
            return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!(dwFlags & FORMAT_MESSAGE_FROM_STRING)) {
        // After the inserts: the cause is text, never a format.
        if (!cause.empty())
            text += u" (" + cause + u")";
        text += u"\r\n";
    }

    const size_t length = text.size();
    if (length >= 0x7FFFFFFFu)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (allocate) {
        if (length == 0) {
            SetLastError(ERROR_SUCCESS);
            return 0;
        }
        const size_t units = std::max<size_t>(nSize, length + 1);
        auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
        if (!block)
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(block, text.data(), length * sizeof(WCHAR));
        block[length] = 0;
        *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
        return static_cast<DWORD>(length);
    }
    if (length + 1 > nSize)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpBuffer, text.data(), length * sizeof(WCHAR));
    lpBuffer[length] = 0;
    if (length == 0)
        SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(length);
}
