// The library the "needs gone" module is linked to; built where no loader looks.
extern "C" __attribute__((visibility("default"))) int tqLoadingGoneValue()
{
    return 7;
}
