// StyleRulesKit.vxw: four style types, Root -> {A -> {A1}, B}, whose style objects implement the
// whole style chain IvxwStyle .. IvxwStyle11 as recorders: each call is recorded in the kit's probe
// under the type's tag as its vtable slot, and answered as the test scripted it (srScript).
//
// Compiled against the plug-in interface and the kit's probe.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include <windows.h>
#include <oleauto.h>

#include <Hosts/Include/vxItemUI.h>
#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwRegistration.h>
#include <PluginInterface/vxwStyleInterfaces.h>

#include "../../plugins/kit/styletypes.h"
#include "../../plugins/kit/tqkit.h"
#include "../stylerulekit.h"

using namespace stylerulekit;

namespace {

// The probe keys both the live object count and the recorded calls by this string, so changing it
// moves both at once.
constexpr char kModule[] = "StyleRulesKit.vxw";
TQ_DEFINE_GUID(kPackage, "57C0BB00-0000-4C01-8000-000000000000");
constexpr vxwVersion kVersion{1, 0, 0};

// Guards g_Scripts, which srScript changes while style objects may be looking up their answers.
std::mutex g_Lock;
// Scripts are held per type tag, not per object: two style objects of one type share a script, and
// a script can be set before its object exists.
std::map<std::string, Script> g_Scripts;

// Returns a copy, so a caller works on without the lock and a later srScript does not change the
// script under it. A tag that was never scripted, or was erased, yields a default Script.
Script ScriptOf(const std::string& tag)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    const auto found = g_Scripts.find(tag);
    return found == g_Scripts.end() ? Script{} : found->second;
}

// Ordered from the oldest interface to the newest, since Find offers a leading part of the table:
// entry i stands for version i + 1, so a script with versions 3 offers entries 0 to 2. The length
// is repeated as 11 in Find, and the two must change together.
const IID* const kStyleIids[] = {&IID_IvxwStyle,  &IID_IvxwStyle2, &IID_IvxwStyle3, &IID_IvxwStyle4,
                                 &IID_IvxwStyle5, &IID_IvxwStyle6, &IID_IvxwStyle7, &IID_IvxwStyle8,
                                 &IID_IvxwStyle9, &IID_IvxwStyle10, &IID_IvxwStyle11};

// The style object, aggregated in the framework's style element: IUnknown goes to the outer
// object; the object's own count and identity are behind its inner unknown.
class RecordingStyle final : public IvxwStyle11 {
public:
    // The outer pointer is kept without an AddRef, and the count raised here is lowered in the
    // destructor, so a leaked style object shows as a count that does not return to its earlier
    // value.
    RecordingStyle(IUnknown* outer, const char* tag) : m_Outer(outer), m_Tag(tag) { tqkit::CountObject(kModule, 1); }
    ~RecordingStyle() { tqkit::CountObject(kModule, -1); }
    // Hands out the address of a member without adding a reference; it is valid only as long as
    // this object lives.
    IUnknown* Inner() { return &m_Inner; }

    // All three IUnknown methods forward to the outer object, so a reference taken through a style
    // interface keeps the outer object alive, and a query made there can reach whatever the outer
    // object offers. The style's own interfaces are decided in Find.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return m_Outer->QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return m_Outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return m_Outer->Release(); }

    // Slots 0 to 2 are IUnknown's, so the first style method is 3. Each number must match the
    // method's place in the vtable, because Hit uses it both as the recorded name and as the index
    // of the scripted answer.
    STDMETHOD(SetContainer)(IvxwContainer* container) override { return Hit(3); }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override { return Hit(4); }
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override { return Hit(5); }
    STDMETHOD(PostCommitToStorage)(void* storage) override { return Hit(6); }
    STDMETHOD(SetTask)(IvxwTask* task) override { return Hit(7); }
    STDMETHOD(QueryBuiltInPage)(void* query) override { return Hit(8); }
    STDMETHOD(Reserved9)() override { return Hit(9); }
    STDMETHOD(Reserved10)() override { return Hit(10); }
    STDMETHOD(QueryPackageV1)(const GUID* package) override { return Hit(11); }
    STDMETHOD(QueryTypeV1)(const GUID* package, const GUID* type, void* reserved) override { return Hit(12); }
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet, void* reserved) override { return Hit(13); }
    STDMETHOD(QueryBlockletForBlock)(const GUID* package, const GUID* blocklet, IvxwEBlock* block, void* reserved) override { return Hit(14); }
    // A method with a BSTR out passes it to Hit, which fills it when the script has a text.
    STDMETHOD(QueryTool)(const GUID* package, const GUID* tool, BSTR* text) override { return Hit(15, text); }
    STDMETHOD(QueryCodeGenerator)(const GUID* package, const GUID* generator, BSTR* text) override { return Hit(16, text); }
    STDMETHOD(QueryCommand)(const GUID* command) override { return Hit(17); }
    // Both strings receive the same scripted text in separate allocations; the icon is left as the
    // caller set it.
    STDMETHOD(GetCommandUI)(const GUID* command, BSTR* text, BSTR* helpText, HICON* icon) override { return Hit(18, text, helpText); }
    STDMETHOD(Reserved19)() override { return Hit(19); }
    STDMETHOD(NewTask)() override { return Hit(20); }
    STDMETHOD(QueryApplySemantics)(uint32_t* semantics) override { return Hit(21); }
    STDMETHOD(AdjustFirstRunBlock)(uint32_t* firstIndex, DWORD* reasons, IvxwEBlock* const* blocks, ULONG count) override { return Hit(22); }
    STDMETHOD(CreateNewPagesBuilt)() override { return Hit(23); }
    STDMETHOD(CreateNewPagesCall)(void* argument) override { return Hit(24); }
    STDMETHOD(Reserved25)() override { return Hit(25); }
    STDMETHOD(GetNextCreateNewPage)(ULONG index, void* record, void* argument) override { return Hit(26); }
    STDMETHOD(CreateNewPageIsActive)(ULONG index) override { return Hit(27); }
    STDMETHOD(CreateNewPageIsDeactivating)(ULONG index, void* argument) override { return Hit(28); }
    STDMETHOD(CreateNewPagesDone)() override { return Hit(29); }
    // Only the two texts can be scripted. The three numbers keep whatever the caller put there,
    // whatever the answer.
    STDMETHOD(GetApplicationTexts)(BSTR* text1, BSTR* text2, ULONG* value1, ULONG* value2, ULONG* value3) override { return Hit(30, text1, text2); }
    STDMETHOD(GetApplicationText1)(BSTR* text) override { return Hit(31, text); }
    STDMETHOD(GetApplicationText2)(BSTR* text) override { return Hit(32, text); }
    STDMETHOD(QueryBecomeActive)(BSTR* reason) override { return Hit(33, reason); }
    STDMETHOD(QueryValue)(ULONG value) override { return Hit(34); }
    STDMETHOD(StyleReplacing)(IUnknown* style) override { return Hit(35); }
    STDMETHOD(GetCodePath)(const GUID* engine, ULONG reserved, BSTR* path) override { return Hit(36, path); }
    STDMETHOD(GenerateCode)(ULONG phase, const GUID* engine, IUnknown* target) override { return Hit(37); }
    STDMETHOD(Reserved38)() override { return Hit(38); }
    STDMETHOD(Reserved39)() override { return Hit(39); }
    STDMETHOD(Reserved40)() override { return Hit(40); }
    STDMETHOD(SuppressInitializeDialog)() override { return Hit(41); }
    // The record is not written, even when the scripted answer is a success code, so the caller
    // sees its own initial value.
    STDMETHOD(GetVersionRecord)(vxwVersion* record) override { return Hit(42); }
    STDMETHOD(QuerySaveFlags)() override { return Hit(43); }
    STDMETHOD(QueryDataSymbols)() override { return Hit(44); }
    STDMETHOD(Reserved45)() override { return Hit(45); }
    STDMETHOD(Reserved46)() override { return Hit(46); }
    STDMETHOD(Reserved47)() override { return Hit(47); }
    STDMETHOD(Reserved48)() override { return Hit(48); }
    STDMETHOD(QueryFixedFrame)() override { return Hit(49); }
    STDMETHOD(Reserved50)() override { return Hit(50); }
    STDMETHOD(Reserved51)() override { return Hit(51); }
    STDMETHOD(Reserved52)() override { return Hit(52); }
    STDMETHOD(Reserved53)() override { return Hit(53); }
    STDMETHOD(Reserved54)() override { return Hit(54); }
    STDMETHOD(Reserved55)() override { return Hit(55); }
    STDMETHOD(UsesViewData)(ULONG requestFlag) override { return Hit(56); }
    STDMETHOD(QueryPackage)(const GUID* package, vxwVersion packageVersion) override { return Hit(57); }
    STDMETHOD(QueryType)(const GUID* package, vxwVersion packageVersion, const GUID* type, vxwVersion typeVersion, void* reserved) override { return Hit(58); }
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock** blocks, ULONG count) override { return Hit(59); }
    STDMETHOD(Reserved60)() override { return Hit(60); }
    STDMETHOD(Reserved61)() override { return Hit(61); }
    STDMETHOD(Reserved62)() override { return Hit(62); }
    STDMETHOD(Reserved63)() override { return Hit(63); }
    STDMETHOD(Reserved64)() override { return Hit(64); }
    STDMETHOD(ProcessCommandLine)(BSTR commandLine, BOOL firstTime) override { return Hit(65); }
    // No view is ever created: the out pointer stays untouched, and only the answer comes from the
    // script.
    STDMETHOD(CreateView)(ULONG_PTR value, ULONG reserved, IUnknown* outer, IUnknown** view) override { return Hit(66); }
    STDMETHOD(OmitsBlockData)() override { return Hit(67); }
    STDMETHOD(Shutdown)() override { return Hit(68); }
    STDMETHOD(GetValue)(GUID* value) override { return Hit(69); }
    STDMETHOD(UsesUniqueDataNames)() override { return Hit(70); }
    STDMETHOD(QueryOfflineDataSupport)() override { return Hit(71); }
    STDMETHOD(Reserved72)() override { return Hit(72); }
    STDMETHOD(CreatesMissingData)() override { return Hit(73); }
    STDMETHOD(GetCodeGenerationMode)(const GUID* engine, IUnknown* target, ULONG* mode) override { return Hit(74); }
    STDMETHOD(QueryTitle)() override { return Hit(75); }
    STDMETHOD(Reserved76)() override { return Hit(76); }
    STDMETHOD(GetApplicationText3)(BSTR* text) override { return Hit(77, text); }
    STDMETHOD(ProcessCommandLine2)(BSTR commandLine, BSTR text, BOOL firstTime) override { return Hit(78); }
    STDMETHOD(GetApplicationName)(BSTR* name) override { return Hit(79, name); }
    STDMETHOD(GetExtension)(IUnknown** object) override { return Hit(80); }
    STDMETHOD(GetPopupMenuContributor)(IUnknown* item, IUnknown** contributor) override { return Hit(81); }
    STDMETHOD(GetDefaultUILayoutFile)(BSTR* file) override { return Hit(82, file); }
    STDMETHOD(Reserved83)() override { return Hit(83); }
    STDMETHOD(BeginCodeGeneration)(IUnknown* context, IUnknown* runOptions) override { return Hit(84); }
    STDMETHOD(EndCodeGeneration)(IUnknown* context, IUnknown* runOptions) override { return Hit(85); }
    STDMETHOD(Reserved86)() override { return Hit(86); }
    STDMETHOD(Reserved87)() override { return Hit(87); }
    STDMETHOD(Reserved88)() override { return Hit(88); }
    STDMETHOD(QueryUserOptions)() override { return Hit(89); }
    STDMETHOD(SetCodeGenerationOptions)(IUnknown* options) override { return Hit(90); }
    STDMETHOD(SuppressWorkAreaUIMenu)() override { return Hit(91); }
    STDMETHOD(Reserved92)() override { return Hit(92); }
    // The one method that does more than Hit: it can swap the caller's menu for the scripted one.
    // The swap does not depend on the answer, so a scripted failure code can come back together
    // with a replaced menu.
    STDMETHOD(CustomizePopupMenu)(IUnknown* context, const GUID* contextGuid, IvxPopupMenu** menu, ULONG addFlags, IUnknown* sink) override
    {
        // Comes first so that the call is recorded even when there is no menu to replace.
        const HRESULT answer = Hit(93);
        const Script script = ScriptOf(m_Tag);
        // Without a scripted menu, or without an out pointer, the caller's menu stays as it was.
        // Otherwise the parameter is in and out: the reference it came in with is released before
        // the pointer is overwritten.
        if (script.popupMenu && menu) {
            if (*menu)
                (*menu)->Release();
            *menu = nullptr;
            // The pointer is handed over without asking the object for IvxPopupMenu, so even an
            // object that would refuse that interface reaches the caller.
            if (script.popupMenuAsGiven) {
                // This reference belongs to the caller, who releases it like any returned menu.
                script.popupMenu->AddRef();
                *menu = reinterpret_cast<IvxPopupMenu*>(script.popupMenu);
            } else {
                // A successful query adds the caller's reference itself. If the object refuses the
                // interface, the caller is left with a null menu and still gets the scripted
                // answer.
                script.popupMenu->QueryInterface(IID_IvxPopupMenu, reinterpret_cast<void**>(menu));
            }
        }
        return answer;
    }
    STDMETHOD(Reserved94)() override { return Hit(94); }
    STDMETHOD(Reserved95)() override { return Hit(95); }
    STDMETHOD(TranslateErrorText)(const GUID* source, HRESULT code, BSTR* message, BSTR* caption) override { return Hit(96, message, caption); }
    STDMETHOD(Reserved97)() override { return Hit(97); }
    STDMETHOD(Reserved98)() override { return Hit(98); }
    STDMETHOD(Query99)(void* argument1, void* argument2, void* argument3, void* argument4, void* argument5) override { return Hit(99); }
    STDMETHOD(Reserved100)() override { return Hit(100); }
    STDMETHOD(Reserved101)() override { return Hit(101); }
    STDMETHOD(Reserved102)() override { return Hit(102); }
    // The scripted text goes to newText; newNumber is not written.
    STDMETHOD(TranslateToolStatusText)(IUnknown* tool, GUID type, BSTR text, ULONG number, BSTR* newText, ULONG* newNumber) override { return Hit(103, newText); }
    STDMETHOD(TranslateToolStatusText2)(IUnknown* tool, GUID type, BSTR text, ULONG number, BSTR* newText, ULONG* newNumber) override { return Hit(104, newText); }
    STDMETHOD(QueryMySteps)() override { return Hit(105); }
    STDMETHOD(QueryFileDrop)(BSTR path) override { return Hit(106); }
    STDMETHOD(Query107)(void* argument) override { return Hit(107); }

private:
    // Records the slot; the scripted text goes to the text outs, and the scripted answer back.
    HRESULT Hit(int slot, BSTR* text1 = nullptr, BSTR* text2 = nullptr)
    {
        // Recorded before the script is consulted, so calls on an unscripted type are seen too.
        tqkit::Record(kModule, m_Tag, std::to_string(slot));
        // One copy serves both the texts and the answer, so they belong to the same script even if
        // srScript runs meanwhile.
        const Script script = ScriptOf(m_Tag);
        // An out is skipped when the method has none or the caller passed null. With an empty
        // scripted text the out is left untouched, not set to null. Each string is allocated
        // separately, and the caller must free it.
        for (BSTR* text : {text1, text2})
            if (text && script.text[0])
                *text = SysAllocString(script.text);
        // A slot past the end of the answers is still recorded and its texts are still filled, but
        // it answers E_UNEXPECTED.
        return slot < kSlots ? script.answers[slot] : E_UNEXPECTED;
    }

    // Maps an interface id to this object, or to null when the script does not offer it. The
    // pointer comes back without an added reference.
    void* Find(REFIID iid)
    {
        // Offered whatever the script says, even with versions 0.
        if (IsEqualGUID(iid, IID_IvxwBase))
            return static_cast<IvxwStyle11*>(this);
        // Looked up on every query, so a new script changes the offered interfaces of an object
        // that already exists.
        const int versions = ScriptOf(m_Tag).versions;
        // The second bound keeps a scripted number above 11 inside the table. Every match returns
        // the same pointer, as one vtable carries the whole chain.
        for (int i = 0; i < versions && i < 11; ++i)
            if (IsEqualGUID(iid, *kStyleIids[i]))
                return static_cast<IvxwStyle11*>(this);
        return nullptr;
    }

    // Find is private, and the inner unknown needs this to call it.
    friend struct tqkit::TqInnerUnknown<RecordingStyle>;

    IUnknown* const m_Outer;  // not counted: the element owns the object
    // Selects the script and labels the recorded calls, so it must equal the tag given to
    // srScript.
    const std::string m_Tag;
    tqkit::TqInnerUnknown<RecordingStyle> m_Inner{this};
};

// Registration order is sub-style order: A before B.
const tqkit::TqStyleTypeRow kTypes[] = {
    {&kRoot, &GUID_NULL, "Root", u"Rules"},
    {&kA, &kRoot, "A", u"Rules A"},
    {&kA1, &kA, "A1", u"Rules A1"},
    {&kB, &kRoot, "B", u"Rules B"},
};

// N is a row of kTypes: 0 is Root, 1 is A, 2 is A1 and 3 is B. A new row also needs its own
// registration call in vxwRegister.
template <int N>
using StyleInfo = tqkit::TqStyleInfo<kTypes, N, RecordingStyle>;

}  // namespace

VXW_PLUGIN_EXPORT HRESULT vxwRegister(IvxwHelper7* helper)
{
    if (!helper)
        return E_POINTER;
    // The package goes first, then its style types. Each later step runs only if the one before
    // succeeded, so the first failure is what the caller gets.
    HRESULT hr = helper->RegisterPackageBasic(&kPackage, u"Style rules kit", u"Recording styles", nullptr,
                                              u"Quorvane", &kVersion);
    // The sequence of these calls, not the table alone, sets the registration order: row 1 (A) has
    // to stay ahead of row 3 (B).
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<0>>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<1>>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<2>>(helper, &IvxwHelper::RegisterStyle);
    if (SUCCEEDED(hr))
        hr = vxwRegisterObject<StyleInfo<3>>(helper, &IvxwHelper::RegisterStyle);
    return hr;
}

// Sets the script of one type, or removes it when the script is null. It takes effect from the
// next lookup, also for objects that already exist.
VXW_PLUGIN_EXPORT void srScript(const char* tag, const Script* script)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    // The struct is copied and replaces any earlier script whole; nothing is merged, so answers
    // set before must be given again.
    if (script)
        g_Scripts[tag] = *script;
    else
        g_Scripts.erase(tag);
}
