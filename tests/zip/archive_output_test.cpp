// The buffered writer of a rewrite's new archive, on a real file: whatever
// order of seeks, writes and cuts it is given, the file must end up holding
// exactly what the same calls on a plain file would leave.

#include "archive_output.h"

#include <random>

#include "zip_test_support.h"

namespace {

using zip::detail::ArchiveOutput;
using zip_test::read_host;

constexpr std::size_t kCap = ArchiveOutput::kCapacity;

class ArchiveOutputTest : public zip_test::ZipDriveTest {
  protected:
    // Opens a new file OUT.BIN on the drive and hands it to out.
    void open_output(ArchiveOutput& out) {
        platform::DosFile file;
        ASSERT_EQ(platform::create_new_file("T:\\OUT.BIN", file), 0);
        out.attach(std::move(file));
    }
    std::string written() { return read_host(host("OUT.BIN")); }
};

// What a plain file would hold: writes at the position, a gap before them
// read as zeros, a cut dropping everything beyond the position.
struct Model {
    std::string bytes;
    std::size_t pos = 0;
    void write(const std::string& data) {
        if (bytes.size() < pos + data.size()) bytes.resize(pos + data.size(), '\0');
        bytes.replace(pos, data.size(), data);
        pos += data.size();
    }
    void truncate() {
        if (bytes.size() > pos) bytes.resize(pos);
    }
};

std::string pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
}

// The way adding writes each entry: room for a header, the data, back to
// the header, on to the end. Entries small and large, so that headers fall
// inside the pending bytes, just behind a flush, and far behind it.
TEST_F(ArchiveOutputTest, EntriesWrittenHeaderAfterDataLandWhole) {
    const std::size_t sizes[] = {0, 10, 4096, kCap - 100, 3, kCap * 2 + 17, 1, 200000, 5};
    ArchiveOutput out;
    open_output(out);
    Model model;
    unsigned seed = 0;
    for (const std::size_t size : sizes) {
        const std::size_t header = model.pos;
        const std::string head = "HDR" + std::to_string(++seed) + "|";
        const std::string data = pattern(size, seed);
        ASSERT_EQ(out.seek(static_cast<std::int64_t>(header + head.size())), 0);
        model.pos = header + head.size();
        // The data in pieces of 4096 bytes, as store hands it on.
        for (std::size_t at = 0; at < data.size(); at += 4096) {
            const std::string piece = data.substr(at, 4096);
            ASSERT_EQ(out.write(piece.data(), piece.size()), 0);
            model.write(piece);
        }
        const std::size_t end = model.pos;
        ASSERT_EQ(out.position(), static_cast<std::int64_t>(end));
        ASSERT_EQ(out.seek(static_cast<std::int64_t>(header)), 0);
        model.pos = header;
        ASSERT_EQ(out.write(head.data(), head.size()), 0);
        model.write(head);
        ASSERT_EQ(out.seek(static_cast<std::int64_t>(end)), 0);
        model.pos = end;
    }
    ASSERT_EQ(out.close(), 0);
    EXPECT_TRUE(written() == model.bytes) << "the file differs from what was written";
}

// A second, longer attempt at an entry cut back by a shorter one (store's
// fall-back), with the first attempt partly in the file already.
TEST_F(ArchiveOutputTest, CutDropsBytesOfALongerAttemptInMemoryAndOnDisk) {
    struct Case {
        const char* what;
        std::size_t before;  // bytes ahead of the entry
        std::size_t first;   // the first attempt's length
        std::size_t second;  // the stored data's length
    };
    const Case cases[] = {
        {"all pending", 100, 5000, 3000},
        {"first attempt flushed in part", 100, kCap + 5000, 3000},
        {"entry starts behind a flush", kCap + 10, kCap + 5000, 70000},
        {"second as long as the first", 10, 4000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveOutput out;
        open_output(out);
        Model model;
        const std::string before = pattern(c.before, 1);
        ASSERT_EQ(out.write(before.data(), before.size()), 0);
        model.write(before);
        const std::string first = pattern(c.first, 2);
        ASSERT_EQ(out.write(first.data(), first.size()), 0);
        model.write(first);
        ASSERT_EQ(out.seek(static_cast<std::int64_t>(c.before)), 0);
        model.pos = c.before;
        const std::string second = std::string(c.second, 'S');
        ASSERT_EQ(out.write(second.data(), second.size()), 0);
        model.write(second);
        ASSERT_EQ(out.truncate_here(), 0);
        model.truncate();
        const std::string tail = "TAIL";
        ASSERT_EQ(out.write(tail.data(), tail.size()), 0);
        model.write(tail);
        ASSERT_EQ(out.close(), 0);
        EXPECT_TRUE(written() == model.bytes) << "the file differs from what was written";
        ASSERT_EQ(platform::delete_file("T:\\OUT.BIN"), 0);
    }
}

// Random seeks, writes and cuts against the model: room skipped ahead,
// patches behind, writes larger than the buffer.
TEST_F(ArchiveOutputTest, RandomCallsLeaveWhatAPlainFileWould) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        ArchiveOutput out;
        open_output(out);
        Model model;
        for (int step = 0; step < 300; ++step) {
            const unsigned what = rng() % 10;
            if (what < 2) {
                // Anywhere up to a little past the end.
                const std::size_t to = rng() % (model.bytes.size() + 3000);
                ASSERT_EQ(out.seek(static_cast<std::int64_t>(to)), 0);
                model.pos = to;
            } else if (what == 2) {
                ASSERT_EQ(out.truncate_here(), 0);
                model.truncate();
            } else {
                const std::size_t size = rng() % 8 == 0 ? rng() % (kCap + kCap / 2) : rng() % 5000;
                const std::string data = pattern(size, rng());
                ASSERT_EQ(out.write(data.data(), data.size()), 0);
                model.write(data);
            }
            ASSERT_EQ(out.position(), static_cast<std::int64_t>(model.pos));
        }
        ASSERT_EQ(out.commit(), 0);
        ASSERT_EQ(out.close(), 0);
        EXPECT_TRUE(written() == model.bytes) << "the file differs from what was written";
        ASSERT_EQ(platform::delete_file("T:\\OUT.BIN"), 0);
    }
}

// A write the file refuses is answered, by the call that sent the bytes on
// or by a later one, and from then on every call fails: nothing is committed.
TEST_F(ArchiveOutputTest, AFailedFlushSticks) {
    ArchiveOutput out;
    platform::DosFile file;
    ASSERT_EQ(platform::create_new_file("T:\\OUT.BIN", file), 0);
    ASSERT_EQ(file.close(), 0);
    // A handle that cannot write: the file opened for reading only.
    ASSERT_EQ(platform::open_file("T:\\OUT.BIN", platform::OpenMode::read, file), 0);
    out.attach(std::move(file));
    const std::string data(4096, 'x');
    std::int16_t rc = 0;
    for (std::size_t sent = 0; sent <= kCap && rc == 0; sent += data.size()) {
        rc = out.write(data.data(), data.size());
    }
    EXPECT_NE(rc, 0) << "a full buffer must reach the file, and fail there";
    EXPECT_NE(out.write(data.data(), 1), 0);
    EXPECT_NE(out.seek(0), 0);
    EXPECT_NE(out.commit(), 0);
    EXPECT_NE(out.close(), 0);
    EXPECT_EQ(written(), "");
}

TEST_F(ArchiveOutputTest, DiscardWritesNothingPending) {
    ArchiveOutput out;
    open_output(out);
    ASSERT_EQ(out.write("pending", 7), 0);
    out.discard();
    EXPECT_FALSE(out.is_open());
    EXPECT_EQ(written(), "");
    EXPECT_EQ(out.position(), -1);
}

}  // namespace
