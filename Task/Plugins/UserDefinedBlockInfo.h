// A user-defined step ("My Step"): a block descriptor that carries a copy of the descriptor of the
// block type it was made from, a type GUID of its own, the place and name the user gave it in the
// My Steps menu, and the block's saved contents. Steps belong to the machine: the plug-in manager
// keeps them (Task/Plugins/MySteps.cpp) and writes them to two files of the shared data folder.
#pragma once

#include <Task/Plugins/EBlockInfo.h>
#include <PluginInterface/vxwUserDefinedInfo.h>

class VXW_INTERNAL CvxwUserDefinedBlockInfo : public CvxwEBlockInfo, public IvxwUserDefinedInfo {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwUserDefinedBlockInfo)
        TQ_INTERFACE_ENTRY(IvxwUserDefinedInfo)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBlockInfo)
    TQ_END_INTERFACE_MAP()

    CvxwUserDefinedBlockInfo();
    ~CvxwUserDefinedBlockInfo() override;

    uint32_t GetKind() const override { return kUserDefinedStepKind; }
    // The block descriptor's record (kind 12, module index -1), then the base type, the menu path
    // and the group. Reading binds the step to no module, whatever index the record holds, and
    // leaves it without insert-block menu paths: the files are shared by every user.
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;

    // Copies every field of a block descriptor into the step through its cache record; the
    // step's own type, module and menu paths are set by the caller afterwards.
    void CopyFrom(CvxwEBlockInfo* base);
    // m_Group, "/" and the name (or the one that is not empty); the menu paths are emptied.
    void RebuildMenuPath();
    // Sets one of the step's texts under the text lock and tells the manager when it changed;
    // the menu path follows the name and the group.
    HRESULT ReplaceText(tq::wstring& member, LPCWSTR value, bool pathFollows, bool buildMissingPath);
    // The data as it stands, with a reference (null when none); nothing is loaded.
    CtqComPtr<ItqStream> CurrentData();
    // Loads the data from the data file when the step has none yet, once (under the My Steps
    // data lock); a step the file holds no data for stays without; a file or copy that fails is
    // reported and leaves the step as it was.
    void LoadMyStepData();
    // Whether the data file was there and the step's data could not be read from it: the file
    // then holds what this process does not, and is not to be replaced by it.
    bool DataLoadFailed();

    // IvxwBaseInfo: steps are made from their data by the task, never by the descriptor.
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR context) override;
    // The block descriptor's queries: the stored name, the group as the folder, the description.
    STDMETHOD(GetMenuFolder)(BSTR* folder) override;

    // IvxwUserDefinedInfo (GetType, GetName and GetDescription answer the block interface too).
    STDMETHOD(GetType)(GUID* type) override { return CvxwEBaseInfo::GetType(type); }
    STDMETHOD(GetBaseType)(GUID* type) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(SetName)(LPCWSTR name) override;
    STDMETHOD(GetDescription)(BSTR* description) override;
    STDMETHOD(SetDescription)(LPCWSTR description) override;
    STDMETHOD(GetGroup)(BSTR* group) override;
    STDMETHOD(SetGroup)(LPCWSTR group) override;
    STDMETHOD(GetData)(ItqStream** data) override;
    STDMETHOD(SetData)(ItqStream* data) override;

    GUID m_BaseType = GUID_NULL;
    tq::wstring m_MenuPath;
    tq::wstring m_Group;

private:
    // One reference, may be null; guarded by the My Steps data lock, like the flag that says the
    // data file was read for the step.
    CtqComPtr<ItqStream> m_Data;
    bool m_DataLoadTried = false;
    bool m_DataLoadFailed = false;
};

// The registry form of a GUID ("{...}"), the name of a step's data sub-stream.
VXW_INTERNAL tq::wstring vxwMyStepDataName(const GUID& type);
// Whether anything stands under the name: a file, a folder, or a link to nothing. Only a name
// that is not there at all means "no file"; anything else that cannot be read is damage.
VXW_INTERNAL bool vxwMyStepsNameIsThere(const tq::wstring& path);
