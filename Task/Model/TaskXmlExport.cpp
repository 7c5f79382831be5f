// The project's XML export: a one-way text with the task's frame around the parts that the active
// style, the external inputs, the tools and the work areas write, in that order. Each literal
// carries its own line end; names are escaped, the plug-ins' own XML is written as they give it.
#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/EData.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

namespace {

// The export's notification: the style's plug-in object is told through its base chain's
// argument-less notification (when it has one), then each sub-style is; the answers are not used.
void NotifyStyleOfExport(CvxwEStyle* style)
{
    if (!style)
        return;
    CtqComPtr<IvxwBase3> base3;
    if (style->m_PluginObject)
        style->m_PluginObject->QueryInterface(tq::uuidof<IvxwBase3>(), reinterpret_cast<void**>(&base3));
    if (base3)
        base3->NotifyPluginBase3();
    for (CvxwEStyle* sub : style->m_SubStyles)
        NotifyStyleOfExport(sub);
}

void WriteWorkAreaXml(CvxwWorkArea& area, tq::wstring& out)
{
    out += u"<WorkArea>\n";
    out += u"<ID>" + tqStringFromGuid(area.GetID()) + u"</ID>\n";
    out += u"<Name>" + vxwXmlEscape(area.GetName()) + u"</Name>\n";
    out += u"<Description>" + vxwXmlEscape(area.m_Description) + u"</Description>\n";
    out += u"<ProcessesLoggedData>";
    out += area.ProcessesLoggedData() == S_OK ? u"True" : u"False";
    out += u"</ProcessesLoggedData>\n";
    if (const CtqComPtr<IvxwOfflineDataGroup> log = area.GetActiveLog()) {
        BSTR name = nullptr;
        log->GetName(&name);
        out += u"<ActiveLog>" + vxwXmlEscape(vxwTaskDetail::BstrText(name)) + u"</ActiveLog>\n";
        SysFreeString(name);
    }
    out += u"<Steps>\n";
    // The caller's task lock keeps the list as it is.
    if (area.m_BlockList)
        for (const CtqComPtr<CvxwEBlock>& block : area.m_BlockList->AccessList(false))
            if (block)
                block->WriteXml(out);
    out += u"</Steps>\n";
    // The session items' and the tools' fragments come with them: none is made in this build.
    out += u"</WorkArea>\n";
}

void WriteWorkAreasXml(CvxwWorkAreaManager* manager, tq::wstring& out)
{
    if (!manager)
        return;
    // The caller's task lock keeps the list as it is.
    const CtqComPtr<CTQComObject<CvxwWorkArea>> active = manager->GetActiveWorkArea();
    const tq::wstring activeName = active ? active->GetName() : tq::wstring();
    out += u"<WorkAreas>\n";
    out += u"<ActiveWorkArea>" + vxwXmlEscape(activeName) + u"</ActiveWorkArea>\n";
    const size_t count = manager->GetWorkAreaCount();
    for (size_t i = 0; i < count; ++i)
        if (const CtqComPtr<CTQComObject<CvxwWorkArea>> area = manager->GetWorkArea(i))
            WriteWorkAreaXml(*area, out);
    out += u"</WorkAreas>\n";
}

}  // namespace

void CvxwTask::WriteProjectXml(tq::wstring& out)
{
    out += u"<ProjectParameters>\n";
    out += u"<ProjectName>" + vxwXmlEscape(GetPersistenceParts().GetTaskName(*this)) + u"</ProjectName>\n";
    out += u"<ExportTime>" + vxwXmlEscape(tqGetLocalTimeString(tqTimeForm::Milliseconds)) + u"</ExportTime>\n";
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    if (style)
        style->WriteXml(out);
    for (const CtqComPtr<CvxwEData>& input : GetExternalInputs())
        if (input)
            input->DescribeXml(out);
    NotifyStyleOfExport(style.get());
    // The shared tools; a manager without tools writes nothing.
    m_ToolManager.WriteXml(out);
    WriteWorkAreasXml(m_WorkAreaManager, out);
    out += u"</ProjectParameters>\n";
}
