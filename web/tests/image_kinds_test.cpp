// SPDX-License-Identifier: Zlib
// The browser build's tests of a file's kind (web/image_kinds.h), for the
// kinds it decodes and GIF, against SDL_image 1.2's own, on the desktop: the
// image guard picks its checks by them, so the page refuses a sheet where the
// desktop program does. Every
// sheet of the fuzz corpus, the sample and the heads of every kind, cut short
// at every length up to 64 bytes, and with bytes of its head changed at random.
#include "image_kinds.h"
#include "support/process.h"
#include "support/scratch.h"

#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

namespace {

using Test = int (*)(SDL_RWops*);
using OwnTest = bool (*)(SDL_RWops*);

struct Kind {
    const char* name;
    Test sdl_image;
    OwnTest own;
};

const Kind KINDS[] = {
    {"BMP", IMG_isBMP, image_kinds::is_bmp}, {"GIF", IMG_isGIF, image_kinds::is_gif},
    {"JPG", IMG_isJPG, image_kinds::is_jpg}, {"PNG", IMG_isPNG, image_kinds::is_png},
    {"PNM", IMG_isPNM, image_kinds::is_pnm},
};

// The test's answer and where it left the source, which it opened at `at`.
std::pair<int, long> ask(const std::string& path, long at, const std::function<int(SDL_RWops*)>& test)
{
    SDL_RWops* source = SDL_RWFromFile(path.c_str(), "rb");
    if (source == nullptr) return {-1, -1};
    SDL_RWseek(source, int(at), RW_SEEK_SET);
    const int answer = test(source);
    const long left_at = SDL_RWtell(source);
    SDL_RWclose(source);
    return {answer, left_at};
}

// The heads of the kinds, as far as the tests read them, beside whole files;
// an XV thumbnail ("P7") is no PNM.
const std::pair<const char*, std::string> HEADS[] = {
    {"xv head", "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n8 8 255\n"},
    {"pnm head", "P6\n8 8\n255\n"},
    {"jpeg markers", std::string("\xff\xd8\xff\xff\xe0\0\x04" "ab\xff\xd0\xff\xda\0\x02", 16)},
};

std::vector<std::pair<std::string, std::string>> variants()
{
    std::vector<std::pair<std::string, std::string>> wholes(std::begin(HEADS), std::end(HEADS));
    std::vector<std::string> files = {data_dir() + "/tiles.png"};
    for (const auto& entry : std::filesystem::directory_iterator(NORVALE_TESTS_DIR "/fuzz/corpus/tile_sheet")) {
        files.push_back(entry.path().string());
    }
    for (const std::string& file : files) wholes.emplace_back(std::filesystem::path(file).filename().string(), read_file(file));
    std::mt19937 random(13);
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& [name, whole] : wholes) {
        result.emplace_back(name, whole);
        for (size_t cut = 0; cut < 64 && cut < whole.size(); ++cut) {
            result.emplace_back(name + " cut at " + std::to_string(cut), whole.substr(0, cut));
        }
        for (int change = 0; change < 200 && !whole.empty(); ++change) {
            std::string changed = whole;
            for (int i = 0; i < 1 + change % 3; ++i) {
                changed[random() % std::min<size_t>(changed.size(), 64)] = char(random());
            }
            result.emplace_back(name + " changed, " + std::to_string(change), changed);
        }
    }
    return result;
}

// The head of a file, printable, for a failure message.
std::string head(const std::string& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < 64; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, c >= 32 && c < 127 && c != '\\' ? "%c" : "\\x%02x", c);
        text += escaped;
    }
    return text;
}

TEST(ImageKinds, AreSdlImagesOwnAnswersForEveryFileAndFromAnyPlace)
{
    ScratchDir dir;
    const std::string path = dir.file("image");
    int asked = 0;
    for (const auto& variant : variants()) {
        dir.write("image", variant.second);
        for (const Kind& kind : KINDS) {
            for (long at : {0L, 1L}) {
                const auto theirs = ask(path, at, kind.sdl_image);
                const auto ours = ask(path, at, [&](SDL_RWops* source) { return int(kind.own(source)); });
                ++asked;
                ASSERT_EQ(ours, theirs) << kind.name << " on " << variant.first << " from byte " << at << ": " << head(variant.second);
            }
        }
    }
    EXPECT_GT(asked, 10000);
}

}  // namespace
