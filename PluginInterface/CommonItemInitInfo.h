// An abstract base of item initialisation information, with one service for derived classes:
// paths taken relative to the framework's folder. The framework itself derives nothing from it.
#pragma once

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

class VXW_INTERNAL CvxwCommonItemInitInfo {
public:
    virtual ~CvxwCommonItemInitInfo() = default;

    // What a derived class supplies.
    virtual HRESULT Placeholder1() = 0;
    virtual HRESULT Placeholder2() = 0;
    virtual HRESULT Placeholder3() = 0;

    // The normalised full path of path; a relative path is taken from the framework's folder.
    virtual HRESULT GetFullPath(const tq::wstring& path, tq::wstring& fullPath);
};
