// The style element's menu questions: the plug-in's style object first, then the sub-styles,
// their answers combined as each question says.
#include <Task/Styles/EStyle.h>

#include "hostmenutest.h"

namespace {

using namespace hostmenutest;

// The severity bit is clear, so SUCCEEDED() holds for this value although it is neither S_OK nor
// S_FALSE. Code that tests only for success cannot tell it from a yes.
constexpr HRESULT kVeto = 0x00040202;

// A plug-in's style object that gives one answer to every menu question (and a text where asked).
class AnswerStyle : public tqkit::TqStyleStub<IvxwStyle11> {
public:
    explicit AnswerStyle(HRESULT answer, const char16_t* text = nullptr) : answer(answer), text(text) {}
    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        // Every interface is refused, so the element reaches this object only through the pointer
        // that Make stores in it.
        return E_NOINTERFACE;
    }
    // The counts are constants because the objects live on the test's stack: a Release must never
    // delete them, and they have to outlive the Tree that points at them.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(SetContainer)(IvxwContainer*) override { return E_NOTIMPL; }
    STDMETHOD(SetTask)(IvxwTask*) override { return E_NOTIMPL; }
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID*, void*) override { return answer; }
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID*, IvxwEBlock*, void*) override { return answer; }
    // The caller owns the returned string. Without a text the out pointer is set to null, whatever
    // the answer is.
    STDMETHOD(QueryTool)(const GUID*, const GUID*, BSTR* out) override
    {
        *out = text ? SysAllocString(text) : nullptr;
        return answer;
    }
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID*, BSTR* out) override
    {
        *out = text ? SysAllocString(text) : nullptr;
        return answer;
    }
    STDMETHOD(QueryCommand)(const GUID*) override { return answer; }
    // From here on the replies are fixed and ignore the answer, so only the five questions above
    // vary between cases.
    STDMETHOD(QueryPackage)(const GUID*, vxwVersion) override { return S_OK; }
    STDMETHOD(QueryType)(const GUID*, vxwVersion, const GUID*, vxwVersion, void*) override { return S_OK; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(QueryMySteps)() override { return S_OK; }
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { if (path) *path = nullptr; return S_FALSE; } STDMETHOD(GenerateCode)(ULONG, const GUID*, IUnknown*) override { return S_OK; }
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock**, ULONG) override { return S_OK; }
    STDMETHOD(OmitsBlockData)() override { return S_OK; }
    STDMETHOD(CreatesMissingData)() override { return S_FALSE; }
    STDMETHOD(UsesUniqueDataNames)() override { return E_NOTIMPL; }
    STDMETHOD(GetCodeGenerationMode)(const GUID*, IUnknown*, ULONG* mode) override { if (mode) *mode = 0; return S_OK; }
    STDMETHOD(BeginCodeGeneration)(IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHOD(EndCodeGeneration)(IUnknown*, IUnknown*) override { return S_OK; }

    HRESULT answer;
    const char16_t* text;
};

// A style element over a plug-in object of the answer, with one sub-style per sub answer.
class Tree {
public:
    Tree(AnswerStyle* own, std::vector<AnswerStyle*> subs)
    {
        m_Root = Make(own);
        for (AnswerStyle* sub : subs) {
            CvxwEStyle* element = Make(sub);
            element->m_Parent = m_Root;
            m_Root->m_SubStyles.push_back(element);
        }
    }
    // Gives back the reference Make took on the root.
    ~Tree() { static_cast<IvxwEStyle7*>(m_Root)->Release(); }
    IvxwEStyle7* operator->() { return m_Root; }

private:
    static CvxwEStyle* Make(AnswerStyle* plugin)
    {
        CTQComObject<CvxwEStyle>* element = nullptr;
        EXPECT_EQ(CTQComObject<CvxwEStyle>::CreateInstance(&element), S_OK);
        // This reference keeps the element alive after Make returns the raw pointer.
        static_cast<IvxwEStyle7*>(element)->AddRef();
        element->m_PluginStyle = plugin;
        return element;
    }
    CvxwEStyle* m_Root;
};

TEST(StyleElementQuestions, ThePluginObjectAndTheSubStylesAnswerTogether)
{
    AnswerStyle yes(S_OK), no(S_FALSE), veto(kVeto), failing(E_FAIL), renaming(S_OK, u"Gauge");
    const GUID guid = GUID_NULL;
    BSTR text = nullptr;
    struct Case {
        const char* what;
        AnswerStyle* own;
        std::vector<AnswerStyle*> subs;
        HRESULT blocklet, forBlock, tool, generator, command;
    };
    // For blocklets, blocklets for a block and tools, one yes is enough: own no with subs no and
    // yes gives S_OK. A veto beats that yes for blocklets (kVeto) and tools (S_FALSE), but not for
    // a block's blocklets. For generators an own answer other than S_OK is the result, even
    // E_FAIL; after an own yes, a sub's no changes nothing while its veto gives S_FALSE. A command
    // is refused by a single S_FALSE, own or sub; vetoes and failures leave it S_OK.
    const Case cases[] = {
        {"all yes", &yes, {&yes}, S_OK, S_OK, S_OK, S_OK, S_OK},
        {"own no, a sub yes", &no, {&no, &yes}, S_OK, S_OK, S_OK, S_FALSE, S_FALSE},
        {"own yes, a sub no", &yes, {&no}, S_OK, S_OK, S_OK, S_OK, S_FALSE},
        {"own yes, a sub vetoes", &yes, {&veto}, kVeto, S_OK, S_FALSE, S_FALSE, S_OK},
        {"own vetoes, a sub yes", &veto, {&yes}, kVeto, S_OK, S_FALSE, kVeto, S_OK},
        {"all no", &no, {&no}, S_FALSE, S_FALSE, S_FALSE, S_FALSE, S_FALSE},
        {"own fails", &failing, {}, S_FALSE, S_FALSE, S_FALSE, E_FAIL, S_OK},
    };
    for (const Case& c : cases) {
        // Built anew for each case and destroyed at the end of the iteration, so no element
        // carries state into the next case.
        Tree style(c.own, c.subs);
        EXPECT_EQ(style->QueryBlocklet(&guid, &guid, nullptr), c.blocklet) << c.what;
        EXPECT_EQ(style->QueryBlockletForBlock(&guid, &guid, nullptr, nullptr), c.forBlock) << c.what;
        EXPECT_EQ(style->QueryTool(&guid, &guid, &text), c.tool) << c.what;
        // None of the objects in the table has a text, so a tool query must leave no name behind,
        // even when it is refused.
        EXPECT_EQ(text, nullptr) << c.what;
        EXPECT_EQ(style->QueryCodeGenerator(&guid, &guid, &text), c.generator) << c.what;
        SysFreeString(text);
        // Clears the freed pointer, so the next case's null check cannot see a stale value.
        text = nullptr;
        EXPECT_EQ(style->QueryCommand(&guid), c.command) << c.what;
    }
    // Only the plug-in object renames a tool.
    Tree renamed(&renaming, {});
    EXPECT_EQ(renamed->QueryTool(&guid, &guid, &text), S_OK);
    // Stops the test here on null, since the string below is constructed from this pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(tq::wstring(text), u"Gauge");
    SysFreeString(text);
}

}  // namespace
