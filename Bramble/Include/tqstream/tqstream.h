// The stream library: the ItqStream interfaces, the stream objects with their sub-stream
// directory, and the typed reader and writer.
#pragma once

#include <tqstream/tqstreamif.h>
#include <tqstream/tqtypedstream.h>
#include <tqstream/tqstreamobj.h>
