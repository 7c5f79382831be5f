// The entry of one registered code generator: what the menus show of it (name, description,
// icons), its identity and package, and the plug-in's generator object once its module is loaded.
// A plain object owned by the plug-in manager's code-generator list, where its position n gives
// it the ID 0x8000 + n; kept in the plug-in cache like the type descriptors.
#pragma once

#include <atomic>

#include <tqcom/tqcom.h>
#include <tqgdi/tqgdi.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwPlugin.h>
#include <Task/Plugins/Cacheable.h>

class VXW_INTERNAL CvxwECodeGenerator : public CvxwCacheable {
public:
    CvxwECodeGenerator();
    ~CvxwECodeGenerator() override;

    uint32_t GetKind() const override { return kCodeGeneratorKind; }
    // Loads the entry's module when it holds no generator object: once, also when threads race
    // for it (under the manager's lock and load lock, as the descriptors do).
    void EnsureLoaded() override;
    // The cacheable part, then the GUID, the name, the description, the third text, the small and
    // the large icon (only when the third text is empty) and the package. Stream failures throw.
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;

    // Binds the entry to the plug-in's generator (holding it instead of the one before) and takes
    // its name, description and, unless the entry has icons already and the manager is not
    // loading its plug-ins, its icons (which stay the generator's). It does not fail.
    void Init(IUnknown* generator, const GUID& package);

    // The generator object, its module loaded when needed; reported and null when that failed.
    // Both forms are the same guarded pointer (never a reference, as the load may fail).
    IUnknown* operator->();
    IUnknown* operator*() { return operator->(); }

    tq::wstring m_Name;
    tq::wstring m_Description;
    // Empty in entries the manager makes; an entry with one keeps no icons in its cache record.
    tq::wstring m_Text3;
    CtqIcon m_SmallIcon;
    CtqIcon m_LargeIcon;
    GUID m_Guid = GUID_NULL;
    // The plug-in's generator object; null until its module registered it.
    CtqComPtr<IUnknown> m_CodeGenerator;
    GUID m_Package = GUID_NULL;
};
