// Export rules of the platform stand-in: it is built with hidden visibility and exports only
// what carries TQPLAT_API.
#pragma once

#define TQPLAT_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define TQ_EXTERN_C extern "C"
#else
#define TQ_EXTERN_C
#endif
