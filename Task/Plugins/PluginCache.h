// The plug-in cache file: one per user-interface language in the shared data folder, read and
// written by every process of every user of the machine, one thread of one process at a time
// under the cross-process cache lock. The user-defined steps files share the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <windows.h>
#include <tqcom/tqlock.h>
#include <tqstream/tqstreamobj.h>
#include <tq/wstring.h>

class CvxwOutStream;

// The cache lock "TQ:VXW:vxwCacheLock": a named auto-reset event that starts signalled, opened
// by every process; taking it waits without limit while window messages keep flowing. A process
// that dies holding it does not block the others (the platform sets it again).
VXW_INTERNAL Bramble::CtqEvent& vxwGetCacheLock();
// "vxwCache" + the language's three letters + ".vxc" in the data folder; empty when there is no
// data folder.
// A file of the shared data folder (made when missing); empty when there is no data folder.
VXW_INTERNAL tq::wstring vxwDataFilePath(const tq::wstring& name);
VXW_INTERNAL tq::wstring vxwGetCachePath();
// The shared state files (the cache and the user-defined steps) lie in a folder every user may
// write to, so any of them may have been replaced by a link to a file elsewhere. They are opened
// without following a final link, used only when the open file is a regular one, and opened to
// every user on the open handle, never by name.
//
// Every user of the machine reads, replaces and deletes the shared files: an existing regular file
// of one name (no link, no second hard link) at the path is opened to all; anything else is left
// as it is (the folder's own access is the data folder's).
VXW_INTERNAL void vxwShareWithEveryUser(const tq::wstring& path);
// The bytes of a shared file and its last-write time, read in one go: false when there is no
// regular file at the path (none, a link, a folder, a device) or it cannot be read whole.
VXW_INTERNAL bool vxwReadSharedFile(const tq::wstring& path, std::vector<uint8_t>* bytes, FILETIME* lastWrite);
// Writes a shared file under a new name: whatever stands at `side` (a file a process left, or a
// link) is removed, the file is created new (never through a link), written, opened to every user
// on its handle and flushed. False, with nothing left at `side`, when any step fails.
VXW_INTERNAL bool vxwWriteSharedFile(const tq::wstring& side, const void* bytes, size_t size);
// vxwWriteSharedFile to path + ".new", then renamed over path, which replaces whatever name stands
// there (a link itself, never its target). False, with the file in place untouched, when the save
// could not complete.
VXW_INTERNAL bool vxwReplaceSharedFile(const tq::wstring& path, const void* bytes, size_t size);
// A stream over a shared file's bytes (vxwReadSharedFile), which `bytes` keeps: null when there
// is no regular file at the path or it cannot be read whole. Throws as loading a stream does when
// the bytes are no stream.
VXW_INTERNAL CtqMemoryStream* vxwOpenSharedStream(const tq::wstring& path, std::vector<uint8_t>* bytes);
// What `write` puts through a CvxwOutStream with the flags word over a memory stream, with the
// sub-stream directory committed: the bytes a file stream would have left in the file.
VXW_INTERNAL std::vector<uint8_t> vxwStreamBytes(DWORD flags, const std::function<void(CvxwOutStream&)>& write);

// The cache file's check. The file holds the cache's bytes exactly as the layout gives them (the
// stream header to the trailer of their own sub-stream directory), and after them one more
// directory with one sub-stream, kVxwCacheCheckName, of 4 bytes: the u32 CRC-32 (vxwCRC32, seed 0)
// of all the cache's bytes before it, with its trailer, whose data length is the cache's length.
// So the check covers the whole cache as it was written, wherever its reader starts to read. A
// file without it (an older one) is read as it stands.
constexpr char16_t kVxwCacheCheckName[] = u"vxwCacheCheck";
// The cache's bytes followed by their check.
VXW_INTERNAL std::vector<uint8_t> vxwAppendCacheCheck(const std::vector<uint8_t>& cache);
// Whether the file's bytes can be trusted and how many of them are the cache: with a check, the
// bytes before it when it matches (false when not); without one, all of them.
VXW_INTERNAL bool vxwVerifyCacheCheck(const std::vector<uint8_t>& file, size_t* cacheLength);
// The format number the cache file carries after the framework folder.
constexpr uint32_t kVxwCacheFormat = 31;
// The flags word of the cache's reader and writer.
constexpr DWORD kVxwCacheStreamFlags = 2;
