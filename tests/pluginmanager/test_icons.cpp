// Icons and image lists: one index per icon pair in the small and large lists, icons loaded once
// per key, composite icons, and the framework's icon loaders.
#include <tqsim/tqsim.h>

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Core/ServiceExports.h>

#include "kit/fixture.h"

namespace {

using namespace tqkit;

// Colours are written as 0xAARRGGBB, the way a 32-bit DIB pixel reads as a little-endian integer,
// so they compare directly with what Pixel returns. In the kit module, icon 101 shows red, 102
// green and 103 blue; cyan comes from an icon file.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kCyan = 0xFF00FFFF;

class Icons : public PluginKitTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since installing and loading a plug-in depends on it.
        // KitAlpha is in place before the manager is fetched, and is also loaded directly so that
        // its icon resources can be reached through m_Alpha.
        PluginKitTest::SetUp();
        m_AlphaPath = InstallPlugin(u"KitAlpha.vxw");
        m_Alpha = LoadPlugin(m_AlphaPath);
        m_Manager = Manager();
    }
    HICON Kit(int id, int size)
    {
        // LR_SHARED makes the system return the same handle for the same module, id and size.
        // Tests rely on this to pass "the same icon" twice, and a shared handle must not be
        // destroyed; where a test needs a separate or a dead handle it uses CopyIcon.
        return static_cast<HICON>(LoadImageW(m_Alpha, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED));
    }
    int Count(HIMAGELIST list) { return ImageList_GetImageCount(list); }

    tq::wstring m_AlphaPath;
    HMODULE m_Alpha = nullptr;
    CvxwPluginManager* m_Manager = nullptr;
};

// The colour of a pixel of an image (0 where it is transparent).
uint32_t Pixel(HIMAGELIST list, int index, int x, int y)
{
    // Going through an icon gives both the colour and the mask of the image. The icon is a new one
    // that belongs to this function and is destroyed at the end.
    HICON icon = ImageList_GetIcon(list, index, ILD_TRANSPARENT);
    if (!icon)
        return 0xDEADBEEF;
    // GetIconInfo creates copies of both bitmaps, which the caller has to delete.
    ICONINFO ii{};
    GetIconInfo(icon, &ii);
    BITMAP bm{};
    GetObjectW(ii.hbmColor, sizeof bm, &bm);
    auto read = [&](HBITMAP bitmap) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = bm.bmWidth;
        // A negative height asks for rows from the top down, so pixel (x, y) lies at y * width +
        // x. In a 16 pixel wide image, (12, 2) is element 44.
        info.bmiHeader.biHeight = -bm.bmHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> bits(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
        GetDIBits(nullptr, bitmap, 0, bm.bmHeight, bits.data(), &info, DIB_RGB_COLORS);
        return bits[static_cast<size_t>(y) * bm.bmWidth + x];
    };
    // Set mask bits come out white in the 32-bit copy and mark transparent pixels. The top byte is
    // cut off because it carries no colour.
    const bool transparent = (read(ii.hbmMask) & 0xFFFFFF) != 0;
    const uint32_t colour = read(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    DeleteObject(ii.hbmColor);
    DestroyIcon(icon);
    return transparent ? 0 : colour;
}

// A pixel of the language module's own icon, the way an image list of that size holds it.
uint32_t LanguageIconPixel(int id, int size, int x, int y)
{
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 1);
    // Loaded without LR_SHARED, so this handle is the function's own and is destroyed once the
    // list has taken its copy. Both sides of a comparison thus pass through an image list and
    // undergo the same conversion.
    HICON icon = static_cast<HICON>(LoadImageW(g_ImageResourceModule, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
    ImageList_AddIcon(list, icon);
    const uint32_t pixel = Pixel(list, 0, x, y);
    DestroyIcon(icon);
    ImageList_Destroy(list);
    return pixel;
}

TEST_F(Icons, TheDefaultIconHasIndexZeroInEveryList)
{
    // Each list starts with exactly one image, which is why the first pair entered in the other
    // tests gets index 1.
    EXPECT_EQ(Count(m_Manager->m_SmallImageList), 1);
    EXPECT_EQ(Count(m_Manager->m_LargeImageList), 1);
    EXPECT_EQ(Count(m_Manager->m_CompositeImageList), 1);
    const uint32_t smallPixel = LanguageIconPixel(4008, 16, 3, 3);
    // Pixel returns this value when the list yields no icon. Without the check, two failed reads
    // would compare as equal below.
    EXPECT_NE(smallPixel, 0xDEADBEEFu);
    EXPECT_EQ(Pixel(m_Manager->m_SmallImageList, 0, 3, 3), smallPixel);
    EXPECT_EQ(Pixel(m_Manager->m_LargeImageList, 0, 30, 30), LanguageIconPixel(4008, 32, 30, 30));
    EXPECT_EQ(Pixel(m_Manager->m_CompositeImageList, 0, 3, 3), smallPixel);
    ASSERT_EQ(m_Manager->m_IconIndexMap.size(), 1u);
    EXPECT_EQ(m_Manager->m_IconIndexMap.begin()->second, 0);
    ASSERT_EQ(m_Manager->m_CompositeIconMap.size(), 1u);
    EXPECT_EQ(m_Manager->m_CompositeIconMap.begin()->first, (std::set<int32_t>{0}));
    EXPECT_EQ(m_Manager->m_CompositeIconMap.begin()->second, 0);

    // The slots hand out the manager's own lists.
    ULONG small = 0, large = 0, composite = 0;
    EXPECT_EQ(m_Manager->GetSmallImageList(&small), S_OK);
    EXPECT_EQ(m_Manager->GetLargeImageList(&large), S_OK);
    EXPECT_EQ(m_Manager->GetCompositeImageList(&composite), S_OK);
    // The slots return the handle as a ULONG, so the expected value is narrowed in the same way
    // before it is compared.
    EXPECT_EQ(small, static_cast<ULONG>(reinterpret_cast<uintptr_t>(m_Manager->m_SmallImageList)));
    EXPECT_EQ(large, static_cast<ULONG>(reinterpret_cast<uintptr_t>(m_Manager->m_LargeImageList)));
    EXPECT_EQ(composite, static_cast<ULONG>(reinterpret_cast<uintptr_t>(m_Manager->m_CompositeImageList)));
}

TEST_F(Icons, APairGetsOneIndexInBothListsAndItsSmallHandleKeepsIt)
{
    // A value that none of the calls gives, so an index left unwritten would show.
    int32_t index = -7;
    EXPECT_EQ(m_Manager->GetImageListIndex(Kit(101, 16), Kit(101, 32), &index), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Pixel(m_Manager->m_SmallImageList, 1, 2, 2), kRed);
    EXPECT_EQ(Pixel(m_Manager->m_LargeImageList, 1, 2, 2), kRed);
    EXPECT_EQ(Pixel(m_Manager->m_SmallImageList, 1, 12, 2), 0u);  // the mask came along

    // The same small handle again, whatever large icon: the same index, nothing appended.
    EXPECT_EQ(m_Manager->GetImageListIndex(Kit(101, 16), Kit(102, 32), &index), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Count(m_Manager->m_SmallImageList), 2);
    EXPECT_EQ(Count(m_Manager->m_LargeImageList), 2);

    // Another handle of the same images is another pair.
    HICON small = CopyIcon(Kit(101, 16));
    HICON large = CopyIcon(Kit(101, 32));
    EXPECT_EQ(m_Manager->GetImageListIndex(small, large, &index), S_OK);
    EXPECT_EQ(index, 2);

    // A null icon: -1 and S_FALSE, nothing appended.
    EXPECT_EQ(m_Manager->GetImageListIndex(nullptr, Kit(103, 32), &index), S_FALSE);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Count(m_Manager->m_SmallImageList), 3);
    DestroyIcon(small);
    DestroyIcon(large);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(Icons, IconsTheListsRefuseGiveMinusOneForGoodAndUnevenListsAreReported)
{
    HICON deadSmall = CopyIcon(Kit(103, 16));
    HICON deadLarge = CopyIcon(Kit(103, 32));
    DestroyIcon(deadSmall);
    DestroyIcon(deadLarge);
    int32_t index = 0;
    // Both lists refuse a destroyed icon with -1. The two results agree, so nothing is reported,
    // and the -1 is remembered for the small handle.
    EXPECT_EQ(m_Manager->GetImageListIndex(deadSmall, deadLarge, &index), S_OK);
    EXPECT_EQ(index, -1);
    // The large icon is valid this time, but the remembered answer for the small handle is used.
    // Had the pair been tried again, the large list would have grown alone and the mismatch would
    // have been reported.
    EXPECT_EQ(m_Manager->GetImageListIndex(deadSmall, Kit(103, 32), &index), S_OK);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(Problems().empty());

    HICON refused = CopyIcon(Kit(102, 16));
    DestroyIcon(refused);
    // A small handle not seen before, with a valid large icon: the small list answers -1 while the
    // large one appends at 1. The indexes differ, which is reported, and the caller gets the small
    // list's -1.
    EXPECT_EQ(m_Manager->GetImageListIndex(refused, Kit(102, 32), &index), S_OK);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(Reported(u"Assertion Failed - smallIndex == largeIndex - Small and large image lists out of sync."));
}

TEST_F(Icons, KeysNameIconFilesOrModuleResourcesAndAreLoadedOncePerExactText)
{
    const tq::wstring file = InstallFile(u"cyan.ico");
    // The file name itself contains "::". A split at the first pair would take a path ending in
    // "Kit" for the module and "Odd.vxw::103" for the resource.
    const tq::wstring odd = InstallPlugin(u"KitAlpha.vxw", u"Kit::Odd.vxw");
    struct Case {
        tq::wstring key;
        uint32_t colour;  // 0: no icons
    } cases[] = {
        {file, kCyan},
        {m_AlphaPath + u"::101", kRed},
        {m_AlphaPath + u"::-102", kGreen},  // the resource 102, colours mapped
        {m_AlphaPath + u"::", 0},           // resource 0
        {m_AlphaPath + u"::nonsense", 0},   // unreadable: resource 0
        {odd + u"::103", kBlue},            // split at the last "::"
        {AssistantsFolder() + u"\\missing.ico", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.key));
        HICON small = nullptr, large = nullptr;
        // Finding no icons is no failure here: the call returns S_OK and leaves both handles null.
        // Only the index lookup below tells the cases apart, with S_FALSE and -1.
        EXPECT_EQ(m_Manager->GetIconsForKey(c.key.c_str(), &small, &large), S_OK);
        int32_t index = 0;
        const HRESULT hr = m_Manager->GetImageIndexForKey(c.key.c_str(), &index);
        if (c.colour == 0) {
            EXPECT_EQ(small, nullptr);
            EXPECT_EQ(large, nullptr);
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(index, -1);
        } else {
            // A missing icon ends the test here, before its index is used to read the lists.
            ASSERT_NE(small, nullptr);
            ASSERT_NE(large, nullptr);
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(Pixel(m_Manager->m_SmallImageList, index, 1, 1), c.colour);
            EXPECT_EQ(Pixel(m_Manager->m_LargeImageList, index, 1, 1), c.colour);
        }
    }
    // Asked again, a key loads nothing new; a key in other letters is another key.
    const size_t modules = m_Manager->m_IconModules.size();
    const size_t cached = m_Manager->m_IconCache.size();
    // Modules are held per key and not per file: four keys name KitAlpha and one names the odd
    // copy, which makes 5. The icon file and the missing file add none.
    EXPECT_EQ(modules, 5u);
    // All seven keys are cached, also those that gave no icons, so a failed key is not tried again
    // either.
    EXPECT_EQ(cached, 7u);
    HICON first = nullptr, again = nullptr, large = nullptr;
    m_Manager->GetIconsForKey((m_AlphaPath + u"::101").c_str(), &first, &large);
    m_Manager->GetIconsForKey((m_AlphaPath + u"::101").c_str(), &again, &large);
    EXPECT_EQ(first, again);
    EXPECT_EQ(m_Manager->m_IconModules.size(), modules);
    // Only the letters of the path change. The key names the same file and resource, yet it gets a
    // cache entry and a module entry of its own, because keys are compared by their exact text.
    tq::wstring upper = m_AlphaPath + u"::101";
    for (char16_t& c : upper)
        c = tq::ToUpper(c);
    m_Manager->GetIconsForKey(upper.c_str(), &again, &large);
    EXPECT_EQ(m_Manager->m_IconModules.size(), modules + 1);
    EXPECT_EQ(m_Manager->m_IconCache.size(), cached + 1);
}

TEST_F(Icons, AModuleNamedByAKeyIsReadForItsResourcesWithoutRunningIt)
{
    // Installed after SetUp has fetched the manager, so it is the key that leads to this module.
    const tq::wstring beta = InstallPlugin(u"KitBeta.vxw");
    HICON small = nullptr, large = nullptr;
    m_Manager->GetIconsForKey((beta + u"::101").c_str(), &small, &large);
    // The icons must be there, or the absence of calls below would prove nothing: it would also
    // hold if the module had never been opened.
    EXPECT_NE(small, nullptr);
    EXPECT_NE(large, nullptr);
    // The kit modules log their calls under their file name. Calls of KitAlpha, which the fixture
    // loaded, are allowed; one from KitBeta would mean that its code ran.
    for (const Call& call : Calls())
        EXPECT_NE(call.module, "KitBeta.vxw") << call.what;
}

TEST_F(Icons, AProviderGivesItsIconsThroughItsOwnSlots)
{
    TypeDesc both;
    both.tag = "both";
    both.smallIcon = 102;
    both.largeIcon = 102;
    TypeDesc largeOnly = both;
    largeOnly.tag = "large";
    // An id of 0 leaves the provider without a small icon. A large icon alone makes no pair, so
    // the answer is S_FALSE and -1, as for a null icon passed directly.
    largeOnly.smallIcon = 0;
    auto withBoth = Describe<CvxwEBlockInfo>(m_Alpha, both);
    auto withLarge = Describe<CvxwEBlockInfo>(m_Alpha, largeOnly);
    int32_t index = 0;
    EXPECT_EQ(m_Manager->GetImageIndexForProvider(Base(withBoth.p), &index), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(m_Manager->GetImageIndexForProvider(Base(withLarge.p), &index), S_FALSE);
    EXPECT_EQ(index, -1);
}

TEST_F(Icons, ACompositeIconMergesItsImagesInAscendingOrderOncePerSet)
{
    // Red enters the lists at 1 and green at 2, so the composite stands for the set {1, 2} and
    // green is drawn last.
    HICON smalls[] = {Kit(101, 16), Kit(102, 16)};
    HICON larges[] = {Kit(101, 32), Kit(102, 32)};
    int32_t composite = 0;
    ASSERT_EQ(m_Manager->GetCompositeImageIndex(smalls, larges, 2, &composite), S_OK);
    EXPECT_EQ(composite, 1);
    EXPECT_EQ(Count(m_Manager->m_CompositeImageList), 2);
    EXPECT_EQ(Count(m_Manager->m_SmallImageList), 3);  // both pairs entered on the way
    const HIMAGELIST list = m_Manager->m_CompositeImageList;
    // The four pixels cover each case: both images set, only green, only red, and neither, which
    // stays transparent.
    EXPECT_EQ(Pixel(list, composite, 2, 2), kGreen);  // the later image over the earlier one
    EXPECT_EQ(Pixel(list, composite, 12, 2), kGreen);
    EXPECT_EQ(Pixel(list, composite, 2, 12), kRed);
    EXPECT_EQ(Pixel(list, composite, 12, 12), 0u);

    // The same images in another order, or repeated: the same composite.
    HICON reversedSmall[] = {Kit(102, 16), Kit(101, 16), Kit(102, 16)};
    HICON reversedLarge[] = {Kit(102, 32), Kit(101, 32), Kit(102, 32)};
    int32_t again = 0;
    EXPECT_EQ(m_Manager->GetCompositeImageIndex(reversedSmall, reversedLarge, 3, &again), S_OK);
    EXPECT_EQ(again, composite);
    EXPECT_EQ(Count(m_Manager->m_CompositeImageList), 2);
    // An empty selection is refused as an invalid argument; it does not fall back to the default
    // icon.
    EXPECT_EQ(m_Manager->GetCompositeImageIndex(smalls, larges, 0, &again), E_INVALIDARG);
}

TEST_F(Icons, TheFrameworksIconsComeFromItsResourceModuleFilesAndModules)
{
    HICON icon = nullptr;
    EXPECT_EQ(vxwLoadFrameworkIcon(1001, 16, &icon), S_OK);
    ASSERT_NE(icon, nullptr);
    HICON again = nullptr;
    vxwLoadFrameworkIcon(-1001, 16, &again);
    EXPECT_EQ(again, icon);  // shared, whatever the colour mapping
    // The variable still holds the icon loaded before. An unknown id must overwrite it with null,
    // and the call still returns S_OK, so callers have to look at the handle and not at the
    // result.
    EXPECT_EQ(vxwLoadFrameworkIcon(5555, 16, &icon), S_OK);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(vxwLoadIconFromModule(nullptr, 101, 32, &icon), S_OK);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(vxwLoadIconFromModule(m_Alpha, 101, 32, &icon), S_OK);
    // The same handle that Kit gets, so the loader also asks for a shared icon, and it must not be
    // destroyed.
    EXPECT_EQ(icon, Kit(101, 32));
    EXPECT_EQ(vxwLoadIconFromFile(InstallFile(u"cyan.ico").c_str(), 16, &icon), S_OK);
    EXPECT_NE(icon, nullptr);
    // An icon read from a file belongs to the caller, unlike the shared ones above.
    DestroyIcon(icon);
    // The variable now holds a destroyed handle, so the null afterwards shows that a missing file
    // clears it.
    EXPECT_EQ(vxwLoadIconFromFile((AssistantsFolder() + u"\\none.ico").c_str(), 16, &icon), S_OK);
    EXPECT_EQ(icon, nullptr);
}

}  // namespace
