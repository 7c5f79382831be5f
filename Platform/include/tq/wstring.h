// The one wide-string type of the system (UTF-16 in char16_t) and its conversions.
#pragma once

#include <string>
#include <string_view>

#include <tq/platapi.h>

namespace tq {

using wstring = std::u16string;
using wstring_view = std::u16string_view;

// UTF-8 <-> UTF-16. Each ill-formed part (a maximal ill-formed UTF-8 subsequence, a lone
// surrogate) becomes one U+FFFD and sets *invalid when given; nothing is dropped silently.
TQPLAT_API std::string ToUtf8(wstring_view text, bool* invalid = nullptr);
TQPLAT_API wstring FromUtf8(std::string_view text, bool* invalid = nullptr);
inline std::string ToUtf8(const char16_t* text)
{
    return text ? ToUtf8(wstring_view(text)) : std::string();
}

}  // namespace tq
