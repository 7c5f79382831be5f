// The style's IvxwStyle .. IvxwStyle11 methods: each one rule (StyleRules.h) over the plug-in's
// interface of its version and the sub-styles, with the default of a plug-in lacking that version.
#include <Task/Styles/StyleRules.h>

#include <cstring>

#include <objbase.h>

#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/VexInstall.h>
#include <Utility/vxwDiagnostics.h>

using namespace vxwStyleRules;

// The plug-in's call and a sub-style's call of the same method with the same arguments.
#define VXW_BOTH(call) \
    [&](auto* p) { return p->call; }, [&](CvxwEStyle* s) { return s->call; }
// The plug-in's call alone.
#define VXW_PLUGIN(call) [&](auto* p) { return p->call; }

namespace {

// The style's task interface, without a reference (the task holds the style).
IvxwTask* TaskOf(CvxwTask* task)
{
    return task ? task->GetTaskInterface() : nullptr;
}

}  // namespace

// ---- IvxwBase ------------------------------------------------------------------------------

STDMETHODIMP CvxwEStyle::SetContainer(IvxwContainer* container) { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(SetContainer(container))); }
STDMETHODIMP CvxwEStyle::Serialize(ItqStream* stream, ULONG flags) { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(Serialize(stream, flags))); }
STDMETHODIMP CvxwEStyle::PostLoadFromStorage(ItqStream* stream) { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(PostLoadFromStorage(stream))); }
STDMETHODIMP CvxwEStyle::PostCommitToStorage(void* storage) { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(PostCommitToStorage(storage))); }

// ---- IvxwStyle -----------------------------------------------------------------------------

STDMETHODIMP CvxwEStyle::SetTask(IvxwTask* task) { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(SetTask(task))); }
STDMETHODIMP CvxwEStyle::QueryBuiltInPage(void* query) { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(QueryBuiltInPage(query))); }
STDMETHODIMP CvxwEStyle::Reserved9() { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(Reserved9())); }
STDMETHODIMP CvxwEStyle::Reserved10() { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(Reserved10())); }
STDMETHODIMP CvxwEStyle::QueryPackageV1(const GUID* package) { return FirstZero(*this, m_PluginStyle, VXW_BOTH(QueryPackageV1(package))); }
STDMETHODIMP CvxwEStyle::QueryTypeV1(const GUID* package, const GUID* type, void* reserved) { return FirstZero(*this, m_PluginStyle, VXW_BOTH(QueryTypeV1(package, type, reserved))); }
STDMETHODIMP CvxwEStyle::QueryBlocklet(const GUID* package, const GUID* blocklet, void* reserved) { return AnyZeroWithStop(*this, kStop, m_PluginStyle, VXW_BOTH(QueryBlocklet(package, blocklet, reserved))); }
STDMETHODIMP CvxwEStyle::QueryBlockletForBlock(const GUID* package, const GUID* blocklet, IvxwEBlock* block, void* reserved) { return FirstZero(*this, m_PluginStyle, VXW_BOTH(QueryBlockletForBlock(package, blocklet, block, reserved))); }

STDMETHODIMP CvxwEStyle::QueryTool(const GUID* package, const GUID* tool, BSTR* text)
{
    if (text)
        *text = nullptr;
    // A stop anywhere in the tree ends the walk with 1.
    const HRESULT result = QueryToolInTree(package, tool, text);
    if (result != S_OK)
        FreeText(text);
    return result == kStop ? S_FALSE : result;
}

HRESULT CvxwEStyle::QueryToolInTree(const GUID* package, const GUID* tool, BSTR* text)
{
    // Only the plug-in's own text may rename the tool: the sub-styles' texts are dropped.
    return AnyZeroWithStop(*this, kStop, m_PluginStyle, VXW_PLUGIN(QueryTool(package, tool, text)), [&](CvxwEStyle* s) {
        BSTR ignored = nullptr;
        const HRESULT answer = s->QueryToolInTree(package, tool, &ignored);
        FreeText(&ignored);
        return answer;
    });
}

STDMETHODIMP CvxwEStyle::QueryCodeGenerator(const GUID* package, const GUID* generator, BSTR* text)
{
    if (text)
        *text = nullptr;
    return Veto(*this, m_PluginStyle, VXW_PLUGIN(QueryCodeGenerator(package, generator, text)), [&](CvxwEStyle* s) {
        BSTR ignored = nullptr;
        const HRESULT answer = s->QueryCodeGenerator(package, generator, &ignored);
        FreeText(&ignored);
        return answer;
    });
}

STDMETHODIMP CvxwEStyle::QueryCommand(const GUID* command) { return AnyOne(*this, m_PluginStyle, VXW_BOTH(QueryCommand(command))); }
STDMETHODIMP CvxwEStyle::GetCommandUI(const GUID* command, BSTR* text, BSTR* helpText, HICON* icon) { return FirstZero(*this, m_PluginStyle, VXW_BOTH(GetCommandUI(command, text, helpText, icon))); }
STDMETHODIMP CvxwEStyle::Reserved19() { return FirstZero(*this, m_PluginStyle, VXW_BOTH(Reserved19())); }

STDMETHODIMP CvxwEStyle::NewTask()
{
    // A style made for a block type starts its task with a block of that type. Only the look-up
    // runs under the manager's lock: the insert takes the task's modification lock, which is
    // taken before the manager's.
    GUID blockType = GUID_NULL;
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing()) {
        CtqSingleLock lock(manager->m_Lock);
        for (CvxwEBaseInfo* entry : manager->m_InfoList)
            if (entry && IsEqualGUID(entry->m_Type, m_ApplicationID) && dynamic_cast<CvxwEBlockInfo*>(entry)) {
                blockType = entry->m_Type;
                break;
            }
    }
    if (!IsEqualGUID(blockType, GUID_NULL) && !IsEqualGUID(m_ApplicationID, GUID_NULL))
        if (IvxwTask* task = TaskOf(m_Task))
            task->InsertBlock(&blockType, 0, nullptr, 1, nullptr);

    HRESULT result = m_PluginStyle ? m_PluginStyle->NewTask() : S_OK;
    const GUID application = GetApplicationID();
    for (CvxwEStyle* sub : m_SubStyles) {
        if (FAILED(result))
            break;
        // A sub-style kept for its application takes part only in a task of that application.
        const bool forApplication = sub->m_TypeInfo && sub->m_TypeInfo->QueryHidden() == S_OK;
        if (forApplication && !IsEqualGUID(sub->GetTypeGuid(), application))
            continue;
        result = sub->NewTask();
    }
    return result;
}

STDMETHODIMP CvxwEStyle::QueryApplySemantics(uint32_t* semantics) { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(QueryApplySemantics(semantics))); }
STDMETHODIMP CvxwEStyle::AdjustFirstRunBlock(uint32_t* firstIndex, DWORD* reasons, IvxwEBlock* const* blocks, ULONG count) { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(AdjustFirstRunBlock(firstIndex, reasons, blocks, count))); }

STDMETHODIMP CvxwEStyle::CreateNewPagesBuilt()
{
    BuildCreateNewList();
    PerPage(*this, VXW_PLUGIN(CreateNewPagesBuilt()), [](HRESULT) { return true; });
    return S_OK;
}

STDMETHODIMP CvxwEStyle::CreateNewPagesCall(void* argument)
{
    // The first failing page style's answer; with no pages the plug-in's.
    HRESULT result = S_OK;
    const bool noPages = m_CreateNewList.empty();
    PerPage(*this, VXW_PLUGIN(CreateNewPagesCall(argument)), [&](HRESULT answer) {
        if (noPages || FAILED(answer))
            result = answer;
        return !FAILED(answer);
    });
    return result;
}

STDMETHODIMP CvxwEStyle::Reserved25() { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(Reserved25())); }

namespace {

// The list position of a wizard page index, checked against the list: a position outside it is
// reported and refused before any entry is read.
bool PagePosition(const std::vector<CvxwEStyle::CreateNewEntry>& list, ULONG index, size_t& position)
{
    position = index >> 16;
    const bool inside = position < list.size();
    VXW_ASSERT_EXPR(u"currentIndex < m_CreateNewList.size()", inside, u"Invalid create new index");
    return inside;
}

}  // namespace

STDMETHODIMP CvxwEStyle::GetNextCreateNewPage(ULONG index, void* record, void* argument)
{
    if (m_CreateNewList.empty()) {
        // The plug-in's own walk, with what the wizard passed; its answer is not the wizard's
        // business.
        if (m_PluginStyle)
            m_PluginStyle->GetNextCreateNewPage(index, record, argument);
        return S_OK;
    }
    // The walk over the list reads and writes the record itself.
    if (!record)
        return E_POINTER;
    auto* page = static_cast<CreateNewPage*>(record);
    size_t position = 0;
    if (!PagePosition(m_CreateNewList, index, position))
        return E_INVALIDARG;
    // Each entry's pages in turn; an entry out of pages hands over to the next one's first page.
    for (;;) {
        const CreateNewEntry& entry = m_CreateNewList[position];
        const bool last = position + 1 == m_CreateNewList.size();
        const uint32_t offset = static_cast<uint32_t>(position) << 16;
        if (entry.style) {
            const HRESULT result = entry.style->m_PluginStyle
                                       ? entry.style->m_PluginStyle->GetNextCreateNewPage(index & 0xFFFF, record, nullptr)
                                       : E_UNEXPECTED;
            if ((page->kind != 0 && result == S_OK) || last) {
                page->pageIndex += offset;
                return result;
            }
        } else if ((index & 0xF) == 0) {
            // The built-in page: its text is shared with the entry, not copied.
            const CreateNewPage& builtIn = entry.record;
            page->kind = builtIn.kind;
            page->pageIndex = builtIn.pageIndex + offset;
            page->guid = builtIn.guid;
            page->value56 = builtIn.value56;
            page->value60 = builtIn.value60;
            page->value20 = builtIn.value20;
            page->value32 = builtIn.value32;
            page->text = builtIn.text;
            page->page = nullptr;
            return S_OK;
        } else if (last) {
            // Nothing follows the built-in page: no page to give.
            return S_OK;
        }
        ++position;
        index = static_cast<ULONG>(position) << 16;
    }
}

STDMETHODIMP CvxwEStyle::CreateNewPageIsActive(ULONG index)
{
    if (m_CreateNewList.empty())
        return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(CreateNewPageIsActive(index)));
    size_t position = 0;
    if (!PagePosition(m_CreateNewList, index, position))
        return E_INVALIDARG;
    CvxwEStyle* owner = m_CreateNewList[position].style;
    if (!owner)
        return S_OK;  // the built-in page needs no plug-in
    return Pass(owner->m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(CreateNewPageIsActive(index & 0xFFFF)));
}

STDMETHODIMP CvxwEStyle::CreateNewPageIsDeactivating(ULONG index, void* argument)
{
    if (m_CreateNewList.empty())
        return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(CreateNewPageIsDeactivating(index & 0xFFFF, argument)));
    size_t position = 0;
    if (!PagePosition(m_CreateNewList, index, position))
        return E_INVALIDARG;
    CvxwEStyle* owner = m_CreateNewList[position].style;
    if (!owner)
        return S_OK;
    return Pass(owner->m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(CreateNewPageIsDeactivating(index & 0xFFFF, argument)));
}

STDMETHODIMP CvxwEStyle::CreateNewPagesDone()
{
    PerPage(*this, VXW_PLUGIN(CreateNewPagesDone()), [](HRESULT) { return true; });
    if (m_Task && m_Task->m_PendingUpdate.exchange(false))
        if (IvxwTask12* task = m_Task->GetTaskInterface())
            task->NotifyHostChanged(0x200);
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetApplicationTexts(BSTR* text1, BSTR* text2, ULONG* value1, ULONG* value2, ULONG* value3)
{
    BSTR* const texts[] = {text1, text2};
    return ApplicationText(*this, texts, text2, m_PluginStyle, VXW_BOTH(GetApplicationTexts(text1, text2, value1, value2, value3)), [&] {
        // The descriptor's registered pair of texts and its values.
        if (!m_TypeInfo)
            return S_FALSE;
        IvxwStyleInfo7* info = m_TypeInfo.get();
        const HRESULT answer = info->GetExtraTexts(text1, text2, nullptr);
        info->GetStyleValues(value1, value2, value3);
        return answer;
    });
}

STDMETHODIMP CvxwEStyle::GetApplicationText1(BSTR* text)
{
    BSTR* const texts[] = {text};
    return ApplicationText(*this, texts, text, m_PluginStyle, VXW_BOTH(GetApplicationText1(text)));
}

STDMETHODIMP CvxwEStyle::GetApplicationText2(BSTR* text)
{
    BSTR* const texts[] = {text};
    return ApplicationText(*this, texts, text, m_PluginStyle, VXW_BOTH(GetApplicationText2(text)));
}

STDMETHODIMP CvxwEStyle::QueryBecomeActive(BSTR* reason) { return All(*this, m_PluginStyle, VXW_BOTH(QueryBecomeActive(reason))); }
STDMETHODIMP CvxwEStyle::QueryValue(ULONG value) { return All(*this, m_PluginStyle, VXW_BOTH(QueryValue(value))); }

STDMETHODIMP CvxwEStyle::StyleReplacing(IUnknown* style)
{
    // A style of this tree replacing it is no news to the tree.
    CtqComPtr<IvxwEStyle> other;
    GUID type = GUID_NULL;
    if (style && SUCCEEDED(style->QueryInterface(tq::uuidof<IvxwEStyle>(), reinterpret_cast<void**>(&other))) && other &&
        SUCCEEDED(other->GetStyleType(&type)) && IsOrContainsStyle(&type) == S_OK)
        return S_OK;
    return Notify(*this, m_PluginStyle, VXW_BOTH(StyleReplacing(style)));
}

// Slots 36, 37: the code path and the style's part of a code-generation phase (the code
// generation visits the sub-styles itself).
STDMETHODIMP CvxwEStyle::GetCodePath(const GUID* engine, ULONG reserved, BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    return Pass(m_PluginStyle, S_FALSE, VXW_PLUGIN(GetCodePath(engine, reserved, path)));
}

STDMETHODIMP CvxwEStyle::GenerateCode(ULONG phase, const GUID* engine, IUnknown* target) { return Pass(m_PluginStyle, S_FALSE, VXW_PLUGIN(GenerateCode(phase, engine, target))); }
STDMETHODIMP CvxwEStyle::Reserved38() { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(Reserved38())); }
STDMETHODIMP CvxwEStyle::Reserved39() { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(Reserved39())); }
STDMETHODIMP CvxwEStyle::Reserved40() { return Pass(m_PluginStyle, E_UNEXPECTED, VXW_PLUGIN(Reserved40())); }

// ---- IvxwStyle2, IvxwStyle3 ----------------------------------------------------------------

STDMETHODIMP CvxwEStyle::SuppressInitializeDialog() { return Pass(m_PluginStyle2, S_OK, VXW_PLUGIN(SuppressInitializeDialog())); }

STDMETHODIMP CvxwEStyle::GetVersionRecord(vxwVersion* record)
{
    if (m_PluginStyle3)
        return m_PluginStyle3->GetVersionRecord(record);
    if (!record)
        return E_POINTER;
    std::memset(record, 0xFF, sizeof *record);
    return S_OK;
}

STDMETHODIMP CvxwEStyle::QuerySaveFlags()
{
    // Only the installation's known task types may ask.
    tq::wstring itemType, assistant;
    if (!vxwGetTaskTypeNames(GetTypeGuid(), itemType, assistant))
        return S_FALSE;
    return Pass(m_PluginStyle3, S_OK, VXW_PLUGIN(QuerySaveFlags()));
}

STDMETHODIMP CvxwEStyle::QueryDataSymbols() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(QueryDataSymbols())); }
STDMETHODIMP CvxwEStyle::Reserved45() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(Reserved45())); }
STDMETHODIMP CvxwEStyle::Reserved46() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(Reserved46())); }
STDMETHODIMP CvxwEStyle::Reserved47() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(Reserved47())); }
STDMETHODIMP CvxwEStyle::Reserved48() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(Reserved48())); }
STDMETHODIMP CvxwEStyle::QueryFixedFrame() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(QueryFixedFrame())); }
STDMETHODIMP CvxwEStyle::Reserved50() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(Reserved50())); }
STDMETHODIMP CvxwEStyle::Reserved51() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(Reserved51())); }
STDMETHODIMP CvxwEStyle::Reserved52() { return Pass(m_PluginStyle3, S_FALSE, VXW_PLUGIN(Reserved52())); }

// ---- IvxwStyle4, IvxwStyle5, IvxwStyle6 ----------------------------------------------------

STDMETHODIMP CvxwEStyle::Reserved53() { return Pass(m_PluginStyle4, S_FALSE, VXW_PLUGIN(Reserved53())); }
STDMETHODIMP CvxwEStyle::Reserved54() { return Pass(m_PluginStyle4, S_OK, VXW_PLUGIN(Reserved54())); }
STDMETHODIMP CvxwEStyle::Reserved55() { return Pass(m_PluginStyle4, S_FALSE, VXW_PLUGIN(Reserved55())); }
STDMETHODIMP CvxwEStyle::UsesViewData(ULONG requestFlag) { return Pass(m_PluginStyle4, S_FALSE, VXW_PLUGIN(UsesViewData(requestFlag))); }

STDMETHODIMP CvxwEStyle::QueryPackage(const GUID* package, vxwVersion packageVersion)
{
    if (!package)
        return E_POINTER;
    // The question is about the package that registered the type.
    CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing();
    const GUID resolved = manager ? manager->ResolvePackageGuid(*package) : *package;
    return AnyZeroWithStop(
        *this, kStop, m_PluginStyle, [&](IvxwStyle* p) {
            if (!m_PluginStyle4)
                return p->QueryPackageV1(&resolved);
            vxwVersion copy = packageVersion;
            return m_PluginStyle4->QueryPackage(&resolved, copy);
        },
        [&](CvxwEStyle* s) { return s->QueryPackage(&resolved, packageVersion); });
}

STDMETHODIMP CvxwEStyle::QueryType(const GUID* package, vxwVersion packageVersion, const GUID* type, vxwVersion typeVersion, void* reserved)
{
    return AnyZeroWithStop(
        *this, kStop, m_PluginStyle, [&](IvxwStyle* p) {
            if (!m_PluginStyle4)
                return p->QueryTypeV1(package, type, reserved);
            vxwVersion packageCopy = packageVersion, typeCopy = typeVersion;
            return m_PluginStyle4->QueryType(package, packageCopy, type, typeCopy, reserved);
        },
        [&](CvxwEStyle* s) { return s->QueryType(package, packageVersion, type, typeVersion, reserved); });
}

STDMETHODIMP CvxwEStyle::OrderBlocksForCodeGeneration(IvxwEBlock** blocks, ULONG count) { return Notify(*this, m_PluginStyle4, VXW_BOTH(OrderBlocksForCodeGeneration(blocks, count))); }
STDMETHODIMP CvxwEStyle::Reserved60() { return FirstZero(*this, m_PluginStyle4, VXW_BOTH(Reserved60())); }
STDMETHODIMP CvxwEStyle::Reserved61() { return FirstZero(*this, m_PluginStyle5, VXW_BOTH(Reserved61())); }
STDMETHODIMP CvxwEStyle::Reserved62() { return FirstZero(*this, m_PluginStyle5, VXW_BOTH(Reserved62())); }
STDMETHODIMP CvxwEStyle::Reserved63() { return FirstZero(*this, m_PluginStyle5, VXW_BOTH(Reserved63())); }
STDMETHODIMP CvxwEStyle::Reserved64() { return All(*this, m_PluginStyle5, VXW_BOTH(Reserved64())); }

STDMETHODIMP CvxwEStyle::ProcessCommandLine(BSTR commandLine, BOOL firstTime)
{
    return ProcessCommandLineV6(commandLine, firstTime);
}

STDMETHODIMP CvxwEStyle::CreateView(ULONG_PTR value, ULONG reserved, IUnknown* outer, IUnknown** view) { return Pass(m_PluginStyle6, S_OK, VXW_PLUGIN(CreateView(value, reserved, outer, view))); }

// ---- IvxwStyle7 ----------------------------------------------------------------------------

STDMETHODIMP CvxwEStyle::OmitsBlockData() { return Pass(m_PluginStyle7, S_OK, VXW_PLUGIN(OmitsBlockData())); }

STDMETHODIMP CvxwEStyle::Shutdown()
{
    // Once per style: the sub-styles, then the plug-in.
    if (m_ShutDown)
        return S_OK;
    m_ShutDown = true;
    for (CvxwEStyle* sub : m_SubStyles)
        sub->Shutdown();
    if (m_PluginStyle7)
        m_PluginStyle7->Shutdown();
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetValue(GUID* value)
{
    if (value)
        *value = GUID_NULL;
    return FirstZero(*this, m_PluginStyle7, VXW_BOTH(GetValue(value)));
}

STDMETHODIMP CvxwEStyle::UsesUniqueDataNames() { return FirstZeroLastResult(*this, m_PluginStyle7, VXW_BOTH(UsesUniqueDataNames())); }
STDMETHODIMP CvxwEStyle::QueryOfflineDataSupport() { return FirstZeroLastResult(*this, m_PluginStyle7, VXW_BOTH(QueryOfflineDataSupport())); }
STDMETHODIMP CvxwEStyle::Reserved72() { return FirstZeroLastResult(*this, m_PluginStyle7, VXW_BOTH(Reserved72())); }
STDMETHODIMP CvxwEStyle::CreatesMissingData() { return FirstZeroLastResult(*this, m_PluginStyle7, VXW_BOTH(CreatesMissingData())); }

STDMETHODIMP CvxwEStyle::GetCodeGenerationMode(const GUID* engine, IUnknown* target, ULONG* mode)
{
    return ApplicationValue(*this, mode, m_PluginStyle7, [&](IvxwStyle7* p, ULONG* value) { return p->GetCodeGenerationMode(engine, target, value); },
                            [&](CvxwEStyle* s, ULONG* value) { return s->GetCodeGenerationMode(engine, target, value); });
}

STDMETHODIMP CvxwEStyle::QueryTitle() { return Pass(m_PluginStyle7, S_FALSE, VXW_PLUGIN(QueryTitle())); }
STDMETHODIMP CvxwEStyle::Reserved76() { return Pass(m_PluginStyle7, S_FALSE, VXW_PLUGIN(Reserved76())); }

STDMETHODIMP CvxwEStyle::GetApplicationText3(BSTR* text)
{
    BSTR* const texts[] = {text};
    return ApplicationText(*this, texts, text, m_PluginStyle7, VXW_BOTH(GetApplicationText3(text)));
}

STDMETHODIMP CvxwEStyle::ProcessCommandLine2(BSTR commandLine, BSTR text, BOOL firstTime)
{
    return ProcessCommandLineV7(commandLine, text, firstTime);
}

STDMETHODIMP CvxwEStyle::GetApplicationName(BSTR* name)
{
    BSTR* const texts[] = {name};
    return ApplicationText(*this, texts, name, m_PluginStyle7, VXW_BOTH(GetApplicationName(name)), [&] { return GetDisplayName(name); },
                           [&] { return GetText1(name); });
}

// ---- IvxwStyle8, IvxwStyle9 ----------------------------------------------------------------

STDMETHODIMP CvxwEStyle::GetExtension(IUnknown** object)
{
    if (m_PluginStyle8)
        return m_PluginStyle8->GetExtension(object);
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return S_FALSE;
}

STDMETHODIMP CvxwEStyle::GetPopupMenuContributor(IUnknown* item, IUnknown** contributor) { return Pass(m_PluginStyle8, S_OK, VXW_PLUGIN(GetPopupMenuContributor(item, contributor))); }

STDMETHODIMP CvxwEStyle::GetDefaultUILayoutFile(BSTR* file)
{
    if (m_PluginStyle9)
        return m_PluginStyle9->GetDefaultUILayoutFile(file);
    if (!file)
        return E_POINTER;
    *file = nullptr;
    return S_FALSE;
}

STDMETHODIMP CvxwEStyle::Reserved83() { return Pass(m_PluginStyle9, S_FALSE, VXW_PLUGIN(Reserved83())); }
STDMETHODIMP CvxwEStyle::BeginCodeGeneration(IUnknown* context, IUnknown* runOptions) { return Pass(m_PluginStyle9, S_OK, VXW_PLUGIN(BeginCodeGeneration(context, runOptions))); }
STDMETHODIMP CvxwEStyle::EndCodeGeneration(IUnknown* context, IUnknown* runOptions) { return Pass(m_PluginStyle9, S_OK, VXW_PLUGIN(EndCodeGeneration(context, runOptions))); }

// ---- IvxwStyle10, IvxwStyle11 --------------------------------------------------------------

STDMETHODIMP CvxwEStyle::Reserved86() { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(Reserved86())); }
STDMETHODIMP CvxwEStyle::Reserved87() { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(Reserved87())); }
STDMETHODIMP CvxwEStyle::Reserved88() { return Pass(m_PluginStyle10, S_OK, VXW_PLUGIN(Reserved88())); }
STDMETHODIMP CvxwEStyle::QueryUserOptions() { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(QueryUserOptions())); }
STDMETHODIMP CvxwEStyle::SetCodeGenerationOptions(IUnknown* options) { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(SetCodeGenerationOptions(options))); }
STDMETHODIMP CvxwEStyle::SuppressWorkAreaUIMenu() { return Pass(m_PluginStyle10, S_OK, VXW_PLUGIN(SuppressWorkAreaUIMenu())); }
STDMETHODIMP CvxwEStyle::Reserved92() { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(Reserved92())); }
STDMETHODIMP CvxwEStyle::CustomizePopupMenu(IUnknown* context, const GUID* contextGuid, IvxPopupMenu** menu, ULONG addFlags, IUnknown* sink) { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(CustomizePopupMenu(context, contextGuid, menu, addFlags, sink))); }
STDMETHODIMP CvxwEStyle::Reserved94() { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(Reserved94())); }
STDMETHODIMP CvxwEStyle::Reserved95() { return Pass(m_PluginStyle10, S_OK, VXW_PLUGIN(Reserved95())); }
STDMETHODIMP CvxwEStyle::TranslateErrorText(const GUID* source, HRESULT code, BSTR* message, BSTR* caption) { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(TranslateErrorText(source, code, message, caption))); }
STDMETHODIMP CvxwEStyle::Reserved97() { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(Reserved97())); }
STDMETHODIMP CvxwEStyle::Reserved98() { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(Reserved98())); }
STDMETHODIMP CvxwEStyle::Query99(void* argument1, void* argument2, void* argument3, void* argument4, void* argument5) { return FirstZeroLastSubStyle(*this, m_PluginStyle10, VXW_BOTH(Query99(argument1, argument2, argument3, argument4, argument5))); }
STDMETHODIMP CvxwEStyle::Reserved100() { return Pass(m_PluginStyle10, S_OK, VXW_PLUGIN(Reserved100())); }
STDMETHODIMP CvxwEStyle::Reserved101() { return Pass(m_PluginStyle10, S_OK, VXW_PLUGIN(Reserved101())); }
STDMETHODIMP CvxwEStyle::Reserved102() { return Pass(m_PluginStyle10, S_OK, VXW_PLUGIN(Reserved102())); }
STDMETHODIMP CvxwEStyle::TranslateToolStatusText(IUnknown* tool, GUID type, BSTR text, ULONG number, BSTR* newText, ULONG* newNumber) { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(TranslateToolStatusText(tool, type, text, number, newText, newNumber))); }
STDMETHODIMP CvxwEStyle::TranslateToolStatusText2(IUnknown* tool, GUID type, BSTR text, ULONG number, BSTR* newText, ULONG* newNumber) { return Pass(m_PluginStyle10, S_FALSE, VXW_PLUGIN(TranslateToolStatusText2(tool, type, text, number, newText, newNumber))); }
STDMETHODIMP CvxwEStyle::QueryMySteps() { return Pass(m_PluginStyle11, S_FALSE, VXW_PLUGIN(QueryMySteps())); }
STDMETHODIMP CvxwEStyle::QueryFileDrop(BSTR path) { return FirstZeroLastSubStyle(*this, m_PluginStyle11, VXW_BOTH(QueryFileDrop(path))); }
STDMETHODIMP CvxwEStyle::Query107(void* argument) { return FirstZeroLastSubStyle(*this, m_PluginStyle11, VXW_BOTH(Query107(argument))); }

// ---- The pop-up menu contributors ----------------------------------------------------------

void CvxwEStyle::GetPopupMenuContributors(std::vector<CtqComPtr<IUnknown>>& out, IUnknown* item)
{
    const auto ask = [&](CvxwEStyle* style) {
        IUnknown* contributor = nullptr;
        if (SUCCEEDED(style->GetPopupMenuContributor(item, &contributor)) && contributor) {
            out.emplace_back(contributor);
            contributor->Release();
        }
    };
    ask(this);
    for (CvxwEStyle* sub : m_SubStyles)
        ask(sub);
}

// ---- IvxwBase3, IvxwBase4 ------------------------------------------------------------------

STDMETHODIMP CvxwEStyle::GetListCopy(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    return CvxwEBase::GetListCopy(parameters, count);
}

STDMETHODIMP CvxwEStyle::NotifyPluginBase3()
{
    CtqComPtr<IvxwBase3> own;
    if (m_PluginObject && SUCCEEDED(m_PluginObject->QueryInterface(tq::uuidof<IvxwBase3>(), reinterpret_cast<void**>(&own))) && own)
        own->NotifyPluginBase3();
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetPluginXml(BSTR* xml)
{
    return GetPluginObjectXml(xml);
}

STDMETHODIMP CvxwEStyle::PassToPluginXml(ULONG_PTR value, ULONG second)
{
    PassToPluginObjectXml(value, second);
    return S_OK;
}
