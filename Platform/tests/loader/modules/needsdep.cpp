// Adds 1 to DepValue from another library: 41 gives 42.
extern "C" int DepValue();

extern "C" __attribute__((visibility("default"))) int NeedsDep()
{
    return DepValue() + 1;
}
