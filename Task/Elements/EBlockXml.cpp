// The block's "<Step>" element of the project's XML export: its texts, identities, timing, the
// plug-in's own XML, its connected inputs, its outputs, its bound parameters and the steps it
// loops, one element a line, without attributes or indentation.
#include <Task/Elements/EBlock.h>

#include <locale>
#include <sstream>
#include <string>

#include <Task/Data/EData.h>
#include <Task/Elements/EParamData.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>

namespace {

tq::wstring Widen(const std::string& text)
{
    return tq::wstring(text.begin(), text.end());
}

// The stream's default form of a double (six significant digits), never the user's locale.
tq::wstring Number(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return Widen(out.str());
}

void Element(tq::wstring& out, const char16_t* tag, const tq::wstring& value)
{
    out += u"<";
    out += tag;
    out += u">";
    out += value;
    out += u"</";
    out += tag;
    out += u">\n";
}

tq::wstring NameOf(CvxwEData* data)
{
    BSTR name = nullptr;
    if (data)
        data->GetName(&name);
    tq::wstring text = name ? tq::wstring(name) : tq::wstring();
    SysFreeString(name);
    return text;
}

}  // namespace

void CvxwEBlock::WriteXml(tq::wstring& out)
{
    out += u"<Step>\n";
    Element(out, u"Name", vxwXmlEscape(GetNameText()));
    BSTR description = nullptr;
    GetDescription(&description);
    Element(out, u"Description", vxwXmlEscape(description ? tq::wstring(description) : tq::wstring()));
    SysFreeString(description);
    GUID type = GUID_NULL;
    if (m_Info)
        type = m_Info->m_Type;
    Element(out, u"Type", tqStringFromGuid(type));
    Element(out, u"ID", tqStringFromGuid(m_BlockID));
    Element(out, u"PreDelay", Widen(std::to_string(m_PreDelay)));
    Element(out, u"PostDelay", Widen(std::to_string(m_PostDelay)));
    Element(out, u"UpdateRate", Number(m_UpdateRate));
    BSTR xml = nullptr;
    if (SUCCEEDED(GetPluginObjectXml(&xml)) && xml)
        out += xml;
    SysFreeString(xml);

    out += u"<Inputs>\n";
    for (const auto& input : std::vector<CtqComPtr<CvxwEData>>(m_Inputs))
        if (input)
            Element(out, u"Signal", vxwXmlEscape(NameOf(input.get())));
    out += u"</Inputs>\n";

    out += u"<Outputs>\n";
    for (const auto& output : CopyOutputs())
        if (output)
            output->DescribeXml(out);
    out += u"</Outputs>\n";

    out += u"<BoundParameters>\n";
    {
        CtqSingleLock lock(m_BlockLock);
        for (const auto& [name, parameter] : m_BindableParameters) {
            if (!parameter)
                continue;
            bool bound = false;
            {
                CtqSingleLock parameterLock(parameter->m_Lock);
                bound = parameter->m_BoundData != nullptr;
            }
            if (bound)
                Element(out, u"BoundParameter", vxwXmlEscape(name));
        }
    }
    out += u"</BoundParameters>\n";

    const std::set<CvxwEBlock*> looped = GetLoopedBlocks();
    if (!looped.empty()) {
        out += u"<LoopedSteps>\n";
        for (CvxwEBlock* block : looped)
            Element(out, u"LoopedStep", vxwXmlEscape(block->GetNameText()));
        out += u"</LoopedSteps>\n";
    }
    out += u"</Step>\n";
}
