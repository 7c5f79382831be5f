// The menu trees of the plug-in manager: flat lists of menu entry records that form trees through
// parent keys, built from the menu paths of the descriptors, with folder names shown in the
// user's language and siblings ordered by their placement weights.
#include <Task/Plugins/PluginManager.h>

#include <algorithm>

#include <objbase.h>

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Core/Language.h>
#include <Utility/vxwHelpers.h>

namespace {

TQ_DEFINE_GUID(kInsertBlockCommand, "59167DDD-EF8C-4F14-BE66-2AFEFD25FE19");
TQ_DEFINE_GUID(kToolMenuCommand, "6BA19368-BE41-4606-AB33-922B72A60E38");
TQ_DEFINE_GUID(kCodeGeneratorCommand, "D939B69D-6093-40B9-BB15-F5D6A490B735");

constexpr char16_t kSeparator[] = u"<Separator>";
constexpr char16_t kPostSeparator[] = u"<PostSeparator>";
constexpr uint32_t kFirstCodeGeneratorID = 0x8000;

// Sub-menus and separators of every menu list of the process, application personalities
// included. Plain: every user holds m_Lock.
uint32_t g_MenuEntryCounter = 0x10000;

bool KeyLess(const vxwCommandKey& a, const vxwCommandKey& b)
{
    if (!IsEqualGUID(a.Guid, b.Guid))
        return a.Guid < b.Guid;
    return a.ID < b.ID;
}

uint32_t FolderMask(const vxwCommandKey& parent)
{
    return IsEqualGUID(parent.Guid, GUID_NULL) ? (VXW_MENU_MASK_FOLDER & ~VXW_MENU_FIELD_PARENT)
                                               : VXW_MENU_MASK_FOLDER;
}

BSTR NewBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// "text.{parent GUID}.parent ID", the ID in signed decimal.
tq::wstring KeyString(const tq::wstring& text, const vxwCommandKey& parent)
{
    return text + u"." + tq::GuidToString(parent.Guid) + u"." +
           tq::FromUtf8(std::to_string(static_cast<int32_t>(parent.ID)));
}

std::vector<vxwMenuEntryRecord*>::iterator FindKey(std::vector<vxwMenuEntryRecord*>& entries,
                                                   const vxwCommandKey& key)
{
    return std::find_if(entries.begin(), entries.end(),
                        [&](const vxwMenuEntryRecord* entry) { return entry->Key == key; });
}

// Whether menu components are translated in the framework's language: one of the languages the
// framework has texts for other than English, and among the supported languages.
bool TranslatedLanguage()
{
    return vxwChooseLanguage(0xFFFFFFFFu) != 9;
}

}  // namespace

uint32_t CvxwPluginManager::NextMenuEntryID()
{
    return ++g_MenuEntryCounter;
}

vxwMenuEntryRecord* CvxwPluginManager::CreateMenuSeparator(const vxwCommandKey& parent)
{
    vxwMenuEntryRecord* separator = vxwNewMenuEntry();
    separator->FieldMask = FolderMask(parent);
    separator->Key.Guid = kInsertBlockCommand;
    separator->Key.ID = NextMenuEntryID();
    separator->Text = SysAllocString(u"");
    separator->Style = 2;
    separator->Kind = VXW_MENU_KIND_SEPARATOR;
    separator->Parent = parent;
    return separator;
}

void CvxwPluginManager::CompleteMenuEntry(vxwMenuEntryRecord* record, uint32_t descriptorID, const tq::wstring& help)
{
    record->FieldMask |= VXW_MENU_FIELD_ICONS;
    record->Key.ID = descriptorID;
    record->Kind = VXW_MENU_KIND_COMMAND;
    // The icons stay the descriptor's.
    if (CvxwEBaseInfo* info = GetInfo(descriptorID)) {
        IvxwBaseInfo* base = static_cast<IvxwBaseInfo*>(info);
        base->GetSmallIcon(&record->SmallIcon);
        base->GetLargeIcon(&record->LargeIcon);
    }
    SysFreeString(record->HelpText);
    record->HelpText = NewBstr(help);
}

tq::wstring CvxwPluginManager::TranslateMenuComponent(const tq::wstring& component)
{
    if (!TranslatedLanguage())
        return component;
    const auto it = m_MenuTranslations.find(component);
    return it == m_MenuTranslations.end() ? component : it->second;
}

void CvxwPluginManager::AddMenuTranslations(const std::vector<tq::wstring>& paths,
                                            const std::vector<tq::wstring>& localised)
{
    if (!TranslatedLanguage() || paths.size() != localised.size())
        return;
    for (size_t i = 0; i < paths.size(); ++i) {
        tq::wstring path = paths[i];
        tq::wstring local = localised[i];
        for (;;) {
            const tq::wstring component = vxwPopMenuPathComponent(path, nullptr);
            const tq::wstring translated = vxwPopMenuPathComponent(local, nullptr);
            if (component.empty() || translated.empty())
                break;
            if (component != translated)
                m_MenuTranslations[component] = translated;
        }
    }
}

// One component per step, from the top of the path down: the recursion of the path's levels is a
// loop, so a path of any length costs no stack. Each level creates or reuses one entry; a new
// entry becomes a command entry when nothing was created below it.
bool CvxwPluginManager::InsertMenuPath(std::vector<vxwMenuEntryRecord*>& entries, MenuPathMap& map,
                                       tq::wstring& path, const tq::wstring& help, uint32_t descriptorID,
                                       const vxwCommandKey& parent, const GUID& command, bool separatorBefore)
{
    vxwCommandKey key = parent;
    bool separator = separatorBefore;
    // The entry made at the level above this one, while nothing is known to be below it.
    vxwMenuEntryRecord* opened = nullptr;
    bool levelMade = false;
    for (;;) {
        int32_t weight = 0;
        const tq::wstring text = TranslateMenuComponent(vxwPopMenuPathComponent(path, &weight));

        if (text == kSeparator) {
            separator = true;
            continue;
        }
        if (text == kPostSeparator) {
            // Right after the entry whose sub-menu this is, as its sibling; nothing without it.
            vxwMenuEntryRecord* made = CreateMenuSeparator(key);
            const auto owner = FindKey(entries, key);
            if (owner != entries.end()) {
                made->Parent = (*owner)->Parent;
                made->Weight = (*owner)->Weight;
                made->FieldMask = FolderMask(made->Parent);
                entries.insert(owner + 1, made);
            } else {
                vxwFreeMenuEntry(made);
            }
            separator = false;
            continue;
        }
        if (text.empty()) {
            if (separator) {
                vxwMenuEntryRecord* made = CreateMenuSeparator(key);
                if (opened) {
                    // A trailing separator follows the entry it ends as its sibling: below a
                    // command entry it would belong to no menu.
                    made->Parent = opened->Parent;
                    made->FieldMask = FolderMask(made->Parent);
                    made->Weight = opened->Weight;
                    entries.insert(FindKey(entries, opened->Key) + 1, made);
                } else {
                    made->Weight = entries.empty() ? 0 : entries.back()->Weight;
                    entries.push_back(made);
                }
            }
            if (opened)
                CompleteMenuEntry(opened, descriptorID, help);
            return levelMade;
        }

        const tq::wstring keyString = KeyString(text, key);
        vxwMenuEntryRecord* existing = nullptr;
        if (!path.empty()) {
            // Only a sub-menu of this very key: a command entry of the same text is not a folder.
            const auto range = map.equal_range(keyString);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second->Kind == VXW_MENU_KIND_SUBMENU) {
                    existing = it->second;
                    break;
                }
        }
        levelMade = true;
        if (existing) {
            if (separator) {
                vxwMenuEntryRecord* made = CreateMenuSeparator(key);
                const auto at = std::find(entries.begin(), entries.end(), existing);
                if (at != entries.end()) {
                    made->Weight = existing->Weight;
                    entries.insert(at, made);
                } else {
                    vxwFreeMenuEntry(made);
                }
            }
            if (weight != 0 && existing->Weight == 0)
                existing->Weight = weight;
            key = existing->Key;
            separator = false;
            opened = nullptr;
            continue;
        }

        if (separator) {
            vxwMenuEntryRecord* made = CreateMenuSeparator(key);
            made->Weight = weight;
            entries.push_back(made);
        }
        vxwMenuEntryRecord* record = vxwNewMenuEntry();
        record->FieldMask = FolderMask(key);
        record->Key.Guid = command;
        record->Key.ID = NextMenuEntryID();
        record->Text = NewBstr(text);
        record->Style = 2;
        record->Kind = VXW_MENU_KIND_SUBMENU;
        record->Parent = key;
        record->Weight = weight;
        map.emplace(keyString, record);
        entries.push_back(record);
        if (path.empty()) {
            CompleteMenuEntry(record, descriptorID, help);
            return true;
        }
        key = record->Key;
        separator = false;
        opened = record;
    }
}

void CvxwPluginManager::SortMenuEntries(std::vector<vxwMenuEntryRecord*>& entries)
{
    // The groups in the order their parent key first appears.
    std::vector<std::vector<vxwMenuEntryRecord*>> groups;
    std::map<vxwCommandKey, size_t, bool (*)(const vxwCommandKey&, const vxwCommandKey&)> index(&KeyLess);
    for (vxwMenuEntryRecord* entry : entries) {
        const auto found = index.emplace(entry->Parent, groups.size());
        if (found.second)
            groups.emplace_back();
        groups[found.first->second].push_back(entry);
    }
    entries.clear();
    for (auto& group : groups) {
        std::stable_sort(group.begin(), group.end(), [](const vxwMenuEntryRecord* a, const vxwMenuEntryRecord* b) {
            return a->Weight > b->Weight;
        });
        entries.insert(entries.end(), group.begin(), group.end());
    }
}

void CvxwPluginManager::BuildMenus()
{
    CtqSingleLock lock(m_Lock);
    // A manager made without its roots (the last creation attempt) has no trees to fill.
    const vxwMenuEntryRecord* blockRoot = m_BlockMenuEntries.empty() ? nullptr : m_BlockMenuEntries.front();
    const vxwMenuEntryRecord* toolRoot = m_ToolMenuEntries.empty() ? nullptr : m_ToolMenuEntries.front();
    for (size_t id = 0; id < m_InfoList.size(); ++id) {
        CvxwEBaseInfo* info = m_InfoList[id];
        // User-defined steps have a menu of their own.
        if (!info || info->GetKind() == CvxwCacheable::kUserDefinedStepKind)
            continue;
        const auto descriptorID = static_cast<uint32_t>(id);
        if (auto* block = dynamic_cast<CvxwEBlockInfo*>(info)) {
            if (!block->m_InPalette || !blockRoot)
                continue;
            for (const tq::wstring& menuPath : block->m_MenuPaths) {
                tq::wstring path = menuPath;
                InsertMenuPath(m_BlockMenuEntries, m_BlockMenuPathMap, path, block->m_Description, descriptorID,
                               blockRoot->Key, kInsertBlockCommand, false);
            }
        } else if (auto* tool = dynamic_cast<CvxwEToolInfo*>(info)) {
            if (!tool->m_InToolMenu || tool->m_HasExtension || !toolRoot)
                continue;
            tq::wstring path = tool->m_MenuPath;
            InsertMenuPath(m_ToolMenuEntries, m_ToolMenuPathMap, path, tool->m_Description, descriptorID,
                           toolRoot->Key, kToolMenuCommand, false);
        } else if (auto* blocklet = dynamic_cast<CvxwEBlockletInfo*>(info)) {
            if (!blocklet->m_InPalette || !blockRoot)
                continue;
            tq::wstring path = blocklet->m_MenuPath;
            InsertMenuPath(m_BlockMenuEntries, m_BlockMenuPathMap, path, blocklet->m_Description, descriptorID,
                           blockRoot->Key, kInsertBlockCommand, false);
        }
    }
    // Only the insert-block menu is ordered by weight; the tool menu keeps its insertion order.
    SortMenuEntries(m_BlockMenuEntries);

    // One entry per code generator, without a parent until the menu is handed out.
    for (size_t i = 0; i < m_CodeGenerators.size(); ++i) {
        const CvxwECodeGenerator* generator = m_CodeGenerators[i];
        if (!generator)
            continue;
        vxwMenuEntryRecord* entry = vxwNewMenuEntry();
        entry->FieldMask = VXW_MENU_MASK_COMMAND;
        entry->Key.Guid = kCodeGeneratorCommand;
        entry->Key.ID = kFirstCodeGeneratorID + static_cast<uint32_t>(i);
        entry->Text = NewBstr(generator->m_Name);
        entry->HelpText = NewBstr(generator->m_Description);
        entry->SmallIcon = generator->m_SmallIcon.GetIcon();
        entry->LargeIcon = generator->m_LargeIcon.GetIcon();
        entry->Kind = VXW_MENU_KIND_COMMAND;
        entry->Style = 2;
        m_CodeGeneratorMenuEntries.push_back(entry);
    }
}
