/*
 * Decides from the archive type and the option flags whether unpacking leaves the archive in place
 * and whether a kept one may go afterwards.
 */
#include "archive_keeping.h"

namespace runtime {

bool UnpackKeepsArchive(const RuntimeInformation& r) {
    if (r.CompressionType == kTypeArj || r.CompressionType == kTypeLha) return false;
    if (r.UseCrush && r.CompressionType != kTypeIntZip) return false;
    if (r.FloppyArchive) return true;
    if (r.CompressDecompressOnly) return false;
    return r.UpdateOption || r.SelectiveExtraction || r.SelectiveExclusion;
}

bool KeptArchiveGoes(const RuntimeInformation& r, bool unpacked_whole) {
    const bool zip_type = r.CompressionType == kTypeZip || r.CompressionType == kTypeIntZip;
    // After a partial unpack some files exist only in the archive, so it must not go.
    const bool tree_is_whole = !r.SelectiveExtraction && !r.SelectiveExclusion && unpacked_whole;
    return r.UpdateOption && !r.FloppyArchive && zip_type && tree_is_whole;
}

bool EnterRamDriveMode(RunState& s) {
    // Checked before any write, so a refused call leaves the state unchanged.
    if (s.info.CompressionType != kTypeZip) return false;
    s.ram_disk = true;
    s.info.UpdateOption = 1;
    s.info.QueryOption = 0;
    s.info.CompressDecompressOnly = 0;
    return true;
}

}  // namespace runtime
