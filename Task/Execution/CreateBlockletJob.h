// The blocklet-creation job: the blocklet, the plug-in object its type makes aggregated in it,
// Init, a new blocklet container, the owning block and, unless the task is being saved or loaded,
// the first validation. The engine runs it on a pool thread (CreateBlocklet), as it does blocks.
#pragma once

#include <cstdint>

#include <tq/wstring.h>
#include <tqcom/tqcom.h>

#include <Task/Execution/TaskJob.h>

class CvxwEBlock;
class CvxwEBaseInfo;
class CvxwEBlocklet;

class VXW_INTERNAL CvxwTaskCreateBlockletJob : public CvxwTaskJob {
public:
    // The task is the owner block's.
    CvxwTaskCreateBlockletJob(CvxwEBaseInfo* blockletType, CvxwEBlock* ownerBlock,
                              const tq::wstring& creationArgument = tq::wstring());

    // Makes the blocklet, timed by the timer "Creating Block - <type name>" of the process's timer
    // manager, which drops the timer again when the job ends. A failure code (a type that is no
    // blocklet type among them) drops the blocklet quietly; anything else thrown is reported as
    // "Crash creating a block." and drops it as well.
    void PerformJob() override;

    CvxwEBaseInfo* m_BlockletType;
    CvxwEBlock* m_OwnerBlock;
    // The new blocklet with one reference; null until made and after a failure.
    CtqComPtr<CTQComObject<CvxwEBlocklet>> m_Blocklet;
    // Handed to the type when it makes the plug-in object.
    tq::wstring m_CreationArgument;
    // What the blocklet's attachment to its owner answered (the failing code when it failed); 0
    // until then.
    uint32_t m_Result = 0;
};

// The job performed on the calling thread: the new blocklet for the block with one reference, or
// null after a failure.
VXW_INTERNAL CtqComPtr<CTQComObject<CvxwEBlocklet>> vxwRunCreateBlockletJob(CvxwEBlock* block, CvxwEBaseInfo* type);
