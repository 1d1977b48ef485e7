#pragma once
// The arguments that ask a program for its usage text instead of a run: the
// DOS forms "/?" and "/H" and, as Linux programs take them, "-h" and "--help"
// (any case, blanks around ignored). A program prints its usage on standard
// output, makes no file and ends with exit code 1, as the launcher does.

#include <string_view>

namespace shared {

bool AsksForUsage(std::string_view argument);

}  // namespace shared
