// The task's feature set (IvxwFeatureSet): one sub-object of the task, at a fixed distance from
// it, counting the task's references and answering the task's interface map.
#pragma once

#include <PluginInterface/vxwTaskInterfaces.h>

class CvxwTask;

class CvxwTaskFeatureSet final : public IvxwFeatureSet {
public:
    CvxwTaskFeatureSet() = default;
    CvxwTaskFeatureSet(const CvxwTaskFeatureSet&) = delete;
    CvxwTaskFeatureSet& operator=(const CvxwTaskFeatureSet&) = delete;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    STDMETHOD(AddFeatures)(REFGUID set, const ULONG* ids, ULONG count) override;
    STDMETHOD(RemoveFeatures)(REFGUID set, const ULONG* ids, ULONG count) override;
    STDMETHOD(HasFeature)(REFGUID set, ULONG id) override;

private:
    CvxwTask* Task() noexcept;
};

// The entry of the task's interface map for the sub-object m_FeatureSet.
#define VXW_TASK_FEATURE_SET_ENTRY() \
    {&tq::uuidof<IvxwFeatureSet>(), tqOffsetOfMember<_TqMapClass>(&_TqMapClass::m_FeatureSet), TQ_OFFSET_ENTRY},
