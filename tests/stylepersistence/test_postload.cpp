// Post-load, post-commit and the XML part through the plug-in's second base chain: the kit's style
// objects, each with a layer of the test's own aggregated beside it in the style element that
// answers IvxwBase2 to IvxwBase4 (scripted post-load answers and XML texts, recorded calls). The
// layered types are a root L with the sub-styles LA (holding LAA) and LB.
#include <map>
#include <mutex>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwHelper.h>

#include "common.h"
#include "../../fuzz/fuzzstyleinfo.h"

namespace {

using namespace stylepersistence;

constexpr int kL = 11;
constexpr int kLA = 12;
constexpr int kLB = 13;
constexpr int kLAA = 14;

std::mutex g_Lock;
std::vector<std::string> g_Calls;
std::map<int, HRESULT> g_PostLoad;
std::map<int, std::u16string> g_Xml;

const char* Tag(int type)
{
    switch (type) {
    case kL: return "L";
    case kLA: return "LA";
    case kLB: return "LB";
    default: return "LAA";
    }
}

void Log(int type, const std::string& what)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Calls.push_back(std::string(Tag(type)) + " " + what);
}

// The second base chain of a layered style: its own IvxwBase2 .. IvxwBase4, and the kit's style
// object (aggregated in the same style element) for every other interface.
class SecondChain final : public IvxwBase4 {
public:
    SecondChain(IUnknown* outer, int type) : m_Outer(outer), m_Type(type) {}
    ~SecondChain()
    {
        if (m_Kit)
            m_Kit->Release();
    }
    IUnknown* Inner() { return &m_Inner; }
    IUnknown* m_Kit = nullptr;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream*, ULONG flags) override
    {
        Log(m_Type, "PostLoad2(" + std::to_string(pass) + "," + std::to_string(flags) + ")");
        std::lock_guard<std::mutex> lock(g_Lock);
        return g_PostLoad[m_Type];
    }
    STDMETHOD(PostCommitToStorage)(void*, ULONG value) override
    {
        Log(m_Type, "PostCommit2(" + std::to_string(value) + ")");
        return m_Type == kL ? static_cast<HRESULT>(0x00040299) : S_OK;
    }
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override
    {
        *parameters = nullptr;
        *count = 0;
        return S_OK;
    }
    STDMETHOD(NotifyPluginBase3)() override { return S_OK; }
    STDMETHOD(GetPluginXml)(BSTR* xml) override
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        const std::u16string& text = g_Xml[m_Type];
        *xml = text.empty() ? nullptr : SysAllocString(text.c_str());
        return text.empty() ? S_FALSE : S_OK;
    }
    STDMETHOD(PassToPluginXml)(ULONG_PTR, ULONG) override { return S_OK; }

private:
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(SecondChain* self) : m_Self(self) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** out) override
        {
            *out = nullptr;
            if (IsEqualGUID(iid, IID_IUnknown)) {
                *out = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            if (IsEqualGUID(iid, tq::uuidof<IvxwBase2>()) || IsEqualGUID(iid, tq::uuidof<IvxwBase3>()) ||
                IsEqualGUID(iid, tq::uuidof<IvxwBase4>())) {
                *out = static_cast<IvxwBase4*>(m_Self);
                m_Self->m_Outer->AddRef();
                return S_OK;
            }
            return m_Self->m_Kit ? m_Self->m_Kit->QueryInterface(iid, out) : E_NOINTERFACE;
        }
        STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
        STDMETHOD_(ULONG, Release)() override
        {
            const ULONG left = --m_Refs;
            if (left == 0)
                delete m_Self;
            return left;
        }

    private:
        SecondChain* m_Self;
        std::atomic<ULONG> m_Refs{1};
    };

    IUnknown* m_Outer;
    int m_Type;
    InnerUnknown m_Inner{this};
};

int Index(const GUID& type)
{
    for (int n : {kL, kLA, kLB, kLAA})
        if (IsEqualGUID(type, Type(n)))
            return n;
    return 0;
}

// A layered object: the kit's style object of R, with the layer beside it.
HRESULT MakeLayered(const GUID& type, IUnknown* outer, IUnknown** object, LPCWSTR context)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    CvxwEBaseInfo* kit = manager ? manager->GetInfoByType(Type(kRoot), false, false) : nullptr;
    if (!kit || !kit->m_BaseInfo || !outer)
        return E_FAIL;
    SecondChain* layer = new SecondChain(outer, Index(type));
    const HRESULT hr = kit->m_BaseInfo->CreateNew(outer, &layer->m_Kit, context);
    if (FAILED(hr) || !layer->m_Kit) {
        layer->Inner()->Release();
        return FAILED(hr) ? hr : E_FAIL;
    }
    *object = layer->Inner();
    return S_OK;
}

class LayeredStyle : public StyleTest {
protected:
    void SetUp() override
    {
        StyleTest::SetUp();
        {
            std::lock_guard<std::mutex> lock(g_Lock);
            g_Calls.clear();
            g_PostLoad.clear();
            g_Xml.clear();
        }
        for (auto [type, parent] : {std::pair{kL, 0}, {kLA, kL}, {kLB, kL}, {kLAA, kLA}}) {
            FuzzStyleTypeInfo* info =
                new FuzzStyleTypeInfo(Type(type), parent ? Type(parent) : GUID_NULL, &MakeLayered);
            ASSERT_EQ(static_cast<IvxwHelper7*>(Mgr())->RegisterStyle(static_cast<IvxwStyleInfo*>(info)), S_OK);
            info->Release();
        }
    }
    static std::vector<std::string> Taken()
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        std::vector<std::string> calls;
        calls.swap(g_Calls);
        return calls;
    }
};

// The post-load answers of L, LA, LAA, LB and what the root answers.
struct PostLoadCase {
    const char* name;
    HRESULT root, a, aa, b;
    HRESULT result;
};

class LayeredPostLoad : public LayeredStyle, public ::testing::WithParamInterface<PostLoadCase> {};

TEST_P(LayeredPostLoad, EveryStyleIsAskedAndAnotherPassOfASubStyleWins)
{
    const PostLoadCase& c = GetParam();
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_PostLoad = {{kL, c.root}, {kLA, c.a}, {kLAA, c.aa}, {kLB, c.b}};
    }
    CvxwEStyle* root = MakeRoot(kL);
    ASSERT_EQ(root->m_SubStyles.size(), 2u);
    Taken();
    CtqComPtr<ItqStream> s = NewStream();
    EXPECT_EQ(root->PostLoadFromStorage2(2, s, 0x41), c.result);
    // Asked at every call, with the pass and flags unchanged, the root first, depth first.
    EXPECT_EQ(Taken(), (std::vector<std::string>{"L PostLoad2(2,65)", "LA PostLoad2(2,65)", "LAA PostLoad2(2,65)",
                                                 "LB PostLoad2(2,65)"}));
}

constexpr HRESULT kAgain = static_cast<HRESULT>(0x00040210);

INSTANTIATE_TEST_SUITE_P(
    Answers, LayeredPostLoad,
    ::testing::Values(PostLoadCase{"AllDone", S_OK, S_OK, S_OK, S_OK, S_OK},
                      PostLoadCase{"ASubStyleAsksAgain", S_OK, S_OK, S_OK, kAgain, kAgain},
                      PostLoadCase{"AGrandchildAsksAgain", S_OK, S_OK, kAgain, S_OK, kAgain},
                      PostLoadCase{"TheRootAsksAgain", kAgain, S_OK, S_OK, S_OK, kAgain},
                      PostLoadCase{"AgainWinsOverTheRootsFailure", E_FAIL, kAgain, S_OK, S_OK, kAgain},
                      PostLoadCase{"TheRootsFailureStays", E_FAIL, S_OK, S_OK, S_OK, E_FAIL},
                      PostLoadCase{"ASubStylesFailureIsDropped", S_OK, E_FAIL, S_OK, S_FALSE, S_OK}),
    [](const ::testing::TestParamInfo<PostLoadCase>& info) { return info.param.name; });

TEST_F(LayeredStyle, PostCommitAsksOnlyTheStyleItself)
{
    CvxwEStyle* root = MakeRoot(kL);
    Taken();
    CtqComPtr<ItqStream> s = NewStream();
    EXPECT_EQ(root->PostCommitToStorage2(s.get(), 7), static_cast<HRESULT>(0x00040299));
    EXPECT_EQ(Taken(), (std::vector<std::string>{"L PostCommit2(7)"}));
    EXPECT_EQ(Sub(root, kLB)->PostCommitToStorage2(s.get(), 3), S_OK);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"LB PostCommit2(3)"}));
}

TEST_F(LayeredStyle, TheXmlPartIsEachStylesTextDepthFirst)
{
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_Xml = {{kL, u"<L/>"}, {kLA, u"<LA/>"}, {kLAA, u"<LAA/>"}, {kLB, u""}};
    }
    CvxwEStyle* root = MakeRoot(kL);
    tq::wstring xml;
    root->WriteXml(xml);
    EXPECT_EQ(U8(xml), "<L/><LA/><LAA/>");
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_Xml[kLB] = u"<LB/>";
    }
    xml.clear();
    Sub(root, kLA)->WriteXml(xml);
    EXPECT_EQ(U8(xml), "<LA/><LAA/>");
    xml.clear();
    root->WriteXml(xml);
    EXPECT_EQ(U8(xml), "<L/><LA/><LAA/><LB/>");
}

}  // namespace
