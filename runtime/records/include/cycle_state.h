#pragma once
// What one run's cycle (unpack, run, pack) carries from one step to the
// next: what it read of the archive, what the unpack found and wrote, what
// the launcher knows the tree's files hold, the pack's listing of the tree
// and the archive the pack is building. The run owns one of these (RunState
// ::cycle) and the phases hand it to the internal-ZIP glue and to the check
// before a packed tree is deleted, whose safety rests on it.
//
// Each part says beside it what makes it stale. The rule for all of them: a
// part is only a shortcut past reading a file again, never the sole reason
// to delete or keep one; a part that may be stale is dropped, and the step
// that needs it reads the disk instead.
//
// A part that holds something for every entry or file is held once, in as
// little memory as serves (names in a zip::NamePool, sets and maps keyed by
// names in one), and dropped as soon as no later step can use it: a tree of
// tens of thousands of files must not cost the launcher several copies of
// its directory at once.
//
// Internal to runtime/.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "zip/name_pool.h"

namespace runtime {

struct CycleState {
    // The archive's directory as this run read it: every entry's name, in
    // directory order, and the identity of the file they were read from. The
    // name check before the unpack and, in update mode, the old-file list at
    // the pack need it (the disk-space estimate takes the sizes as the
    // directory is read, and keeps none); it is read once. The names are
    // owned here; the old-file list shares them (listed_names) rather than
    // copying them.
    // Stale: once the archive is not that file as it was (another device,
    // inode, size or modification time), once this run removed entries from
    // it, and always on a drive whose writes this machine may not all see
    // (a network or FUSE file system), where it is never kept. Dropped after
    // an unpack outside update mode, where no later step reads it.
    struct DirectoryRead {
        std::string archive;  // empty when nothing is kept
        platform::FileIdentity identity;
        std::shared_ptr<const zip::NamePool> names;
    };
    DirectoryRead directory;

    // One internal-ZIP extraction, from its start to its end; cleared when
    // the next extraction starts, and only read during one.
    struct Extraction {
        // The files and folders below the tree's root when the extraction
        // began and those it made, by upper-cased relative path: whether an
        // entry lands on an existing file, or needs its folder made, is
        // looked up here rather than on the disk. Nothing but the extraction
        // changes the tree meanwhile, and it never removes anything.
        zip::NameSet existing;
        zip::NameSet folders;
        // False when the tree could not be listed (a folder that cannot be
        // read): existing then says nothing, and each entry's target is
        // looked for on the disk instead, so that a file already there is
        // never taken for a missing one and written over.
        bool existing_known = true;
        // True when the program file was in the tree before the
        // extraction: an earlier run unpacked the tree whole (and was
        // killed, left it for other users, or did not pack it). A file of
        // it that differs from its entry is then kept without a question.
        bool tree_left_whole = false;
        // The files this extraction wrote, by upper-cased path: the size
        // and CRC-32 their entries gave (the engine checked the data
        // against them as it wrote each file).
        struct Written {
            std::uint32_t crc = 0;
            std::uint32_t size = 0;
        };
        zip::NameMap<Written> written;
        // Entries the engine could not write: the run stops and names them.
        std::vector<std::string> failed;
        // An entry was not written over a file on disk that differs from
        // it: the archive holds a copy the tree does not.
        bool kept_existing = false;
    };
    Extraction extraction;

    // True once this run unpacked the archive completely and nothing in it
    // was left out: only then may the archive be given up as no longer
    // needed. Never stale: set once, at the end of the unpack.
    bool unpacked_whole = false;

    // What the launcher knows a file of the tree holds, from having read it
    // whole in this run (or from having unpacked it, its entry's CRC-32
    // checked), by upper-cased name relative to the tree's root: the file's
    // identity as it was looked at before the read, and the CRC-32 of its
    // bytes. Only a settled identity is kept.
    // Stale: a file's part, as soon as the file's identity differs from the
    // one kept (checked at every use); all of it once a deletion pass has
    // run. What the unpack wrote is kept only where this machine sees every
    // write to the tree (a local file system): through a network or FUSE
    // file system another client's write need not change the identity this
    // machine sees, so there only the pack's own reads are kept.
    struct KnownFile {
        platform::FileIdentity identity;
        std::uint32_t crc = 0;
    };
    zip::NameMap<KnownFile> known_files;

    // The entries this run decoded and found sound (size and CRC-32), each
    // as its fields that decoding depends on (version needed, flags,
    // method, CRC-32, compressed and uncompressed size) with the CRC-32 of
    // its stored bytes. The check after update mode's rewrite takes stored
    // bytes found again under the same fields as sound without decoding
    // them again. Never stale: stored bytes decode the same wherever they
    // lie; cleared when a new extraction starts.
    // Noted in extraction order, sorted once when the check begins.
    using StoredBytes = std::array<std::uint32_t, 7>;
    std::vector<StoredBytes> stored_bytes_decoded;

    // The tree as the pack phase lists it, and the root it was listed from:
    // listed once, by the first step that needs it after the program ran,
    // and taken by every later step (the new-file list, the file patterns,
    // the freshen, the check and the deletion). None of them changes the
    // tree's files, and each looks at a file again before it relies on it.
    // Stale: for another root; a file that appears after the listing is
    // neither packed by the check nor deleted.
    // Made at the first listing (a run that never packs lists nothing).
    std::unique_ptr<platform::FileTree> pack_tree;
    std::string pack_tree_root;

    // The archive the pack is writing. created_archive: this run created it
    // (it holds nothing the tree lacks, so a failed check removes it again).
    // shown_archive: the archive's own name while a new one is built under a
    // work name, so the engine's lines name the archive the user knows;
    // empty otherwise. Both last one pack.
    bool created_archive = false;
    std::string shown_archive;

    // The names the old-file list was written from, and the archive (full
    // DOS path) whose entries they are: the names the unpack read (shared
    // with directory) when they were still the archive's, else read for the
    // list. Stale: once entries were removed from that archive (then
    // dropped).
    std::string listed_archive;
    std::shared_ptr<const zip::NamePool> listed_names;
};

}  // namespace runtime
