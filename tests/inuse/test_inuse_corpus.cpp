// The in-use list reader's fuzz corpus, replayed in every build, and every cut of a saved list:
// no crash, no leak, no read outside the input.

#include <algorithm>
#include <fstream>
#include <memory>

#include <Task/Plugins/PluginManager.h>
#include <tqstream/tqstream.h>

#include "inusetest.h"
#include "kit/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace inusetest;

using tqkit::Bytes;

constexpr GUID kPackage = tq::MakeGuid("51000000-5555-4000-8000-000000000001");
constexpr GUID kBlock = tq::MakeGuid("52000000-5555-4000-8000-000000000001");
constexpr GUID kDowngrade = tq::MakeGuid("52000000-5555-4000-8000-000000000002");

int Feed(const Bytes& b, size_t size)
{
    // An exact-size heap copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size), exact.get());
    return LLVMFuzzerTestOneInput(exact.get(), size);
}

// A list of one package and one type with a downgrade type, in the full form.
Bytes SavedList(DWORD flags)
{
    CtqComPtr<CvxwPackageInfo> package;
    package.Attach(tqCreateObject<CvxwPackageInfo>());
    package->PackageID = kPackage;
    package->Name = u"Kit Optics";
    package->PackageVersion = {2, 1, 0};
    CvxwInUseInfoList list(nullptr);
    list.m_PackageMap[kPackage] = package;
    list.m_ItemMap[kBlock] = InUseItemInfo{kPackage, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}};
    list.m_DowngradeTypeMap[kBlock] = kDowngrade;
    list.m_StyleName = u"Lab Bench";
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, flags);
        list.Write(out);
    }
    return PluginKitTest::Committed(root);
}

class InUseCorpus : public PluginKitTest {};

TEST_F(InUseCorpus, EveryInputIsHandled)
{
    tqkit::ReplayCorpus(TQ_INUSE_CORPUS_DIR, 3, [](const Bytes& b) { EXPECT_EQ(Feed(b, b.size()), 0); });
}

TEST_F(InUseCorpus, EveryCutOfASavedListIsHandled)
{
    ASSERT_NE(Manager(), nullptr);
    for (DWORD flags : {DWORD{0}, DWORD{8}}) {
        const Bytes b = SavedList(flags);
        for (size_t size = 0; size <= b.size(); ++size)
            EXPECT_EQ(Feed(b, size), 0);
    }
}

// Writes the seeds (run by hand with --gtest_also_run_disabled_tests when the form changes).
TEST_F(InUseCorpus, DISABLED_WriteSeeds)
{
    const auto write = [](const char* name, const Bytes& b) {
        std::ofstream f(std::string(TQ_INUSE_CORPUS_DIR) + "/" + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    write("full.bin", SavedList(0));
    write("short.bin", SavedList(8));
    CtqStreamBase::SetStreamVersion(4, 0, 4);
    write("version_4_0_4.bin", SavedList(0));
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    write("empty.bin", Bytes());
}

}  // namespace
