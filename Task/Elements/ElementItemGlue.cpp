// Blocks and blocklets as explorer items: they handle no command of their own. Each passes
// commands and item building to its own plug-in object (a blocklet never to its block's).
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Elements/ItemGlue.h>

void vxwBuildBlockCommandTables()
{
    CvxwItemGlue<CvxwEBlock>::Build(&CvxwEBase::m_PluginObject);
}

void vxwDestroyBlockCommandTables()
{
    CvxwItemGlue<CvxwEBlock>::Destroy();
}

void vxwBuildBlockletCommandTables()
{
    // Through the plug-in object's own unknown: its blocklet interface lives aggregated in the
    // framework blocklet and asks the framework blocklet for the command interface, which would
    // bring the command back here without end.
    CvxwItemGlue<CvxwEBlocklet>::Build(&CvxwEBase::m_PluginObject);
}

void vxwDestroyBlockletCommandTables()
{
    CvxwItemGlue<CvxwEBlocklet>::Destroy();
}

VXW_DEFINE_ITEM_GLUE(CvxwEBlock)
VXW_DEFINE_ITEM_GLUE(CvxwEBlocklet)
