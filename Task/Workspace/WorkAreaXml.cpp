// The page's element of a project's XML export. There is no reader: the export is one-way.
#include <Task/Workspace/WorkArea.h>

#include <Task/Data/OfflineDataGroup.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Styles/ToolManager.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

void CvxwWorkArea::WriteXml(tq::wstring& out)
{
    tq::wstring name;
    tq::wstring description;
    bool processesLoggedData = false;
    CtqComPtr<IvxwOfflineDataGroup> activeLog;
    {
        CtqSingleLock lock(m_Lock);
        name = m_Name;
        description = m_Description;
        processesLoggedData = m_ProcessesLoggedData;
        activeLog = m_ActiveLog;
    }
    out += u"<WorkArea>\n";
    out += u"<ID>" + tqStringFromGuid(m_ID) + u"</ID>\n";
    out += u"<Name>" + vxwXmlEscape(name) + u"</Name>\n";
    out += u"<Description>" + vxwXmlEscape(description) + u"</Description>\n";
    out += u"<ProcessesLoggedData>";
    out += processesLoggedData ? u"True" : u"False";
    out += u"</ProcessesLoggedData>\n";
    // The group's name is read outside the page's lock: the group takes its own.
    if (const CtqComPtr<CvxwOfflineDataGroup> log = CvxwOfflineDataGroup::FromUnknown(activeLog))
        out += u"<ActiveLog>" + vxwXmlEscape(log->GetName()) + u"</ActiveLog>\n";
    out += u"<Steps>\n";
    // Walked without the list's lock: the caller's task lock keeps the list as it is.
    if (m_BlockList)
        for (const auto& block : m_BlockList->m_Blocks)
            if (block)
                block->WriteXml(out);
    out += u"</Steps>\n";
    if (m_SessionManager)
        m_SessionManager->WriteXml(out);
    if (m_ToolManager)
        m_ToolManager->WriteXml(out);
    out += u"</WorkArea>\n";
}
