// The loop parameters a block accumulates over the iterations of a loop: named parameters with one
// list of values each, all lists of the same length. The arrays come from the COM task allocator,
// so the record can be handed to plug-ins as it is.
#pragma once

#include <cstddef>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqexport.h>

struct vxwLoopParameter {
    DWORD cbSize;     // 24
    BSTR name;
    double* values;   // numValues values of the set, copied as raw 8-byte items
};
static_assert(sizeof(vxwLoopParameter) == 24, "a loop parameter is 24 bytes");

struct VXW_INTERNAL CvxwLoopParameters {
    CvxwLoopParameters() = default;
    ~CvxwLoopParameters() { Clear(); }
    CvxwLoopParameters(const CvxwLoopParameters&) = delete;
    CvxwLoopParameters& operator=(const CvxwLoopParameters&) = delete;

    // Frees every parameter and the array; the set is empty.
    void Clear();
    // A copy of source whose value arrays hold exactly its values. A set assigned to itself keeps
    // what it holds.
    void Assign(const CvxwLoopParameters& source);
    // Appends the values of source to those of every parameter; an empty set becomes a copy. Sets
    // with different numbers of parameters are reported and go on with the parameters both have;
    // a parameter that source lacks gets zeros. The value arrays grow to twice the larger of the
    // capacity and the added count (at least 2) when they are full.
    void Add(const CvxwLoopParameters& source);
    CvxwLoopParameters& operator+=(const CvxwLoopParameters& source)
    {
        Add(source);
        return *this;
    }

    DWORD cbSize = 24;
    vxwLoopParameter* parameters = nullptr;
    DWORD numParameters = 0;
    DWORD numValues = 0;   // values per parameter; meaningful only while there are parameters
    DWORD capacity = 0;    // values each value array can hold
};
