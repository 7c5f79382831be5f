// CRC-32 checksums (the IEEE 802.3 polynomial, reflected): over a buffer, chained through the
// seed, so that callers can fingerprint blobs and values piece by piece.
#pragma once

#include <cstdint>

#include <windows.h>
#include <tqcom/tqexport.h>

// The checksum of `length` bytes with a seed: 0 for a fresh checksum, the checksum of the pieces
// before for a chained one. A length of 0 gives the seed back. S_OK; E_POINTER without `checksum`,
// or without `bytes` when there are any to read.
VXW_EXTERN_C VXW_API HRESULT vxwGetCRCForBuffer(uint32_t seed, const void* bytes, uint32_t length, uint32_t* checksum);

// The same for a length that may pass 32 bits, for the framework's own callers.
VXW_INTERNAL uint32_t vxwCRC32(uint32_t seed, const void* bytes, size_t length);
