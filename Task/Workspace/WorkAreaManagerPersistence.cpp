// The manager's part of the task's stream and of its XML export. With a style that keeps several
// pages they are stored one by one below "vxwWorkAreaInfo", with their count and the active
// page's index; otherwise only the active page's blocks, session items, tools and run
// configuration stand flat in the task's chunk, the form of streams from before there were pages.
#include <Task/Workspace/WorkAreaManager.h>

#include <string>

#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/ChunkNames.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// Stream flags: element parts in place instead of in named sub-streams, and the active page
// alone in the flat form.
constexpr DWORD kInPlaceFlag = 0x8;
constexpr DWORD kOnlyActiveWorkArea = 0x1000;
// A stream of several pages read under a style that keeps one.
constexpr HRESULT kPagesNotSupported = static_cast<HRESULT>(0x80040104);
// "This task uses packages that are not installed:%1..." and the framework's core steps package.
constexpr UINT kMissingPackagesText = 131;
constexpr UINT kCoreStepsText = 175;

const char16_t* const kInfoPart = u"vxwWorkAreaInfo";
const char16_t* const kBlocksPart = u"vxwBlocks";
const char16_t* const kSessionsPart = u"vxwSessionManager";
const char16_t* const kRunConfigurationPart = u"vxwExecutionConfig";

tq::wstring PagePartName(uint32_t index)
{
    return vxwChunks::Numbered(u"vxwWorkArea:", index);
}

using vxwChunks::CreatePart;
using vxwChunks::OpenPart;

void ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        tq::ThrowHr(hr);
}

}  // namespace

HRESULT CvxwWorkAreaManager::Write(CvxwOutStream& out)
{
    const Area shown = GetActiveWorkArea();
    const std::vector<Area> pages = CopyList();
    // The page the user sees is kept as the saved one for the whole write (the task drops hints
    // meanwhile, and the pages' writers ask for it), and is active again on every path.
    const ActiveSwitch user(*this, shown.get());
    const DWORD flags = out.GetFlags();

    if (WorkAreasSupported() && !(flags & kOnlyActiveWorkArea)) {
        const CtqComPtr<ItqStream> info = CreatePart(out, kInfoPart);
        if (!info) {
            VXW_ASSERT_EXPR(u"subStream", false, u"Failed to create substream");
            return E_FAIL;
        }
        CvxwOutStream infoOut(info, out.GetContext(), flags);
        const uint32_t count = static_cast<uint32_t>(pages.size());
        uint32_t active = count;
        for (uint32_t i = 0; i < count && active == count; ++i)
            if (pages[i].get() == shown.get())
                active = i;
        infoOut << count << active;
        for (uint32_t i = 0; i < count; ++i) {
            const CtqComPtr<ItqStream> part = CreatePart(infoOut, PagePartName(i).c_str());
            if (!part)
                return E_FAIL;
            CvxwOutStream pageOut(part, infoOut.GetContext(), infoOut.GetFlags());
            // What the elements' writers look up through the active page is the page written.
            const ActiveSwitch written(*this, pages[i].get());
            const HRESULT hr = pages[i]->Save(pageOut);
            // A page that could not be written whole would be missing at the next load.
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    if (pages.size() != 1 && !(flags & kOnlyActiveWorkArea))
        VXW_ASSERT_EXPR(u"(workAreas.size() == 1) || (ar.m_Flags & vxwOnlyActiveWorkArea)", false,
                        u"Multiple work areas without work area support.");
    if (!shown || !shown->m_BlockList || !shown->GetSessionManager() || !shown->GetToolManager())
        return E_FAIL;
    HRESULT hr = S_OK;
    if (flags & kInPlaceFlag) {
        hr = shown->m_BlockList->DoWrite(out);
    } else {
        const CtqComPtr<ItqStream> part = CreatePart(out, kBlocksPart);
        if (!part)
            return E_FAIL;
        CvxwOutStream blocks(part, out.GetContext(), flags);
        hr = shown->m_BlockList->DoWrite(blocks);
    }
    if (FAILED(hr))
        return hr;
    hr = shown->GetSessionManager()->Write(&out);
    if (FAILED(hr))
        return hr;
    hr = shown->GetToolManager()->Write(out);
    if (FAILED(hr))
        return hr;
    const CtqComPtr<ItqStream> part = CreatePart(out, kRunConfigurationPart);
    if (!part)
        return E_FAIL;
    CvxwOutStream configuration(part, out.GetContext(), flags);
    if (CvxwExecutionEngine* engine = shown->GetExecutionEngine())
        return engine->WriteRunConfiguration(configuration);
    return S_OK;
}

HRESULT CvxwWorkAreaManager::Read(CvxwInStream& in)
{
    const DWORD flags = in.GetFlags();
    const CtqComPtr<ItqStream> info = OpenPart(in, kInfoPart);
    if (!info) {
        // The flat form: into the active page; the other pages stay as they are.
        const Area page = GetActiveWorkArea();
        if (!page || !page->m_BlockList || !page->GetSessionManager() || !page->GetToolManager())
            tq::ThrowHr(E_FAIL);
        if (flags & kInPlaceFlag) {
            ThrowIfFailed(page->m_BlockList->DoRead(in));
        } else {
            const CtqComPtr<ItqStream> part = OpenPart(in, kBlocksPart);
            if (!part)
                tq::ThrowHr(E_FAIL);
            CvxwInStream blocks(part, in.GetContext(), flags);
            ThrowIfFailed(page->m_BlockList->DoRead(blocks));
        }
        if (flags & kInPlaceFlag) {
            ThrowIfFailed(page->GetSessionManager()->Read(&in));
        } else {
            const CtqComPtr<ItqStream> part = OpenPart(in, kSessionsPart);
            if (!part)
                tq::ThrowHr(E_FAIL);
            CvxwInStream sessions(part, in.GetContext(), flags);
            ThrowIfFailed(page->GetSessionManager()->Read(&sessions));
        }
        // Such a stream keeps no layout: the page's own no longer fits what was read.
        page->SetUILayout(nullptr);
        ThrowIfFailed(page->GetToolManager()->Read(in));
        if (const CtqComPtr<ItqStream> part = OpenPart(in, kRunConfigurationPart)) {
            CvxwInStream configuration(part, in.GetContext(), flags);
            if (CvxwExecutionEngine* engine = page->GetExecutionEngine())
                ThrowIfFailed(engine->ReadRunConfiguration(configuration));
        }
        return S_OK;
    }

    if (!WorkAreasSupported()) {
        // The list of the one package the stream needs: the framework's core steps.
        const tq::wstring packages = u"\n\n1) " + vxwLoadResourceString(kCoreStepsText) + u"\n";
        tq::wstring message = tqFormatResourceString(g_ResourceModule.load(), kMissingPackagesText, packages.c_str());
        tq::wstring caption;
        if (m_Task)
            m_Task->ReportError(&kvxwTaskErrorSource, kPagesNotSupported, 5, message, 0, caption, 1, true);
        tq::ThrowHr(kPagesNotSupported);
    }

    // Everything stored is checked before a page is made or taken: a damaged stream leaves the
    // pages as they were.
    CvxwInStream infoIn(info, in.GetContext(), flags);
    uint32_t count = 0;
    int32_t active = 0;
    infoIn >> count >> active;
    if (count == 0 || active < 0 || static_cast<uint32_t>(active) >= count)
        tq::ThrowHr(E_FAIL);
    std::vector<CtqComPtr<ItqStream>> parts;
    for (uint32_t i = 0; i < count; ++i) {
        CtqComPtr<ItqStream> part = OpenPart(infoIn, PagePartName(i).c_str());
        if (!part)
            tq::ThrowHr(E_FAIL);
        parts.push_back(std::move(part));
    }

    // A page for the read: empty texts, live data; initialised before any lock is taken.
    const auto newPage = [this] {
        const Area page = NewWorkArea();
        page->Init(m_Task, tq::wstring(), tq::wstring(), false);
        return page;
    };
    // While the pages are read the active page is the one being read, else the placeholder.
    const Area placeholder = newPage();
    std::vector<Area> had;
    Area previous;
    {
        CtqSingleLock lock(m_Lock);
        had = m_WorkAreas;
        previous = m_ActiveWorkArea;
        m_ActiveWorkArea = placeholder;
    }
    std::vector<Area> made;
    try {
        for (uint32_t i = 0; i < count; ++i) {
            CvxwInStream pageIn(parts[i], infoIn.GetContext(), infoIn.GetFlags());
            // The pages there are receive the stored ones in order and keep their identity.
            Area page;
            {
                CtqSingleLock lock(m_Lock);
                if (!m_WorkAreas.empty()) {
                    page = m_WorkAreas.front();
                    m_WorkAreas.erase(m_WorkAreas.begin());
                }
            }
            if (!page) {
                page = newPage();
                made.push_back(page);
            }
            {
                CtqSingleLock lock(m_Lock);
                m_LoadingWorkAreas.push_back(page);
                m_ActiveWorkArea = page;
            }
            const HRESULT hr = page->Load(pageIn);
            {
                CtqSingleLock lock(m_Lock);
                m_ActiveWorkArea = placeholder;
            }
            ThrowIfFailed(hr);
        }
    } catch (...) {
        // Back to the pages there were, with an active one, so that the task's loader can empty
        // the task; the pages made for the read go.
        {
            CtqSingleLock lock(m_Lock);
            m_WorkAreas = had;
            m_LoadingWorkAreas.clear();
            bool listed = false;
            for (const Area& page : m_WorkAreas)
                listed = listed || page.get() == previous.get();
            m_ActiveWorkArea = listed ? previous : m_WorkAreas.empty() ? Area() : m_WorkAreas.front();
        }
        placeholder->Cleanup(1, false);
        for (const Area& page : made)
            page->Cleanup();
        throw;
    }

    std::vector<Area> aside;
    {
        CtqSingleLock lock(m_Lock);
        aside.swap(m_WorkAreas);
        m_WorkAreas.swap(m_LoadingWorkAreas);
        m_ActiveWorkArea = m_WorkAreas[static_cast<size_t>(active)];
    }
    placeholder->Cleanup(1, false);
    return S_OK;
}

void CvxwWorkAreaManager::WriteXml(tq::wstring& out)
{
    std::vector<Area> pages;
    Area active;
    {
        CtqSingleLock lock(m_Lock);
        pages = m_WorkAreas;
        active = m_ActiveWorkArea;
    }
    out += u"<WorkAreas>\n";
    out += u"<ActiveWorkArea>" + vxwXmlEscape(active ? active->GetName() : tq::wstring()) + u"</ActiveWorkArea>\n";
    for (const Area& page : pages)
        page->WriteXml(out);
    out += u"</WorkAreas>\n";
}
