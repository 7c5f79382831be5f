// The registration interface as plug-in modules use it: the kit's modules run their vxwRegister
// against the manager with a module record current (as the loader runs them), or a test calls
// the slots itself with the kit's registration objects.
#include <atomic>
#include <thread>

#include <tq/hresult.h>

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/PluginModule.h>
#include <Task/Core/ValidUnknowns.h>

#include "kit/fixture.h"

namespace {

using namespace tqkit;

// The test GUIDs differ in their last bytes alone. kTypeA to kTypeD end in 0A to 0D, and
// NumberedType puts 0x40 and up into the same byte, so a test can mix both sets without two types
// meeting.
constexpr GUID kPackage = tq::MakeGuid("4E600000-0000-4000-8000-0000000000A1");
constexpr GUID kOtherPackage = tq::MakeGuid("4E600000-0000-4000-8000-0000000000A2");
constexpr GUID kFilter = tq::MakeGuid("4E600000-0000-4000-8000-0000000000F1");
constexpr GUID kTypeA = tq::MakeGuid("4E600000-0000-4000-8000-00000000000A");
constexpr GUID kTypeB = tq::MakeGuid("4E600000-0000-4000-8000-00000000000B");
constexpr GUID kTypeC = tq::MakeGuid("4E600000-0000-4000-8000-00000000000C");
constexpr GUID kTypeD = tq::MakeGuid("4E600000-0000-4000-8000-00000000000D");
constexpr GUID kGenerator1 = tq::MakeGuid("4E600000-0000-4000-8000-000000006E01");
constexpr GUID kGenerator2 = tq::MakeGuid("4E600000-0000-4000-8000-000000006E02");
constexpr GUID kImplementation1 = tq::MakeGuid("4E600000-0000-4000-8000-0000000001D1");
constexpr GUID kImplementation2 = tq::MakeGuid("4E600000-0000-4000-8000-0000000001D2");
constexpr GUID kImplementation3 = tq::MakeGuid("4E600000-0000-4000-8000-0000000001D3");

// ReportsOf looks for this text inside the report lines. Code generators fall back with a
// differently worded trace, so they don't add to these counts.
const char16_t* const kDefaultTrace = u"Registering data with default package, Please declare your package.";

// A code generator of the test's own: its name is what the entry takes.
class TestGenerator : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwCodeGenerator {
public:
    TQ_BEGIN_INTERFACE_MAP(TestGenerator)
        TQ_INTERFACE_ENTRY(IvxwCodeGenerator)
    TQ_END_INTERFACE_MAP()
    STDMETHOD(GetName)(BSTR* name) override
    {
        *name = SysAllocString(m_Name.c_str());
        // SysAllocString makes a copy that the caller frees, as COM expects of an out string, so
        // changing m_Name later does not touch a name already handed out.
        return S_OK;
    }
    // Success with a null BSTR is a legal answer, because COM treats a null BSTR as an empty
    // string. The two icon methods likewise succeed without an icon, so registering this generator
    // has to cope with a name and nothing else.
    STDMETHOD(GetDescription)(BSTR* description) override
    {
        *description = nullptr;
        return S_OK;
    }
    STDMETHOD(GetSmallIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return S_OK;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return S_OK;
    }
    // A caller may pass no runOptions. If it passes one, it is nulled before the failure is
    // returned, so no stale pointer can be released by mistake.
    STDMETHOD(Bind)(IUnknown*, IUnknown** runOptions) override
    {
        if (runOptions)
            *runOptions = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(Generate)(vxwCodeGenerationRecipe*, IUnknown*, IvxwGenerateCodeContext*) override { return E_NOTIMPL; }
    tq::wstring m_Name;
};

// Returns a generator whose single reference belongs to the returned pointer. tqCreateObject hands
// out a reference of its own, so the smart pointer has to take its reference first and the
// creation reference is released afterwards; the other way round the object would be destroyed
// before anyone held it.
CtqComPtr<IUnknown> Generator(const char16_t* name)
{
    CTQComObject<TestGenerator>* made = tqCreateObject<TestGenerator>();
    made->m_Name = name;
    CtqComPtr<IUnknown> generator(made->GetUnknown());
    made->Release();
    return generator;
}

// A registration object whose small icon fails with an exception that is no failure code, after
// the descriptor was made and entered.
class ThrowingInfo : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwBaseInfo {
public:
    // The object answers for kTypeB and lets GetType and GetLargeIcon succeed, so a registration
    // gets past finding the type before GetSmallIcon throws.
    TQ_BEGIN_INTERFACE_MAP(ThrowingInfo)
        TQ_INTERFACE_ENTRY(IvxwBaseInfo)
    TQ_END_INTERFACE_MAP()
    STDMETHOD(GetType)(GUID* type) override
    {
        *type = kTypeB;
        return S_OK;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override
    {
        *icon = nullptr;
        return S_OK;
    }
    // std::bad_alloc is not an HRESULT, so a handler for thrown HRESULTs alone would let it
    // through. The slot that reads the icon has to turn it into E_FAIL itself.
    STDMETHOD(GetSmallIcon)(HICON*) override { throw std::bad_alloc(); }
    STDMETHOD(CreateNew)(IUnknown*, IUnknown** object, LPCWSTR) override
    {
        *object = nullptr;
        return E_NOTIMPL;
    }
};

// Pairs the kit's kind with the value that GetKind of the resulting descriptor must give. A row's
// position in its table also serves as n for NumberedType and for the tag, so row 2 is type 0x42
// with tag T2.
struct KindCase {
    Kind kind;
    uint32_t cacheKind;
};
// Subclass has no row here; it appears in kBeginKinds alone, so it is exercised through Begin and
// End but not through the one-call form.
const KindCase kRegisterKinds[] = {
    {Kind::Block, CvxwCacheable::kBlockKind},       {Kind::Blocklet, CvxwCacheable::kBlockletKind},
    {Kind::DataType, CvxwCacheable::kDataTypeKind}, {Kind::Tool, CvxwCacheable::kToolKind},
    {Kind::SessionItem, CvxwCacheable::kSessionItemKind}, {Kind::Style, CvxwCacheable::kStyleKind},
};
const KindCase kBeginKinds[] = {
    {Kind::Block, CvxwCacheable::kBlockKind},       {Kind::Blocklet, CvxwCacheable::kBlockletKind},
    {Kind::DataType, CvxwCacheable::kDataTypeKind}, {Kind::Tool, CvxwCacheable::kToolKind},
    {Kind::SessionItem, CvxwCacheable::kSessionItemKind}, {Kind::Style, CvxwCacheable::kStyleKind},
    {Kind::Subclass, CvxwCacheable::kSubclassKind},
};

// Overwrites the last byte of kTypeA: n = 1 gives a GUID ending in 41. Keep n small, since the
// cast wraps at 0x40 + 192 = 256, and n = 202 would give 0A, which is kTypeA again.
GUID NumberedType(int n)
{
    GUID type = kTypeA;
    type.Data4[7] = static_cast<uint8_t>(0x40 + n);
    return type;
}

// Module loads a kit module and enters its record, RunModule plays a scenario through that
// module's vxwRegister, and the lookups below read the manager's tables straight from its fields.
// A fault in the manager's own lookup functions therefore cannot hide a wrong table.
class Registration : public PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        m_Manager = Manager();
        // A fatal failure in SetUp makes googletest skip the test body, which is why the tests use
        // m_Manager without checking it again.
        ASSERT_NE(m_Manager, nullptr);
    }

    // A kit module loaded as code, with a record in the manager's module list.
    CvxwPluginModule* Module(const tq::wstring& file, HMODULE* handle = nullptr)
    {
        // The same installed path is used to load the code and to build the record, because
        // RunModule later takes the scenario's file name from the record's m_Path.
        const tq::wstring path = InstallPlugin(file);
        HMODULE module = LoadPlugin(path);
        // This has to be EXPECT and not ASSERT: the ASSERT macros return without a value and so do
        // not compile in a function that returns a pointer.
        EXPECT_NE(module, nullptr);
        if (handle)
            *handle = module;
        // The record goes into the manager's list and is not deleted here. The handle is kept
        // beside it in m_Handles, where RunModule finds it for GetProcAddress.
        auto* record = new CvxwPluginModule(path);
        m_Manager->m_Modules.push_back(record);
        m_Handles[record] = module;
        return record;
    }

    // What the loader does around a module's vxwRegister: its record is current and no package
    // is declared while it runs; both are cleared afterwards.
    HRESULT RunModule(CvxwPluginModule* record, const Scenario& scenario)
    {
        // Scenarios are filed under the bare file name, such as KitAlpha.vxw, so the folder is cut
        // off the path. The scenario must be in place before vxwRegister is called, since that
        // call plays it.
        SetScenario(vxwFileNamePart(record->m_Path), scenario);
        // The record must come from Module. For another record the map's operator[] would insert a
        // null handle and no module code would be found.
        auto proc = reinterpret_cast<vxwRegisterProc>(GetProcAddress(m_Handles[record], "vxwRegister"));
        EXPECT_NE(proc, nullptr);
        m_Manager->m_CurrentModule = record;
        m_Manager->m_CurrentPackage = GUID_NULL;
        HRESULT hr = S_OK;
        try {
            hr = proc(m_Manager);
        } catch (HRESULT thrown) {
            // A thrown HRESULT is treated as if the module had returned it, and catching it here
            // lets the lines that clear the current module and package run after a throwing module
            // too.
            hr = thrown;
        }
        m_Manager->m_CurrentModule = nullptr;
        m_Manager->m_CurrentPackage = GUID_NULL;
        return hr;
    }

    // Gives the descriptor entered for a type, or null. It uses find because operator[] would add
    // the type to the index being examined. The range check also covers code generators: their IDs
    // start at 0x8000, so with one descriptor in the list a generator's GUID gives null instead of
    // a read past the end.
    CvxwEBaseInfo* InfoOf(const GUID& type)
    {
        const auto it = m_Manager->m_TypeIDMap.find(type);
        if (it == m_Manager->m_TypeIDMap.end() || it->second >= m_Manager->m_InfoList.size())
            return nullptr;
        return m_Manager->m_InfoList[it->second];
    }

    // An unknown type gives 0xFFFFFFFF and not 0, because 0 is a real ID: the first descriptor
    // registered gets it.
    uint32_t IDOf(const GUID& type)
    {
        const auto it = m_Manager->m_TypeIDMap.find(type);
        return it == m_Manager->m_TypeIDMap.end() ? 0xFFFFFFFFu : it->second;
    }

    // Every entry of the index names a descriptor or code generator at its position, and every
    // descriptor in the list is reachable by its type.
    void ExpectConsistent()
    {
        for (const auto& entry : m_Manager->m_TypeIDMap) {
            // One index serves two tables, and 0x8000 divides them. ID 0x8001 is position 1 in
            // m_CodeGenerators, while ID 1 is position 1 in m_InfoList.
            if (entry.second >= 0x8000) {
                const uint32_t index = entry.second - 0x8000;
                // The ASSERT guards the subscript on the next line. It leaves this helper only, so
                // the calling test carries on with its remaining checks.
                ASSERT_LT(index, m_Manager->m_CodeGenerators.size());
                EXPECT_EQ(m_Manager->m_CodeGenerators[index]->m_Guid, entry.first);
            } else {
                ASSERT_LT(entry.second, m_Manager->m_InfoList.size());
                ASSERT_NE(m_Manager->m_InfoList[entry.second], nullptr);
                EXPECT_EQ(m_Manager->m_InfoList[entry.second]->m_Type, entry.first);
            }
        }
        // The first loop cannot see a descriptor that is still in the list while its type is
        // missing from the index or points to another position. Going from the list back to the
        // index finds it.
        for (size_t id = 0; id < m_Manager->m_InfoList.size(); ++id)
            EXPECT_EQ(IDOf(m_Manager->m_InfoList[id]->m_Type), id);
        // m_NextID is the position the next descriptor will take, so it must grow together with
        // the list. A test that fills the tables by hand has to set it as well.
        EXPECT_EQ(m_Manager->m_NextID, m_Manager->m_InfoList.size());
    }

    // Counts report lines that contain the text, not occurrences: the comparison adds 0 or 1 for a
    // line, even if the text stands in it twice.
    size_t ReportsOf(const tq::wstring& text)
    {
        size_t n = 0;
        for (const tq::wstring& line : Reports())
            n += line.find(text) != tq::wstring::npos;
        return n;
    }

    CvxwPluginManager* m_Manager = nullptr;
    // Filled by Module. Tests also read it when they need a registration object from a module that
    // is already loaded.
    std::map<CvxwPluginModule*, HMODULE> m_Handles;
};

// The tag has two uses: it becomes the type's name, and it is the key under which Count finds the
// object's calls. Use different tags for two objects of the same type, or their calls cannot be
// told apart.
TypeDesc Desc(const char* tag, Kind kind, const GUID& type)
{
    TypeDesc desc;
    desc.tag = tag;
    desc.kind = kind;
    desc.type = type;
    desc.name = tq::FromUtf8(tag);
    return desc;
}

// With the BeginEnd form the kit records a Begin and an End result for the tag in place of a
// single Register. The version goes into both version fields, so what Begin is told and what the
// description holds agree.
TypeDesc BeginDesc(const char* tag, Kind kind, const GUID& type, const GUID& implementation, vxwVersion version)
{
    TypeDesc desc = Desc(tag, kind, type);
    desc.form = Form::BeginEnd;
    desc.replacementID = implementation;
    desc.beginVersion = version;
    desc.version = version;
    return desc;
}

// The description is derived from the name, so "First" brings "First description" and a test can
// tell from either text which declaration it came from. An empty name still yields " description";
// a case that needs both texts empty must clear the description itself.
PackageDesc Package(const GUID& id, const char16_t* name, vxwVersion version,
                    PackageDesc::Slot slot = PackageDesc::Slot::Full)
{
    PackageDesc package;
    package.slot = slot;
    package.id = id;
    package.name = name;
    package.description = tq::wstring(name) + u" description";
    package.version = version;
    return package;
}

// ---------------------------------------------------------------------------------------------
// Packages

TEST_F(Registration, PackageDeclarationsMergeTheirTextsAndVersions)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    struct Case {
        const char* what;
        std::vector<PackageDesc> declarations;
        bool provisionalFirst;  // the package was read from the cache before
        const char16_t* name;
        const char16_t* description;
        vxwVersion version, minCompatible, minFullCompatible;
    };
    // The texts are empty but the version, 2.1.0, is higher than that of the declaration that
    // follows. The case thus shows that an older declaration can still supply texts while the
    // version stays.
    PackageDesc emptyTexts = Package(kPackage, u"", {2, 1, 0});
    emptyTexts.description.clear();
    PackageDesc withCompatibility = Package(kPackage, u"Third", {4, 0, 0}, PackageDesc::Slot::Versions);
    withCompatibility.minCompatible = {3, 0, 0};
    withCompatibility.minFullCompatible = {0, 9, 0};  // major 0: taken from the version
    // Rows list the declarations of one run and the state they must leave. In the second row 2.0.5
    // is followed by 2.1.0: all three versions become 2.1.0, but the name stays "First" because a
    // text that is already filled is not overwritten. In the last row the given 3.0.0 is kept,
    // while 0.9.0 has major 0 and is replaced by the package version 4.0.0.
    const Case cases[] = {
        {"newer first: the older declaration changes nothing",
         {Package(kPackage, u"First", {2, 1, 0}), Package(kPackage, u"Second", {2, 0, 5})},
         false, u"First", u"First description", {2, 1, 0}, {2, 1, 0}, {2, 1, 0}},
        {"older first: the versions follow the newer, the texts stay",
         {Package(kPackage, u"First", {2, 0, 5}), Package(kPackage, u"Second", {2, 1, 0})},
         false, u"First", u"First description", {2, 1, 0}, {2, 1, 0}, {2, 1, 0}},
        {"empty texts are filled by a later declaration",
         {emptyTexts, Package(kPackage, u"Second", {2, 0, 0})},
         false, u"Second", u"Second description", {2, 1, 0}, {2, 1, 0}, {2, 1, 0}},
        {"a new package below 1.0.0 keeps 1.0.0",
         {Package(kPackage, u"Early", {0, 9, 0})}, false, u"Early", u"Early description",
         {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {"a cached package follows a lower declaration in everything",
         {Package(kPackage, u"Declared", {1, 5, 0})}, true, u"Declared", u"Declared description",
         {1, 5, 0}, {1, 5, 0}, {1, 5, 0}},
        {"the basic form: both compatibility versions are major.minor.0",
         {Package(kPackage, u"Basic", {3, 2, 7}, PackageDesc::Slot::Basic)}, false, u"Basic",
         u"Basic description", {3, 2, 7}, {3, 2, 0}, {3, 2, 0}},
        {"given compatibility versions count from major 1",
         {withCompatibility}, false, u"Third", u"Third description", {4, 0, 0}, {3, 0, 0}, {4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the package left by the previous row would be merged with the new
        // declarations, and its texts would win.
        m_Manager->m_Packages.erase(kPackage);
        if (c.provisionalFirst) {
            CtqComPtr<CvxwPackageInfo> cached;
            // Attach takes over the reference that comes with creation. Plain assignment would add
            // a second one that nobody releases.
            cached.Attach(tqCreateObject<CvxwPackageInfo>());
            cached->PackageID = kPackage;
            // Filter, texts and version are all unlike the declared ones, and 3.0.0 is above the
            // declared 1.5.0. A merge would keep some of them, so the expected values show that a
            // provisional package is replaced, its filter included.
            cached->FilterID = kOtherPackage;
            cached->Name = u"Cached";
            cached->Description = u"Cached description";
            cached->PackageVersion = {3, 0, 0};
            cached->m_Provisional = true;
            m_Manager->m_Packages[kPackage] = cached;
        }
        Scenario scenario;
        for (const PackageDesc& p : c.declarations)
            scenario.Package(p);
        // The rows share one call record, so it is emptied to let the loop below judge this row's
        // declarations alone.
        ClearCalls();
        EXPECT_EQ(RunModule(alpha, scenario), S_OK);
        for (const std::string& result : CallsOf("helper"))
            EXPECT_EQ(result, "RegisterPackage 0x00000000");
        CvxwPackageInfo* info = m_Manager->GetPackageInfo(kPackage);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->PackageID, kPackage);
        EXPECT_EQ(info->FilterID, kPackage);
        EXPECT_EQ(U8(info->Name), U8(c.name));
        EXPECT_EQ(U8(info->Description), U8(c.description));
        EXPECT_EQ(info->PackageVersion, c.version);
        EXPECT_EQ(info->MinCompatibleVersion, c.minCompatible);
        EXPECT_EQ(info->MinFullCompatibleVersion, c.minFullCompatible);
        EXPECT_FALSE(info->m_Provisional);
    }
}

TEST_F(Registration, TheFilterIDIsKeptOnceADeclarationSetAnotherOne)
{
    // A null filter ID makes the package its own filter, and that default still counts as open:
    // kFilter may replace it in the second call. In the third call a real filter is set, so
    // kOtherPackage is ignored although the call succeeds.
    const vxwVersion v{1, 0, 0};
    EXPECT_EQ(m_Manager->RegisterPackage(&kPackage, &GUID_NULL, u"P", nullptr, nullptr, nullptr, &v, &v, &v), S_OK);
    EXPECT_EQ(m_Manager->GetPackageInfo(kPackage)->FilterID, kPackage);
    EXPECT_EQ(m_Manager->RegisterPackage(&kPackage, &kFilter, u"P", nullptr, nullptr, nullptr, &v, &v, &v), S_OK);
    EXPECT_EQ(m_Manager->GetPackageInfo(kPackage)->FilterID, kFilter);
    EXPECT_EQ(m_Manager->RegisterPackage(&kPackage, &kOtherPackage, u"P", nullptr, nullptr, nullptr, &v, &v, &v),
              S_OK);
    EXPECT_EQ(m_Manager->GetPackageInfo(kPackage)->FilterID, kFilter);
    // Declaring a package also makes it the current one. The manager is called directly here, so
    // there is no RunModule to clear it afterwards.
    EXPECT_EQ(m_Manager->m_CurrentPackage, kPackage);
    // Null texts are empty texts.
    EXPECT_EQ(U8(m_Manager->GetPackageInfo(kPackage)->URL), "");
}

TEST_F(Registration, NullPointersGiveEPointerAndChangeNothing)
{
    const vxwVersion v{2, 0, 0};
    // The count is compared with its earlier value and not with zero, as the manager may hold
    // packages before the test declares one.
    const size_t packages = m_Manager->m_Packages.size();
    EXPECT_EQ(m_Manager->RegisterPackage(nullptr, &kFilter, u"P", u"", u"", u"", &v, &v, &v), E_POINTER);
    EXPECT_EQ(m_Manager->RegisterPackage(&kPackage, &kFilter, u"P", u"", u"", u"", nullptr, &v, &v), E_POINTER);
    EXPECT_EQ(m_Manager->RegisterPackage(&kPackage, nullptr, u"P", u"", u"", u"", &v, &v, &v), E_POINTER);
    EXPECT_EQ(m_Manager->RegisterPackageVersions(&kPackage, u"P", u"", u"", u"", &v, nullptr, &v), E_POINTER);
    EXPECT_EQ(m_Manager->RegisterPackageBasic(&kPackage, u"P", u"", u"", u"", nullptr), E_POINTER);
    EXPECT_EQ(m_Manager->m_Packages.size(), packages);
    EXPECT_EQ(m_Manager->m_CurrentPackage, GUID_NULL);

    // The value 0x1 is a marker that is never followed. If a refused call wrote to its out
    // parameter, even a null, the comparison afterwards would fail.
    IUnknown* outer = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(m_Manager->RegisterBlockBegin(nullptr, &kImplementation1, v, &outer), E_POINTER);
    EXPECT_EQ(outer, reinterpret_cast<IUnknown*>(0x1));
    EXPECT_EQ(m_Manager->RegisterToolBegin(&kTypeA, nullptr, v, &outer), E_POINTER);
    EXPECT_EQ(m_Manager->RegisterStyleBegin(&kTypeA, &kImplementation1, v, nullptr), E_POINTER);
    EXPECT_TRUE(Reported(u"Non-NULL _outer parameter required, please check inputs."));
    // A descriptor left pending by a refused Begin would be bound by the next End, whatever type
    // that End was meant for.
    EXPECT_EQ(m_Manager->m_PendingInfo, nullptr);

    CtqComPtr<IUnknown> generator = Generator(u"G");
    EXPECT_EQ(m_Manager->RegisterCodeGenerator(nullptr, generator), E_POINTER);
    EXPECT_EQ(m_Manager->RegisterCodeGenerator(&kGenerator1, nullptr), E_POINTER);
    // A null list is refused because the count says 1. With a count of 0 the same null pointer is
    // accepted, as the test of subclass relations shows.
    EXPECT_EQ(m_Manager->RegisterSubclassRelation(nullptr, &kTypeB, 1), E_POINTER);
    EXPECT_EQ(m_Manager->RegisterSubclassRelation(&kTypeA, nullptr, 1), E_POINTER);
    EXPECT_EQ(m_Manager->AddCacheDependencies(nullptr), E_POINTER);
    IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(m_Manager->CreateDataObject(nullptr, nullptr, &object), E_POINTER);
    EXPECT_EQ(object, reinterpret_cast<IUnknown*>(0x1));
    EXPECT_EQ(m_Manager->CreateDataObjectWithoutTask(&kTypeA, nullptr), E_POINTER);
    EXPECT_EQ(m_Manager->GetServerSite(nullptr), E_POINTER);

    EXPECT_TRUE(m_Manager->m_InfoList.empty());
    EXPECT_TRUE(m_Manager->m_CodeGenerators.empty());
    EXPECT_TRUE(m_Manager->m_SubclassMap.empty());
    EXPECT_TRUE(m_Manager->m_TypeIDMap.empty());
    EXPECT_EQ(m_Manager->m_CurrentPackage, GUID_NULL);
}

// ---------------------------------------------------------------------------------------------
// The default package

TEST_F(Registration, TypesBeforeAnyDeclarationGoToTheDefaultPackageOncePerModule)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    CvxwPluginModule* beta = Module(u"KitBeta.vxw");
    Scenario first;
    first.Type(Desc("A", Kind::Block, kTypeA)).Type(Desc("B", Kind::Tool, kTypeB));
    EXPECT_EQ(RunModule(alpha, first), S_OK);
    EXPECT_EQ(InfoOf(kTypeA)->m_Package, GUID_vxwDefaultPackage);
    EXPECT_EQ(InfoOf(kTypeB)->m_Package, GUID_vxwDefaultPackage);
    // Two types but one trace: after the first fallback the default package counts as the module's
    // package until something clears it.
    EXPECT_EQ(ReportsOf(kDefaultTrace), 1u);

    // The next module starts without a package; a null declaration falls back again.
    Scenario second;
    second.Type(Desc("C", Kind::Block, kTypeC))
        .Package(Package(kPackage, u"P", {1, 0, 0}))
        .Type(Desc("D", Kind::Block, kTypeD))
        .NullPackage()
        .Type(Desc("E", Kind::Block, NumberedType(1)));
    EXPECT_EQ(RunModule(beta, second), S_OK);
    EXPECT_EQ(InfoOf(kTypeC)->m_Package, GUID_vxwDefaultPackage);
    EXPECT_EQ(InfoOf(kTypeD)->m_Package, kPackage);
    EXPECT_EQ(InfoOf(NumberedType(1))->m_Package, GUID_vxwDefaultPackage);
    // The count goes from 1 to 3. C falls back and makes the second trace, D belongs to the
    // declared kPackage and makes none, and the null declaration sends E back to the default
    // package with the third.
    EXPECT_EQ(ReportsOf(kDefaultTrace), 3u);

    // Without tracing the trace goes, the fallback stays.
    vxwSetTraceLevel(0);
    Scenario third;
    third.Type(Desc("F", Kind::Block, NumberedType(2)));
    EXPECT_EQ(RunModule(alpha, third), S_OK);
    EXPECT_EQ(InfoOf(NumberedType(2))->m_Package, GUID_vxwDefaultPackage);
    EXPECT_EQ(ReportsOf(kDefaultTrace), 3u);
    ExpectConsistent();
}

// ---------------------------------------------------------------------------------------------
// The type kinds

TEST_F(Registration, EveryKindRegistersInOneCallAndIsFoundAtOnce)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    Scenario scenario;
    scenario.Package(Package(kPackage, u"P", {1, 0, 0}));
    int n = 0;
    // The comma puts ++n after the whole Type call, so the tag and the type of a row are made from
    // the same n.
    for (const KindCase& c : kRegisterKinds)
        scenario.Type(Desc(("T" + std::to_string(n)).c_str(), c.kind, NumberedType(n))), ++n;
    EXPECT_EQ(RunModule(alpha, scenario), S_OK);
    n = 0;
    for (const KindCase& c : kRegisterKinds) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Count("helper", "Register T" + std::to_string(n) + " 0x00000000"), 1u);
        // IDs are positions counted from 0 in order of registration, and declaring the package
        // uses none. The type of row n therefore has ID n.
        EXPECT_EQ(IDOf(NumberedType(n)), static_cast<uint32_t>(n));
        CvxwEBaseInfo* info = InfoOf(NumberedType(n));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetKind(), c.cacheKind);
        EXPECT_EQ(info->m_Type, NumberedType(n));
        EXPECT_EQ(info->m_Module, alpha);
        EXPECT_EQ(info->m_Package, kPackage);
        EXPECT_NE(info->m_BaseInfo, nullptr);
        // The one-call form names no implementation and aggregates nothing, hence the null
        // replacement ID. Begin and End leave the opposite values in both fields.
        EXPECT_EQ(info->m_Aggregated, 0u);
        EXPECT_EQ(info->m_ReplacementID, GUID_NULL);
        ++n;
    }
    ExpectConsistent();
}

TEST_F(Registration, EveryKindRegistersThroughBeginAndEndWithTheObjectAggregated)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    Scenario scenario;
    scenario.Package(Package(kPackage, u"P", {1, 0, 0}));
    int n = 0;
    // The seven types share one implementation ID without disturbing one another, as an
    // implementation is told apart within its type.
    for (const KindCase& c : kBeginKinds)
        scenario.Type(BeginDesc(("T" + std::to_string(n)).c_str(), c.kind, NumberedType(n), kImplementation1,
                                {1, 0, 0})),
            ++n;
    EXPECT_EQ(RunModule(alpha, scenario), S_OK);
    n = 0;
    for (const KindCase& c : kBeginKinds) {
        SCOPED_TRACE(n);
        const std::string tag = "T" + std::to_string(n);
        EXPECT_EQ(Count("helper", "Begin " + tag + " 0x00000000"), 1u);
        EXPECT_EQ(Count("helper", "End " + tag + " 0x00000000"), 1u);
        CvxwEBaseInfo* info = InfoOf(NumberedType(n));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetKind(), c.cacheKind);
        EXPECT_EQ(info->m_ReplacementID, kImplementation1);
        EXPECT_EQ(info->m_Aggregated, 1u);
        EXPECT_NE(info->m_Inner, nullptr);
        EXPECT_EQ(info->m_Module, alpha);
        // The registration object answers through the descriptor (its outer object).
        CtqComPtr<IUnknown> identity;
        // m_Inner is the aggregated object's own unknown, so this query reaches the plug-in object
        // itself. The interface it returns must then lead to the outer object's IUnknown, which is
        // how COM decides that two pointers are one object. An object created without the outer
        // pointer would show its own identity here.
        ASSERT_EQ(info->m_Inner->QueryInterface(IID_IvxwBaseInfo, reinterpret_cast<void**>(&identity)), S_OK);
        CtqComPtr<IUnknown> descriptor;
        static_cast<IvxwBaseInfo*>(info)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&descriptor));
        EXPECT_TRUE(identity.IsEqualObject(descriptor.p));
        ++n;
    }
    EXPECT_EQ(m_Manager->m_PendingInfo, nullptr);
    ExpectConsistent();
}

TEST_F(Registration, ATypeIsBoundToTheFirstObjectThatRegistersIt)
{
    HMODULE module = nullptr;
    Module(u"KitAlpha.vxw", &module);
    TypeDesc first = Desc("first", Kind::Block, kTypeA);
    TypeDesc second = Desc("second", Kind::Block, kTypeA);
    CtqComPtr<IUnknown> a = InfoObject(module, first);
    CtqComPtr<IUnknown> b = InfoObject(module, second);
    EXPECT_EQ(m_Manager->RegisterBlock(a), S_OK);
    EXPECT_EQ(m_Manager->RegisterBlock(b), S_OK);
    // Both calls return S_OK, so the results do not tell that the second object was passed over.
    // The size of the list does, and so does the missing GetName call on the second object.
    ASSERT_EQ(m_Manager->m_InfoList.size(), 1u);
    CvxwEBaseInfo* info = InfoOf(kTypeA);
    EXPECT_EQ(U8(static_cast<CvxwEBlockInfo*>(info)->m_Name), "first");
    EXPECT_EQ(Count("second", "GetName"), 0u);
    // Another kind's slot with the same type finds the block too and leaves it alone.
    EXPECT_EQ(m_Manager->RegisterTool(b), S_OK);
    EXPECT_EQ(m_Manager->m_InfoList.size(), 1u);
    EXPECT_EQ(info->GetKind(), CvxwCacheable::kBlockKind);
    ExpectConsistent();
}

TEST_F(Registration, ANewerImplementationTakesTheTypesIDAnEqualOrOlderOneIsEnteredNowhere)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    CvxwPluginModule* beta = Module(u"KitBeta.vxw");
    Scenario first;
    // X takes ID 0 so that the style gets ID 1. A replacement that wrongly went to the front or to
    // the end of the list would then change the ID and be noticed.
    first.Type(Desc("X", Kind::Block, kTypeB))
        .Type(BeginDesc("R1", Kind::Style, kTypeA, kImplementation1, {2, 0, 0}));
    EXPECT_EQ(RunModule(alpha, first), S_OK);
    CvxwEBaseInfo* registered = InfoOf(kTypeA);
    ASSERT_NE(registered, nullptr);
    const uint32_t id = IDOf(kTypeA);
    EXPECT_EQ(id, 1u);

    // The same version from another implementation: handed out and filled, then gone with the
    // plug-in's references.
    const size_t validBefore = vxwGetValidUnknownCount();
    Scenario same;
    same.Type(BeginDesc("R2", Kind::Style, kTypeA, kImplementation2, {2, 0, 0}));
    EXPECT_EQ(RunModule(beta, same), S_OK);
    EXPECT_EQ(Count("helper", "Begin R2 0x00000000"), 1u);
    EXPECT_EQ(Count("helper", "End R2 0x00000000"), 1u);
    // The losing object is truly initialised, its name read, although its descriptor never enters
    // the tables. A plug-in gets no sign from Begin or End that it lost.
    EXPECT_GT(Count("R2", "GetName"), 0u);
    EXPECT_EQ(InfoOf(kTypeA), registered);
    EXPECT_EQ(m_Manager->m_InfoList.size(), 2u);
    EXPECT_EQ(Count("R2", "released"), 1u);
    EXPECT_EQ(vxwGetValidUnknownCount(), validBefore);

    // A plain Register of a type with implementations changes nothing.
    HMODULE handle = m_Handles[alpha];
    CtqComPtr<IUnknown> plain = InfoObject(handle, Desc("plain", Kind::Style, kTypeA));
    // S_FALSE sets this apart from a second Register of a type without implementations, which
    // returns S_OK and is ignored as well.
    EXPECT_EQ(m_Manager->RegisterStyle(plain), S_FALSE);
    EXPECT_EQ(InfoOf(kTypeA), registered);

    // A newer one takes the ID; the old descriptor goes.
    Scenario newer;
    // 2.0.1 against 2.0.0: a difference in the last part alone is enough to replace. The new
    // descriptor takes the old one's position, so the type keeps ID 1 and the list stays at 2.
    newer.Type(BeginDesc("R3", Kind::Style, kTypeA, kImplementation3, {2, 0, 1}));
    EXPECT_EQ(RunModule(beta, newer), S_OK);
    CvxwEBaseInfo* replacement = InfoOf(kTypeA);
    ASSERT_NE(replacement, nullptr);
    // From here on the old pointer is compared by address and must not be followed, because its
    // descriptor has been let go.
    EXPECT_NE(replacement, registered);
    EXPECT_EQ(IDOf(kTypeA), id);
    EXPECT_EQ(replacement->m_ReplacementID, kImplementation3);
    EXPECT_EQ(replacement->m_Module, beta);
    EXPECT_EQ(Count("R1", "released"), 1u);
    EXPECT_EQ(m_Manager->m_InfoList.size(), 2u);

    // The same implementation again reuses its descriptor (and reports that it is bound).
    Scenario again;
    // Both implementation and version match the registered ones, so Begin finds the existing
    // descriptor and End meets one that is already bound. That is reported, the new object is not
    // read, and the run still ends with S_OK.
    again.Type(BeginDesc("R3b", Kind::Style, kTypeA, kImplementation3, {2, 0, 1}));
    EXPECT_EQ(RunModule(beta, again), S_OK);
    EXPECT_EQ(InfoOf(kTypeA), replacement);
    EXPECT_TRUE(Reported(u"Trying to initialize an already initialized info:\n{4E600000-0000-4000-8000-00000000000A}"));
    EXPECT_EQ(Count("R3b", "GetName"), 0u);
    ExpectConsistent();
}

TEST_F(Registration, AFailedEndLeavesTheBegunDescriptorPendingForTheNextEnd)
{
    HMODULE module = nullptr;
    Module(u"KitAlpha.vxw", &module);
    IUnknown* outer = nullptr;
    ASSERT_EQ(m_Manager->RegisterBlockBegin(&kTypeA, &kImplementation1, {1, 0, 0}, &outer), S_OK);
    ASSERT_NE(outer, nullptr);
    // Begin enters the descriptor before there is a plug-in object. A null m_BaseInfo is what
    // marks it as begun but not bound, so code that looks up types must be ready for that state.
    CvxwEBaseInfo* begun = InfoOf(kTypeA);
    ASSERT_NE(begun, nullptr);
    EXPECT_EQ(begun->m_Type, kTypeA);
    EXPECT_EQ(begun->m_BaseInfo, nullptr);

    // Both failures return E_FAIL, and only the report tells them apart: a null object gives
    // 0x80004005, which is E_FAIL, and an object without the needed interface gives 0x80004002,
    // which is E_NOINTERFACE.
    EXPECT_EQ(m_Manager->RegisterBlockEnd(nullptr), E_FAIL);
    EXPECT_TRUE(Reported(u"Interface call to CommonRegisterFunc2 failed, code: 0x80004005"));
    CtqComPtr<IUnknown> plain = PlainObject(module, "plain");
    EXPECT_EQ(m_Manager->RegisterBlockEnd(plain), E_FAIL);
    EXPECT_TRUE(Reported(u"Interface call to CommonRegisterFunc2 failed, code: 0x80004002"));
    EXPECT_EQ(m_Manager->m_PendingInfo, begun);

    // Whatever kind and type the next End names, it binds the begun descriptor.
    TypeDesc desc = Desc("late", Kind::Tool, kTypeC);
    // The object is created with the begun descriptor as its outer, but describes itself as a tool
    // of kTypeC. The descriptor keeps the kind and type given at Begin, so it stays a block of
    // kTypeA and kTypeC never enters the index.
    CtqComPtr<IUnknown> inner = InfoObject(module, desc, outer);
    EXPECT_EQ(m_Manager->RegisterToolEnd(inner), S_OK);
    EXPECT_EQ(m_Manager->m_PendingInfo, nullptr);
    EXPECT_EQ(begun->m_Inner, inner.p);
    EXPECT_EQ(begun->GetKind(), CvxwCacheable::kBlockKind);
    inner.Release();
    // Begin hands out the outer pointer with a reference that the caller must release. The
    // descriptor stays after this because the manager's tables still hold it.
    outer->Release();
    EXPECT_EQ(InfoOf(kTypeA), begun);
    EXPECT_EQ(InfoOf(kTypeC), nullptr);
}

TEST_F(Registration, APendingDescriptorIsHeldUntilItsEndEvenWhenNothingElseHoldsIt)
{
    HMODULE module = nullptr;
    Module(u"KitAlpha.vxw", &module);
    // The registered implementation, version 3.0.0.
    IUnknown* outer = nullptr;
    ASSERT_EQ(m_Manager->RegisterBlockBegin(&kTypeA, &kImplementation1, {3, 0, 0}, &outer), S_OK);
    CtqComPtr<IUnknown> inner = InfoObject(module, BeginDesc("cur", Kind::Block, kTypeA, kImplementation1, {3, 0, 0}), outer);
    ASSERT_EQ(m_Manager->RegisterBlockEnd(inner), S_OK);
    inner.Release();
    outer->Release();

    // An older one: the plug-in lets go of the descriptor before its End.
    const size_t validBefore = vxwGetValidUnknownCount();
    IUnknown* older = nullptr;
    // 2.0.0 is below the registered 3.0.0, so this descriptor is not entered in the tables. Once
    // the caller releases it, the pending slot is its last holder, which the count one above the
    // baseline confirms.
    ASSERT_EQ(m_Manager->RegisterBlockBegin(&kTypeA, &kImplementation2, {2, 0, 0}, &older), S_OK);
    older->Release();
    EXPECT_NE(m_Manager->m_PendingInfo, nullptr);
    EXPECT_EQ(vxwGetValidUnknownCount(), validBefore + 1);
    // The object is made without an outer, since the pointer from Begin was already given back. It
    // is released only when the test drops its own reference, after the descriptor has gone.
    CtqComPtr<IUnknown> object = InfoObject(module, Desc("old", Kind::Block, kTypeA));
    EXPECT_EQ(m_Manager->RegisterBlockEnd(object), S_OK);  // binds the held descriptor, then lets it go
    EXPECT_EQ(m_Manager->m_PendingInfo, nullptr);
    EXPECT_EQ(vxwGetValidUnknownCount(), validBefore);
    object.Release();
    EXPECT_EQ(Count("old", "released"), 1u);

    // A second Begin before the End: the first stays in the tables unbound, the second is pending.
    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(m_Manager->RegisterToolBegin(&kTypeB, &kImplementation1, {1, 0, 0}, &first), S_OK);
    ASSERT_EQ(m_Manager->RegisterToolBegin(&kTypeC, &kImplementation1, {1, 0, 0}, &second), S_OK);
    // There is a single pending slot, so the second Begin displaces the first. The tool of kTypeB
    // keeps its place in the index but no later End will reach it, and its m_BaseInfo stays null.
    EXPECT_EQ(m_Manager->m_PendingInfo, InfoOf(kTypeC));
    EXPECT_EQ(InfoOf(kTypeB)->m_BaseInfo, nullptr);
    first->Release();
    second->Release();
    ExpectConsistent();
}

// ---------------------------------------------------------------------------------------------
// A failing registration

TEST_F(Registration, FailingAndThrowingRegistrationsLeaveTheTablesConsistent)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    CvxwPluginModule* beta = Module(u"KitBeta.vxw");
    // A module throws from its vxwRegister after some registrations.
    Scenario throwing;
    throwing.Package(Package(kPackage, u"P", {1, 0, 0}))
        .Type(Desc("A", Kind::Block, kTypeA))
        .Type(BeginDesc("S", Kind::Style, NumberedType(1), kImplementation1, {1, 0, 0}))
        .Throw()
        .Type(Desc("never", Kind::Block, kTypeD));
    EXPECT_EQ(RunModule(alpha, throwing), E_FAIL);
    // Nothing is rolled back: what was registered before the throw stays. The type after the throw
    // was never reached, which leaves kTypeD free for the other module below.
    EXPECT_NE(InfoOf(kTypeA), nullptr);
    EXPECT_NE(InfoOf(NumberedType(1)), nullptr);
    EXPECT_EQ(InfoOf(kTypeD), nullptr);
    ExpectConsistent();

    // A registration object that throws inside the descriptor's initialisation: the slot fails,
    // the lock is free again and the descriptor stays as far as it came.
    CTQComObject<ThrowingInfo>* throwingInfo = tqCreateObject<ThrowingInfo>();
    EXPECT_EQ(m_Manager->RegisterBlock(throwingInfo->GetUnknown()), E_FAIL);
    throwingInfo->Release();
    ExpectConsistent();
    // It starts as E_UNEXPECTED so that a call that never took place cannot pass for success.
    std::atomic<HRESULT> fromOtherThread{E_UNEXPECTED};
    // The call has to come from another thread. Windows critical sections may be entered again by
    // the thread that owns them, so a lock left held by the throwing call might go unnoticed on
    // this thread, while another thread would wait for ever.
    std::thread other([&] {
        CtqComPtr<IUnknown> object = InfoObject(m_Handles[alpha], Desc("C", Kind::Tool, kTypeC));
        fromOtherThread = m_Manager->RegisterTool(object);
    });
    // The join must come before the result is read. It also keeps the fixture members that the
    // lambda reaches by reference alive and untouched while the thread runs.
    other.join();
    EXPECT_EQ(fromOtherThread.load(), S_OK);

    // The other modules still register.
    Scenario next;
    next.Type(Desc("D", Kind::Blocklet, kTypeD));
    EXPECT_EQ(RunModule(beta, next), S_OK);
    EXPECT_EQ(InfoOf(kTypeD)->m_Module, beta);
    ExpectConsistent();
}

// ---------------------------------------------------------------------------------------------
// Adoption by the module that binds

TEST_F(Registration, ADescriptorOrCodeGeneratorBoundByAnotherModuleBelongsToThatModule)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    CvxwPluginModule* beta = Module(u"KitBeta.vxw");
    // As the cache leaves them: a descriptor of alpha without a plug-in object, and a code
    // generator entry of alpha.
    CTQComObject<CvxwEToolInfo>* cached = nullptr;
    ASSERT_EQ(CTQComObject<CvxwEToolInfo>::CreateInstance(&cached), S_OK);
    // The reference is taken before OnConstructed runs and is not given back here, since the
    // descriptor goes into the manager's list.
    Base(cached)->AddRef();
    cached->OnConstructed();
    cached->m_Type = kTypeA;
    cached->m_Module = alpha;
    // The three steps belong together: the descriptor sits at position 0, the index sends its type
    // to 0, and the next free ID is 1. With m_NextID left at 0 the next registration would be
    // given an ID already in use.
    m_Manager->m_InfoList.push_back(cached);
    m_Manager->m_TypeIDMap[kTypeA] = 0;
    m_Manager->m_NextID = 1;
    // The generator entry takes its module from m_CurrentModule at the time of the call, so alpha
    // must be current for it to become the first owner.
    m_Manager->m_CurrentModule = alpha;
    CtqComPtr<IUnknown> generator = Generator(u"Gen");
    EXPECT_EQ(m_Manager->RegisterCodeGenerator(&kGenerator1, generator), S_OK);
    m_Manager->m_CurrentModule = nullptr;

    // The type and the generator moved to beta.
    Scenario moved;
    // The lambda runs inside beta's vxwRegister, while RunModule has beta as the current module.
    // It writes its own record with the result in decimal, so success reads "RegisterCodeGenerator
    // 0" and not 0x00000000 as in the kit's records.
    moved.Type(Desc("A", Kind::Tool, kTypeA)).Custom([&](IvxwHelper7* helper) {
        CtqComPtr<IUnknown> again = Generator(u"Gen moved");
        Record("KitBeta.vxw", "helper", "RegisterCodeGenerator " + std::to_string(helper->RegisterCodeGenerator(&kGenerator1, again)));
    });
    EXPECT_EQ(RunModule(beta, moved), S_OK);
    // The cached descriptor had no plug-in object, so it is bound in place and not replaced.
    // Pointers and the ID taken from it earlier stay valid while its module changes from alpha to
    // beta.
    EXPECT_EQ(InfoOf(kTypeA), static_cast<CvxwEBaseInfo*>(cached));
    EXPECT_NE(cached->m_BaseInfo, nullptr);
    EXPECT_EQ(cached->m_Module, beta);
    CvxwECodeGenerator* entry = m_Manager->GetCodeGenerator(kGenerator1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_Module, beta);
    EXPECT_EQ(U8(entry->m_Name), "Gen moved");
    EXPECT_EQ(Count("helper", "RegisterCodeGenerator 0"), 1u);

    // Outside a module load nothing is adopted.
    CtqComPtr<IUnknown> third = Generator(u"Gen 3");
    // The entry does take the third generator, but with no current module there is no new owner,
    // so beta stays in m_Module.
    EXPECT_EQ(m_Manager->RegisterCodeGenerator(&kGenerator1, third), S_OK);
    EXPECT_EQ(entry->m_Module, beta);
    ExpectConsistent();
}

// ---------------------------------------------------------------------------------------------
// Code generators

TEST_F(Registration, CodeGeneratorsGetIDsFrom0x8000AndAreFoundByGuidOnly)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    // The module is made current by hand because the slots are called directly. No package has
    // been declared yet, so the first generator goes to the default package; the RegisterPackage
    // call between the two puts the second under kPackage.
    m_Manager->m_CurrentModule = alpha;
    CtqComPtr<IUnknown> one = Generator(u"One");
    CtqComPtr<IUnknown> two = Generator(u"Two");
    EXPECT_EQ(m_Manager->RegisterCodeGenerator(&kGenerator1, one), S_OK);
    EXPECT_TRUE(Reported(u"Registering code generator with default package, Please declare your package."));
    const vxwVersion v{1, 0, 0};
    m_Manager->RegisterPackage(&kPackage, &GUID_NULL, u"P", nullptr, nullptr, nullptr, &v, &v, &v);
    EXPECT_EQ(m_Manager->RegisterCodeGenerator(&kGenerator2, two), S_OK);
    m_Manager->m_CurrentModule = nullptr;
    CtqComPtr<IUnknown> block = InfoObject(m_Handles[alpha], Desc("A", Kind::Block, kTypeA));
    EXPECT_EQ(m_Manager->RegisterBlock(block), S_OK);

    EXPECT_EQ(IDOf(kGenerator1), 0x8000u);
    EXPECT_EQ(IDOf(kGenerator2), 0x8001u);
    // The two ranges count separately. The block is registered after two generators and still gets
    // 0, the first position in the descriptor list.
    EXPECT_EQ(IDOf(kTypeA), 0u);
    CvxwECodeGenerator* first = m_Manager->GetCodeGenerator(kGenerator1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Guid, kGenerator1);
    EXPECT_EQ(U8(first->m_Name), "One");
    EXPECT_EQ(first->m_Module, alpha);
    EXPECT_EQ(first->m_Package, GUID_vxwDefaultPackage);
    EXPECT_EQ(m_Manager->GetCodeGenerator(kGenerator2)->m_Package, kPackage);
    // kTypeA is in the index, but its ID 0 lies below 0x8000 and so names no generator. kTypeD is
    // not in the index at all. Both give null.
    EXPECT_EQ(m_Manager->GetCodeGenerator(kTypeA), nullptr);
    EXPECT_EQ(m_Manager->GetCodeGenerator(kTypeD), nullptr);

    // A second registration binds the same entry again and keeps its ID.
    CtqComPtr<IUnknown> rebound = Generator(u"One again");
    EXPECT_EQ(m_Manager->RegisterCodeGenerator(&kGenerator1, rebound), S_OK);
    EXPECT_EQ(m_Manager->GetCodeGenerator(kGenerator1), first);
    EXPECT_EQ(U8(first->m_Name), "One again");
    EXPECT_EQ(first->m_CodeGenerator.p, rebound.p);
    EXPECT_EQ(m_Manager->m_CodeGenerators.size(), 2u);
    EXPECT_EQ(IDOf(kGenerator1), 0x8000u);
    ExpectConsistent();
}

// ---------------------------------------------------------------------------------------------
// Subclass relations

TEST_F(Registration, SubclassRelationsAppendInOrderWithDuplicates)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    Scenario scenario;
    // An empty relation still creates an entry for its type. kTypeD first appears here with no
    // relations, and its key must exist afterwards.
    scenario.SubclassRelation(kTypeD, {})
        .SubclassRelation(kTypeA, {kTypeB, kTypeC})
        .SubclassRelation(kTypeB, {kTypeD})
        .SubclassRelation(kTypeA, {kTypeB})
        .SubclassRelation(kTypeB, {});
    EXPECT_EQ(RunModule(alpha, scenario), S_OK);
    EXPECT_EQ(Count("helper", "RegisterSubclassRelation 0x00000000"), 5u);
    const auto& map = m_Manager->m_SubclassMap;
    // Five calls leave three keys. For kTypeA, {B, C} followed by {B} gives B, C, B: calls are
    // appended and duplicates kept, so readers of the map must expect repeats. The empty second
    // call for kTypeB adds nothing and removes nothing.
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(kTypeA), (std::vector<GUID>{kTypeB, kTypeC, kTypeB}));
    EXPECT_EQ(map.at(kTypeB), (std::vector<GUID>{kTypeD}));
    EXPECT_TRUE(map.at(kTypeD).empty());
    // With a count of 0 the pointer is not needed, so null is valid. The map above is a reference
    // to the manager's own, so the new key shows at once.
    EXPECT_EQ(m_Manager->RegisterSubclassRelation(&kTypeC, nullptr, 0), S_OK);
    EXPECT_TRUE(map.at(kTypeC).empty());
}

// ---------------------------------------------------------------------------------------------
// Cache dependencies

TEST_F(Registration, CacheDependenciesAreWatchedByTheCurrentModuleOnly)
{
    CvxwPluginModule* alpha = Module(u"KitAlpha.vxw");
    const tq::wstring folder = DataFolder() + u"\\deps";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((folder + u"\\sub").c_str(), nullptr));
    for (const tq::wstring& name : {folder + u"\\a.dat", folder + u"\\b.txt", folder + u"\\sub\\c.dat"}) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    Scenario scenario;
    // The same pattern with the same depth is given twice. Both calls succeed, but the record
    // keeps one pattern.
    scenario.CacheDependency(folder + u"\\*.dat", 1).CacheDependency(folder + u"\\*.dat", 1);
    // The record may already hold dependencies from its creation, so the check below measures the
    // growth and not the total.
    const size_t before = alpha->m_Dependencies.size();
    EXPECT_EQ(RunModule(alpha, scenario), S_OK);
    EXPECT_EQ(Count("helper", "AddCacheDependencies2 0x00000000"), 2u);
    ASSERT_EQ(alpha->m_Patterns.size(), 1u);
    EXPECT_EQ(alpha->m_Patterns[0].Depth, 1u);
    EXPECT_EQ(alpha->m_Dependencies.size(), before + 2);

    // Outside a module's registration: reported, and no record is touched.
    EXPECT_EQ(m_Manager->AddCacheDependencies((folder + u"\\*.txt").c_str()), E_UNEXPECTED);
    EXPECT_TRUE(Reported(u"This is not a valid time to be calling AddCacheDependencies."));
    EXPECT_EQ(alpha->m_Patterns.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Services

TEST_F(Registration, TheServerSiteComesWithAReference)
{
    IUnknown* site = reinterpret_cast<IUnknown*>(0x1);
    // Having no site is not an error: the call gives S_FALSE and overwrites the marker with null,
    // so a caller that tests only for failure must still check the pointer.
    EXPECT_EQ(m_Manager->GetServerSite(&site), S_FALSE);
    EXPECT_EQ(site, nullptr);
    HMODULE module = nullptr;
    Module(u"KitAlpha.vxw", &module);
    CtqComPtr<IUnknown> held = PlainObject(module, "site");
    CvxwPluginManager::StaticSetServerSite(held);
    EXPECT_EQ(m_Manager->GetServerSite(&site), S_OK);
    EXPECT_EQ(site, held.p);
    // GetServerSite hands out a reference of its own, which the caller gives back here. One
    // Release too few would keep the object alive, and the single "released" record at the end
    // would not appear.
    site->Release();
    // The site is set through a static function, so it is cleared before the test ends. The
    // manager's hold on the object has to go before the test drops the last reference.
    CvxwPluginManager::StaticSetServerSite(nullptr);
    held.Release();
    EXPECT_EQ(Count("site", "released"), 1u);
}

// A data object is made only of a data type whose object offers the data interface: the kit's
// data type offers none, a block type and an unregistered type are no data types. (Data made of
// real data types are tested with the data element.)
TEST_F(Registration, NoDataObjectIsMadeOfATypeThatCannotBeData)
{
    HMODULE module = nullptr;
    Module(u"KitAlpha.vxw", &module);
    CtqComPtr<IUnknown> data = InfoObject(module, Desc("D", Kind::DataType, kTypeD));
    CtqComPtr<IUnknown> block = InfoObject(module, Desc("A", Kind::Block, kTypeA));
    ASSERT_EQ(m_Manager->RegisterData(data), S_OK);
    ASSERT_EQ(m_Manager->RegisterBlock(block), S_OK);
    for (const GUID& type : {kTypeD, kTypeA, kTypeC}) {
        // Success together with a null object is the answer for a type that cannot be data, so
        // callers have to test the pointer as well as the HRESULT. The marker is set again before
        // the second call because the first one has already nulled it.
        IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(m_Manager->CreateDataObject(nullptr, &type, &object), S_OK);
        EXPECT_EQ(object, nullptr);
        object = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(m_Manager->CreateDataObjectWithoutTask(&type, &object), S_OK);
        EXPECT_EQ(object, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Through the loader

class LoadedRegistration : public PluginKitTest {};

// The fixture derives from the kit's base directly. Registration calls Manager() in its SetUp,
// which would be too early here, as the plug-ins have to be installed before the manager loads
// them.
TEST_F(LoadedRegistration, ModulesLoadedFromTheAssistantsFolderRegisterAndAreFoundAfterwards)
{
    Scenario alpha;
    alpha.Package(Package(kPackage, u"Alpha", {2, 0, 0}))
        .Type(Desc("A", Kind::Block, kTypeA))
        .Type(BeginDesc("S1", Kind::Style, kTypeB, kImplementation1, {2, 0, 0}))
        .Custom([](IvxwHelper7* helper) {
            // Begun and never ended: gone after loading, and not taken by the next module.
            IUnknown* outer = nullptr;
            // The caller's reference is released at once and no End follows, so the descriptor
            // remains pending when the module's registration is over.
            helper->RegisterToolBegin(&kTypeD, &kImplementation1, {1, 0, 0}, &outer);
            if (outer)
                outer->Release();
        });
    Scenario beta;
    // S2 with 2.0.1 is newer than alpha's S1 with 2.0.0 for the same type, so the two modules
    // compete for kTypeB and beta's implementation has to win.
    beta.Type(Desc("C", Kind::Block, kTypeC))
        .Type(BeginDesc("S2", Kind::Style, kTypeB, kImplementation2, {2, 0, 1}));
    // Scenarios and files must be ready before Manager() is called below, as the modules run their
    // vxwRegister during that call.
    SetScenario(u"KitAlpha.vxw", alpha);
    SetScenario(u"KitBeta.vxw", beta);
    InstallPlugin(u"KitAlpha.vxw");
    InstallPlugin(u"KitBeta.vxw");

    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    // Nothing of the loading may remain current. A leftover module or package would claim
    // registrations made later, and a leftover pending descriptor would be bound by the next End.
    EXPECT_EQ(manager->m_PendingInfo, nullptr);
    EXPECT_EQ(manager->m_CurrentModule, nullptr);
    EXPECT_EQ(manager->m_CurrentPackage, GUID_NULL);
    for (const std::string& result : CallsOf("helper"))
        EXPECT_NE(result.find("0x00000000"), std::string::npos) << result;

    CvxwEBaseInfo* a = manager->GetInfoByType(kTypeA, false, false);
    CvxwEBaseInfo* c = manager->GetInfoByType(kTypeC, false, false);
    CvxwEBaseInfo* style = manager->GetInfoByType(kTypeB, false, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(a->m_Package, kPackage);
    EXPECT_EQ(c->m_Package, GUID_vxwDefaultPackage);  // the next module starts without a package
    EXPECT_EQ(style->m_ReplacementID, kImplementation2);
    EXPECT_EQ(U8(vxwFileNamePart(style->m_Module->m_Path)), "KitBeta.vxw");
    EXPECT_EQ(U8(vxwFileNamePart(a->m_Module->m_Path)), "KitAlpha.vxw");
    // In the tests that call the slots directly, a begun descriptor stays in the tables without an
    // End. After a load it is taken out, so no lookup returns a type without a plug-in object.
    EXPECT_EQ(manager->GetInfoByType(kTypeD, false, false), nullptr);
    EXPECT_EQ(Count("S1", "released"), 1u);
    for (const auto& entry : manager->m_TypeIDMap) {
        // No code generators are registered here, so every ID has to be a position in the
        // descriptor list. Taking out kTypeD must leave IDs and positions in step for the types
        // that remain.
        ASSERT_LT(entry.second, manager->m_InfoList.size());
        EXPECT_EQ(manager->m_InfoList[entry.second]->m_Type, entry.first);
        EXPECT_EQ(manager->GetIDFromType(entry.first), entry.second);
    }
    // The three are the two blocks and one style: S2 shares kTypeB with S1 and adds no position,
    // and the tool that was never ended is gone.
    EXPECT_EQ(manager->m_InfoList.size(), 3u);
}

}  // namespace
