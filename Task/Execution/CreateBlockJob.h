// The block-creation job: the block, the plug-in object its type makes aggregated in it, Init, a
// new block container and the plug-in's post-creation call. The engine runs it on a pool thread
// (CreateBlock), so that the plug-in makes its objects and windows on a thread that outlives the
// caller's call.
#pragma once

#include <cstdint>

#include <tq/wstring.h>
#include <tqcom/tqcom.h>

#include <Task/Execution/TaskJob.h>

class CvxwEBlock;
class CvxwEBlockInfo;
class CvxwWorkArea;

class VXW_INTERNAL CvxwTaskCreateBlockJob : public CvxwTaskJob {
public:
    // The task is the work area's.
    CvxwTaskCreateBlockJob(CvxwEBlockInfo* blockType, CvxwWorkArea* workArea,
                           const tq::wstring& creationArgument = tq::wstring());

    // Makes the block. A failure code is reported as "Failure creating a block.", anything else
    // thrown as "Crash creating a block."; the block is then dropped (null).
    void PerformJob() override;

    CvxwEBlockInfo* m_BlockType;
    CvxwWorkArea* m_WorkArea;
    // The new block with one reference; null until made and after a failure.
    CtqComPtr<CTQComObject<CvxwEBlock>> m_Block;
    // Handed to the type when it makes the plug-in object.
    tq::wstring m_CreationArgument;
    // What the plug-in's post-creation call answered (the failing code when it failed); 0 until
    // then.
    uint32_t m_Result = 0;
};

// The job performed on the calling thread, for callers that are already where the block is to
// live: the new block with one reference, or null after the job's report.
VXW_INTERNAL CtqComPtr<CTQComObject<CvxwEBlock>> vxwRunCreateBlockJob(CvxwEBlockInfo* type, CvxwWorkArea* workArea);
