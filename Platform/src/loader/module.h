// The loader's module records, shared by the loading functions and the resource functions.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <memory>
#include <mutex>
#include <string>

#include <windef.h>
#include <tq/wstring.h>

#include "../core/handletable.h"
#include "restable.h"

struct link_map;

namespace tqplat {

// A file by its identity, so that two paths of one file (links, case variants) are one module.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

class Module final : public HandleObject {
public:
    enum class Form {
        Code,      // opened with dlopen
        DataFile,  // only its resources were read; its code never runs
        System,    // a system module served by the stand-in itself
        Host,      // the host executable
    };

    explicit Module(Form form) : HandleObject(HandleKind::Module), form(form) {}
    ~Module() override;

    // The module's resources, read from its file on first use; null when it has none or they are
    // damaged.
    const ResourceTable* Resources();
    // For a data file, whose resources are read (and checked) while it loads.
    void AdoptResources(std::unique_ptr<ResourceTable> table) { m_Resources = std::move(table); }

    const Form form;
    // Set before the module is published, then constant.
    uint32_t value = 0;
    std::string hostPath;  // the file: opened for the code and read for the resources
    tq::wstring path;      // the Windows form of the path it was loaded by
    FileId id;
    bool altered = false;  // loaded with LOAD_WITH_ALTERED_SEARCH_PATH
    // The file held open while the module is loaded, so that its identity cannot pass to another
    // file, and how it was then: a module file written over in place has lost its image (the
    // kernel drops the private pages of a truncated file), so its code must not be used.
    int file = -1;
    struct timespec written = {};

    // Guarded by the loader's lock.
    void* dl = nullptr;  // null while the first dlopen runs, and while it closes
    link_map* map = nullptr;
    long count = 0;
    int closers = 0;      // FreeLibrary calls closing it now
    bool pinned = false;  // in the process before the loader saw it, or pinned: never unloaded

private:
    std::once_flag m_ResourcesRead;
    std::unique_ptr<ResourceTable> m_Resources;
};

// The module behind a handle; null is the host executable. Null for a closed or foreign handle.
std::shared_ptr<Module> ModuleFromHandle(HMODULE module);

}  // namespace tqplat
