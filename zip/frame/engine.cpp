// The engine frame: its one state, the last error, the option word, the hook
// table and the compression settings.

#include "engine_state.h"

#include <algorithm>

#include "zip/crc32.h"

namespace zip {

namespace detail {

ZipEngineState& zip_state() {
    static ZipEngineState state;
    return state;
}

void reset_compression_settings() {
    auto& state = zip_state();
    state.CompressionMode = 0;
    state.ImplodeMatchLength = 4;
    state.ImplodeRepetitions = 4;
    state.DeflateLevel = 5;
}

std::uint16_t write_result(std::int16_t dos_result) {
    if (dos_result == platform::kDosWriteFault) return kZipWriteError;
    return static_cast<std::uint16_t>(dos_result);
}

}  // namespace detail

using detail::zip_state;

void InitZipEngine() {
    auto& state = zip_state();
    state.ArchiveFile.close();
    state.OutputArchive.close();
    state.SourceFile.close();
    state.OutputFile.close();
    state = detail::ZipEngineState{};
    state.CrcRoutine = &detail::UpdateCrc32;
    state.ZipOptions = kZipStripParent;
    state.OptionLockMask = 0;
}

std::uint16_t GetZipError() {
    return zip_state().ZipError;
}

std::string_view GetZipErrorName() {
    return zip_state().ErrorName;
}

bool ZipRefusedAsZip64() {
    return zip_state().Zip64Refused;
}

void SetZipOption(std::uint16_t bits) {
    auto& state = zip_state();
    state.ZipOptions |= static_cast<std::uint16_t>(bits & ~state.OptionLockMask);
}

void ClearZipOption(std::uint16_t bits) {
    auto& state = zip_state();
    state.ZipOptions &= static_cast<std::uint16_t>(~(bits & ~state.OptionLockMask));
}

bool IsZipOptionSet(std::uint16_t bits) {
    return (zip_state().ZipOptions & bits) == bits;
}

void SetSelectEntryHook(SelectEntryHookProc hook) {
    zip_state().SelectEntryHook = hook;
}
void SetArchiveCommentHook(ArchiveCommentHookProc hook) {
    zip_state().ArchiveCommentHook = hook;
}
void SetZipActionHook(ZipActionHookProc hook) {
    zip_state().ZipActionHook = hook;
}
void SetAfterExtractHook(AfterExtractHookProc hook) {
    zip_state().AfterExtractHook = hook;
}
void SetZipProgressHook(ZipProgressHookProc hook) {
    zip_state().ZipProgressHook = hook;
}
void SetShouldUpdateHook(ShouldUpdateHookProc hook) {
    zip_state().ShouldUpdateHook = hook;
}
void SetAfterAddHook(AfterAddHookProc hook) {
    zip_state().AfterAddHook = hook;
}

void SetZipCompressionMode(std::uint8_t mode) {
    zip_state().CompressionMode = mode;
}

void SetImplodeParameters(std::int16_t match_length, std::int16_t repetitions) {
    auto& state = zip_state();
    state.ImplodeMatchLength = std::clamp<std::int16_t>(match_length, 4, 28);
    state.ImplodeRepetitions = std::clamp<std::int16_t>(repetitions, 4, 960);
}

void SetDeflateLevel(std::uint8_t level) {
    if (level >= 1 && level <= 9) zip_state().DeflateLevel = level;
}

}  // namespace zip
