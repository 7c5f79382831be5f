// The task and work area the block-level fuzz targets read into: the block-list target's test
// block types registered in-process, a task, one work area and a number of listed blocks of the
// first test type.
#pragma once

#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <tqstream/tqstream.h>

void RegisterFuzzBlockTypes();

struct FuzzWorkArea {
    // The block-list target's first test block type.
    static constexpr GUID kBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};

    // False when the test types cannot be had.
    bool Open(int blocks)
    {
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        RegisterFuzzBlockTypes();
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        info = manager ? dynamic_cast<CvxwEBlockInfo*>(manager->GetInfoByType(kBlockType, false, true)) : nullptr;
        if (!info)
            return false;
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        area = task->GetWorkAreaManager()->CreateWorkArea(u"Fuzz", u"", false);
        list = area->m_BlockList;
        for (int i = 0; i < blocks; ++i) {
            CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(info, area);
            if (block)
                list->Insert(list->GetLastBlock(), block);
        }
        return true;
    }

    CvxwEBlockInfo* info = nullptr;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    CvxwBlockList* list = nullptr;
};
