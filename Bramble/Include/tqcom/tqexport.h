// Export rules of the framework library: it is built with hidden visibility. VXW_API marks the
// exported functions (with C linkage where the function is one of the library's entry points);
// VXW_INTERNAL marks internal classes and functions that plug-ins and tests link against.
#pragma once

#define VXW_API __attribute__((visibility("default")))
#define VXW_INTERNAL __attribute__((visibility("default")))
#define VXW_EXTERN_C extern "C"
