// A module whose only use is its folder, for tqInitModuleDirectory.
extern "C" __attribute__((visibility("default"))) int Anchor()
{
    return 1;
}
