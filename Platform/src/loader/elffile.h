// Bounded reading of an ELF file from disk, for what the loader needs before or instead of
// running it: is it a shared object for this machine, which libraries does it need, and the bytes
// of one section. Every offset and size read from the file is checked against the file, so a
// damaged or hostile file gives ERROR_BAD_EXE_FORMAT, never a read outside it.
#pragma once

#include <elf.h>

#include <string>
#include <vector>

#include <windef.h>

namespace tqplat {

class ElfFile {
public:
    ElfFile() = default;
    ~ElfFile();
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    // Opens the file and checks its header: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
    // ERROR_ACCESS_DENIED, or ERROR_BAD_EXE_FORMAT for anything that is not a 64-bit
    // little-endian ELF file.
    DWORD Open(const std::string& hostPath);
    // A shared object (or position-independent executable) for this machine.
    bool IsLoadableHere() const;
    // The bytes of the first section of that name; *found is false when there is none.
    // ERROR_BAD_EXE_FORMAT when the section table or the section lies outside the file or the
    // section is larger than maxSize.
    DWORD ReadSection(const char* name, uint64_t maxSize, std::vector<uint8_t>* bytes, bool* found);
    // The names of the libraries the file needs (DT_NEEDED), in order.
    DWORD Needed(std::vector<std::string>* names);

private:
    DWORD ReadSectionTable();
    bool ReadAt(uint64_t offset, void* buffer, uint64_t size) const;
    bool ReadWhole(const Elf64_Shdr& s, uint64_t maxSize, std::vector<uint8_t>* bytes) const;

    int m_Fd = -1;
    uint64_t m_FileSize = 0;
    Elf64_Ehdr m_Header{};
    bool m_TableRead = false;
    std::vector<Elf64_Shdr> m_Sections;
    std::vector<uint8_t> m_Names;
};

}  // namespace tqplat
