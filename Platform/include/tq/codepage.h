// The ANSI code page (Windows-1252 unless a test selects another): conversions between narrow
// text and UTF-16. Unmappable characters become the caller's default character.
#pragma once

#include <string>

#include <windef.h>
#include <tq/wstring.h>

namespace tq {
TQPLAT_API UINT ActiveAnsiCodePage() noexcept;
TQPLAT_API wstring AnsiToWide(std::string_view text);
TQPLAT_API std::string WideToAnsi(wstring_view text, char defaultChar = '?', bool* usedDefault = nullptr);
}  // namespace tq
