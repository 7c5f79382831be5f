// The style as an explorer item: it handles no command of its own; commands and item building go
// to its plug-in object.
#include <Task/Styles/EStyle.h>

#include <Task/Elements/ItemGlue.h>

void vxwBuildStyleCommandTables()
{
    CvxwItemGlue<CvxwEStyle>::Build(&CvxwEBase::m_PluginObject);
}

void vxwDestroyStyleCommandTables()
{
    CvxwItemGlue<CvxwEStyle>::Destroy();
}

VXW_DEFINE_ITEM_GLUE(CvxwEStyle)
