// The probe library: the scenarios of the kit's modules and what the modules recorded. One copy
// per process, shared by the tests, the framework and the modules.
#include "tqkit.h"

#include <map>
#include <mutex>

#include <tq/wcs.h>

namespace tqkit {

namespace {

struct ProbeState {
    std::mutex lock;
    std::map<tq::wstring, Scenario> scenarios;  // by upper-case file name
    std::vector<Call> calls;
    std::map<std::string, int> live;
};

ProbeState& State()
{
#ifdef TQKIT_DEMO
    // Compiled into the demo module: the state goes with the module (it is made while the module
    // starts, so it is destroyed after the module's own unload record).
    static ProbeState state;
    return state;
#else
    static ProbeState* state = new ProbeState;  // outlives the modules that record at unload
    return *state;
#endif
}

tq::wstring Key(const tq::wstring& name)
{
    const size_t slash = name.find_last_of(u"\\/");
    return tq::ToUpper(slash == tq::wstring::npos ? name : name.substr(slash + 1));
}

Step Make(Step::What what)
{
    Step step;
    step.what = what;
    return step;
}

}  // namespace

Scenario& Scenario::Package(const PackageDesc& package)
{
    Step step = Make(Step::What::Package);
    step.package = package;
    steps.push_back(std::move(step));
    return *this;
}

Scenario& Scenario::NullPackage()
{
    steps.push_back(Make(Step::What::NullPackage));
    return *this;
}

Scenario& Scenario::Type(const TypeDesc& type)
{
    Step step = Make(Step::What::Type);
    step.type = type;
    steps.push_back(std::move(step));
    return *this;
}

Scenario& Scenario::SubclassRelation(const GUID& type, std::vector<GUID> subclasses)
{
    Step step = Make(Step::What::SubclassRelation);
    step.relationType = type;
    step.subclasses = std::move(subclasses);
    steps.push_back(std::move(step));
    return *this;
}

Scenario& Scenario::CacheDependency(const tq::wstring& pattern, uint32_t depth)
{
    Step step = Make(Step::What::CacheDependency);
    step.pattern = pattern;
    step.depth = depth;
    steps.push_back(std::move(step));
    return *this;
}

Scenario& Scenario::AskForManager()
{
    steps.push_back(Make(Step::What::AskForManager));
    return *this;
}

Scenario& Scenario::Throw()
{
    steps.push_back(Make(Step::What::Throw));
    return *this;
}

Scenario& Scenario::Custom(std::function<void(IvxwHelper7*)> call)
{
    Step step = Make(Step::What::Custom);
    step.custom = std::move(call);
    steps.push_back(std::move(step));
    return *this;
}

void SetScenario(const tq::wstring& moduleFileName, const Scenario& scenario)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.scenarios[Key(moduleFileName)] = scenario;
}

Scenario GetScenario(const tq::wstring& moduleFileName)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.scenarios.find(Key(moduleFileName));
    return it == s.scenarios.end() ? Scenario() : it->second;
}

void ClearScenarios()
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.scenarios.clear();
}

void Record(const std::string& module, const std::string& object, const std::string& what)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.push_back(Call{module, object, what});
}

std::vector<Call> Calls()
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.calls;
}

size_t Count(const std::string& object, const std::string& what)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    size_t n = 0;
    for (const Call& c : s.calls)
        if (c.object == object && c.what == what)
            ++n;
    return n;
}

std::vector<std::string> CallsOf(const std::string& object)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<std::string> out;
    for (const Call& c : s.calls)
        if (c.object == object)
            out.push_back(c.what);
    return out;
}

void ClearCalls()
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
}

void CountObject(const std::string& module, int delta)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.live[module] += delta;
}

int LiveObjects(const std::string& module)
{
    ProbeState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.live.find(module);
    return it == s.live.end() ? 0 : it->second;
}

}  // namespace tqkit
