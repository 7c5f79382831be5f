// The blocklet container: the common container slots and the blocklet chain, acting on the
// blocklet's owning block, which the blocklet's creator sets.
#pragma once

#include <Task/Elements/ElementContainer.h>

class VXW_INTERNAL CvxwBlockletContainer : public CvxwContainerSlots<IvxwBlockletContainer> {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwBlockletContainer)
        TQ_INTERFACE_ENTRY(IvxwBlockletContainer)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwContainer, IvxwBlockletContainer)
        VXW_CONTAINER_COMMON_ENTRIES()
    TQ_END_INTERFACE_MAP()

    CvxwBlockletContainer() : CvxwContainerSlots(Kind::Blocklet) {}
    IUnknown* ContainerIdentity() noexcept override { return GetUnknown(); }
    CtqComPtr<CvxwEBlock> GetBlock(const Owner& owner) override;
    void SetOwningBlock(CvxwEBlock* block);

    STDMETHOD(SerializeData)(IvxwData** data, ItqStream* stream, ULONG flags) override;
    STDMETHOD(CreateData)(const GUID* type, BSTR name, void* ignored, IvxwData** data) override;
    STDMETHOD(RemoveData)(IvxwData* data) override;
    STDMETHOD(Reserved21)() override { return S_OK; }
    STDMETHOD(CopyData)(IvxwData* source, IvxwData** copy) override;
    STDMETHOD(SetDataName)(IvxwData* data, BSTR name) override;
    STDMETHOD(SendStatusText)(BSTR text) override;

private:
    // Not counted: the blocklet lives inside its block.
    CvxwEBlock* m_OwningBlock = nullptr;
};
