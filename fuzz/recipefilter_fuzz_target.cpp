// Fuzz target: the engine filter of recipe texts. The first 16 bytes are the engine GUID, the rest
// the text in UTF-16 (a trailing odd byte is dropped). Nothing may crash or read outside the text;
// the result is never longer than the text, and a text without the marker stays as it was.
#include <cstring>
#include <memory>

#include <Task/CodeGen/GenerateCodeTarget.h>
#include <Task/Core/StaticTables.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static CTQComObject<CvxwGenerateCodeTarget>* const target = tqCreateObject<CvxwGenerateCodeTarget>();
    GUID engine = GUID_NULL;
    const size_t offset = size < sizeof engine ? size : sizeof engine;
    if (offset)
        std::memcpy(&engine, data, offset);
    const size_t length = (size - offset) / sizeof(char16_t);
    // The filter works on its own exact-size copy, so a read past the text's end is caught.
    std::unique_ptr<char16_t[]> exact(new char16_t[length ? length : 1]);
    if (length)
        std::memcpy(exact.get(), data + offset, length * sizeof(char16_t));
    const tq::wstring original(exact.get(), length);
    tq::wstring text = original;
    target->engineGuid = engine;
    target->FilterRecipeForEngine(text);
    if (text.size() > original.size())
        __builtin_trap();
    if (original.find(g_RecipeMarker) == tq::wstring::npos && text != original)
        __builtin_trap();
    return 0;
}
