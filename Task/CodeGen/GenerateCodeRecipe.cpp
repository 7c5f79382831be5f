// The recipe of a code-generation run, the engine filter of its texts, and freeing a recipe.
#include <Task/CodeGen/GenerateCodeTarget.h>

#include <cstdio>
#include <cstring>
#include <new>

#include <objbase.h>

#include <PluginInterface/vxwCodeGenerator.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <Task/Core/StaticTables.h>
#include <Task/Model/TaskDetail.h>

namespace {

// Task memory for count records of T, zeroed so that a partly filled array frees cleanly; null
// for an empty array. A failing allocation throws.
template <class T>
T* AllocArray(size_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = CoTaskMemAlloc(sizeof(T) * count);
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

BSTR AllocText(const tq::wstring& text)
{
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!b)
        throw std::bad_alloc();
    return b;
}

// Null for an empty text: the record's texts are null when empty.
BSTR AllocTextOrNull(const tq::wstring& text)
{
    return text.empty() ? nullptr : AllocText(text);
}

// What one data entry brings to the lists, asked of its data object once.
struct DataEntryAnswer {
    bool input = false;
    bool marked = false;
    tq::wstring name;
};

DataEntryAnswer AskDataEntry(IUnknown* data)
{
    DataEntryAnswer answer;
    if (!data)
        return answer;
    CtqComPtr<IvxwEData2> data2;
    if (SUCCEEDED(data->QueryInterface(IID_IvxwEData2, reinterpret_cast<void**>(&data2))) && data2 &&
        data2->IsExternalInput() == S_OK) {
        answer.input = true;
        BSTR name = nullptr;
        if (SUCCEEDED(data2->GetName(&name)))
            answer.name = vxwTaskDetail::BstrText(name);
        SysFreeString(name);
        return answer;
    }
    // The data interface has no marked-data query: a data entry that is not an external input
    // joins neither list.
    return answer;
}

void FreeEntries(vxwCodeGenRecipeEntry* entries, uint32_t count)
{
    if (!entries)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        SysFreeString(entries[i].label);
        SysFreeString(entries[i].name);
    }
}

}  // namespace

HRESULT CvxwGenerateCodeTarget::BuildRecipe()
{
    vxwCodeGenerationRecipe* recipe = nullptr;
    try {
        recipe = AllocArray<vxwCodeGenerationRecipe>(1);
        recipe->cbSize = sizeof(vxwCodeGenerationRecipe);
        int unnamed = 1;
        const auto labelOf = [&](const tq::wstring& text) {
            if (!text.empty()) {
                tq::wstring filtered = text;
                FilterRecipeForEngine(filtered);
                return AllocText(filtered);
            }
            char narrow[32];
            std::snprintf(narrow, sizeof narrow, "Unnamed%d", unnamed++);
            return AllocText(tq::FromUtf8(narrow));
        };
        const auto filtered = [&](const tq::wstring& text) {
            tq::wstring copy = text;
            FilterRecipeForEngine(copy);
            return AllocText(copy);
        };
        const auto fill = [&](vxwCodeGenRecipeEntry& entry, const tq::wstring& label, const tq::wstring& name,
                              uint32_t itemIndex) {
            entry.cbSize = sizeof(vxwCodeGenRecipeEntry);
            entry.label = labelOf(label);
            entry.name = filtered(name);
            entry.itemIndex = itemIndex;
        };

        // Each data object is asked once, so the arrays fit what was answered.
        std::vector<DataEntryAnswer> answers;
        size_t dataInputs = 0;
        size_t dataMarked = 0;
        if (includeDataEntries) {
            answers.reserve(dataEntries.size());
            for (const CodeGenDataEntry& entry : dataEntries) {
                answers.push_back(AskDataEntry(entry.data));
                dataInputs += answers.back().input;
                dataMarked += answers.back().marked;
            }
        }

        const size_t inputCount = dataInputs + inputList.size();
        recipe->inputs = AllocArray<vxwCodeGenRecipeEntry>(inputCount);
        for (size_t i = 0; i < answers.size(); ++i) {
            if (answers[i].input)
                fill(recipe->inputs[recipe->inputCount++], answers[i].name, dataEntries[i].name,
                     dataEntries[i].itemIndex);
        }
        for (const CodeGenLink& entry : inputList)
            fill(recipe->inputs[recipe->inputCount++], entry.text, entry.name, entry.itemIndex);

        const size_t markedCount = markedList.size() + dataMarked;
        recipe->markedEntries = AllocArray<vxwCodeGenRecipeEntry>(markedCount);
        for (const CodeGenLink& entry : markedList)
            fill(recipe->markedEntries[recipe->markedCount++], entry.text, entry.name, entry.itemIndex);
        for (size_t i = 0; i < answers.size(); ++i) {
            if (answers[i].marked)
                fill(recipe->markedEntries[recipe->markedCount++], answers[i].name, dataEntries[i].name,
                     dataEntries[i].itemIndex);
        }

        recipe->items = AllocArray<vxwCodeGenRecipeItem>(items.size());
        for (const CodeGenItem& item : items) {
            vxwCodeGenRecipeItem& out = recipe->items[recipe->itemCount++];
            out.cbSize = sizeof(vxwCodeGenRecipeItem);
            out.ownerPath = filtered(item.ownerPath);
            out.text = filtered(item.text);
            out.values = AllocArray<vxwCodeGenRecipeValue>(item.values.size());
            for (const CodeGenValue& value : item.values) {
                vxwCodeGenRecipeValue& v = out.values[out.valueCount++];
                v.cbSize = sizeof(vxwCodeGenRecipeValue);
                v.name = filtered(value.name);
                v.value = AllocArray<VARIANT>(1);
                VariantInit(v.value);
                tq::ThrowIfFailed(VariantCopy(v.value, &value.value));
            }
            out.links = AllocArray<vxwCodeGenRecipeLink>(item.links.size());
            for (const CodeGenLink& link : item.links) {
                vxwCodeGenRecipeLink& l = out.links[out.linkCount++];
                l.cbSize = sizeof(vxwCodeGenRecipeLink);
                l.name = filtered(link.name);
                l.itemIndex = link.itemIndex;
                l.text = filtered(link.text);
            }
        }

        const auto text = [&](const tq::wstring& t) {
            tq::wstring copy = t;
            FilterRecipeForEngine(copy);
            return AllocTextOrNull(copy);
        };
        recipe->text1 = text(recipeText1);
        recipe->text3 = text(recipeText3);
        recipe->text2 = text(recipeText2);
        recipe->text4 = text(recipeText4);

        recipe->pairs = AllocArray<vxwCodeGenRecipePair>(textPairs.size());
        for (const CodeGenNamedPair& pair : textPairs) {
            vxwCodeGenRecipePair& p = recipe->pairs[recipe->pairCount++];
            p.cbSize = sizeof(vxwCodeGenRecipePair);
            p.first = AllocText(pair.first);
            p.second = AllocText(pair.second);
        }
    } catch (const std::bad_alloc&) {
        vxwFreeCodeGenerationInfo(recipe);
        return E_OUTOFMEMORY;
    } catch (HRESULT hr) {
        vxwFreeCodeGenerationInfo(recipe);
        return hr;
    }

    if (recipeOut) {
        *recipeOut = recipe;
        return S_OK;
    }
    HRESULT result = S_OK;
    CtqComPtr<IvxwCodeGenerator> generator;
    if (codeGenerator &&
        SUCCEEDED(codeGenerator->QueryInterface(IID_IvxwCodeGenerator, reinterpret_cast<void**>(&generator))) &&
        generator)
        result = generator->Generate(recipe, runOptions, static_cast<IvxwGenerateCodeContext2*>(this));
    vxwFreeCodeGenerationInfo(recipe);
    return result;
}

void CvxwGenerateCodeTarget::FilterRecipeForEngine(tq::wstring& text) const
{
    const size_t marker = text.find(g_RecipeMarker);
    if (marker == tq::wstring::npos)
        return;
    const tq::wstring_view engineEnd(g_RecipeEngineEnd);
    size_t p = text.find(u'<', marker);
    while (p != tq::wstring::npos) {
        const size_t l = text.find(u'{', p);
        if (l == tq::wstring::npos)
            return;
        const size_t r = text.find(u'}', l);
        if (r == tq::wstring::npos)
            return;
        const tq::wstring braces = text.substr(l, r - l + 1);
        GUID section = GUID_NULL;
        if (FAILED(CLSIDFromString(braces.c_str(), &section)))
            section = GUID_NULL;
        if (section != engineGuid) {
            const size_t e = text.find(engineEnd.data(), p, engineEnd.size());
            if (e == tq::wstring::npos)
                return;
            text.erase(p, e + engineEnd.size() - p);
            // p is past the marker's first character, so p - 1 stays at or after the marker.
            p = text.find(u'<', p - 1);
        } else {
            p = text.find(g_RecipeEngineBegin, p + 1);
        }
    }
    if (text.find(u'<', marker) == tq::wstring::npos)
        text.erase(marker);
}

void vxwFreeCodeGenerationInfo(vxwCodeGenerationRecipe* recipe)
{
    if (!recipe)
        return;
    // The arrays and their counts end at 44; a shorter record holds nothing to follow.
    constexpr uint32_t kArraysEnd = offsetof(vxwCodeGenerationRecipe, reserved2);
    constexpr uint32_t kTextsEnd = offsetof(vxwCodeGenerationRecipe, pairs);
    constexpr uint32_t kPairsEnd = sizeof(vxwCodeGenerationRecipe);
    static_assert(kArraysEnd == 44 && kTextsEnd == 80 && kPairsEnd == 96, "the record's versions");
    const uint32_t size = recipe->cbSize;
    if (size >= kArraysEnd) {
        if (recipe->items) {
            for (uint32_t i = 0; i < recipe->itemCount; ++i) {
                vxwCodeGenRecipeItem& item = recipe->items[i];
                SysFreeString(item.ownerPath);
                SysFreeString(item.text);
                if (item.values) {
                    for (uint32_t v = 0; v < item.valueCount; ++v) {
                        SysFreeString(item.values[v].name);
                        if (item.values[v].value) {
                            VariantClear(item.values[v].value);
                            CoTaskMemFree(item.values[v].value);
                        }
                    }
                }
                CoTaskMemFree(item.values);
                if (item.links) {
                    for (uint32_t l = 0; l < item.linkCount; ++l) {
                        SysFreeString(item.links[l].name);
                        SysFreeString(item.links[l].text);
                    }
                }
                CoTaskMemFree(item.links);
            }
        }
        FreeEntries(recipe->inputs, recipe->inputCount);
        FreeEntries(recipe->markedEntries, recipe->markedCount);
        if (size >= kTextsEnd) {
            SysFreeString(recipe->text1);
            SysFreeString(recipe->text3);
            SysFreeString(recipe->text2);
            SysFreeString(recipe->text4);
        }
        if (size >= kPairsEnd && recipe->pairCount > 0 && recipe->pairs) {
            for (uint32_t i = 0; i < recipe->pairCount; ++i) {
                SysFreeString(recipe->pairs[i].first);
                SysFreeString(recipe->pairs[i].second);
            }
            CoTaskMemFree(recipe->pairs);
        }
        CoTaskMemFree(recipe->items);
        CoTaskMemFree(recipe->markedEntries);
        CoTaskMemFree(recipe->inputs);
    }
    CoTaskMemFree(recipe);
}
