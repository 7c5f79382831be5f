#include "../sessionitem/common.h"

#include <Task/Elements/ItemContainers.h>
#include <Task/Styles/SessionManager.h>

namespace sessionitem {
namespace {

using tqkit::AllBytes;
using tqkit::Guid;
using tqkit::Header;
using tqkit::operator+;

class SessionLookupTest : public SessionItemTest {
protected:
    static CtqComPtr<ItqStream> StreamOf(const Bytes& bytes)
    {
        CtqComPtr<ItqStream> s = tqkit::NewStream();
        ULONG written = 0;
        s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        CtqStreamBase::RewindAll(s);
        return s;
    }
    CtqComPtr<IvxwTask12> TaskInterface() { return As<IvxwTask12>(task->GetUnknown()); }

    // The active work area's manager as a plug-in reaches it: the task interface's operation.
    CtqComPtr<IvxwSessionManager> ManagerOfTask()
    {
        CtqComPtr<IUnknown> manager;
        EXPECT_EQ(TaskInterface()->GetSessionManager(&manager), S_OK);
        return As<IvxwSessionManager>(manager.get());
    }
};

TEST_F(SessionLookupTest, TheTaskHandsOutItsActiveWorkAreasManagerAndItsItems)
{
    const CtqComPtr<IvxwSessionManager> manager = ManagerOfTask();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager.get(), static_cast<IvxwSessionManager*>(area->GetSessionManagerObject().get()));

    // By type: made once, then the same item, through the task and through the manager.
    CtqComPtr<IUnknown> byTask, again, byManager;
    ASSERT_EQ(TaskInterface()->GetSessionItem(&kFull, nullptr, &byTask), S_OK);
    ASSERT_EQ(TaskInterface()->GetSessionItem(&kFull, nullptr, &again), S_OK);
    ASSERT_EQ(manager->GetSessionItem(nullptr, FALSE, &kFull, &byManager), S_OK);
    EXPECT_EQ(As<IUnknown>(byTask.get()).get(), As<IUnknown>(again.get()).get());
    EXPECT_EQ(As<IUnknown>(byTask.get()).get(), As<IUnknown>(byManager.get()).get());
    EXPECT_EQ(area->GetSessionManager()->GetItemCount(), 1u);

    // By instance identity; an unknown one gives the failure with null.
    const GUID id = CvxwESessionItem::FromUnknown(byTask.get())->GetID();
    CtqComPtr<IUnknown> byId;
    ASSERT_EQ(TaskInterface()->GetSessionItem(nullptr, &id, &byId), S_OK);
    EXPECT_EQ(As<IUnknown>(byId.get()).get(), As<IUnknown>(byTask.get()).get());
    const GUID unknown = {0x0BADF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(TaskInterface()->GetSessionItem(nullptr, &unknown, &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    // A type the plug-in manager does not know: the failure, nothing made.
    none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(manager->GetSessionItem(nullptr, FALSE, &unknown, &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(Reported(u"Could not get session item info: " + tq::GuidToString(unknown)));
    EXPECT_EQ(area->GetSessionManager()->GetItemCount(), 1u);
}

TEST_F(SessionLookupTest, AStoredItemReferenceIsTheItemsInstanceGuidAndResolvesInTheOwnersWorkArea)
{
    CtqComPtr<IUnknown> target;
    ASSERT_EQ(TaskInterface()->GetSessionItem(&kFull, nullptr, &target), S_OK);
    const GUID id = CvxwESessionItem::FromUnknown(target.get())->GetID();

    // A tool's container owned by another item of the page writes and reads the reference.
    Item owner = Make(kMinimal);
    ASSERT_TRUE(owner);
    CtqComPtr<CTQComObject<CvxwToolContainer>> container;
    container.Attach(tqCreateObject<CvxwToolContainer>());
    container->Bind(owner.get(), task.get());

    // The plug-in's own interface is what a plug-in holds; it names the framework item.
    IUnknown* reference = As<IvxwSessionItem>(target.get()).get();
    CtqComPtr<ItqStream> out = tqkit::NewStream();
    ASSERT_EQ(container->SerializeSessionItem(&reference, out.get(), kvxwStreamWriting), S_OK);
    EXPECT_EQ(AllBytes(out.get()), Header() + Guid(id));

    CtqComPtr<ItqStream> in = StreamOf(Header() + Guid(id));
    IUnknown* read = nullptr;
    ASSERT_EQ(container->SerializeSessionItem(&read, in.get(), kvxwStreamReading), S_OK);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(As<IUnknown>(read).get(), As<IUnknown>(target.get()).get());
    read->Release();

    // Anything that is no framework session item is stored as no item.
    IUnknown* stranger = task->GetUnknown();
    CtqComPtr<ItqStream> other = tqkit::NewStream();
    ASSERT_EQ(container->SerializeSessionItem(&stranger, other.get(), kvxwStreamWriting), S_OK);
    EXPECT_EQ(AllBytes(other.get()), Header() + Guid(GUID_NULL));
    container->DetachOwner();
}

}  // namespace
}  // namespace sessionitem
