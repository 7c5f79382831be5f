// Stands in for the framework library's file (libvxwTask.so), whose folder the loader searches.
extern "C" __attribute__((visibility("default"))) int FakeFramework()
{
    return 1;
}
