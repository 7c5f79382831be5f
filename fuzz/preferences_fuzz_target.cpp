// Fuzz target: a byte string as the registry value of an application's user preferences, loaded
// as the registry stream loads it (a writable heap copy of exactly its size, directory cut off)
// and read by the preferences reader; what was read is written out and read back, and must come
// back the same. Nothing may crash, leak or read outside the input.
#include <cstring>

#include <tqstream/tqstream.h>

#include <Task/Plugins/PluginManager.h>

namespace {

using Groups = CvxwPluginManager::PreferenceGroups;

bool HasObjects(const Groups& groups)
{
    for (const auto& group : groups)
        for (const auto& named : group.second)
            if (named.second->Type == 3)
                return true;
    return false;
}

bool Same(const Groups& a, const Groups& b)
{
    if (a.size() != b.size())
        return false;
    for (auto ga = a.begin(), gb = b.begin(); ga != a.end(); ++ga, ++gb) {
        if (!IsEqualGUID(ga->first, gb->first) || ga->second.size() != gb->second.size())
            return false;
        for (auto ea = ga->second.begin(), eb = gb->second.begin(); ea != ga->second.end(); ++ea, ++eb) {
            const PreferenceEntry& x = *ea->second;
            const PreferenceEntry& y = *eb->second;
            if (ea->first != eb->first || x.Type != y.Type)
                return false;
            if ((x.Type == 0 && x.Number != y.Number) ||
                (x.Type == 1 && std::memcmp(&x.Double, &y.Double, sizeof x.Double) != 0) ||
                (x.Type == 2 && x.Text != y.Text) || (x.Type == 3 && !x.Object != !y.Object))
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    Groups groups;
    try {
        CtqComPtr<CtqMemoryStream> stream;
        stream.Attach(tqCreateMemoryStream(false));
        void* copy = HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
        if (size)
            std::memcpy(copy, data, size);
        if (FAILED(stream->Attach(copy, static_cast<ULONG>(size), false)))
            return 0;
        CvxwPluginManager::ReadUserPreferences(stream, groups);
    } catch (...) {
        // A broken value: the manager drops what was read; so do we.
        return 0;
    }
    Groups again;
    bool readBack = false;
    try {
        CtqComPtr<CtqMemoryStream> out;
        out.Attach(tqCreateMemoryStream(false));
        CvxwPluginManager::WriteUserPreferences(out, groups);
        ULONG length = 0;
        BYTE* bytes = out->Detach(&length);
        CtqComPtr<CtqMemoryStream> in;
        in.Attach(tqCreateMemoryStream(false));
        in->Attach(bytes, length, false);
        CvxwPluginManager::ReadUserPreferences(in, again);
        readBack = true;
    } catch (...) {
    }
    // Data objects may carry sub-streams nested as deep as a stream may hold; one level more
    // under the preferences may then be refused. Everything else must come back.
    if (!readBack ? !HasObjects(groups) : !Same(groups, again))
        __builtin_trap();
    return 0;
}
