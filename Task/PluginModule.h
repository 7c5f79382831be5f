// The record of one plug-in module, owned by the plug-in manager's module list; its position in
// that list is the module index that the plug-in cache writes for every object the module
// registered.
//
// Loading the module, its file dependencies and their staleness come with plug-in loading; until
// then a record names its module file and nothing loads it.
#pragma once

#include <tq/wstring.h>
#include <tqcom/tqexport.h>

class VXW_INTERNAL CvxwPluginModule {
public:
    CvxwPluginModule() = default;
    explicit CvxwPluginModule(const tq::wstring& path) : m_Path(path) {}
    ~CvxwPluginModule();
    CvxwPluginModule(const CvxwPluginModule&) = delete;
    CvxwPluginModule& operator=(const CvxwPluginModule&) = delete;

    // The module file's full path.
    tq::wstring m_Path;
};
