// What the benchmarks that run on the kit's plug-in modules share: the kit's fixture, set up once
// for the process, and the main that tears it down after the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <objbase.h>

#include <Task/Model/Task.h>

#include "kit/fixture.h"
#include "kit/taskpage.h"

namespace benchsupport {

// Derived::Install fills the fixture once; Derived::Release drops what it holds before the
// fixture is torn down, once the benchmarks (and their tasks) are done. Base is the kit's fixture
// or a test fixture made on it.
template <class Derived, class Base = tqkit::PluginKitTest>
class KitFixture : public Base {
public:
    void TestBody() override {}
    static Derived& Get()
    {
        if (!s_Fixture) {
            s_Fixture = new Derived;
            s_Fixture->SetUp();
            s_Fixture->Install();
        }
        return *s_Fixture;
    }
    static void Finish()
    {
        if (!s_Fixture)
            return;
        static_cast<KitFixture*>(s_Fixture)->Release();
        s_Fixture->TearDown();
        delete s_Fixture;
        s_Fixture = nullptr;
    }

protected:
    virtual void Release() {}

private:
    static inline Derived* s_Fixture = nullptr;
};

// A bench scenario's package and its style ("Bench style"); the caller adds its types.
inline tqkit::Scenario BenchScenario(const GUID& package, const GUID& style)
{
    return tqkit::StyleScenario(package, u"Bench", style, u"Bench style");
}

using tqkit::NewStyledTask;

template <class Fixture>
int RunKitBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    Fixture::Finish();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
