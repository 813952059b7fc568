// SPDX-License-Identifier: Zlib
// Takes PNG files apart by chunk, to cut them short or add chunks to them,
// and puts chunks together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Offsets to cut a PNG file at: inside the signature, at every chunk boundary,
// and inside the length, type, data and CRC of every chunk.
std::vector<size_t> cut_points(const std::string& png);

// `png` with a chunk of `type` and `data`, with its CRC, right after IHDR.
std::string with_chunk_after_header(const std::string& png, const std::string& type, const std::string& data);

// The four bytes of `value`, most significant first, as PNG writes numbers.
std::string big_endian_32(std::uint32_t value);

// A whole chunk: the length of `data`, `type`, `data` and the CRC of type and data.
std::string png_chunk(const std::string& type, const std::string& data);
