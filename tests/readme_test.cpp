// The README shows the report of the example station; it must stay the
// program's own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "station.h"

TEST(Readme, SampleOutputIsTheExampleStationsReport)
{
    std::ifstream f(ZEPHRAL_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << f.rdbuf();
    const std::string readme = text.str();
    std::size_t section = readme.find("## Sample output");
    ASSERT_NE(section, std::string::npos);
    const std::string open = "```text\n";
    // Searching from the heading on skips a text block that stands earlier in the README.
    std::size_t from = readme.find(open, section);
    ASSERT_NE(from, std::string::npos);
    from += open.size();
    // The block ends at the closing fence, so the newline before it stays in the compared text and
    // the program's last line must end in one too.
    std::size_t to = readme.find("```\n", from);
    ASSERT_NE(to, std::string::npos);

    zt::result r = zt::run_in(ZEPHRAL_SOURCE_DIR "/examples/station");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readme.substr(from, to - from), r.out);
}
