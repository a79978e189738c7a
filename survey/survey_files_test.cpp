#include "survey/survey_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnvik {
namespace {

// A run's text as a survey says it: every line the program's and the
// input's, the dialogue's own words too; a reason is the first message
// whole, though the input's name holds a line break.
TEST(SaidOfInput, EveryLineNamesTheProgramAndTheInput) {
    const std::string name = "two\nlines.sgy";
    EXPECT_EQ(said_of_input("Error during data read.  Corrupt data\n", "a.sgy"),
              "tarnvik: a.sgy: Error during data read.  Corrupt data\n");
    EXPECT_EQ(
        said_of_input("tarnvik: " + name + " cannot be converted: short\nno break", name),
        "tarnvik: " + name + " cannot be converted: short\ntarnvik: " + name + ": no break\n");
    EXPECT_EQ(said_of_input("", "a.sgy"), "");
    EXPECT_EQ(reason_in("tarnvik: " + name + " cannot be converted: short\ntarnvik: more\n", name),
              name + " cannot be converted: short");
    EXPECT_EQ(reason_in("Error during data read\n", "a.sgy"), "Error during data read");
}

}  // namespace
}  // namespace tarnvik
