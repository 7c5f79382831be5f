// The base of asynchronous jobs run by the execution thread pool, and the block modifier that
// changes nothing. Concrete jobs derive from CvxwAsyncJob and override Execute and, to be run
// again, GetRepeat.
#pragma once

#include <tqcom/tqcom.h>

#include <PluginInterface/vxwSupportInterfaces.h>

class VXW_INTERNAL CvxwAsyncJob : public virtual CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                  public IvxwAsyncJob2 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwAsyncJob)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwAsyncJob, IvxwAsyncJob2)
        TQ_INTERFACE_ENTRY(IvxwAsyncJob2)
    TQ_END_INTERFACE_MAP()

    virtual ~CvxwAsyncJob() = default;

    STDMETHOD(Placeholder3)() override { return S_OK; }
    STDMETHOD(Placeholder4)() override { return S_OK; }
    // Does nothing.
    STDMETHOD(Execute)() override { return S_OK; }
    // Once: the delay (when asked for) is 0 and the answer S_FALSE.
    STDMETHOD(GetRepeat)(ULONG* delay) override;
};

class VXW_INTERNAL CvxwBlockModifier : public virtual CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                       public IvxwBlockModifier {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwBlockModifier)
        TQ_INTERFACE_ENTRY(IvxwBlockModifier)
    TQ_END_INTERFACE_MAP()

    virtual ~CvxwBlockModifier() = default;

    // Changes nothing: S_FALSE.
    STDMETHOD(ModifyBlock)(IUnknown* block) override;
    // Null and S_OK.
    STDMETHOD(Placeholder4)(IUnknown** out) override;
};
