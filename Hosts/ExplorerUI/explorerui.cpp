// The explorer host stand-in: item sinks, command driver, status-bar request, server site.
#include <Hosts/Include/vxExplorerUI.h>
