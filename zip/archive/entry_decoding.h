#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// Decoding an entry's data: whether the engine can, and the decoder of the
// entry's method. An extraction, a test and the workers that make files
// ahead all decode through these.

#include <cstdint>

#include "zip/codecs.h"
#include "zip/zip.h"

namespace zip::detail {

// Checks the entry against what the engine can extract (version, method,
// encryption); 0 when it can.
std::uint16_t check_entry(const ZipCentralRecord& record);

// Runs the decoder of the entry's method from source to sink (stored data
// goes through the sink too); 0 or the decoder's error.
std::uint16_t run_decoder(const ZipCentralRecord& record, ByteSource& source, ByteSink& sink);

}  // namespace zip::detail
