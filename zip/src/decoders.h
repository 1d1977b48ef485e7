#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The decoders of the ZIP methods, each a function
// from a ByteSource of the entry's compressed bytes to a ByteSink of its
// uncompressed bytes. Common contract:
// - Returns 0 or a ZipErrorCode (zip/errors.h):
//     kZipBadRecord (9964)   the data cannot be decoded: a bad block or tree,
//                            an invalid code, a table or count beyond the
//                            format's bounds, input that ends too early
//                            (inflate), output beyond uncompressed_size;
//     kZipNoMemory (8)       a table or window could not be allocated
//                            (nothing has been written then);
//     kDecodeSinkAborted     the sink returned false; the caller replaces
//                            it with the sink's reason (write error, 2926).
//   A failed read of the source looks like the end of the data; the caller
//   checks its source's own error after the call and reports that first.
// - Never writes more than uncompressed_size bytes to the sink.
// - Never reads the source after the call returns; the source may have been
//   read ahead (the bit reader refills in blocks of a few KiB).
// - Bounded time and memory on any input: at most a few hundred KiB of
//   heap, and work proportional to input plus output.
// - Distances that reach before the start of the entry copy zero bytes, as
//   the format's old decoders always did (the CRC check then judges the entry).
// - Unshrink, unreduce and explode stop without error
//   when the input runs out before uncompressed_size bytes are made (the
//   caller's size and CRC check reports the entry); inflate reports it as
//   kZipBadRecord, since a deflate stream says itself where it ends.

#include <cstdint>

#include "stream.h"
#include "zip/errors.h"

namespace zip::detail {

// Returned when the sink refused a write; the caller substitutes its reason.
inline constexpr std::uint16_t kDecodeSinkAborted = kZipWriteError;

// General-purpose flag bits that explode reads.
inline constexpr std::uint16_t kImplode8kDictionary = 0x0002;  // bit 1: 8 KiB window
inline constexpr std::uint16_t kImplodeLiteralTree = 0x0004;   // bit 2: literal tree present

// Method 8, deflate (RFC 1951): the engine's `InflateEntry`.
std::uint16_t inflate_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size);

// Method 6, implode: `ExplodeEntry`; general_flags is the entry's flag word.
std::uint16_t explode_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size,
                            std::uint16_t general_flags);

// Method 1, shrink (dynamic LZW with partial clearing): `UnshrinkEntry`.
std::uint16_t unshrink_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size);

// Methods 2 to 5, reduce with factor = method - 1 (1..4): `UnreduceEntry`.
// A factor outside 1..4 gives kZipUnsupported.
std::uint16_t unreduce_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size,
                             int factor);

// Method 0, stored (`CopyStored`'s work, without the file): copies the source to the sink. More
// than uncompressed_size bytes gives kZipBadRecord (the excess is not written); fewer is left to
// the caller's size check, as for the other decoders.
std::uint16_t copy_stored_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size);

}  // namespace zip::detail
