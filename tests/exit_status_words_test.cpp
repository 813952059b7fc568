// SPDX-License-Identifier: Zlib
// The meaning of each exit status is written once, in exit_status.h, where
// the launcher takes it from; the page, the README and the man page carry it
// in those words, in the order of the statuses, each after its number where
// they list the statuses in a section of their own.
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
    ExitStatus first_worded;   // the first status it puts into words
    const char* section = "";  // where its list of the statuses begins, if it has one
    const char* number = "";   // how that list writes a status's number, with # for it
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
// the terminal's "x" for "×" (roff's \(mu), so that only the words themselves count.
std::string plain(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t times = text.compare(i, 2, "×") == 0 ? 2 : text.compare(i, 4, "\\(mu") == 0 ? 4 : 0;
        if (times > 0) {
            out += 'x';
            i += times - 1;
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

// `reader`'s way of writing the number of `status` before its words.
std::string number_of(const Reader& reader, ExitStatus status)
{
    std::string number = plain(reader.number);
    return number.replace(number.find('#'), 1, std::to_string(int(status)));
}

// In order, so that words given to the wrong status are found out too; and
// in a list of the statuses, between a status's number and the next one's.
TEST_P(StatusReader, GivesEachStatusItsWordsInOrder)
{
    const Reader& reader = GetParam();
    if (reader.built && !std::filesystem::exists(where(reader))) {
        GTEST_SKIP() << where(reader) << ": no browser build (make web makes it)";
    }
    const std::string text = plain(read_source(where(reader)));
    ASSERT_FALSE(text.empty()) << reader.path << " is missing or empty";
    size_t from = text.find(plain(reader.section));
    ASSERT_NE(from, std::string::npos) << reader.path << " has no \"" << reader.section << "\"";
    for (const ExitStatusWords& row : EXIT_STATUS_WORDS) {
        if (row.status < reader.first_worded) continue;
        size_t before = std::string::npos;  // where the next status's number stands
        if (*reader.number != '\0') {
            const std::string number = number_of(reader, row.status);
            from = text.find(number, from);
            ASSERT_NE(from, std::string::npos) << reader.path << " lists no exit status " << int(row.status);
            before = text.find(number_of(reader, ExitStatus(row.status + 1)), from);
        }
        const std::string words = plain(row.words);
        const size_t at = text.find(words, from);
        ASSERT_LT(at, before) << reader.path << " does not say \"" << row.words << "\" for exit status "
                              << int(row.status) << " after the words of the statuses before it";
        from = at + words.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, StatusReader,
                         testing::Values(Reader{"page", "norvale-page.js", STATUS_QUIT, "", "", true},
                                         Reader{"readme", "README.md", STATUS_QUIT, "## Exit statuses", "| # |"},
                                         Reader{"man_page", "packaging/norvale.6", STATUS_QUIT, ".SH EXIT STATUS",
                                                ".B #\n"}),
                         [](const testing::TestParamInfo<Reader>& info) { return std::string(info.param.name); });

TEST(ExitStatusWords, AreFoundWhateverTheSpacingCaseOrMarkup)
{
    EXPECT_EQ(plain("`Tile.map` is\n   missing"), "tile.map is missing");
    EXPECT_EQ(plain("the 640 × 480 video mode"), plain("the 640 x 480 video mode"));
    EXPECT_EQ(plain("the 640 \\(mu 480 video mode"), plain("the 640 x 480 video mode"));
}

}  // namespace
