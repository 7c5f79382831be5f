// The entry of one registered code generator: what the menus show of it (its name, description
// and icons) and the generator's interface once its plug-in is loaded. A plain object owned by the
// plug-in manager's code-generator list; the entry at position n has the ID 0x8000 + n.
//
// What the menus read is here; binding the entry to a registered generator, its cache record and
// the guarded access to the generator come with code-generator registration.
#pragma once

#include <tqgdi/tqgdi.h>
#include <tq/wstring.h>

#include <Task/Cacheable.h>

class VXW_INTERNAL CvxwECodeGenerator : public CvxwCacheable {
public:
    CvxwECodeGenerator();
    ~CvxwECodeGenerator() override;

    // Has the generator's module registered again when the entry holds no generator.
    void EnsureLoaded() override;
    uint32_t GetKind() const override { return kCodeGeneratorKind; }

    tq::wstring m_Name;
    tq::wstring m_Description;
    // Empty as made; when not empty the entry keeps no icons.
    tq::wstring m_Text3;
    CtqIcon m_SmallIcon;
    CtqIcon m_LargeIcon;
    GUID m_Guid = GUID_NULL;
    // The plug-in's code-generator object; a reference, null until its plug-in is loaded.
    IUnknown* m_CodeGenerator = nullptr;
    GUID m_Package = GUID_NULL;
};
