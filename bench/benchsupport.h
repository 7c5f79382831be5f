// What the benchmarks share: percentiles of a sample and an asynchronous job that runs a function.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include <windows.h>

#include <PluginInterface/vxwSupportInterfaces.h>

namespace benchsupport {

// The sample at fraction p (0..1) of the sorted samples; 0 for none.
inline double Percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, static_cast<size_t>(p * static_cast<double>(samples.size())));
    return samples[index];
}

// A job that runs a function; the pool holds references, the benchmark one of its own.
class FunctionJob : public IvxwAsyncJob {
public:
    explicit FunctionJob(std::function<void()> work) : m_Work(std::move(work)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IvxwAsyncJob) {
            *out = static_cast<IvxwAsyncJob*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(Placeholder3)() override { return S_OK; }
    STDMETHOD(Placeholder4)() override { return S_OK; }
    STDMETHOD(Execute)() override
    {
        m_Work();
        return S_OK;
    }

protected:
    virtual ~FunctionJob() = default;

private:
    std::function<void()> m_Work;
    std::atomic<ULONG> m_Refs{1};
};

}  // namespace benchsupport
