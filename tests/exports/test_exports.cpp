// The installed framework library (public/libvxwTask.so, the same objects as the staged one)
// exports exactly what the headers declare for plug-ins and hosts (the rule in tqcom/tqexport.h;
// the build writes the declarations it found to declared.txt), and the main job, the demo
// assistant and the kit's plug-in run on it.
#include <cxxabi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mainjob/run.h>

namespace {

struct Symbol {
    std::string mangled;
    std::string name;  // demangled
    char type = 0;     // nm's letter
};

std::string Demangle(const std::string& mangled)
{
    int status = 0;
    char* text = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : mangled;
    std::free(text);
    return name;
}

// The dynamic symbols of a module that it defines (or, with undefined, that it imports).
std::vector<Symbol> DynamicSymbols(const std::string& module, bool undefined = false)
{
    const std::string command = std::string("'") + TQ_EXPORTS_NM + "' -D --no-sort " +
                                (undefined ? "--undefined-only" : "--defined-only") + " '" + module + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::vector<Symbol> symbols;
    if (!pipe)
        return symbols;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        // "value type name" (the value is blank for imports); versioned imports carry "@...".
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;)
            parts.push_back(part);
        if (parts.size() < 2)
            continue;
        Symbol s;
        s.mangled = parts.back().substr(0, parts.back().find('@'));
        s.type = parts[parts.size() - 2][0];
        s.name = Demangle(s.mangled);
        symbols.push_back(s);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return symbols;
}

std::set<std::string> Names(const std::vector<Symbol>& symbols)
{
    std::set<std::string> names;
    for (const Symbol& s : symbols)
        names.insert(s.mangled);
    return names;
}

size_t Functions(const std::vector<Symbol>& symbols)
{
    size_t n = 0;
    for (const Symbol& s : symbols)
        n += s.type == 'T' || s.type == 't' || s.type == 'W' || s.type == 'i';
    return n;
}

// The qualified name a symbol belongs to: the class of a vtable, typeinfo or thunk, a function
// without its return type, ABI tags, template arguments and parameters (an operator's class), a
// variable.
std::string Entity(std::string s)
{
    for (bool again = true; again;) {
        again = false;
        for (const char* prefix : {"vtable for ", "VTT for ", "typeinfo for ", "typeinfo name for ", "virtual thunk to ",
                                   "non-virtual thunk to ", "covariant return thunk to ", "guard variable for "}) {
            if (s.rfind(prefix, 0) == 0) {
                s.erase(0, std::string(prefix).size());
                again = true;
            }
        }
    }
    if (s.rfind("construction vtable for ", 0) == 0)
        s.erase(0, s.rfind("-in-") + 4);
    for (size_t tag; (tag = s.find("[abi:")) != std::string::npos;)
        s.erase(tag, s.find(']', tag) + 1 - tag);
    if (const size_t op = s.find("operator"); op != std::string::npos)
        s.erase(op + 8);
    std::string bare;
    int depth = 0;
    for (const char c : s) {
        if (c == '(' && depth == 0)
            break;
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0)
            bare += c;
    }
    const size_t space = bare.rfind(' ');
    return space == std::string::npos ? bare : bare.substr(space + 1);
}

struct Declaration {
    std::string kind;  // class, function, variable, c
    std::string name;
    std::string where;
};

std::vector<Declaration> Declared()
{
    std::ifstream in(TQ_EXPORTS_DECLARED);
    EXPECT_TRUE(in) << TQ_EXPORTS_DECLARED;
    std::vector<Declaration> list;
    for (Declaration d; in >> d.kind >> d.name >> d.where;)
        list.push_back(d);
    return list;
}

bool Belongs(const Symbol& s, const Declaration& d)
{
    if (d.kind == "c")
        return s.mangled == d.name;
    const std::string entity = Entity(s.name);
    if (d.kind == "class")
        return entity == d.name || entity.rfind(d.name + "::", 0) == 0;
    return entity == d.name;
}

const Declaration* Owner(const Symbol& s, const std::vector<Declaration>& declared)
{
    for (const Declaration& d : declared)
        if (Belongs(s, d))
            return &d;
    return nullptr;
}

TEST(Exports, ThePublicLibraryExportsOnlyWhatTheHeadersDeclareAndAllOfIt)
{
    const std::vector<Declaration> declared = Declared();
    ASSERT_GT(declared.size(), 100u);
    const std::vector<Symbol> full = DynamicSymbols(TQ_EXPORTS_FULL);
    const std::vector<Symbol> pub = DynamicSymbols(TQ_EXPORTS_PUBLIC);
    const std::set<std::string> pubNames = Names(pub);

    // Nothing internal: each export belongs to a declaration.
    for (const Symbol& s : pub)
        EXPECT_NE(Owner(s, declared), nullptr) << "exported, declared nowhere: " << s.name;
    // Complete: each symbol of the full library that belongs to a declaration (members, vtables,
    // typeinfo, thunks, template instances) is exported, and each declaration has a symbol.
    std::map<std::string, size_t> found;
    for (const Symbol& s : full) {
        if (const Declaration* d = Owner(s, declared)) {
            ++found[d->name];
            EXPECT_EQ(pubNames.count(s.mangled), 1u) << "declared in " << d->where << ", not exported: " << s.name;
        }
    }
    for (const Declaration& d : declared)
        EXPECT_GT(found[d.name], 0u) << d.kind << " " << d.name << " (" << d.where << ") has no exported symbol";

    std::printf("exported symbols: full %zu (%zu functions), public %zu (%zu functions)\n", full.size(),
                Functions(full), pub.size(), Functions(pub));
    RecordProperty("full_functions", std::to_string(Functions(full)));
    RecordProperty("public_functions", std::to_string(Functions(pub)));
}

// What hosts and plug-ins reach, and internals the tests use, by name in both libraries.
TEST(Exports, EntryPointsStayAndInternalClassesGo)
{
    const std::vector<Symbol> full = DynamicSymbols(TQ_EXPORTS_FULL);
    const std::vector<Symbol> pub = DynamicSymbols(TQ_EXPORTS_PUBLIC);
    const auto has = [](const std::vector<Symbol>& symbols, const std::string& prefix) {
        for (const Symbol& s : symbols)
            if (s.name == prefix || s.name.rfind(prefix + "::", 0) == 0 || s.name.rfind(prefix + "(", 0) == 0)
                return true;
        return false;
    };
    const struct {
        const char* name;
        bool exported;
    } cases[] = {
        // Entry points the hosts and tests find with GetProcAddress.
        {"vxwGetPluginManager", true},
        {"vxwGetConstructingPluginManager", true},
        {"TQGetModuleInfo", true},
        {"vxwGetLanguageIDString", true},
        {"vxwGetDataDirectory", true},
        {"vxwCleanupPlugins", true},
        {"vxwCheckTraceLevel", true},
        {"vxwGetFrameworkBuildVersion", true},
        {"vxwRegister", true},
        // Support classes and functions of the plug-in headers.
        {"CvxwUserOption", true},
        {"CtqMemoryStream", true},
        {"Bramble::CtqCS", true},
        {"tqCreateMemoryStream", true},
        // Framework classes of Task/ and vxProvider/, and the delay-load thunks.
        {"CvxwTask", false},
        {"CvxCommand", false},
        {"tqdelay", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(has(full, c.name));
        EXPECT_EQ(has(pub, c.name), c.exported);
    }
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// Plug-in modules built against the plug-in headers import nothing from the framework that the
// public library lacks.
TEST(Exports, PluginModulesFindEveryImportInThePublicLibrary)
{
    const std::set<std::string> full = Names(DynamicSymbols(TQ_EXPORTS_FULL));
    const std::set<std::string> pub = Names(DynamicSymbols(TQ_EXPORTS_PUBLIC));
    for (const std::string& module : Split(TQ_EXPORTS_PLUGINS, ':')) {
        SCOPED_TRACE(module);
        size_t fromFramework = 0;
        for (const Symbol& s : DynamicSymbols(module, true)) {
            if (!full.count(s.mangled))
                continue;
            ++fromFramework;
            EXPECT_EQ(pub.count(s.mangled), 1u) << s.name;
        }
        EXPECT_GT(fromFramework, 0u);
    }
}

// A copy of the stage with the given framework library: the programs are copied (they find their
// folder from their own file), everything else is linked.
std::string StageWith(const std::string& framework, const std::string& name)
{
    const std::string folder = std::string(std::getenv("TQ_SANDBOX")) + "/" + name;
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    const std::string stage = TQ_MAINJOB_STAGE_DIR;
    const std::string copy = "cp '" + stage + "/vxwinfo' '" + stage + "/vxwinstall' '" + folder + "'/ && " +
                             "for f in '" + stage + "'/*; do case \"${f##*/}\" in vxwinfo|vxwinstall|libvxwTask.so) ;; " +
                             "*) ln -s \"$f\" '" + folder + "'/ ;; esac; done && ln -s '" + framework + "' '" + folder +
                             "/libvxwTask.so'";
    EXPECT_EQ(std::system(copy.c_str()), 0) << copy;
    return folder;
}

// The report of vxwinfo in a stage with that library, after vxwinstall, in a sandbox of its own.
std::string Report(const std::string& framework, const std::string& name, int* code)
{
    const std::string folder = StageWith(framework, name);
    const std::string sandbox = folder + ".sandbox";
    EXPECT_EQ(mkdir(sandbox.c_str(), 0700), 0);
    for (const char* sub : {"/ProgramData", "/AppData", "/Documents", "/Temp"})
        mkdir((sandbox + sub).c_str(), 0700);
    const std::string env = "TQ_SANDBOX='" + sandbox + "'";
    mainjob::RunIn(folder, "vxwinstall", code, env);
    EXPECT_EQ(*code, 0);
    return mainjob::RunIn(folder, "vxwinfo", code, env);
}

// The main job loads the public library as a host does and lists the demo assistant's package,
// types and menu as it does on the full one. Its task part (vxwInfoTasks.so) is built on the
// framework's internal task class, so the task sections are left out of the comparison.
TEST(Exports, TheMainJobAndTheDemoAssistantRunOnThePublicLibrary)
{
    int code = -1;
    const std::string pub = Report(TQ_EXPORTS_PUBLIC, "public", &code);
    ASSERT_EQ(code, 0) << pub;
    EXPECT_NE(pub.find("Framework library:"), std::string::npos) << pub;
    EXPECT_NE(mainjob::Section(pub, "Packages:").find("Demo Measurements            1.2.0"), std::string::npos) << pub;

    const std::string full = Report(TQ_EXPORTS_FULL, "full", &code);
    ASSERT_EQ(code, 0) << full;
    for (const char* section : {"Language:", "Packages:", "Types:", "Insert-block menu:"}) {
        SCOPED_TRACE(section);
        EXPECT_FALSE(mainjob::Section(full, section).empty()) << full;
        EXPECT_EQ(mainjob::Section(pub, section), mainjob::Section(full, section));
    }
}

}  // namespace
