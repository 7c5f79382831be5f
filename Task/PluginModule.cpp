// The plug-in module record.
#include <Task/PluginModule.h>

// Finalising and freeing a loaded module come with plug-in loading, which is what loads modules.
CvxwPluginModule::~CvxwPluginModule() = default;
