// The body of the blocklet-creation job: the blocklet, the plug-in object its type makes
// aggregated in it, Init, a new blocklet container, the owning block and the first in-use update.
// It runs on the caller's thread until the execution thread pool runs it on a pool thread.
#pragma once

#include <tqcom/tqcom.h>

class CvxwEBlock;
class CvxwEBaseInfo;
class CvxwEBlocklet;

// The new blocklet for the block with one reference, or null after the report "Failure creating
// a block." (a failure code, a type that is no blocklet type among them) or "Crash creating a
// block." (anything else); a blocklet that failed is dropped.
VXW_INTERNAL CtqComPtr<CTQComObject<CvxwEBlocklet>> vxwRunCreateBlockletJob(CvxwEBlock* block, CvxwEBaseInfo* type);
