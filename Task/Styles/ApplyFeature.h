// The apply feature: what the task's apply helper needs of every element views object (block,
// tool and session-item views carry it as their first base). The two operations reach the
// plug-in's views on their own thread; the byte is the helper's.
#pragma once

#include <windows.h>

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

    // Set by the apply helper while the views hold edits that can be applied.
    BYTE m_ApplyEnabled = 0;
};
