// The valid-object registry: registration, lookups with a reference, cookies, and the monitors.
#include <Task/Core/ValidUnknowns.h>

#include "kit/fixture.h"

namespace {

using namespace tqkit;

// Registers plain objects made by a loaded plug-in module, looks them up directly or through a
// cookie, and compares the answers with what the monitors and the problem reports recorded. A
// successful lookup hands out a reference that the caller must release. A cookie holds cached
// answers on the caller's side, and a removal from the registry makes them stale.
class ValidUnknowns : public PluginKitTest {
protected:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        m_Module = LoadPlugin(InstallPlugin(u"KitAlpha.vxw"));
    }
    HMODULE m_Module = nullptr;
};

TEST_F(ValidUnknowns, AnEmptyRegistryListsNothing)
{
    // The marker pointer and the count of 9 must both be overwritten, so a caller may loop over
    // the result without checking for an empty registry first.
    IUnknown** objects = reinterpret_cast<IUnknown**>(this);
    uint32_t count = 9;
    EXPECT_EQ(vxwGetAllValidUnkns(&objects, &count), S_OK);
    EXPECT_EQ(objects, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(ValidUnknowns, ARegisteredObjectIsFoundWithAReferenceUntilItIsRemoved)
{
    CtqComPtr<IUnknown> object = PlainObject(m_Module, "object");
    // Unknown objects give S_FALSE, which SUCCEEDED also accepts; callers have to compare with
    // S_OK.
    EXPECT_EQ(vxwIsValidUnknown(object, nullptr), S_FALSE);
    EXPECT_EQ(vxwAddValidUnknown(object), S_OK);
    EXPECT_EQ(vxwGetValidUnknownCount(), 1u);
    EXPECT_EQ(vxwIsValidUnknown(object, nullptr), S_OK);

    IUnknown* found = nullptr;
    EXPECT_EQ(vxwIsValidUnknown(object, &found), S_OK);
    EXPECT_EQ(found, object.p);
    found->Release();

    IUnknown** objects = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vxwGetAllValidUnkns(&objects, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(objects[0], object.p);
    // Each element carries its own reference and the array is a separate allocation, so both have
    // to be given back.
    objects[0]->Release();
    CoTaskMemFree(objects);

    EXPECT_EQ(vxwRemoveValidUnknown(object), S_OK);
    // Removal and its notification are two calls; after the pair the monitors must have seen the
    // object exactly once.
    vxwNotifyValidUnknownRemoved(object);
    found = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(vxwIsValidUnknown(object, &found), S_FALSE);
    EXPECT_EQ(found, nullptr);
    // Any value may be asked about, also one that was never an object.
    EXPECT_EQ(vxwIsValidUnknown(reinterpret_cast<IUnknown*>(0x1234), nullptr), S_FALSE);

    // The monitors learned of both, with the object's pointer.
    EXPECT_EQ(Monitor().Added(), (std::vector<IUnknown*>{object.p}));
    EXPECT_EQ(Monitor().Removed(), (std::vector<IUnknown*>{object.p}));
    EXPECT_TRUE(Problems().empty());
    object.Release();
    // Dropping the test's own reference destroys the object, which shows that neither the registry
    // nor the lookups kept one.
    EXPECT_EQ(Count("object", "released"), 1u);
}

TEST_F(ValidUnknowns, MisusesAreReportedAndChangeNothing)
{
    CtqComPtr<IUnknown> object = PlainObject(m_Module, "object");
    vxwAddValidUnknown(nullptr);
    EXPECT_TRUE(Reported(u"Assertion Failed - unkn - Invalid unknown being added"));
    vxwAddValidUnknown(object);
    vxwAddValidUnknown(object);
    EXPECT_TRUE(Reported(u"Assertion Failed - g_ValidUnknowns.find(unkn) == g_ValidUnknowns.end() - Unknown is "
                         u"already known"));
    EXPECT_EQ(vxwGetValidUnknownCount(), 1u);
    // Of the three additions the null one does not reach the monitors, while the duplicate does
    // although the count stays 1. A monitor must therefore cope with hearing of an object twice.
    EXPECT_EQ(Monitor().Added().size(), 2u);  // told twice
    vxwRemoveValidUnknown(object);
    // The second removal finds nothing, is reported and leaves the count at 0 without wrapping
    // below it.
    vxwRemoveValidUnknown(object);
    EXPECT_TRUE(Reported(u"Assertion Failed - g_ValidUnknowns.find(unkn) != g_ValidUnknowns.end() - Unknown is not "
                         u"known"));
    EXPECT_EQ(vxwGetValidUnknownCount(), 0u);
}

TEST_F(ValidUnknowns, ACookieAnswersFromItsCacheUntilTheNextRemovalAnywhere)
{
    CtqComPtr<IUnknown> cached = PlainObject(m_Module, "cached");
    CtqComPtr<IUnknown> other = PlainObject(m_Module, "other");
    CtqComPtr<IUnknown> unregistered = PlainObject(m_Module, "unregistered");
    vxwAddValidUnknown(cached);
    vxwAddValidUnknown(other);
    void* cookie = nullptr;
    // The cookie starts as null and is created by this first call, which stores the object
    // together with the caller's value 42.
    EXPECT_EQ(vxwAddValidUnknownCookie(&cookie, unregistered, 42), S_OK);
    EXPECT_NE(cookie, nullptr);

    // Answered from the cache, although the registry does not know it.
    IUnknown* out = nullptr;
    uint64_t value = 0;
    EXPECT_EQ(vxwLookupValidUnknownCookie(&cookie, unregistered, &out, &value), S_OK);
    EXPECT_EQ(out, unregistered.p);
    EXPECT_EQ(value, 42u);
    out->Release();
    // A miss is answered by the registry and not cached.
    EXPECT_EQ(vxwLookupValidUnknownCookie(&cookie, cached, &out, &value), S_OK);
    // The registry knows no values, so its answers set 0 and overwrite the 42 left from the hit
    // before.
    EXPECT_EQ(value, 0u);
    out->Release();

    // Any removal makes the cache stale: emptied, then the registry answers.
    vxwRemoveValidUnknown(other);
    // The removed object was never in this cookie, yet the entry for the other one is gone too:
    // staleness goes by removals as such, not by object.
    EXPECT_EQ(vxwLookupValidUnknownCookie(&cookie, unregistered, &out, &value), S_FALSE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(value, 0u);
    // An unregistered object removed still invalidates the cookies, and is reported.
    vxwAddValidUnknownCookie(&cookie, unregistered, 7);
    vxwRemoveValidUnknown(unregistered);
    EXPECT_EQ(vxwLookupValidUnknownCookie(&cookie, unregistered, &out, &value), S_FALSE);

    // The cookie belongs to the caller, who ends its use here; cleaning up also sets the variable
    // back to null.
    EXPECT_EQ(vxwCleanupValidUnknownCookieID(&cookie), S_OK);
    EXPECT_EQ(cookie, nullptr);
    vxwRemoveValidUnknown(cached);
}

}  // namespace
