// The recipe of a code-generation run: one self-contained record in task memory that lists the
// items the task's elements described, with their values and links, the named input entries and
// the marked entries, four texts and text pairs. Every text is a BSTR, every array task memory.
// Handed to a code generator, or out to the caller, who frees it with vxwFreeCodeGenerationInfo.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <oleauto.h>

struct vxwCodeGenRecipeValue {
    uint32_t cbSize;  // 24
    uint32_t reserved;
    BSTR name;
    // A copy of the value in task memory.
    VARIANT* value;
};

struct vxwCodeGenRecipeLink {
    uint32_t cbSize;  // 32
    uint32_t reserved;
    BSTR name;
    // An index into the recipe's items.
    uint32_t itemIndex;
    uint32_t reserved2;
    BSTR text;
};

struct vxwCodeGenRecipeItem {
    uint32_t cbSize;  // 48
    uint32_t reserved;
    BSTR ownerPath;
    BSTR text;
    vxwCodeGenRecipeValue* values;
    vxwCodeGenRecipeLink* links;
    uint32_t valueCount;
    uint32_t linkCount;
};

// An input entry or a marked entry.
struct vxwCodeGenRecipeEntry {
    uint32_t cbSize;  // 32
    uint32_t reserved;
    BSTR label;
    BSTR name;
    // The item that was last when the entry was made; 0xFFFFFFFF when there was none.
    uint32_t itemIndex;
    uint32_t reserved2;
};

struct vxwCodeGenRecipePair {
    uint32_t cbSize;  // 24
    uint32_t reserved;
    BSTR first;
    BSTR second;
};

struct vxwCodeGenerationRecipe {
    // 96 as built; readers accept the shorter records of earlier versions (80: no pairs).
    uint32_t cbSize;
    uint32_t reserved;
    vxwCodeGenRecipeItem* items;
    vxwCodeGenRecipeEntry* markedEntries;
    vxwCodeGenRecipeEntry* inputs;
    uint32_t itemCount;
    uint32_t markedCount;
    uint32_t inputCount;
    uint32_t reserved2;
    // The four texts, in the record's own order (null when empty).
    BSTR text1;
    BSTR text3;
    BSTR text2;
    BSTR text4;
    vxwCodeGenRecipePair* pairs;  // null when there are none
    uint32_t pairCount;
    uint32_t reserved3;
};

static_assert(sizeof(vxwCodeGenRecipeValue) == 24 && offsetof(vxwCodeGenRecipeValue, value) == 16,
              "a recipe value is 24 bytes");
static_assert(sizeof(vxwCodeGenRecipeLink) == 32 && offsetof(vxwCodeGenRecipeLink, itemIndex) == 16 &&
                  offsetof(vxwCodeGenRecipeLink, text) == 24,
              "a recipe link is 32 bytes");
static_assert(sizeof(vxwCodeGenRecipeItem) == 48 && offsetof(vxwCodeGenRecipeItem, ownerPath) == 8 &&
                  offsetof(vxwCodeGenRecipeItem, values) == 24 && offsetof(vxwCodeGenRecipeItem, valueCount) == 40,
              "a recipe item is 48 bytes");
static_assert(sizeof(vxwCodeGenRecipeEntry) == 32 && offsetof(vxwCodeGenRecipeEntry, name) == 16 &&
                  offsetof(vxwCodeGenRecipeEntry, itemIndex) == 24,
              "a recipe entry is 32 bytes");
static_assert(sizeof(vxwCodeGenRecipePair) == 24 && offsetof(vxwCodeGenRecipePair, second) == 16,
              "a recipe pair is 24 bytes");
static_assert(sizeof(vxwCodeGenerationRecipe) == 96 && offsetof(vxwCodeGenerationRecipe, items) == 8 &&
                  offsetof(vxwCodeGenerationRecipe, inputs) == 24 &&
                  offsetof(vxwCodeGenerationRecipe, itemCount) == 32 &&
                  offsetof(vxwCodeGenerationRecipe, text1) == 48 && offsetof(vxwCodeGenerationRecipe, text3) == 56 &&
                  offsetof(vxwCodeGenerationRecipe, text2) == 64 && offsetof(vxwCodeGenerationRecipe, text4) == 72 &&
                  offsetof(vxwCodeGenerationRecipe, pairs) == 80 && offsetof(vxwCodeGenerationRecipe, pairCount) == 88,
              "the recipe record is 96 bytes");
