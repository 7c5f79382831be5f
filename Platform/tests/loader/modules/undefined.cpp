// A module that needs a symbol nobody has.
extern "C" int TqNoSuchFunctionAnywhere();

extern "C" __attribute__((visibility("default"))) int UsesMissing()
{
    return TqNoSuchFunctionAnywhere();
}
