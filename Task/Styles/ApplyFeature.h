// The apply feature: what the task's apply helper needs of every element views object (block,
// tool and session-item views carry it as their first base). The two operations reach the
// plug-in's views on their own thread; the byte is the helper's.
#pragma once

#include <windows.h>
#include <tq/interface.h>

class CvxwApplyFeature {
public:
    CvxwApplyFeature() = default;
    CvxwApplyFeature(const CvxwApplyFeature&) = delete;
    CvxwApplyFeature& operator=(const CvxwApplyFeature&) = delete;

    // Apply the views' pending edits to the element; 0x00040204 when there was nothing to apply.
    virtual HRESULT ApplyFeatureCall0() = 0;
    // Hand the edits in the controls over, before an apply that the caller wants at once.
    virtual HRESULT ApplyFeatureCall1() = 0;
    virtual ~CvxwApplyFeature() = default;

    // The feature of a views object that answers the block-, tool- or session-item-views
    // interface (in that order) and is the framework's (it answers kvxwApplyFeatureIid); null
    // otherwise. No reference: the caller keeps the views alive while it uses the feature.
    static CvxwApplyFeature* FromViews(IUnknown* views) noexcept;

    // Set by the apply helper while the views hold edits that can be applied.
    BYTE m_ApplyEnabled = 0;
};

// Asked of a views object that answered one of the three views interfaces: the framework's views
// classes hand out their CvxwApplyFeature base (not an interface: no reference is taken).
inline constexpr GUID kvxwApplyFeatureIid = {
    0x82F14686, 0x682A, 0x428A, {0x94, 0x41, 0x9E, 0x26, 0xA2, 0x2C, 0x96, 0x76}};

template <class T>
HRESULT vxwAnswerApplyFeature(void* self, REFIID, void** out, DWORD_PTR)
{
    *out = static_cast<CvxwApplyFeature*>(static_cast<T*>(self));
    return S_OK;
}

// The interface-map entry of a views class whose first base is CvxwApplyFeature.
#define VXW_APPLY_FEATURE_ENTRY() TQ_INTERFACE_ENTRY_FUNC(kvxwApplyFeatureIid, 0, vxwAnswerApplyFeature<_TqMapClass>)
