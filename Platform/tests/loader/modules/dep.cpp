// A library that a module needs, found beside it only with the altered search path.
extern "C" __attribute__((visibility("default"))) int DepValue()
{
    return 41;
}
