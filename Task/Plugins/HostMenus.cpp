// The menus handed to the host: the insert-block menu of a task (with its personality's menu and
// the My Steps entries), filtered by style and data type, the blocklet menu of a block, the tool
// menu with an entry per tool instance, and the code-generator menu; and the lookup slots that
// hand the insert-block menu out.
//
// The stored entry lists are shared by every task and style, so an entry is never changed for one
// menu: the host gets a copy that carries this menu's parent, command GUID, text or kind.
#include <Task/Plugins/HostMenus.h>

#include <objbase.h>
#include <tq/hresult.h>

#include <Hosts/Include/vxHostMenu.h>
#include <Task/Plugins/ConversionPath.h>
#include <Task/Plugins/EAppPersonality.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/UserDefinedBlockInfo.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Serves as a parent mark: entries whose parent carries this GUID hang directly below the
// insert-block root, and are moved when that root is not handed out.
TQ_DEFINE_GUID(kInsertBlockRootCommand, "8CD4D50D-A63D-4C8B-8F93-5E5C4044B735");
// The ID beside this GUID is an index into m_InfoList, which is how the menu walks get from an
// entry to its descriptor.
TQ_DEFINE_GUID(kInsertBlockCommand, "59167DDD-EF8C-4F14-BE66-2AFEFD25FE19");
// IDs under this GUID come from m_InstanceCommandCounter, not from m_InfoList; GetGuidForCommandID
// turns them back into a tool's instance GUID.
TQ_DEFINE_GUID(kToolInstanceCommand, "7BA5890D-E314-4FC2-918E-2D84DF8D59A7");
TQ_DEFINE_GUID(kBlockletMenuCommand, "F57796C1-1084-4C45-8048-21D589076B54");

// Offset between a code generator's command ID and its index in m_CodeGenerators: ID 0x8003 names
// entry 3.
constexpr uint32_t kCodeGeneratorBase = 0x8000;
// The task's state flag that leaves its tool menu empty.
constexpr ULONG kNoToolsState = 0x4;

bool IsNull(const GUID& guid)
{
    return IsEqualGUID(guid, GUID_NULL);
}

// A null object and a refused interface both end as a null pointer, so callers need to test the
// result only.
template <class I>
CtqComPtr<I> Query(IUnknown* object)
{
    CtqComPtr<I> out;
    if (object && FAILED(object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out))))
        out.Release();
    return out;
}

// Makes a parent key the sink's current parent while it lives (when the key's GUID is not null),
// and puts the one it replaced back afterwards, also when the walk is left by an exception.
template <class Sink>
class CurrentParent {
public:
    // When not active, m_Sink stays null and the destructor has nothing to put back, so callers
    // can declare the guard without a branch.
    CurrentParent(Sink* sink, const vxwCommandKey& parent, bool active) : m_Sink(active ? sink : nullptr)
    {
        if (m_Sink)
            m_Sink->SetCurrentParent(&parent, &m_Saved);
    }
    ~CurrentParent()
    {
        if (m_Sink)
            m_Sink->SetCurrentParent(&m_Saved, nullptr);
    }
    // A copy would put the saved parent back a second time, possibly over a parent set later.
    CurrentParent(const CurrentParent&) = delete;
    CurrentParent& operator=(const CurrentParent&) = delete;

private:
    Sink* m_Sink;
    vxwCommandKey m_Saved{GUID_NULL, 0};
};

// A BSTR freed when it goes.
struct OwnedText {
    // Menu copies borrow this pointer instead of duplicating the string, so the owner must outlive
    // the AddItem call that reads it.
    BSTR text = nullptr;
    ~OwnedText() { SysFreeString(text); }
    bool Empty() const { return !text || SysStringLen(text) == 0; }
};

// The tools a task hands out, released and freed when they go.
struct ToolArray {
    // Owns both the array and a reference on each tool in it. Null slots are skipped, and a null
    // array is fine whatever the count says.
    IUnknown** tools = nullptr;
    ULONG count = 0;
    ~ToolArray()
    {
        for (ULONG i = 0; tools && i < count; ++i)
            if (tools[i])
                tools[i]->Release();
        CoTaskMemFree(tools);
    }
};

// A step is offered only while the block type it was made from is registered.
bool MyStepBaseTypeRegistered(CvxwPluginManager* manager, CvxwEBaseInfo* info)
{
    // A descriptor that is not a user-defined step fails the cast and is answered with false;
    // 0xFFFFFFFF from GetIDFromType counts as not registered.
    auto* step = dynamic_cast<CvxwUserDefinedBlockInfo*>(info);
    return step && manager->GetIDFromType(step->m_BaseType) != 0xFFFFFFFFu;
}

}  // namespace

bool vxwGetMenuTask(CvxwTask* task, vxwMenuTask& out)
{
    if (!task)
        return false;
    // Clears whatever an earlier use left, since the fields below are set only when the task has
    // the matching object. With a null task, out is not touched at all.
    out = vxwMenuTask{};
    // Plain pointers: the task holds its style, personality and work areas while it builds a menu.
    out.Task = task->GetTaskInterface();
    {
        const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle();
        out.ActiveStyle = style ? static_cast<IvxwEStyle7*>(style.get()) : nullptr;
    }
    out.Personality = task->GetAppPersonality();
    // The mode is meaningful only together with HasActiveWorkArea, which is why AddInfoMenuItems
    // tests both.
    if (CvxwWorkArea* area = task->GetActiveWorkAreaObject()) {
        out.HasActiveWorkArea = true;
        out.WorkAreaMode = area->ProcessesLoggedData() == S_OK;
    }
    return true;
}

// ---- Style questions ----------------------------------------------------------------------

namespace {

// The package question of a style for a descriptor's package; a package the manager does not
// know cannot be judged and is refused.
bool StylePackageAccepts(CvxwPluginManager* manager, IvxwEStyle7* style, const GUID& package)
{
    // No style means no filter, the rule for the three style questions here.
    if (!style)
        return true;
    const CvxwPackageInfo* info = manager->GetPackageInfo(package);
    CtqComPtr<IvxwStyle11> questions = Query<IvxwStyle11>(style);
    if (!info || !questions)
        return false;
    // The style is asked with the resolved GUID, while the version comes from the record found
    // under the descriptor's own package GUID.
    const GUID resolved = manager->ResolvePackageGuid(package);
    // Only S_OK accepts. S_FALSE is a success code in COM, so a SUCCEEDED test here would let
    // refused packages through.
    return questions->QueryPackage(&resolved, info->PackageVersion) == S_OK;
}

// The type question of a style for a descriptor.
bool StyleTypeAccepts(CvxwPluginManager* manager, IvxwEStyle7* style, CvxwEBaseInfo* info)
{
    if (!style)
        return true;
    // Works like StylePackageAccepts but also names the descriptor's type and version, so a style
    // can refuse one type of a package it otherwise accepts.
    const CvxwPackageInfo* package = manager->GetPackageInfo(info->m_Package);
    CtqComPtr<IvxwStyle11> questions = Query<IvxwStyle11>(style);
    if (!package || !questions)
        return false;
    const GUID resolved = manager->ResolvePackageGuid(info->m_Package);
    return questions->QueryType(&resolved, package->PackageVersion, &info->m_Type, info->m_Version, nullptr) == S_OK;
}

// The style's My Steps question; without a style the steps are shown.
bool StyleShowsMySteps(IvxwEStyle7* style)
{
    if (!style)
        return true;
    CtqComPtr<IvxwStyle11> questions = Query<IvxwStyle11>(style);
    return questions && questions->QueryMySteps() == S_OK;
}

// Leaves the entry out of the menu: the walk catches it and goes on.
void Refuse()
{
    tq::ThrowHr(S_FALSE);
}

}  // namespace

// ---- The insert-block menu ----------------------------------------------------------------

void CvxwPluginManager::AddBlockMenuItems(const vxwMenuTask* task, IvxwEStyle7* style, IUnknown* menu,
                                          const vxwCommandKey& parent, const GUID* command, bool includeRoot,
                                          const GUID* inputType, const GUID* dataType)
{
    CtqComPtr<IvxHostMenuItemSink> sink = Query<IvxHostMenuItemSink>(menu);
    if (!sink)
        return;
    // The helpers called below take m_Lock again on this thread, so it has to be a lock that its
    // holder can re-enter.
    CtqSingleLock lock(m_Lock);
    // A style that refuses the command gets no entries at all. A null command, or one that points
    // to GUID_NULL, skips the question.
    if (command && !IsNull(*command) && style && style->QueryCommand(command) != S_OK)
        return;
    // Has to run before m_MyStepsMenuEntries is walked in either branch below.
    BuildMyStepsMenu();
    const bool showMySteps = StyleShowsMySteps(style);
    CvxwEAppPersonality* personality = task ? task->Personality : nullptr;
    if (personality) {
        // Set once for both the personality's list and the My Steps list, which is why those two
        // calls pass false for setParent.
        CurrentParent<IvxHostMenuItemSink> current(sink, parent, !IsNull(parent.Guid));
        personality->BuildMenuEntries();
        DoAddBlockMenuItems(personality->m_MenuEntries, style, sink, parent, false, command, includeRoot, inputType,
                            dataType, includeRoot);
        // The list's first entry is its own sub-menu, not the insert-block root, so it is included
        // regardless of includeRoot. includeRoot is still passed last, to tell whether the parent
        // of that sub-menu is in the menu.
        if (showMySteps)
            DoAddBlockMenuItems(m_MyStepsMenuEntries, style, sink, parent, false, command, true, inputType,
                                dataType, includeRoot);
        // Hangs the general block menu below an entry of the personality's menu. Its root is left
        // out and rootInMenu is false, so entries that pointed to the root are moved to this key:
        // with m_BlockMenuID 7 their parent becomes kInsertBlockCommand with ID 7. The guard
        // inside the call then puts the outer parent back.
        if (personality->m_BlockMenuID != 0) {
            const vxwCommandKey blockMenu{kInsertBlockCommand, personality->m_BlockMenuID};
            DoAddBlockMenuItems(m_BlockMenuEntries, style, sink, blockMenu, true, command, false, inputType,
                                dataType, false);
        }
        return;
    }
    // Without a personality, each call sets and restores the caller's parent by itself, hence true
    // for setParent.
    DoAddBlockMenuItems(m_BlockMenuEntries, style, sink, parent, true, command, includeRoot, inputType, dataType,
                        includeRoot);
    // The My Steps sub-menu hangs below the insert-block root: where the root is not handed out, it
    // takes the caller's parent as the tree's top level does.
    if (showMySteps)
        DoAddBlockMenuItems(m_MyStepsMenuEntries, style, sink, parent, true, command, true, inputType, dataType,
                            includeRoot);
}

void CvxwPluginManager::DoAddBlockMenuItems(const std::vector<vxwMenuEntryRecord*>& entries, IvxwEStyle7* style,
                                            IvxHostMenuItemSink* sink, const vxwCommandKey& parent, bool setParent,
                                            const GUID* command, bool includeFirst, const GUID* inputType,
                                            const GUID* dataType, bool rootInMenu)
{
    // Entry 0 is the list's root. With includeFirst false, a list of one entry has nothing to
    // offer, and the sink's parent is not touched for it.
    if (!sink || entries.size() <= (includeFirst ? 0u : 1u))
        return;
    CtqSingleLock lock(m_Lock);
    CurrentParent<IvxHostMenuItemSink> current(sink, parent, setParent && !IsNull(parent.Guid));
    for (size_t i = includeFirst ? 0 : 1; i < entries.size(); ++i) {
        const vxwMenuEntryRecord* entry = entries[i];
        if (!entry)
            continue;
        // The try block sits inside the loop so that one refused or broken entry costs only
        // itself; the entries after it are still offered.
        try {
            // Only the insert-block commands name a descriptor; other commands of a list (the My
            // Steps menu's own) pass as they are.
            if (entry->Kind == VXW_MENU_KIND_COMMAND && IsEqualGUID(entry->Key.Guid, kInsertBlockCommand)) {
                // An ID past the end of the list counts as a missing descriptor instead of being
                // used as an index.
                CvxwEBaseInfo* info = entry->Key.ID < m_InfoList.size() ? m_InfoList[entry->Key.ID] : nullptr;
                if (!info) {
                    VXW_FAILURE(u"Invalid item in block menu list.");
                    tq::ThrowHr(E_FAIL);
                }
                // Blocks and blocklets are filtered differently; a descriptor of another class
                // passes without a question.
                if (auto* block = dynamic_cast<CvxwEBlockInfo*>(info)) {
                    if (info->GetKind() == CvxwCacheable::kUserDefinedStepKind && !MyStepBaseTypeRegistered(this, info))
                        Refuse();
                    if (!StyleAccepts(style, info))
                        Refuse();
                    // A null inputType means no filter. With a filter given, a block whose own
                    // input type is GUID_NULL is refused, because InputTypeAccepts never accepts
                    // that.
                    if (inputType && InputTypeAccepts(*inputType, block->m_InputType) != S_OK)
                        Refuse();
                    if (AcceptedTypesMatch(dataType, info) != S_OK)
                        Refuse();
                } else if (auto* blocklet = dynamic_cast<CvxwEBlockletInfo*>(info)) {
                    // A blocklet passes three style questions: its package, the blocklet itself,
                    // and the block type it belongs to.
                    if (!StylePackageAccepts(this, style, info->m_Package))
                        Refuse();
                    if (style) {
                        const GUID resolved = ResolvePackageGuid(info->m_Package);
                        if (style->QueryBlocklet(&resolved, &info->m_Type, nullptr) != S_OK)
                            Refuse();
                    }
                    // A blocklet is of no use without its block, so it is left out when the block
                    // type is not registered or the style refuses it.
                    CvxwEBaseInfo* blockType = GetInfoByType(blocklet->m_BlockType, false, false);
                    if (!blockType || !StyleTypeAccepts(this, style, blockType))
                        Refuse();
                    if (inputType && InputTypeAccepts(*inputType, blocklet->m_InputType) != S_OK)
                        Refuse();
                    if (AcceptedTypesMatch(dataType, info) != S_OK)
                        Refuse();
                }
            }
            vxwMenuEntryRecord copy = *entry;
            // An entry must not name a parent that the host never received. When the root is left
            // out, its direct children move to the caller's parent; with no such parent the field
            // is masked off, which makes them top-level entries.
            if (!rootInMenu && IsEqualGUID(copy.Parent.Guid, kInsertBlockRootCommand)) {
                copy.Parent = parent;
                if (IsNull(parent.Guid))
                    copy.FieldMask &= ~VXW_MENU_FIELD_PARENT;
                else
                    copy.FieldMask |= VXW_MENU_FIELD_PARENT;
            }
            // Puts the caller's command GUID in place of the standard one and keeps the ID, which
            // still indexes m_InfoList. The parent is changed along with it, so children still
            // match parents that were renamed too. This comes after the move above, so a parent
            // assigned there is also renamed.
            if (command && IsEqualGUID(copy.Key.Guid, kInsertBlockCommand)) {
                copy.Key.Guid = *command;
                if (IsEqualGUID(copy.Parent.Guid, kInsertBlockCommand))
                    copy.Parent.Guid = *command;
            }
            sink->AddItem(&copy);
        } catch (HRESULT) {
            // Refused or failed: this entry is left out.
        } catch (...) {
        }
    }
}

// ---- Type filters -------------------------------------------------------------------------

std::set<GUID> CvxwPluginManager::ConvertibleTypes(const GUID& type)
{
    CtqSingleLock lock(m_Lock);
    // Collects the registered data types for which FindConversionPath reports a path to the given
    // type. Each call walks the whole descriptor list, which is why InputTypeAccepts stores its
    // answers.
    std::set<GUID> types;
    for (CvxwEBaseInfo* info : m_InfoList) {
        auto* data = dynamic_cast<CvxwEDataInfo*>(info);
        if (!data || IsEqualGUID(data->m_Type, type))
            continue;
        std::deque<ConversionInfo> path;
        if (FindConversionPath(data, type, path))
            types.insert(data->m_Type);
    }
    // The type itself is added without a path search, so the result is never empty, even for a
    // type that is not registered.
    types.insert(type);
    return types;
}

HRESULT CvxwPluginManager::InputTypeAccepts(const GUID& dataType, const GUID& inputType)
{
    CtqSingleLock lock(m_Lock);
    // Answers are kept per ordered pair, the offered data type first and then the block's input
    // type. Refusals are stored as well, so neither outcome is worked out twice.
    auto& answers = m_TypePairAnswers[dataType];
    const auto known = answers.find(inputType);
    if (known != answers.end())
        return known->second ? S_OK : S_FALSE;
    bool accepted = false;
    if (!IsNull(inputType)) {
        std::set<GUID> leaves;
        CollectSubclasses(inputType, leaves);
        // One match is enough: the data type is accepted if it is, or converts to, any of the
        // types collected for the input type.
        for (const GUID& leaf : leaves)
            if (ConvertibleTypes(leaf).count(dataType)) {
                accepted = true;
                break;
            }
    }
    answers[inputType] = accepted;
    return accepted ? S_OK : S_FALSE;
}

HRESULT CvxwPluginManager::AcceptedTypesMatch(const GUID* dataType, CvxwEBaseInfo* info)
{
    // A null data type means no filter, unlike an empty accepted list below, which refuses
    // everything once a filter is given.
    if (!dataType)
        return S_OK;
    const std::set<GUID>* accepted = nullptr;
    if (auto* block = dynamic_cast<CvxwEBlockInfo*>(info))
        accepted = &block->m_AcceptedTypes;
    else if (auto* blocklet = dynamic_cast<CvxwEBlockletInfo*>(info))
        accepted = &blocklet->m_AcceptedTypes;
    if (!accepted || accepted->empty())
        return S_FALSE;
    CtqSingleLock lock(m_Lock);
    std::set<GUID> leaves;
    CollectSubclasses(*dataType, leaves);
    // Widens the data type twice, first to its collected subclasses and then to their
    // ConvertibleTypes, and compares each result with each accepted type. The first hit ends the
    // search. Nothing is stored, so the full cost returns with each call.
    for (const GUID& leaf : leaves)
        for (const GUID& convertible : ConvertibleTypes(leaf))
            for (const GUID& type : *accepted)
                if (IsSubclassOf(&convertible, &type) == S_OK)
                    return S_OK;
    return S_FALSE;
}

// ---- The tool menu ------------------------------------------------------------------------

void CvxwPluginManager::AddInfoMenuItems(const vxwMenuTask& task, IUnknown* menu, const vxwCommandKey& parent)
{
    CtqComPtr<IvxHostMenuItemSink> sink = Query<IvxHostMenuItemSink>(menu);
    if (!sink)
        return;
    CtqSingleLock lock(m_Lock);
    if (task.Task) {
        ULONG flags = 0;
        // flags starts at 0, so a task that writes nothing here still gets its tool menu.
        task.Task->GetStateFlags(&flags);
        if (flags & kNoToolsState)
            return;
    }
    // A task without an active work area gets the tools of the mode flag's clear state.
    const uint32_t modes = task.HasActiveWorkArea && task.WorkAreaMode ? 2 : 1;
    // Decides more than placement: without a parent, tools are listed by type only, with no
    // sub-menu and no entries per instance.
    const bool withParent = !IsNull(parent.Guid);
    IvxwEStyle7* style = task.ActiveStyle;
    CurrentParent<IvxHostMenuItemSink> current(sink, parent, withParent);
    for (const vxwMenuEntryRecord* entry : m_ToolMenuEntries) {
        if (!entry)
            continue;
        vxwMenuEntryRecord copy = *entry;
        // Declared outside the command branch so that both last until the end of this pass:
        // copy.Text may point into renamed, and the tools are still read after AddItem.
        OwnedText renamed;
        ToolArray tools;
        if (entry->Kind == VXW_MENU_KIND_COMMAND) {
            // Only a command entry names a tool type; the root and folders are handed out as they are.
            auto* tool = dynamic_cast<CvxwEToolInfo*>(entry->Key.ID < m_InfoList.size() ? m_InfoList[entry->Key.ID]
                                                                                         : nullptr);
            // m_Modes is a bit mask. The initial 255 matches either mode, while a tool with modes
            // 2 is skipped when the menu asks for 1.
            if (!tool || !(tool->m_Modes & modes))
                continue;
            if (style) {
                if (!StylePackageAccepts(this, style, tool->m_Package))
                    continue;
                const GUID resolved = ResolvePackageGuid(tool->m_Package);
                // The style may hand back a text of its own, which replaces the entry's text in
                // this copy only; an empty one keeps the stored text.
                if (style->QueryTool(&resolved, &tool->m_Type, &renamed.text) != S_OK)
                    continue;
                if (!renamed.Empty())
                    copy.Text = renamed.text;
            }
            if (task.Task)
                task.Task->GetTools(&tool->m_Type, &tools.tools, &tools.count);
            // Keeps count and array consistent, since the result of GetTools is not looked at; a
            // count without an array would make the loop below index a null pointer.
            if (!tools.tools)
                tools.count = 0;
            // Two or more tools turn the type's entry into a sub-menu that holds them, and a
            // single tool stays a plain command. With none, the stored kind is kept.
            if (withParent && tools.count >= 2)
                copy.Kind = VXW_MENU_KIND_SUBMENU;
            else if (withParent && tools.count == 1)
                copy.Kind = VXW_MENU_KIND_COMMAND;
        }
        sink->AddItem(&copy);
        // Entries per instance follow their type's entry, so the sub-menu they name as parent has
        // already been handed out.
        if (!withParent || tools.count < 2)
            continue;
        for (ULONG i = 0; i < tools.count; ++i) {
            CtqComPtr<IvxwETool> identity = Query<IvxwETool>(tools.tools[i]);
            if (!identity)
                continue;
            GUID instance = GUID_NULL;
            OwnedText name;
            // The instance GUID is the key of the command map, so a tool that cannot give one has
            // no entry.
            if (FAILED(identity->GetInstanceGuid(&instance)))
                continue;
            identity->GetName(&name.text);
            vxwMenuEntryRecord* record = nullptr;
            {
                // Taken inside m_Lock, so code that needs both locks must keep this order. The map
                // has its own lock, which lets GetGuidForCommandID run without m_Lock.
                CtqSingleLock mapLock(m_ToolInstanceLock);
                auto found = m_ToolInstanceCommands.find(instance);
                // The first time an instance is seen it gets a record and the next ID. With the
                // counter at 5 it gets 5 and the counter moves to 6; later menus find the record
                // by GUID and use 5 again, so an ID handed out earlier still names the same tool.
                if (found == m_ToolInstanceCommands.end()) {
                    record = vxwNewMenuEntry();
                    record->FieldMask = VXW_MENU_MASK_COMMAND;
                    record->Key = {kToolInstanceCommand, m_InstanceCommandCounter};
                    record->Style = 2;
                    record->Kind = VXW_MENU_KIND_COMMAND;
                    record->SmallIcon = entry->SmallIcon;
                    record->LargeIcon = entry->LargeIcon;
                    // Ties the instance to the type's entry, the one turned into a sub-menu above.
                    record->Parent = entry->Key;
                    // The record stays in the map after this call, so it takes its own copy of the
                    // help text instead of sharing the entry's string.
                    record->HelpText =
                        entry->HelpText ? SysAllocStringLen(entry->HelpText, SysStringLen(entry->HelpText)) : nullptr;
                    m_ToolInstanceCommands.emplace(instance, vxwToolInstanceCommand{m_InstanceCommandCounter, record});
                    ++m_InstanceCommandCounter;
                } else {
                    // A known instance keeps its ID, icons and parent. Only the text is renewed,
                    // as the tool may have been renamed; the old string is freed first because the
                    // record owns it.
                    record = found->second.Entry;
                    SysFreeString(record->Text);
                    record->Text = nullptr;
                }
                // A tool without a name gets an empty string instead of a null text.
                record->Text = name.text ? SysAllocStringLen(name.text, SysStringLen(name.text)) : SysAllocString(u"");
            }
            vxwMenuEntryRecord handed = *record;
            sink->AddItem(&handed);
        }
    }
}

GUID CvxwPluginManager::GetGuidForCommandID(uint32_t id)
{
    CtqSingleLock lock(m_ToolInstanceLock);
    // The map is keyed by instance GUID, so finding an ID means a walk over the entries. IDs come
    // from a rising counter, so the first match is the one wanted; an unknown ID gives GUID_NULL.
    for (const auto& entry : m_ToolInstanceCommands)
        if (entry.second.CommandID == id)
            return entry.first;
    return GUID_NULL;
}

// ---- The blocklet menu of a block ---------------------------------------------------------

void CvxwPluginManager::EnumRelatedBlockInfos(IvxwEBlock* block, CvxwEBaseInfo* blockInfo, IvxwEStyle7* style,
                                              IUnknown* menu)
{
    CtqComPtr<IvxHostBlockMenuItemSink> sink = Query<IvxHostBlockMenuItemSink>(menu);
    if (!sink || !blockInfo)
        return;
    const GUID blockType = blockInfo->m_Type;
    CtqSingleLock lock(m_Lock);
    for (const vxwMenuEntryRecord* entry : m_BlockMenuEntries) {
        if (!entry)
            continue;
        vxwMenuEntryRecord copy = *entry;
        // Other kinds of entry, such as the root and folders, pass unfiltered, so a folder can be
        // handed out even if none of its blocklets survive.
        if (entry->Kind == VXW_MENU_KIND_COMMAND) {
            auto* blocklet = dynamic_cast<CvxwEBlockletInfo*>(
                entry->Key.ID < m_InfoList.size() ? m_InfoList[entry->Key.ID] : nullptr);
            // The cast also drops the plain blocks that share this list; what remains are the
            // blocklets made for exactly this block type.
            if (!blocklet || !IsEqualGUID(blocklet->m_BlockType, blockType))
                continue;
            if (!StylePackageAccepts(this, style, blocklet->m_Package))
                continue;
            const GUID resolved = ResolvePackageGuid(blocklet->m_Package);
            if (style && style->QueryBlockletForBlock(&resolved, &blocklet->m_Type, block, nullptr) != S_OK)
                continue;
            // The block has the last word, after the style. With a null block no command entry is
            // offered.
            if (!block || block->QueryBlocklet(&resolved, &blocklet->m_Type) != S_OK)
                continue;
            // Only the GUID changes. The ID remains the m_InfoList index, so the chosen command
            // still leads to the blocklet's descriptor.
            copy.Key.Guid = kBlockletMenuCommand;
        }
        sink->AddItem(&copy);
    }
}

// ---- The code-generator menu --------------------------------------------------------------

void CvxwPluginManager::AddCodeGeneratorsToMenu(IvxwEStyle7* style, IUnknown* menu, const vxwCommandKey& parent)
{
    CtqComPtr<IvxHostMenuItemSink> sink = Query<IvxHostMenuItemSink>(menu);
    if (!sink)
        return;
    // The lists change only while modules load or go, under m_Lock.
    CtqSingleLock lock(m_Lock);
    for (const vxwMenuEntryRecord* entry : m_CodeGeneratorMenuEntries) {
        if (!entry)
            continue;
        // For an ID below the base this unsigned subtraction wraps to a large number, so the
        // lookup tests the ID against the base before it uses the index.
        const uint32_t index = entry->Key.ID - kCodeGeneratorBase;
        CvxwECodeGenerator* codeGenerator =
            entry->Key.ID >= kCodeGeneratorBase && index < m_CodeGenerators.size() ? m_CodeGenerators[index] : nullptr;
        VXW_ASSERT(codeGenerator, u"Code Generator is not a code generator");
        if (!codeGenerator)
            continue;
        if (style) {
            OwnedText text;
            if (style->QueryCodeGenerator(&codeGenerator->m_Package, &codeGenerator->m_Guid, &text.text) != S_OK)
                continue;
        }
        vxwMenuEntryRecord copy = *entry;
        // The parent goes into each copy here, where the other menus make it the sink's current
        // parent. For a null parent the mask bit is cleared, so the field does not count.
        copy.Parent = parent;
        if (IsNull(parent.Guid))
            copy.FieldMask &= ~VXW_MENU_FIELD_PARENT;
        else
            copy.FieldMask |= VXW_MENU_FIELD_PARENT;
        sink->AddItem(&copy);
    }
}

// ---- The lookup slots ---------------------------------------------------------------------

namespace {

// What a menu slot hands AddBlockMenuItems: the style element's chain, and the task the style
// belongs to.
struct SlotArguments {
    // Holds a reference for as long as the menu is built, since AddBlockMenuItems works with the
    // plain pointer.
    CtqComPtr<IvxwEStyle7> style;
    vxwMenuTask task;
    bool hasTask = false;
    vxwCommandKey parent{GUID_NULL, 0};
    const GUID* command = nullptr;
};

bool MakeSlotArguments(IvxwEStyle* style, const GUID* parent, const GUID* command, SlotArguments& out)
{
    // A null style is valid: it yields an unfiltered menu with no task, and so without a
    // personality's entries.
    if (style) {
        out.style = Query<IvxwEStyle7>(style);
        // A style that cannot be asked cannot filter: nothing is offered for it.
        if (!out.style)
            return false;
        // The task is reached only through a CvxwEStyle that has one. Any other style still
        // filters, but the menu is built as if there were no task.
        if (auto* element = dynamic_cast<CvxwEStyle*>(out.style.p))
            out.hasTask = element->m_Task && vxwGetMenuTask(element->m_Task, out.task);
    }
    if (parent)
        out.parent.Guid = *parent;
    // A pointer to GUID_NULL becomes no command at all. DoAddBlockMenuItems tests only the
    // pointer, so passing it on would overwrite the entries' command GUIDs with null.
    out.command = command && !IsNull(*command) ? command : nullptr;
    return true;
}

}  // namespace

// Uses the parameter names of the method it stands in: style, menu, parent, command and
// includeRoot. No exception leaves the COM method, and S_OK is returned even when nothing was
// added, so a caller cannot tell an empty menu from a failed one by the result.
#define VXW_MENU_SLOT_BODY(inputType, dataType)                                                                  \
    try {                                                                                                        \
        SlotArguments args;                                                                                      \
        if (MakeSlotArguments(style, parent, command, args))                                                     \
            AddBlockMenuItems(args.hasTask ? &args.task : nullptr, args.style, menu, args.parent, args.command,  \
                              includeRoot != 0, inputType, dataType);                                            \
    } catch (...) {                                                                                              \
        /* The menu stays as far as it was filled. */                                                            \
    }                                                                                                            \
    return S_OK;

STDMETHODIMP CvxwPluginManager::AddBlockMenu2(IvxwEStyle* style, IUnknown* menu, const GUID* parent,
                                              const GUID* command, ULONG includeRoot, ULONG)
{
    // Neither type filter is set, so only the style and the registration checks decide. The
    // unnamed last argument is ignored.
    VXW_MENU_SLOT_BODY(nullptr, nullptr)
}

STDMETHODIMP CvxwPluginManager::AddBlockMenu(IvxwEStyle* style, IUnknown* menu, const GUID* parent,
                                             const GUID* command, ULONG includeRoot)
{
    return AddBlockMenu2(style, menu, parent, command, includeRoot, 0);
}

STDMETHODIMP CvxwPluginManager::AddBlockMenuForInput2(IvxwEStyle* style, const GUID* inputType, IUnknown* menu,
                                                      const GUID* parent, const GUID* command, ULONG includeRoot,
                                                      ULONG)
{
    // A null inputType turns the filter off, and the result is then the same as from
    // AddBlockMenu2.
    VXW_MENU_SLOT_BODY(inputType, nullptr)
}

STDMETHODIMP CvxwPluginManager::AddBlockMenuForInput(IvxwEStyle* style, const GUID* inputType, IUnknown* menu,
                                                     const GUID* parent, const GUID* command, ULONG includeRoot)
{
    return AddBlockMenuForInput2(style, inputType, menu, parent, command, includeRoot, 0);
}

STDMETHODIMP CvxwPluginManager::AddBlockMenuForData2(IvxwEStyle* style, const GUID* dataType, IUnknown* menu,
                                                     const GUID* parent, const GUID* command, ULONG includeRoot,
                                                     ULONG)
{
    // Here the type is compared with each descriptor's accepted types through AcceptedTypesMatch,
    // not with its input type.
    VXW_MENU_SLOT_BODY(nullptr, dataType)
}

STDMETHODIMP CvxwPluginManager::AddBlockMenuForData(IvxwEStyle* style, const GUID* dataType, IUnknown* menu,
                                                    const GUID* parent, const GUID* command, ULONG includeRoot)
{
    return AddBlockMenuForData2(style, dataType, menu, parent, command, includeRoot, 0);
}

#undef VXW_MENU_SLOT_BODY
