// Drop-down fields and the ranged number fields.
#include "shared/drop_down.h"

#include <gtest/gtest.h>

#include "../../kit/kit_harness.h"
#include "kit/commands.h"
#include "shared/window_colors.h"

namespace {

using kit_test::Frame;
using kit_test::Headless;

// Builds dialogs with ranged number fields and drop-down fields, replays scripted keys or clicks
// into them and checks the variables, commands and screen frames that result. A Headless object
// supplies the input and has to exist before process() runs. This helper opens the dialog at
// (10,5)-(60,15), and the screen positions expected further down are derived from that corner.
void init(shared::DropDownDialog& d) {
    ASSERT_TRUE(d.init(10, 5, 60, 15, shared::window_color_set(shared::MainColors.data()),
                       shared::dialog_color_set(shared::MainColors.data()), 11));
}

// When low equals high the pair is no range at all: 5, 5 on a byte field gives 0 to 255, not the
// single value 5. Differing bounds are kept as passed.
TEST(NumberFields, EqualBoundsMeanTheWholeRange) {
    shared::DropDownDialog d;
    init(d);
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::int32_t l = 0;
    struct Case {
        int index;
        std::int64_t low, high;
    };
    // The Add calls run in the order written and return the index under which control() finds the
    // field.
    const Case cases[] = {
        {d.AddByteField("&A", 1, 2, "999", 1, 10, 3, 0, 5, 5, b), 0, 255},
        {d.AddByteField("&B", 2, 2, "9", 2, 10, 1, 0, 1, 9, b), 1, 9},
        {d.AddWordField("&C", 3, 2, "99999", 3, 10, 5, 0, 0, 0, w), 0, 65535},
        {d.AddWordField("&D", 4, 2, "999", 4, 10, 3, 0, 4, 288, w), 4, 288},
        {d.AddLongIntField("&E", 5, 2, "99999999999", 5, 10, 11, 0, 0, 0, l), -2147483648LL,
         2147483647LL},
        {d.AddLongIntField("&F", 6, 2, "999999", 6, 10, 6, 7, 0, 999999, l), 0, 999999},
    };
    for (const Case& c : cases) {
        auto* f = dynamic_cast<kit::NumberField*>(d.control(c.index));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->low(), c.low) << c.index;
        EXPECT_EQ(f->high(), c.high) << c.index;
    }
    // Field F was added with 7 before its bounds, and that argument comes back as the help index.
    EXPECT_EQ(d.control(cases[5].index)->help_index(), 7);
}

TEST(NumberFields, ByteFieldWithBoundsOneToNineRefusesZero) {
    // The first Enter is refused because 0 lies below 1, which keeps the dialog open for the
    // second entry; 9 is then accepted. That makes one error in all.
    Headless h("Ctrl+Y \"0\" Enter Ctrl+Y \"9\" Enter");
    shared::DropDownDialog d;
    init(d);
    std::uint8_t value = 3;
    int errors = 0;
    d.set_error_proc([&](std::uint8_t, std::uint16_t&, const std::string&) { ++errors; });
    d.AddByteField("&Level:", 2, 2, "9", 2, 10, 1, 0, 1, 9, value);
    d.process();
    EXPECT_EQ(d.last_command(), shared::kCommandAccept);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(errors, 1);
}

// A dialog with one drop-down field and an Ok button. The field writes its choice into text, so
// the fixture has to stay in place while the dialog is in use.
struct DropDownFixture {
    shared::DropDownDialog dialog;
    std::string text;
    shared::DropDownField* field = nullptr;
    int index = -1;

    explicit DropDownFixture(std::string initial) : text(std::move(initial)) {
        init(dialog);
        auto list = std::make_unique<kit::PickList>();
        EXPECT_TRUE(list->init(12, 8, 25, 11, shared::window_color_set(shared::MainColors.data()),
                               kit::kDefaultWindowOptions | kit::kWinFramed, 10));
        // The items keep this order and are counted from 1, so ARJ is 1 and ABC is 2 in the
        // results expected below.
        for (const char* item : {"ARJ", "ABC", "LHA", "ZIP"}) list->add_item(item);
        auto f = std::make_unique<shared::DropDownField>(text, 20, 'X', std::move(list), 2, 3,
                                                         kit::ColorPair{0x70, 0x70},
                                                         kit::ColorPair{0x74, 0x70});
        f->place(2, 10, 10);
        // The pointer is taken before the move: afterwards the dialog owns the field, and this is
        // a plain view of it.
        field = f.get();
        index = dialog.add_control(std::move(f));
        dialog.add_control(std::make_unique<kit::PushButton>("O&k", 6, 2, 8, 3, true));
    }
};

class DropDown : public ::testing::Test {
  protected:
    void SetUp() override {
        // F4 is bound to command 254, which drops the list. The binding lives in a table outside
        // the dialog, so TearDown has to take it out again.
        kit::dialog_commands().add_command(platform::keys::function_key(4), 254);
    }
    void TearDown() override {
        kit::dialog_commands().remove_command(platform::keys::function_key(4));
    }
};

TEST_F(DropDown, PreselectsTheMatchingItemAndCopiesTheChoice) {
    struct Case {
        const char* initial;
        const char* keys;
        const char* result;
        int current;
    };
    // The first Enter picks in the list and the second accepts the dialog. After Esc the list
    // keeps its new position: " abc " opens on 2, Down moves to 3, and current() stays 3 although
    // the text is unchanged.
    const Case cases[] = {
        {" abc ", "F4 Enter Enter", "ABC", 2},              // blanks and case do not count
        {"", "F4 Down Enter Enter", "ABC", 2},              // empty: from the first item
        {"nothing", "F4 Enter Enter", "ARJ", 1},            // no match: the list's own current item
        {" abc ", "F4 Down Esc Enter", " abc ", 3},         // Esc leaves the text
        {" abc ", "F4 Down Ctrl+Enter Enter", " abc ", 3},  // and so does command 5
    };
    for (const Case& c : cases) {
        Headless h(c.keys);
        DropDownFixture fx(c.initial);
        fx.dialog.process();
        EXPECT_EQ(fx.dialog.last_command(), shared::kCommandAccept) << c.keys;
        EXPECT_EQ(fx.text, c.result) << c.initial << " " << c.keys;
        EXPECT_EQ(fx.field->PickList->current(), c.current) << c.initial << " " << c.keys;
    }
}

TEST_F(DropDown, ButtonIsDrawnAfterTheFieldUnlessOptionTwo) {
    for (bool hide : {false, true}) {
        Headless h("Esc");
        DropDownFixture fx("x");
        // The option has to be set before process(), which draws the field.
        if (hide) fx.field->field_options |= shared::kDropDownNoButton;
        fx.dialog.process();
        const Frame f = h.frames().at(0);
        // Field at dialog column 10 (screen 19), 10 wide: button at 29-31, row 6.
        if (hide) {
            EXPECT_NE(f.ch(30, 6), 0x1F);
        } else {
            EXPECT_EQ(f.ch(29, 6), 0xDE);
            EXPECT_EQ(f.ch(30, 6), 0x1F);
            EXPECT_EQ(f.ch(31, 6), 0xDD);
            EXPECT_EQ(f.at(30, 6), 0x74);
        }
    }
}

TEST_F(DropDown, MousePressOnTheButtonDropsTheList) {
    // The empty text opens the list on ARJ, so two Downs reach LHA; the first Enter picks it and
    // the second accepts the dialog.
    Headless h("Click(30,6) Down Down Enter Enter");
    DropDownFixture fx("");
    fx.dialog.process();
    EXPECT_EQ(fx.text, "LHA");
    // The list sat at (dialog left + 2, dialog top + 3): its frame from (12,8).
    const auto frames = h.frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[2].span(14, 9, 3), "ARJ");
}

TEST_F(DropDown, CommandOnAnotherFieldLeavesLastCommandZero) {
    // Tab moves the focus to the button, so F4 does not reach the drop-down field and process()
    // comes back with no command recorded.
    Headless h("Tab F4");
    DropDownFixture fx("x");
    fx.dialog.process();
    EXPECT_EQ(fx.dialog.last_command(), 0);
    // Hooks run around the list.
    Headless h2("F4 Enter Enter");
    DropDownFixture fx2("");
    std::vector<std::string> calls;
    fx2.field->BeforeDropHook = [&](shared::DropDownField&, shared::DropDownDialog&) {
        calls.push_back("before");
    };
    fx2.field->AfterDropHook = [&](shared::DropDownField& f, shared::DropDownDialog&) {
        // The text was empty at the start, so reading ARJ here shows that the choice is copied
        // before this hook runs.
        calls.push_back("after " + f.variable());
    };
    fx2.dialog.process();
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "after ARJ"}));
}

}  // namespace
