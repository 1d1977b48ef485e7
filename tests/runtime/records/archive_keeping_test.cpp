// When the archive is kept and when it goes: after a whole unpack, when the
// run ends with the tree left unpacked, and on a RAM drive.

#include <gtest/gtest.h>

#include <memory>

#include "archive_keeping.h"

namespace runtime {
namespace {

// The tables below fill this by position, and whatever a row leaves out stays false. As the flags
// are all bool, changing their order would still compile but silently change what the rows mean.
// Example: {kTypeZip, false, false, false, true, true} sets floppy and unpack_pack_only.
struct Options {
    std::uint8_t type;
    bool update = false, extraction = false, exclusion = false, floppy = false,
         unpack_pack_only = false, crush = false;
};

// Sets just the fields the tables vary; the rest of the record keeps its defaults.
RuntimeInformation information(const Options& o) {
    RuntimeInformation r;
    r.CompressionType = o.type;
    r.UpdateOption = o.update;
    r.SelectiveExtraction = o.extraction;
    r.SelectiveExclusion = o.exclusion;
    r.FloppyArchive = o.floppy;
    r.CompressDecompressOnly = o.unpack_pack_only;
    r.UseCrush = o.crush;
    return r;
}

// The rows expect a ZIP or internal ZIP archive to stay after unpacking when update mode, a
// selection or floppies are set. Unpack-pack only cancels the first two reasons but not floppies.
// UseCrush cancels the reasons for kTypeZip, while kTypeIntZip in update mode is still kept. The
// ARJ and LHA rows are never kept.
TEST(ArchiveKeeping, UnpackKeepsTheArchiveOnlyWhenItIsStillNeeded) {
    struct Case {
        const char* what;
        Options options;
        bool kept;
    } cases[] = {
        {"plain ZIP", {kTypeZip}, false},
        {"plain internal ZIP", {kTypeIntZip}, false},
        {"ZIP in update mode", {kTypeZip, true}, true},
        {"internal ZIP in update mode", {kTypeIntZip, true}, true},
        {"ZIP, selective extraction", {kTypeZip, false, true}, true},
        {"ZIP, selective exclusion", {kTypeZip, false, false, true}, true},
        {"ZIP off floppies", {kTypeZip, false, false, false, true}, true},
        {"ZIP off floppies, unpack-pack only", {kTypeZip, false, false, false, true, true}, true},
        {"ZIP update, unpack-pack only", {kTypeZip, true, false, false, false, true}, false},
        {"ZIP selective, unpack-pack only", {kTypeZip, false, true, false, false, true}, false},
        {"ARJ in update mode", {kTypeArj, true}, false},
        {"ARJ off floppies", {kTypeArj, false, false, false, true}, false},
        {"LHA, selective extraction", {kTypeLha, false, true}, false},
        {"LHA off floppies", {kTypeLha, false, false, false, true}, false},
        {"ZIP through Crush, update mode", {kTypeZip, true, false, false, false, false, true}, false},
        {"ZIP through Crush, floppies", {kTypeZip, false, false, false, true, false, true}, false},
        {"internal ZIP with Crush set, update mode",
         {kTypeIntZip, true, false, false, false, false, true}, true},
    };
    // EXPECT lets the loop go on after a failed row, and the row's label says which one it was.
    for (const Case& c : cases) {
        EXPECT_EQ(UnpackKeepsArchive(information(c.options)), c.kept) << c.what;
    }
}

// For the archive to go, the rows need all of these together: a ZIP or internal ZIP type, update
// mode, a tree unpacked whole by this run, no selection and no floppies. Unlike in the test above,
// unpack-pack only makes no difference to an update-mode archive here.
TEST(ArchiveKeeping, KeptArchiveGoesOnlyWhenStale) {
    struct Case {
        const char* what;
        Options options;
        // Passed beside the record as the second argument, since it tells what the run did and not
        // how the program is set up.
        bool unpacked_whole;
        bool goes;
    } cases[] = {
        {"ZIP update, unpacked whole", {kTypeZip, true}, true, true},
        {"internal ZIP update, unpacked whole", {kTypeIntZip, true}, true, true},
        {"ZIP update, not unpacked whole by this run", {kTypeZip, true}, false, false},
        {"ZIP without update mode", {kTypeZip}, true, false},
        {"ZIP update, selective extraction", {kTypeZip, true, true}, true, false},
        {"ZIP update, selective exclusion", {kTypeZip, true, false, true}, true, false},
        {"ZIP update off floppies", {kTypeZip, true, false, false, true}, true, false},
        {"ARJ update", {kTypeArj, true}, true, false},
        {"LHA update", {kTypeLha, true}, true, false},
        {"no archiver, update", {kTypeNone, true}, true, false},
        {"ZIP update, unpack-pack only", {kTypeZip, true, false, false, false, true}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeptArchiveGoes(information(c.options), c.unpacked_whole), c.goes) << c.what;
    }
}

// Of the types listed only kTypeZip is accepted; even the internal ZIP is refused. Accepting
// forces update on and both query and unpack-pack only off, whatever they were: the first row goes
// from 0, 1, 1 to 1, 0, 0. A refusal must leave all three as they were.
TEST(ArchiveKeeping, RamDriveRunsZipProgramsInUpdateModeAndRefusesOthers) {
    struct Case {
        std::uint8_t type;
        std::uint8_t update, query, unpack_pack_only;
        bool entered;
    } cases[] = {
        {kTypeZip, 0, 1, 1, true},
        {kTypeZip, 1, 0, 0, true},
        {kTypeIntZip, 0, 1, 1, false},
        {kTypeArj, 0, 1, 0, false},
        {kTypeLha, 1, 1, 1, false},
        {kTypeNone, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        // A new state for each row, so that ram_disk set by an accepted row cannot reach a refused
        // one.
        auto s = std::make_unique<RunState>();
        s->info.CompressionType = c.type;
        s->info.UpdateOption = c.update;
        s->info.QueryOption = c.query;
        s->info.CompressDecompressOnly = c.unpack_pack_only;
        // The call changes the state in place, so it has to come before the checks below. The type
        // is printed as an int because a std::uint8_t would come out as a character.
        EXPECT_EQ(EnterRamDriveMode(*s), c.entered) << int{c.type};
        EXPECT_EQ(s->ram_disk, c.entered) << int{c.type};
        EXPECT_EQ(s->info.UpdateOption, c.entered ? 1 : c.update) << int{c.type};
        EXPECT_EQ(s->info.QueryOption, c.entered ? 0 : c.query) << int{c.type};
        EXPECT_EQ(s->info.CompressDecompressOnly, c.entered ? 0 : c.unpack_pack_only)
            << int{c.type};
    }
}

}  // namespace
}  // namespace runtime
