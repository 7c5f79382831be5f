// How a style combines its plug-in's answer with its sub-styles' answers. Every style method is
// one of these rules: each takes the plug-in's interface of the method's version (null when the
// plug-in lacks that version, which skips the plug-in step), a call on that interface and a call
// on a sub-style. Sub-styles are asked in their order, each through its own style method, so a
// sub-style applies the same rule to its own sub-styles. The plug-in always comes first.
#pragma once

#include <oleauto.h>

#include <Task/Styles/EStyle.h>

namespace vxwStyleRules {

// A style's "stop": ends a walk over the sub-styles at once.
constexpr HRESULT kStop = 0x00040202;

// The plug-in's answer; without the interface the default, and nothing is called.
template <class P, class Call>
HRESULT Pass(P* plugin, HRESULT missing, Call call)
{
    return plugin ? call(plugin) : missing;
}

// The first 0 is returned at once; 1 when nobody answers 0.
template <class P, class Call, class Sub>
HRESULT FirstZero(const CvxwEStyle& style, P* plugin, Call call, Sub sub)
{
    if (plugin && call(plugin) == S_OK)
        return S_OK;
    for (CvxwEStyle* child : style.m_SubStyles)
        if (sub(child) == S_OK)
            return S_OK;
    return S_FALSE;
}

// As FirstZero, but the last answer received when nobody answers 0 (1 when nobody was asked).
template <class P, class Call, class Sub>
HRESULT FirstZeroLastResult(const CvxwEStyle& style, P* plugin, Call call, Sub sub)
{
    HRESULT last = S_FALSE;
    if (plugin && (last = call(plugin)) == S_OK)
        return S_OK;
    for (CvxwEStyle* child : style.m_SubStyles)
        if ((last = sub(child)) == S_OK)
            return S_OK;
    return last;
}

// As FirstZero, but the last sub-style's answer when nobody answers 0 (1 without sub-styles): the
// plug-in's own non-zero answer is never returned.
template <class P, class Call, class Sub>
HRESULT FirstZeroLastSubStyle(const CvxwEStyle& style, P* plugin, Call call, Sub sub)
{
    if (plugin && call(plugin) == S_OK)
        return S_OK;
    HRESULT last = S_FALSE;
    for (CvxwEStyle* child : style.m_SubStyles)
        if ((last = sub(child)) == S_OK)
            return S_OK;
    return last;
}

// Everybody is asked: 0 when anyone answered 0, else 1. A stop from anyone ends the walk at once
// with `stopped` (the stop itself, or 1, as the method says).
template <class P, class Call, class Sub>
HRESULT AnyZeroWithStop(const CvxwEStyle& style, HRESULT stopped, P* plugin, Call call, Sub sub)
{
    bool zero = false;
    if (plugin) {
        const HRESULT answer = call(plugin);
        if (answer == kStop)
            return stopped;
        zero = answer == S_OK;
    }
    for (CvxwEStyle* child : style.m_SubStyles) {
        const HRESULT answer = sub(child);
        if (answer == kStop)
            return stopped;
        zero = zero || answer == S_OK;
    }
    return zero ? S_OK : S_FALSE;
}

// The first non-zero answer is returned at once; 0 when all answer 0.
template <class P, class Call, class Sub>
HRESULT All(const CvxwEStyle& style, P* plugin, Call call, Sub sub)
{
    if (plugin) {
        const HRESULT answer = call(plugin);
        if (answer != S_OK)
            return answer;
    }
    for (CvxwEStyle* child : style.m_SubStyles) {
        const HRESULT answer = sub(child);
        if (answer != S_OK)
            return answer;
    }
    return S_OK;
}

// The plug-in's non-zero answer is returned at once; a sub-style's stop gives 1; other sub-style
// answers do not count. 0 otherwise.
template <class P, class Call, class Sub>
HRESULT Veto(const CvxwEStyle& style, P* plugin, Call call, Sub sub)
{
    if (plugin) {
        const HRESULT answer = call(plugin);
        if (answer != S_OK)
            return answer;
    }
    for (CvxwEStyle* child : style.m_SubStyles)
        if (sub(child) == kStop)
            return S_FALSE;
    return S_OK;
}

// 1 as soon as anyone answers exactly 1; 0 otherwise (failures do not stop the walk).
template <class P, class Call, class Sub>
HRESULT AnyOne(const CvxwEStyle& style, P* plugin, Call call, Sub sub)
{
    if (plugin && call(plugin) == S_FALSE)
        return S_FALSE;
    for (CvxwEStyle* child : style.m_SubStyles)
        if (sub(child) == S_FALSE)
            return S_FALSE;
    return S_OK;
}

// Everybody is told; the answers do not count: 0.
template <class P, class Call, class Sub>
HRESULT Notify(const CvxwEStyle& style, P* plugin, Call call, Sub sub)
{
    if (plugin)
        call(plugin);
    for (CvxwEStyle* child : style.m_SubStyles)
        sub(child);
    return S_OK;
}

// Frees a text out-parameter and leaves it null.
inline void FreeText(BSTR* text)
{
    if (text && *text) {
        SysFreeString(*text);
        *text = nullptr;
    }
}

inline bool IsEmptyText(const BSTR* text)
{
    return !text || !*text || !**text;
}

// A text answered for the application. `texts` are the method's text outs (set null first), `key`
// the one whose emptiness counts. The style of the application's type in the tree answers when
// the application is not this style's own type. Otherwise the plug-in; a 0 with a text is the
// answer. Then each fallback (() -> HRESULT) in order while the key text is still empty, the texts
// it replaces freed first. Finally a style with exactly one sub-style gives that sub-style's
// answer (the texts freed first); otherwise the last result.
template <size_t N, class P, class Call, class Sub, class... Fallbacks>
HRESULT ApplicationText(CvxwEStyle& style, BSTR* const (&texts)[N], BSTR* key, P* plugin, Call call, Sub sub,
                        Fallbacks... fallbacks)
{
    for (BSTR* text : texts)
        if (text)
            *text = nullptr;
    const GUID application = style.GetApplicationID();
    if (!IsEqualGUID(application, style.GetTypeGuid()))
        if (CvxwEStyle* answering = style.FindStyleOfType(application))
            return sub(answering);
    HRESULT result = S_FALSE;
    if (plugin) {
        result = call(plugin);
        if (result == S_OK && !IsEmptyText(key))
            return result;
    }
    const auto fallback = [&](auto& next) {
        if (!IsEmptyText(key))
            return;
        for (BSTR* text : texts)
            FreeText(text);
        result = next();
    };
    (fallback(fallbacks), ...);
    (void)fallback;  // no fallbacks for most methods
    if (style.m_SubStyles.size() == 1) {
        for (BSTR* text : texts)
            FreeText(text);
        return sub(style.m_SubStyles.front());
    }
    return result;
}

// A value answered for the application (a u32 out): the direct sub-styles of the application's
// type when the application is another style's (and not zero); else the plug-in; a root whose
// value is still 0 asks its plug-in once more. The value is written out; 0.
template <class P, class Call, class Sub>
HRESULT ApplicationValue(CvxwEStyle& style, ULONG* out, P* plugin, Call call, Sub sub)
{
    if (!out)
        return E_POINTER;
    ULONG value = 0;
    const GUID application = style.GetApplicationID();
    if (!IsEqualGUID(application, style.GetTypeGuid()) && !IsEqualGUID(application, GUID_NULL)) {
        for (CvxwEStyle* child : style.m_SubStyles)
            if (IsEqualGUID(child->GetTypeGuid(), application))
                sub(child, &value);
    } else if (plugin) {
        call(plugin, &value);
    }
    if (value == 0 && !style.m_Parent && plugin)
        call(plugin, &value);
    *out = value;
    return S_OK;
}

// A create-new wizard call to the styles that own pages: the plug-in IvxwStyle of the style of
// each page entry that has one, in list order (directly, not through that style's rules); with
// no pages the style's own plug-in. `each` sees every answer and returns false to stop.
template <class Call, class Each>
void PerPage(CvxwEStyle& style, Call call, Each each)
{
    if (style.m_CreateNewList.empty()) {
        if (style.m_PluginStyle)
            each(call(style.m_PluginStyle));
        return;
    }
    for (const auto& entry : style.m_CreateNewList)
        if (entry.style && entry.style->m_PluginStyle && !each(call(entry.style->m_PluginStyle)))
            return;
}

}  // namespace vxwStyleRules
