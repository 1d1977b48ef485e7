// Placeholder until the table-driven decoder lands.
#include "decoders.h"
namespace zip::detail {
std::uint16_t unshrink_entry(ByteSource&, ByteSink&, std::uint32_t) { return kZipUnsupported; }
}  // namespace zip::detail
