// What data elements hand to a code-generation target while a block generates the code of its
// output data: one record per data item, and one per conversion step between two data. The target
// of a code-generation job implements it; the data reach it only through this interface.
#pragma once

#include <cstdint>

#include <windows.h>

class CvxwEData;
class CvxwEBase;

class IvxwCodeGenerationSink {
public:
    // A data item whose code is generated (its name, then the items related to it).
    virtual HRESULT FillItemInfo(CvxwEData* data) = 0;
    // One use of a data: the data it is converted to or from (or the consuming block, or null),
    // with the direction of the step (true: from `data` to `other`).
    virtual HRESULT FillDataItemInfo(CvxwEData* data, CvxwEBase* other, bool direction) = 0;

protected:
    ~IvxwCodeGenerationSink() = default;
};
