// The engine frame: its one state, the last error, the option word, the hook
// table and the compression settings.

#include "engine_state.h"

#include <algorithm>

#include "zip/codecs.h"
#include "zip/crc32.h"

namespace zip {

namespace detail {

// Built on the first call and the same object from then on; init_engine overwrites it in place, so
// references to it stay good.
ZipEngineState& zip_state() {
    static ZipEngineState state;
    return state;
}

void init_engine(ZipEngineState& state) {
    // A reset: whatever an earlier operation left open is let go. Every
    // operation closes what it writes and reports its own errors.
    (void)state.ArchiveFile.close();
    (void)state.OutputArchive.close();
    (void)state.SourceFile.close();
    (void)state.OutputFile.close();
    // Every field returns to its default, hooks and the last error included, so a caller sets its
    // hooks and options after this. The assignments below must follow it, or it would wipe them.
    state = ZipEngineState{};
    state.CrcRoutine = &UpdateCrc32;
    state.ZipOptions = kZipStripParent;
    state.OptionLockMask = 0;
}

void set_option(ZipEngineState& state, std::uint16_t bits) {
    // Locked bits are taken out of the request: with 0x0100 locked, asking for 0x0300 sets only
    // 0x0200.
    state.ZipOptions |= static_cast<std::uint16_t>(bits & ~state.OptionLockMask);
}

void clear_option(ZipEngineState& state, std::uint16_t bits) {
    // A locked bit keeps its value here too: with 0x0100 locked, clearing 0x0300 from 0x0300
    // leaves 0x0100.
    state.ZipOptions &= static_cast<std::uint16_t>(~(bits & ~state.OptionLockMask));
}

// True only if all the given bits are set: with just 256 on, asking for 768 gives false. Asking
// for 0 gives true.
bool option_set(const ZipEngineState& state, std::uint16_t bits) {
    return (state.ZipOptions & bits) == bits;
}

void set_compression_mode(ZipEngineState& state, std::uint8_t mode) {
    state.CompressionMode = mode;
}

void set_implode_parameters(ZipEngineState& state, std::int16_t match_length,
                            std::int16_t repetitions) {
    // Out-of-range values are pulled to the nearest limit, not refused: a length of 2 becomes 4,
    // and 1000 repetitions become 960.
    state.ImplodeMatchLength = std::clamp<std::int16_t>(match_length, 4, 28);
    state.ImplodeRepetitions = std::clamp<std::int16_t>(repetitions, 4, 960);
}

// deflate_level serves as the test: a level is taken only if it comes back unchanged.
void set_deflate_level(ZipEngineState& state, std::uint8_t level) {
    // Another value leaves the level as it was.
    if (deflate_level(level) == level) state.DeflateLevel = level;
}

// Options and hooks stay as they are. The two implode values are the lower limits of
// set_implode_parameters.
void reset_compression_settings(ZipEngineState& state) {
    state.CompressionMode = 0;
    state.ImplodeMatchLength = 4;
    state.ImplodeRepetitions = 4;
    state.DeflateLevel = kDefaultDeflateLevel;
}

// Only a write fault is given a code of the engine; other results, success included, pass through.
std::uint16_t write_result(std::int16_t dos_result) {
    if (dos_result == platform::kDosWriteFault) return kZipWriteError;
    return static_cast<std::uint16_t>(dos_result);
}

}  // namespace detail

using detail::zip_state;

void InitZipEngine() {
    detail::init_engine(zip_state());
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
    detail::set_option(zip_state(), bits);
}

void ClearZipOption(std::uint16_t bits) {
    detail::clear_option(zip_state(), bits);
}

bool IsZipOptionSet(std::uint16_t bits) {
    return detail::option_set(zip_state(), bits);
}

// Each setter replaces the hook held before, which is not handed back.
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
    detail::set_compression_mode(zip_state(), mode);
}

void SetImplodeParameters(std::int16_t match_length, std::int16_t repetitions) {
    detail::set_implode_parameters(zip_state(), match_length, repetitions);
}

void SetDeflateLevel(std::uint8_t level) {
    detail::set_deflate_level(zip_state(), level);
}

}  // namespace zip
