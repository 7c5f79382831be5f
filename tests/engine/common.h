// Helpers of the engine tests: a task with a page of kit blocks whose own execution engine the
// tests drive under the task lock, and the byte forms of the run configuration's stream.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include <Task/Execution/ExecutionEngine.h>
#include <Task/Execution/ExecutionThreadPool.h>

#include "../blocks/common.h"
#include <Hosts/Include/vxExplorerSite.h>
#include <tqsim/kernel.h>

namespace enginetest {

using blocks::Bytes;
using tqkit::operator+;
using tqkit::U8;

class EngineTest : public blocks::BlockTest {
protected:
    void TearDown() override
    {
        if (task)
            task->SetServerSite(nullptr);
        blocks::BlockTest::TearDown();
    }
    CvxwExecutionEngine* Engine() { return area->GetExecutionEngine(); }
    // The task lock as a command holds it, without waiting for the engine and without handing
    // reasons to it when left: the tests call the engine themselves.
    bool Lock() { return task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false); }
    void Unlock() { task->DoModifyExit(0, 0, false); }
    std::vector<CtqComPtr<CvxwUpdateHint>> HintsWith(bool CvxwUpdateHint::*flag)
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (const auto& hint : listener.Hints())
            if ((*hint).*flag)
                out.push_back(hint);
        return out;
    }
};

// A number in the other byte order: its bytes reversed.
inline Bytes Reversed(Bytes bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}
inline Bytes U32Foreign(uint32_t v)
{
    return Reversed(blocks::U32(v));
}
inline Bytes F64Foreign(double v)
{
    return Reversed(blocks::F64(v));
}
// A writer's header with the marker of the other byte order.
inline Bytes HeaderForeign()
{
    return Bytes{1} + U32Foreign(7) + U32Foreign(0) + U32Foreign(30);
}
inline CtqComPtr<ItqStream> StreamOf(const Bytes& bytes)
{
    CtqComPtr<ItqStream> s = blocks::NewStream();
    ULONG written = 0;
    if (!bytes.empty())
        s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    return s;
}
template <class T>
Bytes BytesOf(const T& record)
{
    Bytes out(sizeof record);
    std::memcpy(out.data(), &record, sizeof record);
    return out;
}

}  // namespace enginetest
