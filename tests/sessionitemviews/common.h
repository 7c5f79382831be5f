// Helpers of the session item views tests: items of the kit's full type that make kit views, and
// the views they hand out.
#pragma once

#include <string>
#include <vector>

#include <Task/Model/Task.h>
#include <Task/Styles/ESessionItemViews.h>

#include "../sessionitem/common.h"

namespace sessionitemviews {

using namespace sessionitem;
using Views = CtqComPtr<IvxwESessionItemView>;

class SessionItemViewsTest : public SessionItemTest {
protected:
    // An item whose plug-in object makes a view at each GetView.
    Item MakeShowing(bool keepContainer = false)
    {
        Item item = Make(kFull);
        if (item)
            Control(item->GetUnknown())->MakeViews(TRUE, keepContainer ? TRUE : FALSE);
        return item;
    }
    static Views Show(CvxwESessionItem* item)
    {
        Views views;
        EXPECT_EQ(item->GetView(0, &views), S_OK);
        EXPECT_TRUE(views);
        return views;
    }
    // The container that the plug-in's view was given.
    static CtqComPtr<IvxwSessionItemViewContainer> ContainerOf(IUnknown* views)
    {
        CtqComPtr<IUnknown> container;
        if (auto control = As<IvxwKitSessionItemViewControl>(views))
            control->GetContainer(&container);
        return As<IvxwSessionItemViewContainer>(container.get());
    }
    static ULONG NumberOf(IUnknown* views)
    {
        ULONG number = 0;
        if (auto control = As<IvxwKitSessionItemViewControl>(views))
            control->GetNumber(&number);
        return number;
    }
    // The recorded calls of the item's n-th kit view.
    static std::vector<std::string> ViewCalls(ULONG number) { return tqkit::CallsOf("view:I#" + std::to_string(number)); }
    // The views' apply feature, as the task's apply helper finds it (no reference).
    static CvxwApplyFeature* Feature(IUnknown* views)
    {
        void* feature = nullptr;
        if (!views || FAILED(views->QueryInterface(kvxwApplyFeatureIid, &feature)))
            return nullptr;
        return static_cast<CvxwApplyFeature*>(feature);
    }
};

}  // namespace sessionitemviews
