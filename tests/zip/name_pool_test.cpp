// The name pool, set and map that hold a name for every entry or file in
// little memory: each against the standard containers, over the same long
// run of inserts, look-ups and erasures, so that what the launcher's cycle
// keeps in them (the files it knows, the names it has met) answers as the
// standard containers answered before.

#include "zip/name_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

TEST(NamePool, GivesBackEveryNameByNumberInOrder) {
    zip::NamePool pool;
    const std::vector<std::string> names = {
        "", "A", "AB", "", "DIR/FILE.TXT", "A", std::string(70000, 'x'), "tail"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(pool.add(names[i]), i);
    ASSERT_EQ(pool.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(pool[i], names[i]) << i;
}

// Names that share prefixes, differ in one byte, in case, are empty or hold
// a zero byte, drawn from a small alphabet so that the same names come back
// often: inserted, erased and inserted again, across many growths.
std::string random_name(std::mt19937& rng) {
    static const char alphabet[] = {'a', 'A', 'b', '/', '\\', '.', '\0'};
    std::string name;
    const std::size_t length = rng() % 7;
    for (std::size_t i = 0; i < length; ++i) name += alphabet[rng() % sizeof alphabet];
    return name;
}

TEST(NameSet, AnswersAsAStandardSetOverARandomRun) {
    std::mt19937 rng(38);
    zip::NameSet set;
    std::unordered_set<std::string> model;
    for (int step = 0; step < 200000; ++step) {
        const std::string name = random_name(rng);
        switch (rng() % 3) {
            case 0:
                ASSERT_EQ(set.insert(name), model.insert(name).second) << step;
                break;
            case 1:
                ASSERT_EQ(set.erase(name), model.erase(name) == 1) << step;
                break;
            default:
                ASSERT_EQ(set.contains(name), model.count(name) == 1) << step;
                break;
        }
        ASSERT_EQ(set.size(), model.size()) << step;
    }
    // Every name of the model is there, found under its own bytes.
    for (const std::string& name : model) {
        const std::uint32_t number = set.find(name);
        ASSERT_NE(number, zip::NameSet::kNone);
        EXPECT_EQ(set.names()[number], name);
    }
}

TEST(NameSet, HoldsTensOfThousandsOfDistinctNames) {
    zip::NameSet set;
    for (int i = 0; i < 70000; ++i)
        ASSERT_TRUE(set.insert("DIR" + std::to_string(i / 100) + "/FILE" + std::to_string(i)));
    EXPECT_EQ(set.size(), 70000u);
    for (int i = 0; i < 70000; ++i) {
        ASSERT_FALSE(set.insert("DIR" + std::to_string(i / 100) + "/FILE" + std::to_string(i)));
        ASSERT_FALSE(
            set.contains("DIR" + std::to_string(i / 100) + "/FILE" + std::to_string(i) + "."));
    }
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains("DIR0/FILE0"));
}

TEST(NameMap, AnswersAsAStandardMapOverARandomRun) {
    std::mt19937 rng(3838);
    zip::NameMap<std::uint32_t> map;
    std::unordered_map<std::string, std::uint32_t> model;
    for (int step = 0; step < 200000; ++step) {
        const std::string name = random_name(rng);
        switch (rng() % 3) {
            case 0: {
                const std::uint32_t value = static_cast<std::uint32_t>(rng());
                map[name] = value;
                model[name] = value;
                break;
            }
            case 1:
                ASSERT_EQ(map.erase(name), model.erase(name) == 1) << step;
                break;
            default: {
                const std::uint32_t* got = map.find(name);
                const auto want = model.find(name);
                ASSERT_EQ(got != nullptr, want != model.end()) << step;
                if (got != nullptr) {
                    ASSERT_EQ(*got, want->second) << step;
                }
                break;
            }
        }
        ASSERT_EQ(map.size(), model.size()) << step;
    }
}

// A name erased and made again starts from a fresh value, as a standard
// map's operator[] makes one.
TEST(NameMap, ANameMadeAgainAfterItsErasureStartsAfresh) {
    zip::NameMap<std::uint32_t> map;
    map["A.TXT"] = 7;
    ASSERT_TRUE(map.erase("A.TXT"));
    EXPECT_EQ(map.find("A.TXT"), nullptr);
    EXPECT_EQ(map["A.TXT"], 0u);
}

}  // namespace
