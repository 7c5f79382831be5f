// A plug-in module linked to a library that is not installed beside it (nor anywhere the loader
// looks): the loader refuses it for the missing library.
extern "C" __attribute__((visibility("default"))) int tqLoadingGoneValue();

extern "C" __attribute__((visibility("default"))) void vxwRegister(void*)
{
    (void)tqLoadingGoneValue();
}
