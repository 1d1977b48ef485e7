// Fuzz target: the unreduce decoder on arbitrary data. Bytes 0-2 give the
// entry's size (up to 1 MiB), byte 3 a method parameter, the rest the
// compressed data. Faults: a crash, a sanitizer report, output past the size,
// or a result code other than the decoders' own.

#include "decoders_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t len) {
    zip_fuzz::Input input;
    if (!zip_fuzz::split(data, len, input)) return 0;
    zip_fuzz::Input* in = &input;
    zip_fuzz::CheckedSink sink(in->size);
    zip_fuzz::check_code(
        zip::detail::unreduce_entry(in->source, sink, in->size, in->parameter % 4 + 1));
    return 0;
}
