// What the descriptor tests share: the kit module loaded, the manager built, and small helpers.
#pragma once

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginModule.h>

#include "kit/fixture.h"

namespace descriptortest {

using namespace tqkit;
using Bytes = std::vector<uint8_t>;

constexpr GUID kTypeA = tq::MakeGuid("D0000000-0000-4000-8000-00000000000A");
// In GUID order A comes before B and B before C, which the tests of sorted and unsorted lists rely
// on.
constexpr GUID kTypeB = tq::MakeGuid("D0000000-0000-4000-8000-00000000000B");
constexpr GUID kTypeC = tq::MakeGuid("D0000000-0000-4000-8000-00000000000C");
constexpr GUID kPackage = tq::MakeGuid("D0000000-0000-4000-8000-0000000000FF");
constexpr GUID kExtra = tq::MakeGuid("D0000000-0000-4000-8000-0000000000EE");

class DescriptorTest : public PluginKitTest {
public:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        // The plug-in has to be installed before it is loaded, and the base SetUp has to run
        // before both.
        m_AlphaPath = InstallPlugin(u"KitAlpha.vxw");
        m_Alpha = LoadPlugin(m_AlphaPath);
        m_Manager = Manager();
    }
    // A package of the manager with versions of its own.
    CvxwPackageInfo* AddPackage(const GUID& id, vxwVersion version, vxwVersion minCompatible, vxwVersion minFull)
    {
        // Attach takes over the reference the new object comes with, so the count stays right.
        CtqComPtr<CvxwPackageInfo> package;
        package.Attach(tqCreateObject<CvxwPackageInfo>());
        package->PackageID = id;
        package->FilterID = id;
        package->Name = u"Kit Package";
        package->PackageVersion = version;
        package->MinCompatibleVersion = minCompatible;
        package->MinFullCompatibleVersion = minFull;
        // Taken before the move empties the smart pointer. The manager's map owns the package, and
        // an entry with the same id is replaced.
        CvxwPackageInfo* raw = package.p;
        m_Manager->m_Packages[id] = std::move(package);
        return raw;
    }
    HICON Kit(int id, int size)
    {
        // LR_SHARED returns the same handle for the same id and size, so tests can compare
        // handles. Such an icon must not be destroyed.
        return static_cast<HICON>(LoadImageW(m_Alpha, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED));
    }
    // The result of QueryInterface is dropped on purpose: an interface that is not answered shows
    // as a null pointer.
    template <class I, class T>
    static CtqComPtr<I> As(T* object)
    {
        CtqComPtr<I> out;
        Base(object)->QueryInterface(&out);
        return out;
    }

    tq::wstring m_AlphaPath;
    HMODULE m_Alpha = nullptr;
    CvxwPluginManager* m_Manager = nullptr;
};

inline std::string Str(BSTR text)
{
    return U8(TakeBstr(text));
}

}  // namespace descriptortest
