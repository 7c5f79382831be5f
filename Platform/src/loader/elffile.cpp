/*
 * Reads an ELF file through one descriptor, checking ranges against the size taken when it was
 * opened. Open must succeed first, as it fills in the header and size that the rest relies on.
 * Section lookups and the list of needed libraries both load the section table and its names on
 * first use, then keep them for later calls. Section contents are fetched afresh each time, under
 * a size limit checked before memory is allocated.
 */
#include "elffile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <winerror.h>

namespace tqplat {

namespace {

// Limits far above any module of ours; they bound what a damaged file can make us allocate.
constexpr uint64_t kMaxSections = 1u << 16;
constexpr uint64_t kMaxNameTable = 16u << 20;
constexpr uint64_t kMaxDynamic = 16u << 20;

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__riscv)
constexpr uint16_t kMachine = EM_RISCV;
#else
#error "the loader knows no ELF machine number for this target"
#endif

// Subtracting after the first test avoids the overflow that offset + size could have. In a file of
// 100 bytes, offset 90 with size 20 fails because 20 exceeds the 10 bytes left; offset 100 with
// size 0 passes.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

ElfFile::~ElfFile()
{
    if (m_Fd >= 0)
        close(m_Fd);
}

// Loops because pread may return fewer bytes than asked. A signal interruption is retried; an end
// of file, possible if the file shrank after Open, counts as failure.
bool ElfFile::ReadAt(uint64_t offset, void* buffer, uint64_t size) const
{
    if (!InFile(offset, size, m_FileSize))
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = pread(m_Fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

DWORD ElfFile::Open(const std::string& hostPath)
{
    m_Fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_Fd < 0)
        return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    struct stat st;
    if (fstat(m_Fd, &st) != 0)
        return ERROR_FILE_NOT_FOUND;
    // Opening a directory read-only succeeds, so it has to be told apart here.
    if (S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    if (!S_ISREG(st.st_mode))
        return ERROR_BAD_EXE_FORMAT;
    m_FileSize = static_cast<uint64_t>(st.st_size);
    if (!ReadAt(0, &m_Header, sizeof m_Header))
        return ERROR_BAD_EXE_FORMAT;
    const unsigned char* id = m_Header.e_ident;
    if (std::memcmp(id, ELFMAG, SELFMAG) != 0 || id[EI_CLASS] != ELFCLASS64 || id[EI_DATA] != ELFDATA2LSB ||
        id[EI_VERSION] != EV_CURRENT)
        return ERROR_BAD_EXE_FORMAT;
    return ERROR_SUCCESS;
}

// Before a successful header read the zeroed m_Header has type 0, which gives false.
bool ElfFile::IsLoadableHere() const
{
    return m_Header.e_type == ET_DYN && m_Header.e_machine == kMachine;
}

// m_TableRead is set only on success or when there is no table, so a failed read is tried again by
// the next call.
DWORD ElfFile::ReadSectionTable()
{
    if (m_TableRead)
        return ERROR_SUCCESS;
    if (m_Header.e_shoff == 0) {  // no section table: nothing to find
        m_TableRead = true;
        return ERROR_SUCCESS;
    }
    // The table is read straight into an array of Elf64_Shdr, so entries of another size would be
    // misplaced.
    if (m_Header.e_shentsize != sizeof(Elf64_Shdr))
        return ERROR_BAD_EXE_FORMAT;
    uint64_t count = m_Header.e_shnum;
    uint64_t names = m_Header.e_shstrndx;
    if (count == 0 || names == SHN_XINDEX) {
        // Large tables keep the real numbers in section 0.
        Elf64_Shdr first;
        if (!ReadAt(m_Header.e_shoff, &first, sizeof first))
            return ERROR_BAD_EXE_FORMAT;
        if (count == 0)
            count = first.sh_size;
        if (names == SHN_XINDEX)
            names = first.sh_link;
    }
    // The name table's index must lie inside the table, as it is used as a subscript below. The
    // limit also keeps the size product small: 65536 entries of 64 bytes are 4 MiB.
    if (count == 0 || count > kMaxSections || names >= count)
        return ERROR_BAD_EXE_FORMAT;
    m_Sections.resize(count);
    if (!ReadAt(m_Header.e_shoff, m_Sections.data(), count * sizeof(Elf64_Shdr)))
        return ERROR_BAD_EXE_FORMAT;
    if (!ReadWhole(m_Sections[names], kMaxNameTable, &m_Names))
        return ERROR_BAD_EXE_FORMAT;
    m_TableRead = true;
    return ERROR_SUCCESS;
}

// SHT_NOBITS sections occupy no bytes in the file, so there is nothing to read for them. An empty
// section of another type succeeds with an empty vector.
bool ElfFile::ReadWhole(const Elf64_Shdr& s, uint64_t maxSize, std::vector<uint8_t>* bytes) const
{
    if (s.sh_type == SHT_NOBITS || s.sh_size > maxSize || !InFile(s.sh_offset, s.sh_size, m_FileSize))
        return false;
    bytes->resize(s.sh_size);
    return ReadAt(s.sh_offset, bytes->data(), s.sh_size);
}

DWORD ElfFile::ReadSection(const char* name, uint64_t maxSize, std::vector<uint8_t>* bytes, bool* found)
{
    *found = false;
    if (const DWORD e = ReadSectionTable(); e != ERROR_SUCCESS)
        return e;
    // Counting the terminator makes the comparison exact: ".ab" does not match ".abc", and a name
    // cut off by the end of the table does not match either.
    const size_t wanted = std::strlen(name) + 1;
    for (const Elf64_Shdr& s : m_Sections) {
        if (s.sh_name >= m_Names.size() || m_Names.size() - s.sh_name < wanted ||
            std::memcmp(m_Names.data() + s.sh_name, name, wanted) != 0)
            continue;
        if (!ReadWhole(s, maxSize, bytes))
            return ERROR_BAD_EXE_FORMAT;
        *found = true;
        return ERROR_SUCCESS;
    }
    return ERROR_SUCCESS;
}

DWORD ElfFile::Needed(std::vector<std::string>* names)
{
    names->clear();
    if (const DWORD e = ReadSectionTable(); e != ERROR_SUCCESS)
        return e;
    for (const Elf64_Shdr& s : m_Sections) {
        if (s.sh_type != SHT_DYNAMIC)
            continue;
        // sh_link names the string table that the entries' offsets refer to.
        if (s.sh_link >= m_Sections.size())
            return ERROR_BAD_EXE_FORMAT;
        std::vector<uint8_t> dynamic, strings;
        if (!ReadWhole(s, kMaxDynamic, &dynamic) || !ReadWhole(m_Sections[s.sh_link], kMaxDynamic, &strings))
            return ERROR_BAD_EXE_FORMAT;
        // An incomplete last entry is ignored: with 16-byte entries, 40 bytes give entries at 0
        // and 16, and the 8 left over are skipped.
        for (size_t i = 0; i + sizeof(Elf64_Dyn) <= dynamic.size(); i += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, dynamic.data() + i, sizeof d);
            if (d.d_tag == DT_NULL)
                break;
            if (d.d_tag != DT_NEEDED)
                continue;
            if (d.d_un.d_val >= strings.size())
                return ERROR_BAD_EXE_FORMAT;
            const char* start = reinterpret_cast<const char*>(strings.data()) + d.d_un.d_val;
            const size_t room = strings.size() - d.d_un.d_val;
            const size_t len = strnlen(start, room);
            // No terminator was found before the table's end, so the name is incomplete. Names
            // added earlier stay in the list, so callers must heed the returned error.
            if (len == room)
                return ERROR_BAD_EXE_FORMAT;
            names->emplace_back(start, len);
        }
        // Only the first dynamic section is used.
        break;
    }
    return ERROR_SUCCESS;
}

}  // namespace tqplat
