// The simulated EMS manager and XMS driver: their answers and error codes,
// the bytes they hold, and the injected failures.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <vector>

#include "platform/memory.h"

namespace platform {
namespace {

// Each test starts with 64 KB of EMS, 64 KB of XMS and no injected failures, and leaves both
// drivers absent.
class MemoryDrivers : public ::testing::Test {
  protected:
    void SetUp() override { load("64", "64", ""); }
    void TearDown() override { load(nullptr, nullptr, nullptr); }
    // A null pointer removes the variable, while an empty string sets it to nothing. The reset
    // comes last, once all three are in place, so the drivers start from the complete new
    // settings.
    static void load(const char* ems_kb, const char* xms_kb, const char* faults) {
        auto set = [](const char* name, const char* value) {
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        };
        set("TUVK_EMS", ems_kb);
        set("TUVK_XMS", xms_kb);
        set("TUVK_FAULTS", faults);
        reset_memory_drivers();
    }
};

TEST_F(MemoryDrivers, AbsentUnlessSized) {
    load(nullptr, nullptr, nullptr);
    EXPECT_FALSE(ems::installed());
    EXPECT_FALSE(xms::installed());
    std::uint16_t handle = 0, largest = 0, total = 0;
    // A driver that is absent still answers calls, with an error code.
    EXPECT_NE(ems::allocate_pages(1, handle), ems::kOk);
    EXPECT_NE(xms::query_free(largest, total), xms::kOk);
    // A size that is not a number, or is negative, counts as no driver at all.
    load("not a size", "-5", nullptr);
    EXPECT_FALSE(ems::installed());
    EXPECT_FALSE(xms::installed());
}

TEST_F(MemoryDrivers, EmsAnswersAndErrors) {
    std::uint16_t segment = 0, free = 0, total = 0, a = 0, b = 0;
    ASSERT_EQ(ems::page_frame(segment), ems::kOk);
    EXPECT_NE(segment, 0);
    ASSERT_EQ(ems::unallocated_pages(free, total), ems::kOk);
    EXPECT_EQ(free, 4);  // 64 KB
    EXPECT_EQ(total, 4);
    EXPECT_EQ(ems::allocate_pages(0, a), ems::kZeroPages);
    // Two refusals are told apart: 5 pages are more than the 4 that exist, whereas 2 pages, asked
    // for once 3 are taken, would fit the total but not the single page still free.
    EXPECT_EQ(ems::allocate_pages(5, a), ems::kTooManyPages);
    ASSERT_EQ(ems::allocate_pages(3, a), ems::kOk);
    EXPECT_EQ(ems::allocate_pages(2, b), ems::kNotEnoughFreePages);
    ems::unallocated_pages(free, total);
    EXPECT_EQ(free, 1);
    // The handle owns 3 pages, numbered 0 to 2, so logical page 3 is the first one out of range;
    // the frame has physical pages 0 to 3, so 4 is the first one out there.
    EXPECT_EQ(ems::map_page(0, 3, a), ems::kLogicalPageOutOfRange);
    EXPECT_EQ(ems::map_page(4, 0, a), ems::kPhysicalPageOutOfRange);
    EXPECT_EQ(ems::map_page(0, 0, 77), ems::kInvalidHandle);
    EXPECT_EQ(ems::restore_page_map(a), ems::kNoSavedMap);
    ASSERT_EQ(ems::save_page_map(a), ems::kOk);
    EXPECT_EQ(ems::save_page_map(a), ems::kMapAlreadySaved);
    // A handle with a saved map cannot be released; the map has to be restored first. After the
    // release the handle is dead, and a second release reports it as invalid.
    EXPECT_EQ(ems::deallocate_pages(a), ems::kMapContextError);
    ASSERT_EQ(ems::restore_page_map(a), ems::kOk);
    EXPECT_EQ(ems::deallocate_pages(a), ems::kOk);
    EXPECT_EQ(ems::deallocate_pages(a), ems::kInvalidHandle);
    ems::unallocated_pages(free, total);
    EXPECT_EQ(free, 4);
}

TEST_F(MemoryDrivers, EmsPagesKeepTheirBytesAcrossMappings) {
    std::uint16_t handle = 0;
    ASSERT_EQ(ems::allocate_pages(2, handle), ems::kOk);
    ASSERT_EQ(ems::map_page(0, 0, handle), ems::kOk);
    std::memset(ems::physical_page(0), 0x11, ems::kPageSize);
    // Physical page 0 now shows another logical page; the 0x11 bytes written before must stay with
    // logical page 0, out of sight.
    ASSERT_EQ(ems::map_page(0, 1, handle), ems::kOk);
    std::memset(ems::physical_page(0), 0x22, ems::kPageSize);
    ASSERT_EQ(ems::map_page(3, 0, handle), ems::kOk);  // page 0 seen through physical page 3
    EXPECT_EQ(ems::physical_page(3)[ems::kPageSize - 1], 0x11);
    EXPECT_EQ(ems::physical_page(0)[0], 0x22);
    EXPECT_EQ(ems::physical_page(4), nullptr);
}

TEST_F(MemoryDrivers, XmsAnswersAndErrors) {
    std::uint16_t largest = 0, total = 0, a = 0, b = 0;
    ASSERT_EQ(xms::query_free(largest, total), xms::kOk);
    EXPECT_EQ(largest, 64);
    EXPECT_EQ(xms::allocate(65, a), xms::kAllAllocated);
    ASSERT_EQ(xms::allocate(64, a), xms::kOk);
    // Nothing left: the query fails with the driver's code, not a size of 0.
    EXPECT_EQ(xms::query_free(largest, total), xms::kAllAllocated);
    // It is granted with no memory left, but it still takes up a handle, which counts towards the
    // limit reached further down.
    ASSERT_EQ(xms::allocate(0, b), xms::kOk);  // a zero-length block is a block
    EXPECT_EQ(xms::free(99), xms::kInvalidHandle);

    // The first 65536 bytes fill the 64 KB block exactly. The two spare bytes keep the buffer long
    // enough for the 65538-byte request below, so only the block's end is overrun.
    std::vector<std::uint8_t> low(65536 + 2, 0x5A), back(65536 + 2, 0);
    xms::MoveRecord out;
    out.length = 65536;
    out.source_address = low.data();
    out.destination_handle = a;
    EXPECT_EQ(xms::move(out), xms::kOk);
    // Each bad record starts as a fresh copy of the good one, so the code that comes back can be
    // traced to the one field changed.
    xms::MoveRecord bad = out;
    // XMS moves only even numbers of bytes, so 3 is refused although it would fit.
    bad.length = 3;
    EXPECT_EQ(xms::move(bad), xms::kInvalidLength);
    bad = out;
    bad.length = 65538;  // past the block's end
    EXPECT_EQ(xms::move(bad), xms::kInvalidLength);
    bad = out;
    bad.destination_handle = 9;
    EXPECT_EQ(xms::move(bad), xms::kInvalidDestinationHandle);
    bad = out;
    // 70000 lies beyond the block's 65536 bytes, and the answer names the offset, not the length.
    bad.destination_offset = 70000;
    EXPECT_EQ(xms::move(bad), xms::kInvalidDestinationOffset);
    xms::MoveRecord in;
    in.length = 65536;
    in.source_handle = a;
    in.destination_address = back.data();
    ASSERT_EQ(xms::move(in), xms::kOk);
    EXPECT_EQ(std::memcmp(low.data(), back.data(), 65536), 0);
    in.source_handle = 9;
    EXPECT_EQ(xms::move(in), xms::kInvalidSourceHandle);
    in.source_handle = a;
    in.source_offset = 70000;
    EXPECT_EQ(xms::move(in), xms::kInvalidSourceOffset);

    // Two handles are already held, the full block and the first empty one, so thirty more bring
    // the count to 32 and the next request fails for lack of a handle, not of memory.
    for (std::uint16_t n = 3; n <= 32; ++n) {
        ASSERT_EQ(xms::allocate(0, b), xms::kOk) << n;
    }
    EXPECT_EQ(xms::allocate(0, b), xms::kNoMoreHandles);
    ASSERT_EQ(xms::free(a), xms::kOk);
    EXPECT_EQ(xms::query_free(largest, total), xms::kOk);
    // The full 64 KB is free again although the empty blocks are still held, so they take handles
    // but no memory.
    EXPECT_EQ(largest, 64);
}

TEST_F(MemoryDrivers, InjectedFailuresHitTheNamedCall) {
    // A name with a number fails only that call, here the second move; a name alone fails each
    // time, as the two EMS requests show. The XMS allocation is not named and works as usual.
    load("64", "64", "xms_move:2,ems_alloc");
    std::uint16_t handle = 0, block = 0;
    EXPECT_EQ(ems::allocate_pages(1, handle), ems::kInternalError);
    EXPECT_EQ(ems::allocate_pages(1, handle), ems::kInternalError);
    ASSERT_EQ(xms::allocate(1, block), xms::kOk);
    std::vector<std::uint8_t> low(1024, 1);
    xms::MoveRecord r;
    r.length = 1024;
    r.source_address = low.data();
    r.destination_handle = block;
    EXPECT_EQ(xms::move(r), xms::kOk);
    EXPECT_EQ(xms::move(r), xms::kHardwareError);  // only the second
    EXPECT_EQ(xms::move(r), xms::kOk);
}

}  // namespace
}  // namespace platform
