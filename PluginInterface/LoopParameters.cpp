/*
 * Keeps a table of named value lists that share one length and one capacity. Assign rebuilds the
 * table from another one after a Clear; Add hands over to Assign while the table is empty and
 * otherwise extends the lists in place. A failed array allocation is thrown as E_OUTOFMEMORY.
 */
#include <PluginInterface/LoopParameters.h>

#include <algorithm>
#include <cstring>

#include <objbase.h>
#include <tq/hresult.h>

#include <Utility/vxwDiagnostics.h>

namespace {

double* NewValues(DWORD count)
{
    // Zero values give a null array, which CoTaskMemFree and a later CoTaskMemRealloc both accept.
    if (count == 0)
        return nullptr;
    auto* values = static_cast<double*>(CoTaskMemAlloc(sizeof(double) * static_cast<size_t>(count)));
    if (!values)
        tq::ThrowHr(E_OUTOFMEMORY);
    return values;
}

}  // namespace

void CvxwLoopParameters::Clear()
{
    if (numParameters != 0) {
        for (DWORD i = 0; i < numParameters; ++i) {
            CoTaskMemFree(parameters[i].values);
            SysFreeString(parameters[i].name);
        }
        CoTaskMemFree(parameters);
    }
    parameters = nullptr;
    numParameters = 0;
    numValues = 0;
    capacity = 0;
}

void CvxwLoopParameters::Assign(const CvxwLoopParameters& source)
{
    if (&source == this)
        return;
    Clear();
    if (source.numParameters == 0)
        return;
    auto* copy = static_cast<vxwLoopParameter*>(CoTaskMemAlloc(sizeof(vxwLoopParameter) * source.numParameters));
    if (!copy)
        tq::ThrowHr(E_OUTOFMEMORY);
    // Zeroed entries let Clear run on a half-filled table: if NewValues throws below, the
    // parameters not yet reached hold null pointers, which both free calls ignore.
    std::memset(copy, 0, sizeof(vxwLoopParameter) * source.numParameters);
    parameters = copy;
    numParameters = source.numParameters;
    numValues = source.numValues;
    capacity = source.numValues;
    for (DWORD i = 0; i < numParameters; ++i) {
        const vxwLoopParameter& from = source.parameters[i];
        vxwLoopParameter& to = parameters[i];
        to.cbSize = sizeof(vxwLoopParameter);
        to.name = from.name ? SysAllocStringLen(from.name, SysStringLen(from.name)) : nullptr;
        to.values = NewValues(numValues);
        if (numValues != 0)
            std::memcpy(to.values, from.values, sizeof(double) * numValues);
    }
}

void CvxwLoopParameters::Add(const CvxwLoopParameters& source)
{
    // Adding a set to itself reads from a copy, so the source stays fixed while the arrays grow;
    // values 1, 2 become 1, 2, 1, 2.
    if (&source == this) {
        CvxwLoopParameters copy;
        copy.Assign(source);
        Add(copy);
        return;
    }
    if (numParameters == 0) {
        Assign(source);
        return;
    }
    VXW_ASSERT_EXPR(u"rhs->numParameters == numParameters", source.numParameters == numParameters,
                    u"Parameters do not match for addition.");
    // A set without parameters has no values to give.
    if (source.numParameters == 0 || source.numValues == 0)
        return;
    const DWORD added = source.numValues;
    if (numValues > 0xFFFFFFFFu - added)
        tq::ThrowHr(E_OUTOFMEMORY);
    const DWORD total = numValues + added;
    if (total > capacity) {
        const DWORD larger = std::max(capacity, added);
        if (larger > 0x7FFFFFFFu)
            tq::ThrowHr(E_OUTOFMEMORY);
        // Twice the larger count covers the total, as numValues never exceeds capacity: with 3 of
        // 3 places used and 5 values added, 8 are needed and 10 allocated.
        const DWORD grown = std::max<DWORD>(2, 2 * larger);
        for (DWORD i = 0; i < numParameters; ++i) {
            void* values = CoTaskMemRealloc(parameters[i].values, sizeof(double) * static_cast<size_t>(grown));
            if (!values)
                tq::ThrowHr(E_OUTOFMEMORY);
            parameters[i].values = static_cast<double*>(values);
        }
        // Set only after every array has grown: a throw midway leaves the old capacity, which each
        // array still satisfies.
        capacity = grown;
    }
    for (DWORD i = 0; i < numParameters; ++i) {
        double* at = parameters[i].values + numValues;
        if (i < source.numParameters)
            std::memcpy(at, source.parameters[i].values, sizeof(double) * added);
        else
            std::fill(at, at + added, 0.0);
    }
    numValues = total;
}
