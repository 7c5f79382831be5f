// The code-generator entry.
#include <Task/ECodeGenerator.h>

// Starts an entry with no icons and no generator, gives the generator reference back at
// destruction, and loads on demand.
CvxwECodeGenerator::CvxwECodeGenerator() : m_SmallIcon(nullptr, false), m_LargeIcon(nullptr, false) {}

CvxwECodeGenerator::~CvxwECodeGenerator()
{
    IUnknown* generator = m_CodeGenerator;
    m_CodeGenerator = nullptr;
    if (generator)
        generator->Release();
}

void CvxwECodeGenerator::EnsureLoaded()
{
    if (!m_CodeGenerator)
        Load();
}
