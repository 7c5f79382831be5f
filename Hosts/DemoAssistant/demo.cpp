// What the demo assistant registers: a small measurement package whose blocks show the menu
// features (folders, weights, a separator), a tool, a style and a signal data type. Three of the
// blocks pass signals on when a task runs: Voltage makes 0.5 per iteration counted, Filter makes
// twice its input plus 0.5, and Report keeps what it receives in its output and logs it to the
// task's event log, where a host reads it. The module is the test kit's scenario plug-in with
// this scenario built in, so a host sees a real plug-in at work.
#include <guiddef.h>

#include "../../tests/plugins/kit/tqkit.h"

namespace {

constexpr GUID kPackage = tq::MakeGuid("{6E2B41C0-5D7A-4C1E-9A3F-1B0C2D4E5F60}");
constexpr GUID kStyle = tq::MakeGuid("{6E2B41C1-5D7A-4C1E-9A3F-1B0C2D4E5F60}");
constexpr GUID kVoltage = tq::MakeGuid("{6E2B41C2-5D7A-4C1E-9A3F-1B0C2D4E5F60}");
constexpr GUID kCurrent = tq::MakeGuid("{6E2B41C3-5D7A-4C1E-9A3F-1B0C2D4E5F60}");
constexpr GUID kMean = tq::MakeGuid("{6E2B41C4-5D7A-4C1E-9A3F-1B0C2D4E5F60}");
constexpr GUID kFilter = tq::MakeGuid("{6E2B41C5-5D7A-4C1E-9A3F-1B0C2D4E5F60}");
constexpr GUID kReport = tq::MakeGuid("{6E2B41C6-5D7A-4C1E-9A3F-1B0C2D4E5F60}");
constexpr GUID kMonitor = tq::MakeGuid("{6E2B41C7-5D7A-4C1E-9A3F-1B0C2D4E5F60}");
constexpr GUID kSignal = tq::MakeGuid("{6E2B41C8-5D7A-4C1E-9A3F-1B0C2D4E5F60}");

// The package's version is its types' version: a type older than the package's lowest compatible
// version (derived from the package's own) would make every saved task of it load as outdated.
constexpr vxwVersion kVersion{1, 2, 0};

tqkit::TypeDesc Block(const char* tag, const GUID& type, const char16_t* folder, const char16_t* name,
                      const char16_t* description, int icon)
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::Block;
    desc.type = type;
    desc.version = kVersion;
    desc.name = name;
    desc.description = description;
    desc.menuFolder = folder;
    desc.menuFolders = {folder};
    desc.smallIcon = icon;
    desc.largeIcon = icon;
    desc.style = kStyle;
    // One step per iteration: no loop of its own.
    desc.iterationCount = 0;
    return desc;
}

// A block that passes signals on: its output (named) is offset + scale * x, x being its input
// signal, or the iteration when it takes none.
tqkit::TypeDesc Flow(tqkit::TypeDesc desc, bool takes, const char16_t* output, double scale, double offset)
{
    desc.producesType = kSignal;
    desc.takesType = takes ? kSignal : GUID_NULL;
    desc.outputName = output;
    desc.scale = scale;
    desc.offset = offset;
    return desc;
}

// A block that also logs each value it makes to the task's event log, where a host reads it.
tqkit::TypeDesc Logging(tqkit::TypeDesc desc)
{
    desc.logsValues = true;
    return desc;
}

}  // namespace

tqkit::Scenario tqkitDemoScenario()
{
    tqkit::PackageDesc package;
    package.id = kPackage;
    package.name = u"Demo Measurements";
    package.description = u"Blocks for acquiring and analysing signals";
    package.company = u"Quorvane";
    package.url = u"";
    package.version = kVersion;

    tqkit::TypeDesc style;
    style.tag = "style";
    style.kind = tqkit::Kind::Style;
    style.type = kStyle;
    style.version = kVersion;
    style.name = u"Demo style";
    style.text1 = u"Demo style";

    tqkit::TypeDesc monitor;
    monitor.tag = "monitor";
    monitor.kind = tqkit::Kind::Tool;
    monitor.type = kMonitor;
    monitor.version = kVersion;
    monitor.name = u"Signal Monitor";
    monitor.description = u"Shows the signals while the task runs";
    monitor.menuFolder = u"Monitors";
    monitor.smallIcon = 103;
    monitor.largeIcon = 103;

    tqkit::TypeDesc signal;
    signal.tag = "signal";
    signal.kind = tqkit::Kind::DataType;
    signal.type = kSignal;
    signal.version = kVersion;
    signal.name = u"Signal";
    signal.holdsValues = true;

    tqkit::Scenario scenario;
    scenario.Package(package)
        .Type(style)
        .Type(Flow(Block("voltage", kVoltage, u"Acquire[w:10]", u"Voltage", u"Reads a voltage channel", 101), false,
                   u"Voltage", 0.5, 0.0))
        .Type(Block("current", kCurrent, u"Acquire", u"Current", u"Reads a current channel", 101))
        .Type(Block("mean", kMean, u"Analysis", u"Mean", u"Averages a signal", 102))
        .Type(Flow(Block("filter", kFilter, u"Analysis/<Separator>", u"Filter", u"Filters a signal", 102), true,
                   u"Filtered", 2.0, 0.5))
        .Type(Logging(Flow(Block("report", kReport, u"Output[w:-400]", u"Report", u"Writes the results to a file", 103),
                           true, u"Received", 1.0, 0.0)))
        .Type(monitor)
        // Last: the menus number the types' commands in the order they were registered.
        .Type(signal);
    return scenario;
}
