// Data as explorer items: commands and item building go to the plug-in data object.
#include <Task/Data/EData.h>
#include <Task/Elements/ItemGlue.h>

void vxwBuildDataCommandTables()
{
    CvxwItemGlue<CvxwEData>::Build(&CvxwEBase::m_PluginObject);
}

void vxwDestroyDataCommandTables()
{
    CvxwItemGlue<CvxwEData>::Destroy();
}

VXW_DEFINE_ITEM_GLUE(CvxwEData)
