// Programmatic parameters: the framework's wrapper around a parameter object that a plug-in
// declares on its element, and the ordered list of them that an element (and each parameter, for
// its children and its group members) keeps, with the list's stream format.
//
// Parameters form a forest. A parameter sits in at most one list: its owner's top-level list, its
// parent's children or its group's members. The lists hold the references; the owner, the parent
// and the group are back pointers, cleared when the parameter leaves its list and when its owner or
// its parent ends, so a parameter that a plug-in or a data binding keeps answers as one without
// them.
//
// Lock order: a parameter's lock before its parent's (or group's); no parameter lock is held while
// a data's binding operations run. A parameter's lists change only under its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwProgrammaticParameter.h>

class CvxwEBase;
class CvxwTask;
class CtqInStream;
class CtqOutStream;
class CvxwEProgrammaticParameter;

// Parameter lists nest no deeper than this in a stored list.
constexpr int kvxwMaxParameterNesting = 64;

class VXW_INTERNAL CvxwProgrammaticParameterList : public std::vector<CtqComPtr<CvxwEProgrammaticParameter>> {
public:
    CvxwProgrammaticParameterList() = default;
    CvxwProgrammaticParameterList(const CvxwProgrammaticParameterList&) = default;
    CvxwProgrammaticParameterList& operator=(const CvxwProgrammaticParameterList&) = default;
    virtual ~CvxwProgrammaticParameterList();

    // Matches the stored entries by name against the parameters declared in this list (the
    // owner's top-level list with no parent and no group, a parameter's children with it as
    // parent, or its members with it as group): a match takes the stored id and binding and reads
    // its nested lists; an entry not declared is skipped with all it holds. Lists nested deeper
    // than kvxwMaxParameterNesting, or a count the remaining bytes cannot hold, throw
    // CtqStreamException; the end of the data throws CtqEndOfStreamException. S_OK.
    virtual HRESULT Read(CvxwTask* task, CtqInStream& in, CvxwEProgrammaticParameter* parent,
                         CvxwEProgrammaticParameter* group);
    // int32 count, then per parameter its name, id, bound data id, children and group members.
    virtual HRESULT Write(CtqOutStream& out);

    // The entries queried for iid, one reference each, in a task-allocator array; null and 0
    // when the list is empty.
    HRESULT GetParameters(REFIID iid, void*** array, ULONG* count) const;
    HRESULT GetParameters(IvxwProgrammaticParameter*** array, ULONG* count) const
    {
        return GetParameters(tq::uuidof<IvxwProgrammaticParameter>(), reinterpret_cast<void***>(array), count);
    }

    // The declaration protocol: every parameter below `parameter` unmarked; and those left
    // unmarked removed from its lists, depth first.
    static void ClearKeepMarks(CvxwEProgrammaticParameter* parameter);
    static void SweepUnkept(CvxwEProgrammaticParameter* parameter);
    // Removes the unmarked entries of this list after sweeping each entry's own lists. The
    // removed parameters leave with their back pointers cleared.
    void SweepList();

    // The first entry whose name equals the text exactly (a null name counts as empty).
    const_iterator FindByName(LPCWSTR name) const;
    // The search of the declaration protocol and of Read; marks the hit kept when asked.
    static CtqComPtr<CvxwEProgrammaticParameter> Lookup(const CvxwProgrammaticParameterList& list, LPCWSTR name,
                                                        CvxwEProgrammaticParameter* parent,
                                                        CvxwEProgrammaticParameter* group, bool keep);
    // Kind 2: every entry whose binding was changed, once each; any other kind adds nothing.
    void AppendChanged(int kind, std::vector<CtqComPtr<CvxwEProgrammaticParameter>>& out) const;

    // Every parameter of the tree below this list forgets its owner, and the entries their
    // parent and group: the owner ends.
    void DetachAll();

private:
    HRESULT ReadNested(CvxwTask* task, CtqInStream& in, CvxwEProgrammaticParameter* parent,
                       CvxwEProgrammaticParameter* group, int level);
    friend class CvxwEProgrammaticParameter;
};

class VXW_INTERNAL CvxwEProgrammaticParameter : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                                public IvxwEProgrammaticParameter2,
                                                public IvxwProgrammaticParameter3 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEProgrammaticParameter)
        TQ_INTERFACE_ENTRY(IvxwProgrammaticParameter)
        TQ_INTERFACE_ENTRY(IvxwEProgrammaticParameter)
        TQ_INTERFACE_ENTRY(IvxwEProgrammaticParameter2)
        TQ_INTERFACE_ENTRY(IvxwProgrammaticParameter2)
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
        TQ_INTERFACE_ENTRY_FUNC_BLIND(0, DelegateToContained)
    TQ_END_INTERFACE_MAP()

    CvxwEProgrammaticParameter() = default;
    virtual ~CvxwEProgrammaticParameter();
    CvxwEProgrammaticParameter(const CvxwEProgrammaticParameter&) = delete;
    CvxwEProgrammaticParameter& operator=(const CvxwEProgrammaticParameter&) = delete;

    // The framework parameter behind an interface pointer, or null when the object is none of
    // ours (asked through a query of the framework's own, never by casting the pointer).
    static CtqComPtr<CvxwEProgrammaticParameter> FromUnknown(IUnknown* object) noexcept;

    // Wraps the plug-in's parameter object for the owner; enters the parameter in the
    // valid-object registry and gives it a new id. S_OK.
    HRESULT Init(CvxwEBase* owner, IUnknown* contained);
    // Switches to another plug-in parameter object; the old one forgets the bound data, the new
    // one learns it.
    HRESULT ChangeContained(IUnknown* contained);
    ULONG InternalRelease() noexcept;

    // The stored form's two fields, set by the list's reader: the id, and the bound data replaced
    // through the data's binding bookkeeping without telling the plug-in's object.
    void SetIdFromStream(const GUID& id);
    void ReplaceBoundDataFromStream(IUnknown* data);

    // Filing in a list (the declaration protocol of the element base).
    void AppendChild(CvxwEProgrammaticParameter* child);
    void AppendGroupMember(CvxwEProgrammaticParameter* member);
    // Copies of the two lists, taken under the parameter's lock.
    CvxwProgrammaticParameterList ChildrenCopy();
    CvxwProgrammaticParameterList GroupMembersCopy();
    // The parameter leaves its list (or its owner or its parent ends): owner, parent and group
    // cleared under its lock.
    void LeaveList();

    // The name as the contained parameter gives it; empty when it gives none.
    tq::wstring GetNameText();
    // The owner's identity (the element's own unknown), referenced; null when none.
    CtqComPtr<IUnknown> GetOwnerIdentity();
    bool IsKept() const { return m_Keep.load(std::memory_order_relaxed) != 0; }
    void SetKept(bool keep) { m_Keep.store(keep ? 1 : 0, std::memory_order_relaxed); }
    bool HasBoundData();

    // ---- IvxwProgrammaticParameter, IvxwEProgrammaticParameter(2) ----------------------------
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetDescription)(BSTR* description) override;
    STDMETHOD(GetValue)(VARIANT* value) override;
    STDMETHOD(SetValue)(const VARIANT* value) override;
    STDMETHOD(GetDataType)(GUID* type) override;
    STDMETHOD(SetBoundData)(IvxwEData* data) override;
    STDMETHOD(GetBoundData)(IvxwEData** data) override;
    STDMETHOD(GetContained)(IvxwProgrammaticParameter** contained) override;
    STDMETHOD(GetOwnerBlock)(IvxwEBlock** block) override;
    STDMETHOD(GetId)(GUID* id) override;
    STDMETHOD(SetBindingChanged)(int changed) override;
    STDMETHOD(QueryBindingChanged)() override;
    STDMETHOD(IsNotBindable)() override;
    STDMETHOD(ReservedDestructor)() override { return E_NOTIMPL; }

    // ---- IvxwProgrammaticParameter2, IvxwProgrammaticParameter3 -------------------------------
    STDMETHOD(GetUnits)(BSTR* units) override;
    STDMETHOD(GetDefaultValue)(VARIANT* value) override;
    STDMETHOD(GetFlags)(ULONG* flags) override;
    STDMETHOD(HasChildren)() override;
    STDMETHOD(GetParent)(int root, IvxwProgrammaticParameter** parent) override;
    STDMETHOD(GetChildren)(IvxwProgrammaticParameter*** children, ULONG* count) override;
    STDMETHOD(HasGroupMembers)() override;
    STDMETHOD(GetGroup)(int root, IvxwProgrammaticParameter** group) override;
    STDMETHOD(GetGroupMembers)(IvxwProgrammaticParameter*** members, ULONG* count) override;
    STDMETHOD(GetRange)(VARIANT* minimum, VARIANT* maximum) override;
    STDMETHOD(GetOwner)(IUnknown** owner) override;
    STDMETHOD(CheckValue)(const VARIANT* value) override;
    STDMETHOD(GetLoopingSource)(IUnknown** source) override;
    STDMETHOD(SetLoopingSource)(IUnknown* source) override;
    STDMETHOD(SetLoopValue)(ULONG iteration, double value) override;
    STDMETHOD(GetLoopValueCount)(ULONG* count) override;

    // ---- Fields --------------------------------------------------------------------------------
    Bramble::CtqCS m_Lock;
    CvxwEBase* m_Owner = nullptr;
    IvxwProgrammaticParameter* m_Contained = nullptr;
    IvxwProgrammaticParameter2* m_ContainedParameter2 = nullptr;
    IvxwProgrammaticParameter3* m_ContainedParameter3 = nullptr;
    // The data's own unknown behind its IvxwEData; one reference.
    IUnknown* m_BoundData = nullptr;
    CvxwEProgrammaticParameter* m_Parent = nullptr;
    CvxwProgrammaticParameterList m_Children;
    CvxwEProgrammaticParameter* m_Group = nullptr;
    CvxwProgrammaticParameterList m_GroupMembers;
    // The declaration protocol marks parameters without a lock, under the element's.
    std::atomic<uint8_t> m_Keep{1};
    std::atomic<uint8_t> m_BindingChanged{0};
    GUID m_ID = GUID_NULL;

private:
    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);
    static HRESULT DelegateToContained(void* self, REFIID iid, void** out, DWORD_PTR);
    // The topmost (root) or nearest ancestor through the parent or group pointers, queried for
    // IvxwProgrammaticParameter; each ancestor's lock is held while its pointer is read.
    HRESULT GetAncestor(bool group, int root, IvxwProgrammaticParameter** out);
    void Cleanup() noexcept;

    bool m_Registered = false;
    bool m_CleanedUp = false;
};
