// The plug-in test kit: scenarios that say what the kit's plug-in modules register, and the probe
// in which the modules record what was asked of them. Both live in the shared probe library
// (libtqkitprobe.so), so a test, the framework and every kit module in the process see one copy.
//
// A test describes a scenario, hands it to the probe under a module's file name, installs that
// module into its Assistants folder and lets the framework load it; the module's vxwRegister
// reads its scenario and registers what it says, step by step. See tests/plugins/README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include <PluginInterface/vxwPlugin.h>

#define TQKIT_API __attribute__((visibility("default")))

namespace tqkit {

// ---- What a registration object is ----------------------------------------------------------

enum class Kind { Block, Blocklet, DataType, Tool, SessionItem, Style, Subclass };
// Register: one call with the object. BeginEnd: the framework's descriptor is the outer object of
// the registration object (the End form).
enum class Form { Register, BeginEnd };

// Interface versions a registration object offers: bit n set offers version n (IvxwBaseInfo and
// the kind's first interface are always offered).
constexpr uint32_t kAllVersions = 0xFFu;
constexpr uint32_t Versions(std::initializer_list<int> versions)
{
    uint32_t bits = 1u << 1;
    for (int v : versions)
        bits |= 1u << v;
    return bits;
}

// One type and the answers its registration object gives. Every method a registration object
// is asked is recorded in the probe as (module, tag, method); a method named in `failing` answers
// E_FAIL and gives nothing.
struct TypeDesc {
    std::string tag = "type";
    Kind kind = Kind::Block;
    GUID type = GUID_NULL;
    Form form = Form::Register;
    GUID replacementID = GUID_NULL;  // Begin form
    vxwVersion beginVersion{1, 0, 0};
    uint32_t baseVersions = kAllVersions;  // IvxwBaseInfo2 .. IvxwBaseInfo7
    uint32_t kindVersions = kAllVersions;  // e.g. IvxwBlockInfo2 .. IvxwBlockInfo6
    bool offersKindInterface = true;       // false: only IvxwBaseInfo and its versions
    std::vector<GUID> extraInterfaces;     // further IIDs the object answers (with its IUnknown)
    std::set<std::string> failing;

    // IvxwBaseInfo .. IvxwBaseInfo7. A version left empty is not declared (the method fails).
    GUID declaredID = GUID_NULL;
    std::optional<vxwVersion> version;
    std::optional<vxwVersion> minFullCompatible;
    std::optional<vxwVersion> minCompatible;
    GUID replacedType = GUID_NULL;
    GUID downgradeType = GUID_NULL;
    bool optionA = false;
    bool optionB = false;
    tq::wstring iconKey;       // empty: GetIconKey gives null
    int smallIcon = 0;         // icon resources of the kit module; 0 gives no icon
    int largeIcon = 0;
    bool ownIcons = false;     // the object makes icons of its own (distinct handles), destroyed with it
    HRESULT passThroughResult = S_OK;

    // Menus: blocks, blocklets, tools.
    tq::wstring name;
    tq::wstring description;
    tq::wstring menuFolder;
    std::vector<tq::wstring> menuFolders;           // IvxwBlockInfo3
    std::vector<tq::wstring> untranslatedFolders;   // IvxwBlockInfo4
    bool inPalette = true;
    GUID inputType = GUID_NULL;
    std::vector<GUID> acceptedTypes;
    bool updatesOutputUse = false;
    GUID style = GUID_NULL;
    bool blockFlag6 = true;
    GUID blockType = GUID_NULL;  // blocklets

    // Tools.
    bool toolFlagA = false;
    bool toolFlagB = false;
    bool toolFlagC = false;
    bool toolFlagD = false;
    uint32_t modes = 255;
    uint32_t toolKind = 2;
    GUID toolKindID = GUID_NULL;
    uint32_t toolValue = 65535;
    bool inToolMenu = true;
    bool toolFlagE = true;
    bool hasExtension = false;

    // Styles.
    tq::wstring text1;
    tq::wstring text2;
    tq::wstring text3;
    GUID styleID = GUID_NULL;
    std::vector<GUID> styleIDs;
    bool styleFlagA = false;
    bool styleFlagB = false;
    bool styleFlagC = true;
    bool styleFlagD = true;
    GUID parentStyle = GUID_NULL;
    tq::wstring extraTexts[3];
    HRESULT extraTextsResult = S_OK;
    bool hidden = false;
    GUID storeTaskType = GUID_NULL;
    uint32_t styleValue = 0;
    uint32_t styleValues[3] = {0, 1, 0};
    bool listed = false;
    HRESULT liveQueryResult = S_OK;
    HRESULT checkTaskTextResult = S_OK;

    // Subclasses.
    GUID extendedType = GUID_NULL;
    double number = 0.0;
    // Subclasses: CreateNew makes a kit tool object (kit/kittool.h), a plug-in sub-object of the
    // tools of the extended type.
    bool toolPart = false;

    // Block objects: Cleanup takes a reference on the framework block (the outer object) and
    // keeps it; whoever holds the block then gives that reference back with one Release.
    bool cleanupTakesReference = false;
    // Block objects: their view factory makes a views object, which records under
    // "view:element:<tag>" "OnViewNotification(<code>)", "OnViewMessage(<message>,<parameter>)"
    // and "destroyed".
    bool givesViews = false;
    // Blocks and blocklets: the plug-in part answers the explorer's command and item interfaces.
    bool itemUI = false;
    // Block objects: each read records the reader's flags as well, "ReadFlags(0x<hex>)".
    bool recordsReadFlags = false;

    // Data types: CreateNew makes a data object (IvxwBase, IvxwData) that holds values
    // (IvxwKitValue, kit/kitvalue.h); without it the type's objects are no data.
    bool holdsValues = false;
    // Block objects: data flow in a run, over data of a type with `holdsValues`. With
    // `producesType` the block keeps one output of that type, named `outputName` (its in-use
    // update makes it when the block has none); with `takesType` its in-use update declares as its
    // input the output of that type of the nearest block before it that has one (none: no input).
    // PreExecute empties the output and starts the block's count of iterations; each Execute
    // counts one and appends (count, offset + scale * x) to the output, x being the latest value
    // of the input (0 while it holds none), or the count when the block has no input.
    GUID producesType = GUID_NULL;
    GUID takesType = GUID_NULL;
    tq::wstring outputName = u"Output";
    double scale = 1.0;
    double offset = 0.0;
    // Block objects with data flow: each Execute also logs "iteration <count>: received <value>"
    // (the value appended) to the task's event log, the block's name as the event's source.
    bool logsValues = false;
    // Block objects: the iteration count PreExecute hands out, the executions a block adds to
    // each iteration of its cluster (0: it executes once per iteration).
    ULONG iterationCount = 0;
    // Session item objects: the type their InitSessionItem asks their container for from the start
    // (what IvxwKitSessionItemControl::AskInInit sets later; GUID_NULL asks nothing).
    GUID asksInInit = GUID_NULL;
};

// A package declaration.
struct PackageDesc {
    enum class Slot { Basic, Versions, Full };
    Slot slot = Slot::Full;
    GUID id = GUID_NULL;
    GUID filterID = GUID_NULL;
    tq::wstring name;
    tq::wstring description;
    tq::wstring url;
    tq::wstring company;
    vxwVersion version{1, 0, 0};
    vxwVersion minFullCompatible{0, 0, 0};
    vxwVersion minCompatible{0, 0, 0};
};

// One step of a module's vxwRegister.
struct Step {
    enum class What {
        Package,           // declares `package`
        NullPackage,       // RegisterPackage with the null GUID
        Type,              // registers `type`
        SubclassRelation,  // `relationType` to `subclasses`
        CacheDependency,   // `pattern` with `depth`
        AskForManager,     // asks the framework for the manager (records how it answered)
        Throw,             // vxwRegister throws a failing code here
        Custom,            // calls `custom` with the helper
    };
    What what = What::Type;
    PackageDesc package;
    TypeDesc type;
    GUID relationType = GUID_NULL;
    std::vector<GUID> subclasses;
    tq::wstring pattern;
    uint32_t depth = 0;
    std::function<void(IvxwHelper7*)> custom;
};

// What one module does when it is loaded, in order.
struct TQKIT_API Scenario {
    std::vector<Step> steps;
    bool failInitialize = false;  // vxwInitialize answers E_FAIL

    Scenario& Package(const PackageDesc& package);
    Scenario& NullPackage();
    Scenario& Type(const TypeDesc& type);
    Scenario& SubclassRelation(const GUID& type, std::vector<GUID> subclasses);
    Scenario& CacheDependency(const tq::wstring& pattern, uint32_t depth = 0);
    Scenario& AskForManager();
    Scenario& Throw();
    Scenario& Custom(std::function<void(IvxwHelper7*)> call);
};

// ---- The probe ------------------------------------------------------------------------------

// The scenario of a module, by its file name (without folder; case-insensitive). A module with
// none registers nothing.
TQKIT_API void SetScenario(const tq::wstring& moduleFileName, const Scenario& scenario);
TQKIT_API Scenario GetScenario(const tq::wstring& moduleFileName);
TQKIT_API void ClearScenarios();

// One recorded call: the module's file name, the object (a type's tag, "module" for the exports,
// "helper" for the results of registration calls) and what happened.
struct Call {
    std::string module;
    std::string object;
    std::string what;
};
TQKIT_API void Record(const std::string& module, const std::string& object, const std::string& what);
TQKIT_API std::vector<Call> Calls();
// How often (object, what) was recorded, in any module.
TQKIT_API size_t Count(const std::string& object, const std::string& what);
// The calls of one object in order ("GetName", "QueryInPalette", ...).
TQKIT_API std::vector<std::string> CallsOf(const std::string& object);
TQKIT_API void ClearCalls();

// Live objects that a module made (registration objects, elements, plain objects).
TQKIT_API void CountObject(const std::string& module, int delta);
TQKIT_API int LiveObjects(const std::string& module);

// ---- The kit module's own exports ----------------------------------------------------------

// What the kit module exports beside the plug-in exports, for tests that use its objects
// directly: a registration object for a type description (aggregated in outer when given: the inner
// IUnknown is returned), and a plain counted object that records its last release as
// (module, tag, "released").
typedef HRESULT (*CreateInfoObjectProc)(const TypeDesc* desc, IUnknown* outer, IUnknown** object);
typedef HRESULT (*CreatePlainObjectProc)(const char* tag, IUnknown** object);

}  // namespace tqkit
