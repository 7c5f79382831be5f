// The search for a chain of conversions that turns data of one type into data of another: from a
// data type, through the types it converts itself into and then the types that can be made from
// it, type by type, the shortest chain wins.
#pragma once

#include <deque>

#include <guiddef.h>
#include <tqcom/tqexport.h>

class CvxwEDataInfo;

// One step of a conversion chain: from srcType to destType, through srcType's convert-to list
// (isConvertTo) or its convert-from list.
struct VXW_INTERNAL ConversionInfo {
    GUID srcType;
    GUID destType;
    bool isConvertTo;
};

// True when data of start's type can be converted into the target type; path (the first step at
// the front) then holds the shortest chain, the first found of equal ones (convert-to before
// convert-from, ascending GUID order at every level). A type is left at most once on one path;
// types that are not registered data types are skipped. On false the path is left as it came. The
// manager's lock is taken around each lookup only.
VXW_INTERNAL bool FindConversionPath(CvxwEDataInfo* start, const GUID& target, std::deque<ConversionInfo>& path);
