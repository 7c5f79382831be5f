// The tool type descriptor.
#include <Task/Plugins/EToolInfo.h>

#include <tqstream/tqtypedstream.h>

using namespace vxwinfo;

CvxwEToolInfo::CvxwEToolInfo() = default;
CvxwEToolInfo::~CvxwEToolInfo() = default;

void CvxwEToolInfo::Init(IUnknown* object, uint32_t aggregated, const GUID& package)
{
    CvxwEBaseInfo::Init(object, aggregated, package);
    TakeKindInterface(&m_ToolInfo);
    // Without the tool interface the descriptor keeps its initial answers, such as modes 255 and
    // tool kind 2.
    if (!m_ToolInfo)
        return;
    CtqComPtr<IUnknown> extension;
    object->QueryInterface(IID_IvxwToolExtension, reinterpret_cast<void**>(&extension));
    // Settled before the try block, so a text that fails to arrive cannot lose the extension flag.
    m_HasExtension = extension != nullptr;
    try {
        m_MenuFolder = AskText([&](BSTR* t) { return m_ToolInfo->GetMenuFolder(t); });
        // The path is folder, slash, name: folder "A" and name "B" give "A/B", while an empty
        // folder gives just "B" with no leading slash.
        m_MenuPath = m_MenuFolder;
        if (!m_MenuPath.empty())
            m_MenuPath += u'/';
        m_Name = AskText([&](BSTR* t) { return m_ToolInfo->GetName(t); });
        m_MenuPath += m_Name;
        m_Description = AskText([&](BSTR* t) { return m_ToolInfo->GetDescription(t); });
        CtqComPtr<IvxwToolInfo2> info2;
        object->QueryInterface(&info2);
        // The numbered interfaces are optional. An object that lacks one leaves the members it
        // would have answered at their initial values.
        if (info2) {
            m_ToolFlagA = info2->QueryToolFlagA() == S_OK;
            m_ToolFlagB = info2->QueryToolFlagB() == S_OK;
            info2->GetModes(&m_Modes);
            m_ToolFlagC = info2->QueryToolFlagC() == S_OK;
        }
        CtqComPtr<IvxwToolInfo3> info3;
        object->QueryInterface(&info3);
        if (info3)
            m_ToolFlagD = info3->QueryToolFlagD() == S_OK;
        CtqComPtr<IvxwToolInfo4> info4;
        object->QueryInterface(&info4);
        if (info4) {
            info4->GetToolKind(&m_ToolKind, &m_ToolKindID);
            // Flag B forces bit 0 on and bit 1 off in the kind: 2 becomes 1, and 6 becomes 5. This
            // relies on info2 having been asked first, since m_ToolFlagB comes from there.
            if (m_ToolFlagB)
                m_ToolKind = (m_ToolKind & ~2u) | 1u;
            info4->GetToolValue(&m_ToolValue);
        }
        CtqComPtr<IvxwToolInfo5> info5;
        object->QueryInterface(&info5);
        if (info5) {
            m_InToolMenu = info5->QueryInToolMenu() == S_OK;
            m_ToolFlagE = info5->QueryToolFlagE() == S_OK;
        }
    } catch (...) {
        // The tool keeps what it was given.
    }
}

void CvxwEToolInfo::Write(CvxwOutStream& out)
{
    CvxwEBaseInfo::Write(out);
    // Read takes these values back by position, so a change of order or count here needs the same
    // change there.
    out << m_MenuPath << m_Description << m_Name << m_MenuFolder;
    WriteFlag(out, m_ToolFlagA);
    WriteFlag(out, m_ToolFlagB);
    out << m_Modes;
    WriteFlag(out, m_InToolMenu);
    WriteFlag(out, m_ToolFlagE);
    WriteFlag(out, m_HasExtension);
}

void CvxwEToolInfo::Read(CvxwInStream& in)
{
    CvxwEBaseInfo::Read(in);
    in >> m_MenuPath >> m_Description >> m_Name >> m_MenuFolder;
    // The tool kind is not in the stream and stays at 2, whose bit 0 is clear, so after a Read the
    // stored flag B alone decides what QueryToolFlagB answers.
    m_ToolFlagA = ReadFlag(in);
    m_ToolFlagB = ReadFlag(in);
    in >> m_Modes;
    m_InToolMenu = ReadFlag(in);
    m_ToolFlagE = ReadFlag(in);
    m_HasExtension = ReadFlag(in);
}

STDMETHODIMP CvxwEToolInfo::GetName(BSTR* name)
{
    return CopyText(m_Name, name);
}

STDMETHODIMP CvxwEToolInfo::GetMenuFolder(BSTR* folder)
{
    return CopyText(m_MenuFolder, folder);
}

STDMETHODIMP CvxwEToolInfo::GetDescription(BSTR* description)
{
    return CopyText(m_Description, description);
}

STDMETHODIMP CvxwEToolInfo::QueryToolFlagA()
{
    return Answer(m_ToolFlagA);
}

STDMETHODIMP CvxwEToolInfo::QueryToolFlagB()
{
    // Either source is enough: the flag from IvxwToolInfo2, or bit 0 of the kind from
    // IvxwToolInfo4. A tool of kind 3 answers yes even with the flag clear.
    return Answer(m_ToolFlagB || (m_ToolKind & 1u) != 0);
}

STDMETHODIMP CvxwEToolInfo::GetModes(ULONG* modes)
{
    if (!modes)
        return E_POINTER;
    *modes = m_Modes;
    return S_OK;
}

STDMETHODIMP CvxwEToolInfo::QueryToolFlagC()
{
    return Answer(m_ToolFlagC);
}

STDMETHODIMP CvxwEToolInfo::QueryToolFlagD()
{
    return Answer(m_ToolFlagD);
}

STDMETHODIMP CvxwEToolInfo::GetToolKind(ULONG* kind, GUID* kindID)
{
    if (!kind || !kindID)
        return E_POINTER;
    *kind = m_ToolKind;
    *kindID = m_ToolKindID;
    return S_OK;
}

STDMETHODIMP CvxwEToolInfo::GetToolValue(ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = m_ToolValue;
    return S_OK;
}

STDMETHODIMP CvxwEToolInfo::QueryInToolMenu()
{
    return Answer(m_InToolMenu);
}

STDMETHODIMP CvxwEToolInfo::QueryToolFlagE()
{
    // Yes whatever the registration object said; the stored answer is kept for the cache.
    return S_OK;
}
