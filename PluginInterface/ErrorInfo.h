// Error records for callers: the reader of an event details file that a status record may name,
// and the fillers of a caller's status or message record with texts of the resource module.
#pragma once

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

#include <Utility/vxwRecords.h>

// The text of an event details file, read as narrow text in the ANSI code page. A file that
// cannot be opened gives an empty text; a read that fails keeps what was read before it. Both are
// reported as failures.
VXW_INTERNAL tq::wstring ReadFromFile(const tq::wstring& path);

// Fill a caller's record (nothing for a null record): the code and a copy of the message and,
// when its cbSize is at least 40, the source text (the resource string sourceId of the language
// resource module) and the kind. The value is left alone; what the record held is not freed.
VXW_INTERNAL void SetErrorInfo(vxwExecutionStatusInfo* record, LPCWSTR message, DWORD code, UINT sourceId,
                               DWORD kind);
// The same with the message taken from the resource string messageId.
VXW_INTERNAL void SetErrorInfoFromResources(vxwExecutionStatusInfo* record, UINT messageId, DWORD code,
                                            UINT sourceId, DWORD kind);
// The same for the message record of the exported interface (kind, message, caption, severity),
// which has the status record's layout.
VXW_INTERNAL void SetErrorInfo(vxwMsgInfo* record, LPCWSTR message, DWORD kind, UINT captionId, DWORD severity);
VXW_INTERNAL void SetErrorInfoFromResources(vxwMsgInfo* record, UINT messageId, DWORD kind, UINT captionId,
                                            DWORD severity);
