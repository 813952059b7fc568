// SPDX-License-Identifier: Zlib
// A fresh directory under the system's temporary directory, removed with
// everything in it when the test is done.
#pragma once

#include <filesystem>
#include <string>

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `contents` as the file `name`; fails the test when it cannot.
    void write(const std::string& name, const std::string& contents) const;
    // Copies the file at `source` in as `name`.
    void copy_in(const std::string& source, const std::string& name) const;

private:
    std::string path_;
};

// The whole contents of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Runs `body` with `dir` as the working directory, then goes back, also when
// `body` throws.
template <typename Body>
void in_directory(const std::string& dir, Body body)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    try {
        body();
    } catch (...) {
        std::filesystem::current_path(previous);
        throw;
    }
    std::filesystem::current_path(previous);
}
