// Placeholder until the decoder lands.
#include "decoders.h"
namespace zip::detail {
std::uint16_t copy_stored_entry(ByteSource&, ByteSink&, std::uint32_t) { return kZipUnsupported; }
}  // namespace zip::detail
