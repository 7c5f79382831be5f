// tqrc: the resource compiler. Turns a resource source into a C file whose only content is the
// module's resource section (".tqrsrc", not loaded into memory), to be compiled into a shared
// object: a pure resource module, or any module or executable that carries strings and icons.
// The loader reads the section from the file without running the module (see
// Platform/src/loader/resformat.h for its bytes). CMake's tq_add_resource_module runs it.
//
//   tqrc SOURCE OUTPUT.c [--blob FILE] [--depfile FILE]
//
// --blob also writes the raw section; --depfile writes the files read, for the build tool.
//
// The source is UTF-8 text, one resource per line. "#" starts a comment outside quotes; blank
// lines are ignored; keywords are case-insensitive.
//
//   STRING <id> "text" ["more"...]   a string of the string table; id 0..65535; quoted pieces on
//                                    one line are joined. Escapes: \n \r \t \0 \\ \" \' ,
//                                    \xHH (U+00HH), \uXXXX (one UTF-16 unit), \UXXXXXXXX (a code
//                                    point). At most 65535 UTF-16 units.
//   ICON   <id|NAME> "file.ico"      an icon group (RT_GROUP_ICON) and its images (RT_ICON, ids
//                                    given in order from 1)
//   BITMAP <id|NAME> "file.bmp"      RT_BITMAP: the bitmap without its 14-byte file header
//   RCDATA <id|NAME> "file"          RT_RCDATA: the file's bytes
//   DATA   <type> <id|NAME> "file"   the file's bytes under a type id or type name
//
// Ids are decimal or 0x hexadecimal, 1..65535 (strings 0..65535). NAMEs are letters, digits and
// "_", not starting with a digit, at most 256 characters, kept in upper case (the loader compares
// them without regard to case). File names are relative to the source's folder. Each type and
// name (each string id) may occur once.
//
// Example:
//   # English texts of the framework
//   STRING 147 "Work Area"
//   STRING 472 "Iteration %1 started late.\nIt was skipped."
//   ICON   4008 "icons/default.ico"
//   RCDATA TEMPLATE "template.xml"
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <tq/wstring.h>

#include "resformat.h"

namespace {

constexpr uint64_t kMaxFile = 64u << 20;
constexpr uint64_t kMaxSection = 256u << 20;

struct Key {
    bool isName = false;
    uint16_t id = 0;
    std::string name;  // upper case ASCII
    bool operator<(const Key& o) const
    {
        if (isName != o.isName)
            return !isName;  // ids before names
        return isName ? name < o.name : id < o.id;
    }
    bool operator==(const Key& o) const { return isName == o.isName && (isName ? name == o.name : id == o.id); }
};

struct Resource {
    Key type;
    Key name;
    std::vector<uint8_t> data;
};

class Failure {
public:
    explicit Failure(std::string text) : m_Text(std::move(text)) {}
    const std::string& Text() const { return m_Text; }

private:
    std::string m_Text;
};

class Compiler {
public:
    explicit Compiler(std::string source) : m_Source(std::move(source))
    {
        const size_t slash = m_Source.rfind('/');
        m_Folder = slash == std::string::npos ? std::string(".") : m_Source.substr(0, slash);
        m_Inputs.push_back(m_Source);
    }

    void Run();
    std::vector<uint8_t> Section() const;
    const std::vector<std::string>& Inputs() const { return m_Inputs; }

private:
    [[noreturn]] void Error(const std::string& text) const
    {
        throw Failure(m_Source + ":" + std::to_string(m_Line) + ": " + text);
    }

    // Tokens of the current line.
    void SkipBlanks();
    bool AtEnd();
    std::string Word();
    std::u16string Quoted();
    bool NextIsQuote();
    Key IdOrName(bool allowZero);
    uint32_t Number(const std::string& word, uint32_t max, bool allowZero);
    std::vector<uint8_t> ReadFile(const std::string& name);
    void Add(Key type, Key name, std::vector<uint8_t> data);
    void AddIcon(const Key& name, const std::vector<uint8_t>& file);
    void EndOfLine();

    std::string m_Source;
    std::string m_Folder;
    std::vector<std::string> m_Inputs;
    std::string m_Text;
    size_t m_Pos = 0;
    int m_Line = 0;
    std::map<uint16_t, std::u16string> m_Strings;
    std::vector<Resource> m_Resources;
    uint32_t m_NextIconId = 1;
};

Key IdKey(uint16_t id)
{
    Key k;
    k.id = id;
    return k;
}

void Compiler::SkipBlanks()
{
    while (m_Pos < m_Text.size() && (m_Text[m_Pos] == ' ' || m_Text[m_Pos] == '\t' || m_Text[m_Pos] == '\r'))
        ++m_Pos;
    if (m_Pos < m_Text.size() && m_Text[m_Pos] == '#')
        m_Pos = m_Text.size();
}

bool Compiler::AtEnd()
{
    SkipBlanks();
    return m_Pos >= m_Text.size();
}

bool Compiler::NextIsQuote()
{
    return !AtEnd() && m_Text[m_Pos] == '"';
}

void Compiler::EndOfLine()
{
    if (!AtEnd())
        Error("unexpected text after the resource: " + m_Text.substr(m_Pos));
}

std::string Compiler::Word()
{
    if (AtEnd())
        Error("the line ends too early");
    const size_t start = m_Pos;
    while (m_Pos < m_Text.size() && (std::isalnum(static_cast<unsigned char>(m_Text[m_Pos])) || m_Text[m_Pos] == '_'))
        ++m_Pos;
    if (m_Pos == start)
        Error(std::string("unexpected character '") + m_Text[m_Pos] + "'");
    return m_Text.substr(start, m_Pos - start);
}

uint32_t Compiler::Number(const std::string& word, uint32_t max, bool allowZero)
{
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    uint64_t value = 0;
    for (size_t i = hex ? 2 : 0; i < word.size(); ++i) {
        const char c = word[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            Error("not a number: " + word);
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > max)
            Error("number out of range: " + word);
    }
    if (value == 0 && !allowZero)
        Error("an id must not be 0");
    return static_cast<uint32_t>(value);
}

Key Compiler::IdOrName(bool allowZero)
{
    const std::string word = Word();
    Key k;
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
        k.id = static_cast<uint16_t>(Number(word, 0xFFFF, allowZero));
        return k;
    }
    if (word.size() > tqres::kMaxNameUnits)
        Error("name longer than 256 characters: " + word);
    k.isName = true;
    for (char c : word)
        k.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

std::u16string Compiler::Quoted()
{
    if (!NextIsQuote())
        Error("a quoted text is missing");
    ++m_Pos;
    std::u16string out;
    std::string run;  // UTF-8 between escapes
    auto flush = [&] {
        const std::u16string units = tq::FromUtf8(run);
        // The decoder marks ill-formed input with U+FFFD; only a written U+FFFD may give one.
        size_t written = 0;
        for (size_t i = 0; (i = run.find("\xEF\xBF\xBD", i)) != std::string::npos; i += 3)
            ++written;
        if (static_cast<size_t>(std::count(units.begin(), units.end(), u'\xFFFD')) != written)
            Error("the text is not valid UTF-8");
        out += units;
        run.clear();
    };
    auto hex = [&](size_t digits) {
        if (m_Text.size() - m_Pos < digits)
            Error("an escape needs " + std::to_string(digits) + " hexadecimal digits");
        uint32_t value = 0;
        for (size_t i = 0; i < digits; ++i) {
            const char c = m_Text[m_Pos++];
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Error("an escape needs " + std::to_string(digits) + " hexadecimal digits");
            value = value * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        return value;
    };
    for (;;) {
        if (m_Pos >= m_Text.size())
            Error("the quoted text does not end on its line");
        const char c = m_Text[m_Pos++];
        if (c == '"')
            break;
        if (c != '\\') {
            run += c;
            continue;
        }
        flush();
        if (m_Pos >= m_Text.size())
            Error("the quoted text does not end on its line");
        const char e = m_Text[m_Pos++];
        switch (e) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case '0': out += u'\0'; break;
        case '\\': out += u'\\'; break;
        case '"': out += u'"'; break;
        case '\'': out += u'\''; break;
        case 'x': out += static_cast<char16_t>(hex(2)); break;
        case 'u': out += static_cast<char16_t>(hex(4)); break;
        case 'U': {
            const uint32_t cp = hex(8);
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                Error("\\U names no character");
            if (cp >= 0x10000) {
                out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(cp);
            }
            break;
        }
        default:
            Error(std::string("unknown escape \\") + e);
        }
    }
    flush();
    return out;
}

std::vector<uint8_t> Compiler::ReadFile(const std::string& name)
{
    if (name.empty())
        Error("a file name is empty");
    const std::string path = name[0] == '/' ? name : m_Folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        Error("cannot read " + path);
    if (static_cast<uint64_t>(st.st_size) > kMaxFile)
        Error(path + " is larger than 64 MiB");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        Error("cannot read " + path);
    m_Inputs.push_back(path);
    return bytes;
}

void Compiler::Add(Key type, Key name, std::vector<uint8_t> data)
{
    for (const Resource& r : m_Resources)
        if (r.type == type && r.name == name)
            Error("this resource is defined twice");
    m_Resources.push_back({std::move(type), std::move(name), std::move(data)});
}

void Compiler::AddIcon(const Key& name, const std::vector<uint8_t>& file)
{
    // An .ico file: a 6-byte directory header, 16 bytes per image, then the images. The group
    // resource keeps the directory with each image's offset replaced by its RT_ICON id.
    if (file.size() < tqres::kIconDirSize || tqres::LoadU16(&file[0]) != 0 || tqres::LoadU16(&file[2]) != 1)
        Error("not an icon file");
    const uint16_t count = tqres::LoadU16(&file[4]);
    if (count == 0 || (file.size() - tqres::kIconDirSize) / tqres::kIcoEntrySize < count)
        Error("the icon file's directory is damaged");
    std::vector<uint8_t> group(file.begin(), file.begin() + tqres::kIconDirSize);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = &file[tqres::kIconDirSize + i * tqres::kIcoEntrySize];
        const uint32_t size = tqres::LoadU32(e + 8);
        const uint32_t offset = tqres::LoadU32(e + 12);
        if (size == 0 || offset > file.size() || size > file.size() - offset)
            Error("an image of the icon file lies outside it");
        if (m_NextIconId > 0xFFFF)
            Error("too many icon images");
        const uint16_t id = static_cast<uint16_t>(m_NextIconId++);
        std::vector<uint8_t> image(file.begin() + offset, file.begin() + offset + size);
        uint16_t bits = tqres::LoadU16(e + 6);
        if (bits == 0) {  // some writers leave the depth to the image itself
            static const uint8_t png[] = {0x89, 'P', 'N', 'G'};
            if (image.size() >= 16 && tqres::LoadU32(image.data()) == 40)
                bits = tqres::LoadU16(image.data() + 14);
            else if (image.size() >= 4 && std::memcmp(image.data(), png, 4) == 0)
                bits = 32;
        }
        group.insert(group.end(), e, e + 6);
        group.push_back(static_cast<uint8_t>(bits));
        group.push_back(static_cast<uint8_t>(bits >> 8));
        group.insert(group.end(), e + 8, e + 12);
        group.push_back(static_cast<uint8_t>(id));
        group.push_back(static_cast<uint8_t>(id >> 8));
        Add(IdKey(tqres::kTypeIcon), IdKey(id), std::move(image));
    }
    Add(IdKey(tqres::kTypeGroupIcon), name, std::move(group));
}

void Compiler::Run()
{
    std::ifstream in(m_Source, std::ios::binary);
    if (!in)
        throw Failure("cannot read " + m_Source);
    while (std::getline(in, m_Text)) {
        ++m_Line;
        m_Pos = 0;
        if (m_Line == 1 && m_Text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_Pos = 3;
        if (AtEnd())
            continue;
        std::string keyword = Word();
        for (auto& c : keyword)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (keyword == "STRING") {
            const uint32_t id = Number(Word(), 0xFFFF, true);
            std::u16string text = Quoted();
            while (NextIsQuote())
                text += Quoted();
            EndOfLine();
            if (text.size() > 0xFFFF)
                Error("a string is longer than 65535 units");
            if (!m_Strings.emplace(static_cast<uint16_t>(id), std::move(text)).second)
                Error("string " + std::to_string(id) + " is defined twice");
        } else if (keyword == "ICON" || keyword == "BITMAP" || keyword == "RCDATA") {
            const Key name = IdOrName(false);
            const std::u16string file = Quoted();
            EndOfLine();
            std::vector<uint8_t> bytes = ReadFile(tq::ToUtf8(file));
            if (keyword == "ICON") {
                AddIcon(name, bytes);
            } else if (keyword == "BITMAP") {
                if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M')
                    Error("not a bitmap file");
                bytes.erase(bytes.begin(), bytes.begin() + 14);
                Add(IdKey(tqres::kTypeBitmap), name, std::move(bytes));
            } else {
                Add(IdKey(tqres::kTypeRcData), name, std::move(bytes));
            }
        } else if (keyword == "DATA") {
            const Key type = IdOrName(false);
            const Key name = IdOrName(false);
            const std::u16string file = Quoted();
            EndOfLine();
            Add(type, name, ReadFile(tq::ToUtf8(file)));
        } else {
            Error("unknown resource kind " + keyword);
        }
    }
    // The string table, in the platform's blocks of 16.
    std::vector<uint16_t> blocks;
    for (const auto& s : m_Strings) {
        const uint16_t block = static_cast<uint16_t>((s.first >> 4) + 1);
        if (blocks.empty() || blocks.back() != block)
            blocks.push_back(block);
    }
    for (const uint16_t block : blocks) {
        std::vector<uint8_t> data;
        for (unsigned i = 0; i < 16; ++i) {
            auto it = m_Strings.find(static_cast<uint16_t>(((block - 1) << 4) + i));
            const std::u16string text = it == m_Strings.end() ? std::u16string() : it->second;
            data.push_back(static_cast<uint8_t>(text.size()));
            data.push_back(static_cast<uint8_t>(text.size() >> 8));
            for (char16_t u : text) {
                data.push_back(static_cast<uint8_t>(u));
                data.push_back(static_cast<uint8_t>(u >> 8));
            }
        }
        Add(IdKey(tqres::kTypeString), IdKey(block), std::move(data));
    }
}

void Put16(std::vector<uint8_t>* out, size_t at, uint16_t v)
{
    (*out)[at] = static_cast<uint8_t>(v);
    (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Compiler::Section() const
{
    std::vector<Resource> sorted = m_Resources;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Resource& a, const Resource& b) {
        return a.type == b.type ? a.name < b.name : a.type < b.type;
    });
    const size_t count = sorted.size();
    std::vector<uint8_t> out(tqres::kHeaderSize + count * tqres::kEntrySize, 0);
    auto place = [&](const Key& k) -> uint32_t {
        if (!k.isName)
            return k.id;
        const size_t at = out.size();
        out.resize(at + 2 + 2 * k.name.size());
        Put16(&out, at, static_cast<uint16_t>(k.name.size()));
        for (size_t i = 0; i < k.name.size(); ++i)
            Put16(&out, at + 2 + 2 * i, static_cast<uint8_t>(k.name[i]));
        return tqres::kNameFlag | static_cast<uint32_t>(at);
    };
    for (size_t i = 0; i < count; ++i) {
        const size_t e = tqres::kHeaderSize + i * tqres::kEntrySize;
        Put32(&out, e, place(sorted[i].type));
        Put32(&out, e + 4, place(sorted[i].name));
    }
    for (size_t i = 0; i < count; ++i) {
        out.resize((out.size() + tqres::kDataAlign - 1) / tqres::kDataAlign * tqres::kDataAlign, 0);
        const size_t e = tqres::kHeaderSize + i * tqres::kEntrySize;
        if (out.size() + sorted[i].data.size() > kMaxSection)
            throw Failure(m_Source + ": the resources exceed 256 MiB");
        Put32(&out, e + 8, static_cast<uint32_t>(out.size()));
        Put32(&out, e + 12, static_cast<uint32_t>(sorted[i].data.size()));
        out.insert(out.end(), sorted[i].data.begin(), sorted[i].data.end());
    }
    std::memcpy(out.data(), tqres::kMagic, 4);
    Put16(&out, 4, tqres::kVersion);
    Put16(&out, 6, tqres::kHeaderSize);
    Put32(&out, 8, static_cast<uint32_t>(count));
    Put32(&out, 12, static_cast<uint32_t>(out.size()));
    return out;
}

std::string CFile(const std::string& source, const std::vector<uint8_t>& section)
{
    std::ostringstream c;
    c << "/* The resource section of " << source << ", made by tqrc; do not edit. */\n";
    c << "__asm__(\".pushsection " << tqres::kSectionName << ",\\\"\\\",%progbits\\n\"\n";
    c << "        \".balign 8\\n\"\n";
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < section.size(); i += 32) {
        c << "        \".byte ";
        for (size_t j = i; j < section.size() && j < i + 32; ++j) {
            if (j > i)
                c << ',';
            c << "0x" << digits[section[j] >> 4] << digits[section[j] & 15];
        }
        c << "\\n\"\n";
    }
    c << "        \".popsection\\n\");\n";
    return c.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
            throw Failure("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw Failure("cannot write " + path);
}

std::string DepfileName(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::string blob, depfile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--blob" || a == "--depfile") && i + 1 < argc)
            (a == "--blob" ? blob : depfile) = argv[++i];
        else
            positional.push_back(a);
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: tqrc SOURCE OUTPUT.c [--blob FILE] [--depfile FILE]\n");
        return 2;
    }
    try {
        Compiler compiler(positional[0]);
        compiler.Run();
        const std::vector<uint8_t> section = compiler.Section();
        WriteFile(positional[1], CFile(positional[0], section));
        if (!blob.empty())
            WriteFile(blob, std::string(section.begin(), section.end()));
        if (!depfile.empty()) {
            std::string d = DepfileName(positional[1]) + ":";
            for (const std::string& input : compiler.Inputs())
                d += " " + DepfileName(input);
            WriteFile(depfile, d + "\n");
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "tqrc: %s\n", f.Text().c_str());
        return 1;
    }
    return 0;
}
