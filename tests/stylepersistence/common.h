// The fixture of the style persistence tests: the kit module's style types, a root R with the
// sub-styles A and B and A's own sub-style G, and the stream trees of the block tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <Task/Styles/EStyle.h>
#include <Utility/vxwHelpers.h>

#include "../blocks/common.h"
#include "../menus/menutest.h"

namespace stylepersistence {

using namespace menutest;
using blocks::Build;
using blocks::Capture;
using blocks::Compare;
using blocks::Narrow;
using blocks::Side;
using blocks::Tree;
using blocks::Wide;

constexpr int kRoot = 1;
constexpr int kA = 2;
constexpr int kB = 3;
constexpr int kG = 4;

// A type's GUID in registry form, the name of its chunk.
inline std::string TypeName(int type)
{
    return U8(tq::GuidToString(Type(type)));
}

class StyleTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // The user's part of the installation, under which the framework keeps its user values.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        AddStyle("R", kRoot);
        AddStyle("A", kA, Type(kRoot));
        AddStyle("B", kB, Type(kRoot));
        AddStyle("G", kG, Type(kA));
        Load();
    }
    void TearDown() override
    {
        for (CvxwEStyle* style : m_Made)
            static_cast<IvxwEStyle7*>(style)->Release();
        m_Made.clear();
        MenuTest::TearDown();
    }

    // The root of the tree, made for the GUID (a type of the tree), released at the end.
    CvxwEStyle* MakeRoot(int asked = kRoot)
    {
        CvxwEStyle* style = Mgr()->CreateStyle(nullptr, Type(asked), true);
        EXPECT_NE(style, nullptr);
        if (style)
            m_Made.push_back(style);
        return style;
    }
    // The sub-style of the type among the style's direct sub-styles, or null.
    static CvxwEStyle* Sub(CvxwEStyle* style, int type)
    {
        for (CvxwEStyle* sub : style->m_SubStyles)
            if (IsEqualGUID(sub->GetTypeGuid(), Type(type)))
                return sub;
        return nullptr;
    }
    static void Name(CvxwEStyle* style, const char16_t* name) { ASSERT_EQ(style->SetNameRaw(name), S_OK); }
    static std::string NameOf(CvxwEStyle* style) { return U8(style->GetNameText()); }

private:
    std::vector<CvxwEStyle*> m_Made;
};

// A tree with its children in the order Capture gives them (sorted by name), at every level.
inline Tree Sorted(Tree tree)
{
    for (auto& child : tree.children)
        child.second = Sorted(child.second);
    std::sort(tree.children.begin(), tree.children.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return tree;
}

inline void ExpectTree(const Tree& got, const Tree& want)
{
    std::vector<std::string> differences;
    Compare(got, Sorted(want), "style", differences);
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
}

}  // namespace stylepersistence
