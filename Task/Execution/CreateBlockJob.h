// The body of the block-creation job: the block, the plug-in object its type makes aggregated in
// it, Init, a new block container and the plug-in's first call. It runs on the caller's thread
// until the execution thread pool runs it on a pool thread.
#pragma once

#include <tqcom/tqcom.h>

class CvxwEBlock;
class CvxwEBlockInfo;
class CvxwWorkArea;

// The new block with one reference, or null after the report "Failure creating a block." (a
// failure code) or "Crash creating a block." (anything else); a block that failed is dropped.
VXW_INTERNAL CtqComPtr<CTQComObject<CvxwEBlock>> vxwRunCreateBlockJob(CvxwEBlockInfo* type, CvxwWorkArea* workArea);
