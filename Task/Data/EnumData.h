// The data enumerator: a list of data filled once by its creator, handed out in order.
#pragma once

#include <PluginInterface/vxwEnumData.h>
#include <Task/Data/DataList.h>

class VXW_INTERNAL CvxwEnumData : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwEnumData {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEnumData)
        TQ_INTERFACE_ENTRY(IvxwEnumData)
    TQ_END_INTERFACE_MAP()

    CvxwEnumData() = default;
    virtual ~CvxwEnumData() = default;

    STDMETHOD(Next)(ULONG count, IvxwEData** data, ULONG* fetched) override;
    STDMETHOD(Skip)(ULONG count) override;
    STDMETHOD(Reset)() override;
    STDMETHOD(Clone)(IvxwEnumData** clone) override;
    STDMETHOD(GetCount)(ULONG* count) override;

    vxwDataList m_DataList;
    uint32_t m_Position = 0;
};
