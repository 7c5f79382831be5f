// Helpers of the stream objects.
#pragma once

#include <string>
#include <string_view>

#include <tq/codepage.h>
#include <tqstream/tqstreamif.h>

namespace tqstream {

// Whether text is plain ASCII under an ANSI code page in which ASCII stands for itself, so that
// its ANSI form is its units cut to bytes (the names and most texts of a stream).
inline bool IsPlainAnsi(tq::wstring_view text)
{
    for (const char16_t c : text)
        if (c >= 0x80)
            return false;
    const UINT cp = tq::ActiveAnsiCodePage();
    return cp == 1252 || cp == CP_UTF8;
}

// The ANSI form of text (unmappable characters become a space).
inline std::string AnsiOf(tq::wstring_view text)
{
    if (!IsPlainAnsi(text))
        return tq::WideToAnsi(text, ' ');
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(text[i]);
    return out;
}

// The ANSI key of a sub-stream name, kept on the stack when it is short and plain.
class AnsiKey {
public:
    explicit AnsiKey(tq::wstring_view name)
    {
        if (name.size() <= sizeof m_Small && IsPlainAnsi(name)) {
            for (size_t i = 0; i < name.size(); ++i)
                m_Small[i] = static_cast<char>(name[i]);
            m_View = std::string_view(m_Small, name.size());
        } else {
            m_Long = tq::WideToAnsi(name, ' ');
            m_View = m_Long;
        }
    }
    AnsiKey(const AnsiKey&) = delete;
    AnsiKey& operator=(const AnsiKey&) = delete;
    std::string_view View() const { return m_View; }

private:
    char m_Small[64];
    std::string m_Long;
    std::string_view m_View;
};

// Seeks to an absolute position; Seek's offset is a signed 32-bit number, so a position past
// 2 GiB is reached in steps.
inline HRESULT SeekTo(ItqStream* s, ULONGLONG pos)
{
    if (pos <= 0x7FFFFFFF)
        return s->Seek(static_cast<LONG>(pos), TQSTREAM_SEEK_SET, nullptr);
    HRESULT hr = s->Seek(0x7FFFFFFF, TQSTREAM_SEEK_SET, nullptr);
    pos -= 0x7FFFFFFF;
    while (pos && SUCCEEDED(hr)) {
        const ULONGLONG step = pos < 0x7FFFFFFF ? pos : 0x7FFFFFFF;
        hr = s->Seek(static_cast<LONG>(step), TQSTREAM_SEEK_CUR, nullptr);
        pos -= step;
    }
    return hr;
}

inline ULONGLONG PositionOf(ItqStream* s)
{
    ULONGLONG pos = 0;
    s->Seek(0, TQSTREAM_SEEK_CUR, &pos);
    return pos;
}

inline ULONGLONG EndOf(ItqStream* s)
{
    ULONGLONG end = 0;
    s->Seek(0, TQSTREAM_SEEK_END, &end);
    return end;
}

// Where a seek lands: base + offset within [0, end].
inline ULONGLONG SeekTarget(ULONGLONG base, LONG offset, ULONGLONG end)
{
    const int64_t target = static_cast<int64_t>(base) + offset;
    if (target < 0)
        return 0;
    return static_cast<ULONGLONG>(target) > end ? end : static_cast<ULONGLONG>(target);
}

}  // namespace tqstream
