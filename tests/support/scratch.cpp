// SPDX-License-Identifier: Zlib
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Makes a directory with a unique name, lets tests put files into it by name, and deletes the
// whole tree on destruction. Reading and writing are binary, so contents pass through unchanged.
ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "norvale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    // mkdtemp() fills in the X's in place, so the real name is known only now.
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // With an error_code, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& contents) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << contents;
    ASSERT_TRUE(out.good()) << "cannot write " << file(name);
}

void ScratchDir::copy_in(const std::string& source, const std::string& name) const
{
    std::filesystem::copy_file(source, file(name), std::filesystem::copy_options::overwrite_existing);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}
