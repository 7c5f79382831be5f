// SCAFFOLD: replaced by plug-in loading.
#include <Task/PluginManager.h>
#include <Task/EBaseInfo.h>

void CvxwPluginManager::LoadPlugins() {}
void CvxwPluginManager::GetModuleInfo(const tq::wstring&) {}
