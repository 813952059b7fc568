// SPDX-License-Identifier: Zlib
// The meaning of each exit status is written once, in exit_status.h; the
// launcher, the page and the README carry it in those words, in the order of
// the statuses.
#include "exit_status.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

struct Reader {
    const char* name;
    const char* path;          // from the top of the source tree
    ExitStatus first_worded;   // the launcher says nothing when the run ended well
    bool built = false;        // made by `make web` from exit_status.h: path is in build-web/ ($NORVALE_WEB_BUILD)
};

void PrintTo(const Reader& reader, std::ostream* out)
{
    *out << reader.name;
}

std::string where(const Reader& reader)
{
    if (!reader.built) return std::string(NORVALE_SOURCE_DIR) + "/" + reader.path;
    const char* built = std::getenv("NORVALE_WEB_BUILD");
    return (built != nullptr && *built != '\0' ? std::string(built) : std::string(NORVALE_SOURCE_DIR) + "/build-web") +
           "/" + reader.path;
}

std::string read_source(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lower case, one space for any run of white space, no Markdown backticks, and
// the terminal's "x" for "×", so that only the words themselves count.
std::string plain(const std::string& text)
{
    const std::string times = "×";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (text.compare(i, times.size(), times) == 0) {
            out += 'x';
            i += times.size() - 1;
        } else if (std::isspace(c)) {
            if (out.empty() || out.back() != ' ') out += ' ';
        } else if (c != '`') {
            out += static_cast<char>(std::tolower(c));
        }
    }
    return out;
}

TEST(ExitStatusWords, StandOneForEachStatusInTheStatusesOrder)
{
    ASSERT_EQ(std::size(EXIT_STATUS_WORDS), size_t(STATUS_FLIP_FAILED) + 1);
    for (size_t i = 0; i < std::size(EXIT_STATUS_WORDS); ++i) {
        EXPECT_EQ(size_t(EXIT_STATUS_WORDS[i].status), i);
        EXPECT_STRNE(EXIT_STATUS_WORDS[i].words, "");
    }
}

class StatusReader : public testing::TestWithParam<Reader> {};

// In order, so that words given to the wrong status are found out too.
TEST_P(StatusReader, GivesEachStatusItsWordsInOrder)
{
    const Reader& reader = GetParam();
    if (reader.built && !std::filesystem::exists(where(reader))) {
        GTEST_SKIP() << where(reader) << ": no browser build (make web makes it)";
    }
    const std::string text = plain(read_source(where(reader)));
    ASSERT_FALSE(text.empty()) << reader.path << " is missing or empty";
    size_t from = 0;
    for (const ExitStatusWords& row : EXIT_STATUS_WORDS) {
        if (row.status < reader.first_worded) continue;
        const std::string words = plain(row.words);
        const size_t at = text.find(words, from);
        ASSERT_NE(at, std::string::npos) << reader.path << " does not say \"" << row.words << "\" for exit status "
                                         << int(row.status) << " after the words of the statuses before it";
        from = at + words.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, StatusReader,
                         testing::Values(Reader{"launcher", "launcher/main.cpp", STATUS_NO_VIDEO},
                                         Reader{"page", "norvale-page.js", STATUS_QUIT, true},
                                         Reader{"readme", "README.md", STATUS_QUIT}),
                         [](const testing::TestParamInfo<Reader>& info) { return std::string(info.param.name); });

TEST(ExitStatusWords, AreFoundWhateverTheSpacingCaseOrMarkup)
{
    EXPECT_EQ(plain("`Tile.map` is\n   missing"), "tile.map is missing");
    EXPECT_EQ(plain("the 640 × 480 video mode"), plain("the 640 x 480 video mode"));
}

}  // namespace
