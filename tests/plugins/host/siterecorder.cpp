// Kit tests keep the explorer site's lines in the probe, under module "host", object "site": they
// read them in order with the modules' records, and a probe reset clears them too.
#include <Hosts/Include/vxExplorerSite.h>

#include "kit/tqkit.h"

namespace {

void Record(const std::string& line)
{
    tqkit::Record("host", "site", line);
}

std::vector<std::string> Lines()
{
    std::vector<std::string> lines;
    for (const tqkit::Call& call : tqkit::Calls())
        if (call.module == "host" && call.object == "site")
            lines.push_back(call.what);
    return lines;
}

constexpr tqhost::SiteRecorder kProbe{&Record, &Lines, &tqkit::ClearCalls};

// Installed before main, so before any site records.
[[maybe_unused]] const bool g_installed = [] {
    tqhost::SetSiteRecorder(&kProbe);
    return true;
}();

}  // namespace
