// The code-generator entry.
#include <Task/Plugins/ECodeGenerator.h>

#include <tqstream/tqtypedstream.h>

#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

CvxwECodeGenerator::CvxwECodeGenerator() : m_SmallIcon(nullptr, false), m_LargeIcon(nullptr, false) {}

CvxwECodeGenerator::~CvxwECodeGenerator() = default;

void CvxwECodeGenerator::EnsureLoaded()
{
    LoadOnDemand([this] { return m_CodeGenerator != nullptr; });
}

void CvxwECodeGenerator::Init(IUnknown* generator, const GUID& package)
{
    m_CodeGenerator = generator;
    m_Name.clear();
    m_Description.clear();
    CtqComPtr<IvxwCodeGenerator> described;
    if (generator)
        generator->QueryInterface(&described);
    if (described) {
        BSTR text = nullptr;
        if (FAILED(described->GetName(&text))) {
            SysFreeString(text);
            text = nullptr;
        }
        m_Name = vxwinfo::TakeText(text);
        text = nullptr;
        if (FAILED(described->GetDescription(&text))) {
            SysFreeString(text);
            text = nullptr;
        }
        m_Description = vxwinfo::TakeText(text);
    }
    if (m_Text3.empty()) {
        CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing();
        const bool refresh = manager && manager->m_Loading;
        if (!m_SmallIcon.GetIcon() || refresh) {
            HICON small = nullptr;
            HICON large = nullptr;
            if (described) {
                described->GetSmallIcon(&small);
                described->GetLargeIcon(&large);
            }
            m_SmallIcon.SetIcon(small, false);
            m_LargeIcon.SetIcon(large, false);
        }
    }
    m_Package = package;
}

IUnknown* CvxwECodeGenerator::operator->()
{
    EnsureLoaded();
    VXW_ASSERT_EXPR(u"m_CodeGenerator", m_CodeGenerator != nullptr, u"Loading of plugin probably failed.");
    return m_CodeGenerator;
}

void CvxwECodeGenerator::Write(CvxwOutStream& out)
{
    CvxwCacheable::Write(out);
    out << m_Guid << m_Name << m_Description << m_Text3;
    if (m_Text3.empty()) {
        tqWriteIcon(m_SmallIcon, out);
        tqWriteIcon(m_LargeIcon, out);
    }
    out << m_Package;
}

void CvxwECodeGenerator::Read(CvxwInStream& in)
{
    CvxwCacheable::Read(in);
    in >> m_Guid >> m_Name >> m_Description >> m_Text3;
    if (m_Text3.empty()) {
        // Icons read back are the entry's own.
        tqReadIcon(m_SmallIcon, in);
        tqReadIcon(m_LargeIcon, in);
    }
    in >> m_Package;
}
