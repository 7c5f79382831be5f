// Package descriptors: the record and map stream forms, and the manager's list of packages.
#include <tqstream/tqtypedstream.h>

#include <Task/Plugins/PackageInfo.h>
#include <Task/Plugins/PluginManager.h>

#include "kit/fixture.h"

namespace {

using namespace tqkit;
using Bytes = std::vector<uint8_t>;

// Checks package descriptors by writing them to a memory stream, reading the bytes back and
// comparing both the fields and a second writing of the result. NewPackage makes the input,
// Written turns a writing callback into bytes, and a CvxwInStream over those bytes feeds
// vxwReadPackage or vxwReadPackageMap. Reader and writer have to be given the same flags, since
// these decide which parts of a record are present. The last test leaves the streams aside and
// asks the manager for its list.
constexpr GUID kPackageA = tq::MakeGuid("A0000000-1111-4000-8000-000000000001");
constexpr GUID kPackageB = tq::MakeGuid("B0000000-1111-4000-8000-000000000002");
constexpr GUID kFilter = tq::MakeGuid("F0000000-1111-4000-8000-0000000000F1");
constexpr GUID kOtherFilter = tq::MakeGuid("F0000000-1111-4000-8000-0000000000F2");
// With this bit set a record has no filter-ID sub-stream, and its two compatibility versions are
// derived on reading.
constexpr DWORD kNoExtras = 8;

class Packages : public PluginKitTest {};

// The three versions differ on purpose: 2.0.1 and 3.1.0 cannot be mistaken for the 3.2.0 that a
// reader derives from 3.2.7. Attach takes over the reference that creation returns, so the
// holder's release is the last one unless a map shares the object.
CtqComPtr<CvxwPackageInfo> NewPackage(const GUID& id, const char16_t* name, const GUID& filter)
{
    CtqComPtr<CvxwPackageInfo> p;
    p.Attach(tqCreateObject<CvxwPackageInfo>());
    p->PackageID = id;
    p->FilterID = filter;
    p->Name = name;
    p->Description = u"Description of " + tq::wstring(name);
    p->URL = u"http://example.invalid/";
    p->CompanyName = u"Makers";
    p->PackageVersion = {3, 2, 7};
    p->MinCompatibleVersion = {2, 0, 1};
    p->MinFullCompatibleVersion = {3, 1, 0};
    return p;
}

template <class Write>
Bytes Written(DWORD flags, Write&& write)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        // The writer lives in its own scope so that its destructor has run before the bytes of
        // root are collected.
        CvxwOutStream out(root, nullptr, flags);
        write(out);
    }
    return PluginKitTest::Committed(root);
}

TEST_F(Packages, ARecordRoundTripsByteExactWithItsFilterIDAndCompatibilityVersions)
{
    auto original = NewPackage(kPackageA, u"Alpha", kFilter);
    const Bytes bytes = Written(0, [&](CvxwOutStream& out) { vxwWritePackage(out, *original); });

    CtqComPtr<CvxwPackageInfo> read;
    read.Attach(tqCreateObject<CvxwPackageInfo>());
    {
        CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
        CvxwInStream in(root, nullptr, 0);
        vxwReadPackage(in, *read);
        // The filter ID travels in a named sub-stream beside the record, which can still be opened
        // after the record was read.
        CtqComPtr<ItqStream> filters;
        filters.Attach(in.OpenSubStream(u"vxwPackageFilterIDs"));
        EXPECT_NE(filters, nullptr);
    }
    EXPECT_EQ(read->FilterID, kFilter);
    EXPECT_EQ(U8(read->Name), "Alpha");
    EXPECT_EQ(U8(read->Description), "Description of Alpha");
    EXPECT_EQ(U8(read->URL), "http://example.invalid/");
    EXPECT_EQ(U8(read->CompanyName), "Makers");
    EXPECT_EQ(read->PackageVersion, (vxwVersion{3, 2, 7}));
    EXPECT_EQ(read->MinCompatibleVersion, (vxwVersion{2, 0, 1}));
    EXPECT_EQ(read->MinFullCompatibleVersion, (vxwVersion{3, 1, 0}));
    // NewPackage does not set this flag, yet a record that came from a stream is expected to carry
    // it.
    EXPECT_TRUE(read->m_Provisional);
    // Writing the read record again also covers what the field checks above leave out.
    EXPECT_EQ(Written(0, [&](CvxwOutStream& out) { vxwWritePackage(out, *read); }), bytes);
}

TEST_F(Packages, WithoutTheExtrasOrBefore405TheCompatibilityVersionsComeFromTheVersion)
{
    auto original = NewPackage(kPackageA, u"Alpha", kFilter);
    struct Case {
        const char* name;
        DWORD flags;
        DWORD minor;
        DWORD build;
        bool filterStream;
    } cases[] = {
        {"flags bit 8", kNoExtras, 0, 30, false},
        {"format 4.0.4", 0, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives 7.0.30 for the first case and 4.0.4 for the second, whose minor 0 and build 4
        // select major version 4.
        CtqStreamBase::SetStreamVersion(c.minor == 0 && c.build == 4 ? 4 : 7, c.minor, c.build);
        const Bytes bytes = Written(c.flags, [&](CvxwOutStream& out) { vxwWritePackage(out, *original); });
        // The version is set back before reading, so the reader has to learn 4.0.4 from the bytes
        // and not from the current setting.
        CtqStreamBase::SetStreamVersion(7, 0, 30);

        CtqComPtr<CvxwPackageInfo> read;
        read.Attach(tqCreateObject<CvxwPackageInfo>());
        // A preset value shows whether the reader touches the field: without the sub-stream it
        // must stay kOtherFilter.
        read->FilterID = kOtherFilter;
        CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
        CvxwInStream in(root, nullptr, c.flags);
        vxwReadPackage(in, *read);
        // Nothing may be left over, or the next record of a map would be read from the wrong
        // place.
        EXPECT_EQ(in.Remaining(), 0u);
        CtqComPtr<ItqStream> filters;
        filters.Attach(in.OpenSubStream(u"vxwPackageFilterIDs"));
        EXPECT_EQ(filters != nullptr, c.filterStream);
        EXPECT_EQ(read->FilterID, c.filterStream ? kFilter : kOtherFilter);
        // Major and minor are kept and the build becomes 0: 3.2.7 gives 3.2.0 for both, not the
        // 2.0.1 and 3.1.0 of the original.
        EXPECT_EQ(read->MinCompatibleVersion, (vxwVersion{3, 2, 0}));
        EXPECT_EQ(read->MinFullCompatibleVersion, (vxwVersion{3, 2, 0}));
    }
}

TEST_F(Packages, AMapReplacesTheEntriesOfItsKeysAndRoundTripsByteExact)
{
    CvxwPackageMap map;
    map[kPackageB] = NewPackage(kPackageB, u"Beta", kOtherFilter);
    map[kPackageA] = NewPackage(kPackageA, u"Alpha", kFilter);
    const Bytes bytes = Written(0, [&](CvxwOutStream& out) { vxwWritePackageMap(out, map); });

    CvxwPackageMap target;
    // The extra holder keeps the old object alive, so its address cannot be reused and the pointer
    // comparison below is meaningful.
    auto kept = NewPackage(kPackageA, u"Old", GUID_NULL);
    target[kPackageA] = kept;
    {
        CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
        CvxwInStream in(root, nullptr, 0);
        vxwReadPackageMap(in, target);
    }
    ASSERT_EQ(target.size(), 2u);
    // The entry gets a new object; the old one is not filled in place, so other holders of it see
    // no change.
    EXPECT_NE(target[kPackageA].p, kept.p);
    EXPECT_EQ(U8(target[kPackageA]->Name), "Alpha");
    EXPECT_EQ(target[kPackageA]->PackageID, kPackageA);
    // The filter IDs of both records come back from the one sub-stream, in order.
    EXPECT_EQ(target[kPackageA]->FilterID, kFilter);
    EXPECT_EQ(target[kPackageB]->FilterID, kOtherFilter);
    EXPECT_TRUE(target[kPackageB]->m_Provisional);
    EXPECT_EQ(Written(0, [&](CvxwOutStream& out) { vxwWritePackageMap(out, target); }), bytes);
}

TEST_F(Packages, AMapThatHoldsAKeyTwiceKeepsTheRecordReadLast)
{
    auto first = NewPackage(kPackageA, u"First", kFilter);
    auto second = NewPackage(kPackageA, u"Second", kFilter);
    const Bytes bytes = Written(0, [&](CvxwOutStream& out) {
        // Written by hand, as a map cannot hold a key twice. The layout is the count, then for
        // each entry its key followed by its record.
        out << uint32_t(2) << kPackageA;
        vxwWritePackage(out, *first);
        out << kPackageA;
        vxwWritePackage(out, *second);
    });
    CvxwPackageMap map;
    CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
    CvxwInStream in(root, nullptr, 0);
    vxwReadPackageMap(in, map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(U8(map[kPackageA]->Name), "Second");
}

TEST_F(Packages, ACutOrLyingRecordThrowsTheEndOfTheStream)
{
    // A record that ends after its first text; and a count far beyond the data.
    const Bytes cut = Written(kNoExtras, [&](CvxwOutStream& out) {
        // Promises one entry, but the record stops after a single text, so the reader runs out in
        // the middle of it.
        out << uint32_t(1) << kPackageA << tq::wstring(u"Makers");
    });
    CvxwPackageMap target;
    {
        CtqComPtr<CtqMemoryStream> root = Loaded(cut);
        CvxwInStream in(root, nullptr, kNoExtras);
        EXPECT_THROW(vxwReadPackageMap(in, target), CtqEndOfStreamException);
    }
    // Promises 1,073,741,824 entries with no data behind the count; the reader must end with the
    // stream's exception and not with a failed allocation.
    const Bytes lying = Written(kNoExtras, [&](CvxwOutStream& out) { out << uint32_t(0x40000000); });
    {
        CtqComPtr<CtqMemoryStream> root = Loaded(lying);
        CvxwInStream in(root, nullptr, kNoExtras);
        EXPECT_THROW(vxwReadPackageMap(in, target), CtqEndOfStreamException);
    }
    // Neither failure leaves an entry behind: a record that could not be read whole does not reach
    // the map.
    EXPECT_TRUE(target.empty());
}

TEST_F(Packages, GetPackagesOfAManagerWithoutPackagesIsEmpty)
{
    CvxwPluginManager* manager = Manager();
    manager->m_Packages.clear();
    // A non-null marker that is never dereferenced; with the count of 7 it proves that both
    // outputs are overwritten even when there is nothing to list.
    IvxwPackageInfo** packages = reinterpret_cast<IvxwPackageInfo**>(this);
    ULONG count = 7;
    EXPECT_EQ(manager->GetPackages(&packages, &count), S_OK);
    EXPECT_EQ(packages, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
