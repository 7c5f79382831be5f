// The fixture of the playback runs: a page that plays logged data back on its own engine, a logged
// group of the task's offline data manager as the page's active log, and items in it of the
// area's own module (RecordedKit.vxw), each replaying a recorded series of time stamps; kit
// blocks consume them. Every advance of an item lands in the kit's probe as ("data", <item>,
// "AdvanceData2(<mode>,<time>)"), so that it interleaves with the blocks' calls; mode 0 is the
// start of a run (the first recorded step), 1 the next step, 2 a position the user set.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <oleauto.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>

#include "../enginerun/common.h"
#include "recorded.h"

namespace engineplayback {

class PlaybackTest : public enginerun::RunTest {
protected:
    void SetUp() override
    {
        const tq::wstring recorded = tqkit::PluginKitTest::InstallPlugin(u"RecordedKit.vxw");
        enginerun::RunTest::SetUp();
        HMODULE module = LoadPlugin(recorded);
        ASSERT_NE(module, nullptr);
        setSeries = reinterpret_cast<recordedkit::SetSeriesFn>(GetProcAddress(module, "rkSetSeries"));
        setObserver = reinterpret_cast<recordedkit::SetObserverFn>(GetProcAddress(module, "rkSetObserver"));
        ASSERT_TRUE(setSeries && setObserver);
        setObserver(&Observe, this);
        area->m_ProcessesLoggedData = true;
        ASSERT_TRUE(Enter());
        CtqComPtr<IvxwLoggedDataGroup> made;
        EXPECT_EQ(Manager()->CreateLoggedGroup(nullptr, nullptr, 0, &made), S_OK);
        CtqComPtr<IvxwOfflineDataGroup> group;
        if (made)
            made->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&group));
        log = CvxwOfflineDataGroup::FromUnknown(group);
        area->SetActiveLog(group.get(), nullptr);
        // Choosing the log re-arms the idle engine's playback; the tests start their runs themselves.
        engine->ClearExecuteReasons();
        task->DoModifyExit(0, 0, false);
        ASSERT_TRUE(log);
        ASSERT_TRUE(area->GetActiveLog());
        SetRate(0.0, 1.0);
    }
    void TearDown() override
    {
        if (engine && Running()) {
            engine->LimitRunTime(0);
            Finish();
        }
        if (setObserver)
            setObserver(nullptr, nullptr);
        if (task && log) {
            if (Enter()) {
                area->SetActiveLog(nullptr, nullptr);
                task->DoModifyExit(0, 0, false);
            }
            ClearLog();
        }
        log = nullptr;
        enginerun::RunTest::TearDown();
    }

    CvxwOfflineDataManager* Manager() { return task->GetOfflineDataManager(); }
    // The rate override (0.0: none) and the rate.
    void SetRate(double override, double rate = 1.0)
    {
        Manager()->SetPlaybackSpeed(rate);
        Manager()->SetPlaybackValue(override);
    }

    // A new item of the log, recorded at the time stamps; the log holds it. Its recorded position
    // so far is its first step.
    CvxwEData* Record(const char16_t* name, const std::vector<double>& times)
    {
        BSTR text = SysAllocString(name);
        CtqComPtr<IvxwData> made;
        EXPECT_EQ(static_cast<CvxwLoggedDataGroup*>(log.get())->CreateData(&recordedkit::kTypeRecorded, text,
                                                                             nullptr, &made),
                  S_OK);
        SysFreeString(text);
        CvxwEData* item = CvxwEData::FromUnknown(made).get();
        if (!item || times.empty())
            return item;
        setSeries(item->GetUnknown(), tq::ToUtf8(name).c_str(), times.data(), static_cast<ULONG>(times.size()));
        CtqSingleLock lock(item->m_DataLock);
        item->m_CurrentStartTime = times.front();
        item->m_NextStartTime = times.front();
        return item;
    }
    // Time stamps from first to last, step apart.
    static std::vector<double> Every(double step, double first, double last)
    {
        std::vector<double> times;
        for (double t = first; t <= last + step / 2; t += step)
            times.push_back(t);
        return times;
    }
    // The log's items leave it and forget their series.
    void ClearLog()
    {
        vxwDataList items;
        {
            CtqSingleLock lock(log->m_Lock);
            items.swap(log->m_DataList);
        }
        for (const auto& item : items)
            if (item)
                setSeries(item->GetUnknown(), nullptr, nullptr, 0);
    }
    // The block consumes the items (declared as its inputs).
    static void Consume(CvxwEBlock* block, const std::vector<CvxwEData*>& items)
    {
        block->BeginUpdateInUseData();
        for (CvxwEData* item : items)
            block->DataIsInput(item, GUID_NULL, false, 0, nullptr, false, u"in", u"label", -1);
        block->EndUpdateInUseData(true);
    }
    // A continuous run by request, as the host's continuous command starts it.
    void StartContinuous()
    {
        ASSERT_TRUE(Enter());
        engine->ExecuteContinuous();
        engine->Execute(0);
        task->DoModifyExit(0, 0, false);
    }
    // The run's thread is waiting in the stand-in (for a block, an event or a timer).
    bool RunWaits()
    {
        for (int i = 0; i < 2000 && engine->GetExecutingThread() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const DWORD thread = engine->GetExecutingThread();
        return thread != 0 && tqsim::WaitUntilThreadBlocks(thread, 10000);
    }
    // The steps an item played, in order ("<mode>,<time>").
    static std::vector<std::string> Steps(const std::string& item)
    {
        std::vector<std::string> out;
        const std::string prefix = "AdvanceData2(";
        for (const auto& call : tqkit::CallsOf(item))
            if (call.compare(0, prefix.size(), prefix) == 0)
                out.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
        return out;
    }
    // The steps of the items in the order they were played ("<item> <mode>,<time>").
    static std::vector<std::string> Played(std::initializer_list<const char*> items)
    {
        std::vector<std::string> out;
        const std::string prefix = "AdvanceData2(";
        for (const auto& call : tqkit::Calls()) {
            if (call.what.compare(0, prefix.size(), prefix) != 0)
                continue;
            for (const char* item : items)
                if (call.object == item)
                    out.push_back(call.object + " " +
                                  call.what.substr(prefix.size(), call.what.size() - prefix.size() - 1));
        }
        return out;
    }

    CtqComPtr<CvxwOfflineDataGroup> log;
    recordedkit::SetSeriesFn setSeries = nullptr;
    recordedkit::SetObserverFn setObserver = nullptr;
    // Called on the thread that advances an item, with the item and the advance
    // ("AdvanceData2(<mode>,<time>)"); set and cleared only while no run goes on.
    std::function<void(const std::string&, const std::string&)> onStep;

private:
    static void Observe(void* context, const char* label, const char* what)
    {
        auto* test = static_cast<PlaybackTest*>(context);
        if (test->onStep)
            test->onStep(label, what);
    }
};

}  // namespace engineplayback
