// The base of the containers: the object a framework element hands its plug-in object so that the
// plug-in can reach the framework. It knows the task and the element it belongs to as plain
// pointers that its creator sets right after creating it (Bind). The element keeps the container
// with a reference and clears both pointers at its final release, so a plug-in that keeps its
// container longer than the element meets a container without an element (E_UNEXPECTED), never a
// dangling one. The common algorithms of every kind live here: finding the data of an input, the
// references a plug-in keeps in its own stream, message reports and user preferences.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

class CvxwTask;
class CvxwEBase;
class CvxwEBlock;
class CvxwEData;
struct IvxwData;
struct ItqStream;
struct vxwMsgInfo;

class VXW_INTERNAL CvxwBaseContainer : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS> {
public:
    enum class Kind { Block, Blocklet, Data, Tool, SessionItem, Style, ModifyWizard };

    explicit CvxwBaseContainer(Kind kind = Kind::Style) : m_Kind(kind) {}
    virtual ~CvxwBaseContainer() = default;
    CvxwBaseContainer(const CvxwBaseContainer&) = delete;
    CvxwBaseContainer& operator=(const CvxwBaseContainer&) = delete;

    // Binds the container to its element and the element's task; the element keeps the container
    // with one reference from here on (given back at its final release through DetachOwner).
    void Bind(CvxwEBase* element, CvxwTask* task);
    // The element's final release: the container forgets the element and the task.
    void DetachOwner() noexcept;
    // The container object's own unknown (each kind's).
    virtual IUnknown* ContainerIdentity() noexcept = 0;

    // The element with a reference that keeps it alive for one call, and the task; the element
    // is null once the container was detached.
    struct Owner {
        CtqComPtr<IUnknown> hold;
        CvxwEBase* element = nullptr;
        CvxwTask* task = nullptr;
    };
    Owner TakeOwner();
    // The block the container's GetData operations work for: the element for blocks, the owning
    // block for blocklets, none for the other kinds. Referenced.
    virtual CtqComPtr<CvxwEBlock> GetBlock(const Owner& owner);

    // ---- The common algorithms ---------------------------------------------------------------
    HRESULT GetData5(CvxwEBlock* block, IvxwData** data, BSTR tipDescription, ULONG retryArgument, const GUID* type,
                     const GUID* typeList, ULONG typeCount, ULONG queryFlag, ULONG recordAlways, ULONG includeHidden,
                     bool useCache, const tq::wstring& label, bool ignoresDataGroups, int32_t index);
    // The references kept in a plug-in's stream; stream failures are thrown.
    HRESULT SerializeData(IvxwData** data, ItqStream* stream, ULONG flags);
    HRESULT SerializeTool(IUnknown** tool, ItqStream* stream, ULONG flags);
    HRESULT SerializeSessionItem(IUnknown** item, ItqStream* stream, ULONG flags);
    HRESULT SerializeOfflineDataGroup(IUnknown** group, ItqStream* stream, ULONG flags);
    HRESULT ReportMessage(const GUID* source, ULONG code, const vxwMsgInfo* message);
    HRESULT GetDataOfType(const GUID* type, IvxwData*** data, ULONG* count);
    HRESULT GetDataName(IvxwData* data, BSTR* name);
    HRESULT CreateSessionItemCompare(const GUID* type, IUnknown** compare);
    // A copy of a framework data through a stream (the task's copy); E_FAIL without a task or
    // when no copy results.
    HRESULT CopyData(IvxwData* source, IvxwData** copy);
    HRESULT SetElementName(BSTR name);

    // User preferences under the active style's application and the element's type. The kind is
    // 0 integer, 1 double, 2 string, 3 object.
    bool PreferenceKeys(GUID& application, GUID& group);

    // Set by the creator; cleared at the element's final release.
    CvxwTask* m_Task = nullptr;
    // The owning element's identity.
    IUnknown* m_Element = nullptr;

protected:
    const Kind m_Kind;
    CvxwEBase* m_ElementBase = nullptr;
    // Guards the two pointers against the element's final release on another thread.
    Bramble::CtqCS m_OwnerLock;
};
