// A plug-in module that needs a function nobody defines: the loader refuses it when it binds the
// module's symbols.
extern "C" __attribute__((visibility("default"))) void tqLoadingTestSymbolNobodyDefines();

extern "C" __attribute__((visibility("default"))) void vxwRegister(void*)
{
    tqLoadingTestSymbolNobodyDefines();
}
