#include <Task/Core/Language.h>

#include <winnls.h>

#include <Utility/VexInstall.h>
#include <Utility/vxwHelpers.h>

std::atomic<uint32_t> vxwSupportedLanguages{0x1F};
std::atomic<LCID> vxwLanguageLCID{0};
std::atomic<uint16_t> vxwLanguagePrimary{0};
std::atomic<HMODULE> g_ResourceModule{nullptr};
std::atomic<HMODULE> g_ImageResourceModule{nullptr};

namespace {

struct Language {
    uint32_t number;
    const char16_t* code;
    const char16_t* module;
};

constexpr Language kEnglish = {9, u"ENG", u"vxwRCEng.dll"};
constexpr Language kLanguages[] = {
    kEnglish,
    {18, u"KOR", u"vxwRCKor.dll"},
    {17, u"JPN", u"vxwRCJpn.dll"},
    {12, u"FRA", u"vxwRCFra.dll"},
    {7, u"DEU", u"vxwRCDeu.dll"},
    {4, u"CHS", u"vxwRCChs.dll"},
};

const Language& Find(uint32_t number)
{
    for (const Language& l : kLanguages)
        if (l.number == number)
            return l;
    return kEnglish;
}

// The language of the module held in g_ResourceModule (English before anything was loaded).
std::atomic<uint32_t> g_LoadedLanguage{9};

// A folder (not empty) and a file name, with one backslash between them.
tq::wstring JoinPath(tq::wstring folder, const char16_t* name)
{
    if (folder.back() != u'\\')
        folder += u'\\';
    return folder + name;
}

bool FileExists(const tq::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HRESULT NewBstr(const tq::wstring& text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The language rule

uint32_t vxwChooseLanguage(uint32_t mask)
{
    if (vxwLanguageLCID.load() == 0) {
        const LCID user = GetUserDefaultLCID();
        vxwLanguagePrimary.store(static_cast<uint16_t>(user & 0x3FF));
        vxwLanguageLCID.store(user);
    }
    const LCID lcid = vxwLanguageLCID.load();
    const uint16_t primary = vxwLanguagePrimary.load();
    const uint32_t languages = vxwSupportedLanguages.load() & mask;
    switch (primary) {
    case 4:
        return (lcid & 0xFC00) == 0x0800 && (languages & 0x10) ? 4 : 9;
    case 7:
        return languages & 0x02 ? 7 : 9;
    case 12:
        return languages & 0x01 ? 12 : 9;
    case 17:
        return languages & 0x04 ? 17 : 9;
    case 18:
        return languages & 0x08 ? 18 : 9;
    default:
        return 9;
    }
}

const char16_t* vxwGetLanguageCode(uint32_t language)
{
    return Find(language).code;
}

const char16_t* vxwGetLanguageModuleName(uint32_t language)
{
    return Find(language).module;
}

void vxwReloadResourceModule()
{
    const uint32_t language = vxwChooseLanguage(0xFFFFFFFFu);
    HMODULE module = nullptr;
    vxwLoadResourceModule(&module);
    g_LoadedLanguage.store(language);
    g_ResourceModule.store(module);
    g_ImageResourceModule.store(module);
}

tq::wstring vxwLoadResourceString(UINT id)
{
    // A null module would name the host executable, whose strings are not the framework's.
    HMODULE module = g_ResourceModule.load();
    return module ? tqLoadString(module, id) : tq::wstring();
}

// ---------------------------------------------------------------------------------------------
// Exports

HRESULT vxwGetLanguageID(uint32_t* language)
{
    return vxwGetLanguageID2(0xFFFFFFFFu, language);
}

HRESULT vxwGetLanguageID2(uint32_t mask, uint32_t* language)
{
    if (!language)
        return E_POINTER;
    *language = vxwChooseLanguage(mask);
    return S_OK;
}

HRESULT vxwSetLanguageID(uint32_t language, uint32_t mask)
{
    const auto low = static_cast<uint16_t>(language & 0xFFFF);
    vxwLanguagePrimary.store(low);
    vxwLanguageLCID.store(language == 4 ? 0x0804 : low);
    SetThreadLocale(low);
    const bool maskChanged = vxwSupportedLanguages.exchange(mask) != mask;
    // A new language needs its own texts even when the mask stays: otherwise the framework would
    // report one language and show another.
    if (maskChanged || vxwChooseLanguage(0xFFFFFFFFu) != g_LoadedLanguage.load())
        vxwReloadResourceModule();
    return S_OK;
}

HRESULT vxwSetSupportedLanguages(int32_t mask)
{
    const auto languages = static_cast<uint32_t>(mask);
    if (vxwSupportedLanguages.exchange(languages) != languages)
        vxwReloadResourceModule();
    return S_OK;
}

HRESULT vxwGetLanguageIDString(BSTR* code)
{
    return vxwGetLanguageIDString2(0xFFFFFFFFu, code);
}

HRESULT vxwGetLanguageIDString2(uint32_t mask, BSTR* code)
{
    if (!code)
        return E_POINTER;
    return NewBstr(vxwGetLanguageCode(vxwChooseLanguage(mask)), code);
}

HRESULT vxwGetResourcePath(BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    // The explorer's folder as the installation values have it, with their fallbacks: the one
    // lookup every part of the framework uses.
    const LPCWSTR folder = vxwGetVexPathW();
    if (!folder)
        return E_FAIL;
    return NewBstr(JoinPath(folder, vxwGetLanguageModuleName(vxwChooseLanguage(0xFFFFFFFFu))), path);
}

HRESULT vxwLoadResourceModule(HMODULE* module)
{
    if (!module)
        return E_POINTER;
    *module = nullptr;
    // Without the assistants folder there is no resource module: the joined path would name the
    // root of the drive, and a bare name would take whatever module of that name is loaded.
    const tq::wstring folder = vxwGetAssistantsPath();
    if (folder.empty())
        return S_OK;
    const tq::wstring path = JoinPath(folder, vxwGetLanguageModuleName(vxwChooseLanguage(0xFFFFFFFFu)));
    *module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return S_OK;
}

HRESULT vxwGetLanguageFileName(LPCWSTR name, BSTR* result)
{
    if (!name || !result)
        return E_POINTER;
    const tq::wstring file(name);
    if (FileExists(file))
        return NewBstr(file, result);
    // Only a dot of the file name itself counts: a dot in a folder name splits no extension off.
    const size_t separator = file.find_last_of(u"\\/");
    size_t dot = file.rfind(u'.');
    if (dot != tq::wstring::npos && separator != tq::wstring::npos && dot < separator)
        dot = tq::wstring::npos;
    const tq::wstring base = dot == tq::wstring::npos ? file : file.substr(0, dot);
    const tq::wstring extension = dot == tq::wstring::npos ? tq::wstring(u".") : file.substr(dot);
    const tq::wstring own = base + u"_" + vxwGetLanguageCode(vxwChooseLanguage(0xFFFFFFFFu)) + extension;
    if (FileExists(own))
        return NewBstr(own, result);
    const tq::wstring english = base + u"_ENG" + extension;
    if (FileExists(english))
        return NewBstr(english, result);
    return E_FAIL;
}
