// Placeholder until the table-driven decoder lands.
#include "decoders.h"
namespace zip::detail {
std::uint16_t unreduce_entry(ByteSource&, ByteSink&, std::uint32_t, int) { return kZipUnsupported; }
}  // namespace zip::detail
