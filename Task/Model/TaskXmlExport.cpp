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
    if (m_WorkAreaManager)
        m_WorkAreaManager->WriteXml(out);
    out += u"</ProjectParameters>\n";
}
