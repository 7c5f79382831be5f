// The plug-in cache file: one per user-interface language in the shared data folder, read and
// written by every process of every user of the machine, one thread of one process at a time
// under the cross-process cache lock. The user-defined steps files share the lock.
#pragma once

#include <tqcom/tqlock.h>
#include <tq/wstring.h>

// The cache lock "TQ:VXW:vxwCacheLock": a named auto-reset event that starts signalled, opened
// by every process; taking it waits without limit while window messages keep flowing. A process
// that dies holding it does not block the others (the platform sets it again).
VXW_INTERNAL Bramble::CtqEvent& vxwGetCacheLock();
// "vxwCache" + the language's three letters + ".vxc" in the data folder; empty when there is no
// data folder.
VXW_INTERNAL tq::wstring vxwGetCachePath();
// Every user of the machine reads, replaces and deletes the shared files (the cache and the
// user-defined steps): the file is opened to all (the folder's own access is the data folder's).
VXW_INTERNAL void vxwShareWithEveryUser(const tq::wstring& path);
// The format number the cache file carries after the framework folder.
constexpr uint32_t kVxwCacheFormat = 31;
// The flags word of the cache's reader and writer.
constexpr DWORD kVxwCacheStreamFlags = 2;
