#include <Task/Styles/BlockViewsContainer.h>

void CvxwBlockViewsContainer::Init(CvxwTask* task, CvxwEBlockViews* views)
{
    m_Task = task;
    m_Views.store(views, std::memory_order_release);
}

void CvxwBlockViewsContainer::DetachViews(CvxwEBlockViews* views) noexcept
{
    // Only the views it points at: a container handed to other views stays with them.
    m_Views.compare_exchange_strong(views, nullptr, std::memory_order_acq_rel);
}
