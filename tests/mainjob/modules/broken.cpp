// Plug-ins with the mistakes an author makes, one per build of this file: a registration that
// throws, a module that needs a function nothing defines, and a registration function that is not
// exported under its C name.
#include <cstdint>
#include <stdexcept>

#define TQ_EXPORTED __attribute__((visibility("default")))

#if defined(TQ_BROKEN_THROWS)

extern "C" TQ_EXPORTED int32_t vxwRegister(void*)
{
    throw std::runtime_error("the sample refuses to register");
}

#elif defined(TQ_BROKEN_UNRESOLVED)

// Declared by a header of a library the module was never linked with.
extern "C" void tqMainJobSymbolNobodyDefines();

extern "C" TQ_EXPORTED int32_t vxwRegister(void*)
{
    tqMainJobSymbolNobodyDefines();
    return 0;
}

#elif defined(TQ_BROKEN_NOREGISTER)

// Without extern "C" the name is mangled: the loader finds no "vxwRegister".
TQ_EXPORTED int32_t vxwRegister(void*)
{
    return 0;
}

#else
#error "one of TQ_BROKEN_THROWS, TQ_BROKEN_UNRESOLVED, TQ_BROKEN_NOREGISTER"
#endif
