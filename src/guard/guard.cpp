// SPDX-License-Identifier: Zlib
// SDL_image 1.2's readers trust the file they are given, in three ways.
//
// Some hang or crash on a damaged file:
// - it hands libpng a reader that ignores short reads, and libpng can then
//   loop for ever on a PNG cut inside a chunk;
// - its GIF decoder loops for ever on an extension that the file cuts short,
//   and reads and writes out of bounds on images of no size or without colours;
// - its PCX decoder takes the sizes in its header on trust and writes past
//   the surface it made for them;
// - its XPM decoder follows a null pointer on a pixel that is not in the
//   colour table;
// - its XCF decoder loops for ever on some damaged files, and allocates
//   whatever length a property claims;
// - its LBM decoder makes pictures whose pixels lie outside their palette,
//   which SDL's conversion then reads past.
// So a PNG is decoded only when its chunks are whole up to IEND, a GIF or a
// PCX only when it has been read through as its decoder will read it
// (gif.cpp, pcx.cpp), and an XPM, XCF or LBM file not at all.
//
// All of them make a zeroed surface of whatever size the file declares before
// they read a pixel: a 100 KB PNG that declares 10000 x 10000 takes half a
// gigabyte. So the size is read from the header, as the format declares it,
// and a picture wider or taller than LARGEST_SHEET_SIDE is refused:
//
// | format   | recognised by    | where the size is declared                             |
// |----------|------------------|--------------------------------------------------------|
// | BMP      | "BM"             | the info header: 16-bit sides (OS/2) or 32-bit ones;   |
// |          |                  | a depth of 1, 4, 8, 16, 24 or 32 bits                  |
// | ICO, CUR | type 1 or 2      | the bitmap header of the image the decoder picks       |
// | JPEG     | FF D8            | the frame header (SOF), found by walking the segments;   |
// |          |                  | at most 4 components                                   |
// | PNG      | its signature    | IHDR, the first chunk                                  |
// | PNM      | P1 to P6         | the first two numbers of the text header               |
// | TIFF     | II*. or MM.*     | the first directory: width and length, tile sizes, and |
// |          |                  | samples times bits: at most 16 MiB of samples in all   |
// | XV       | "P7 332"         | the line after #END_OF_COMMENTS                        |
// | WebP     | RIFF ... WEBP    | the VP8, VP8L or VP8X header; the RIFF length and the  |
// |          |                  | first chunk's, as that reader allocates them           |
// | GIF      | GIF87a, GIF89a   | the first image's descriptor, which is what is decoded |
// | PCX      | 10, 5, 0 or 1    | the corners in the header, 16-bit and signed           |
// | XPM, XCF | their signatures | refused, see above                                     |
// | LBM      | FORM ILBM or PBM | refused, see above                                     |
//
// TGA has no signature and is only tried by name, so a sheet is never read as
// one. The file as a whole is bounded by LARGEST_SHEET_FILE: it is read once
// into memory, and the decoder decodes those bytes, not the file again.
//
// And some cost seconds to minutes of CPU, or gigabytes, over a file that
// declares a small picture. So what each format's decoder would spend is
// bounded as well, from the file alone, in walks that read it in blocks:
// JPEG's scans, segments and image data by its coding, TIFF's directory
// entries, the data they point at, its compression and the scans and coding
// of its JPEG strips, PNG's chunks and what its streams inflate to, GIF's
// clear codes, and the headers that SDL_image reads a byte at a time (PNM,
// XV, and all of a text PNM). bounds.h holds every bound, and
// docs/sheets.md gives each with what it costs.
//
// Each format is recognised by SDL_image's own test, in the order in which
// IMG_Load_RW tries them, so the guard looks at the format that will decode.
// Where a decoder's way of finding its header could differ from a plain
// reading, the header is read as that decoder reads it, or refused when it is
// anything but plain.
#include "guard.h"
#include "formats.h"

#include <SDL/SDL_image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// This is the guard's own file: the names its format files share are used bare.
using namespace guard;

namespace {

bool never(const Bytes&) { return false; }

// ---- The readers, in the order IMG_Load_RW tries them -------------------------

struct Reader {
    int (*claims)(SDL_RWops*);
    bool (*fits)(const Bytes&);
};

const Reader READERS[] = {
    {IMG_isCUR, icon_fits}, {IMG_isICO, icon_fits},   {IMG_isBMP, bmp_fits}, {IMG_isGIF, gif_fits},
    {IMG_isJPG, jpeg_fits}, {IMG_isLBM, never},       {IMG_isPCX, pcx_fits}, {IMG_isPNG, png_fits},
    {IMG_isPNM, pnm_fits},  {IMG_isTIF, tiff_fits},   {IMG_isXCF, never},    {IMG_isXPM, never},
    {IMG_isXV, xv_fits},    {IMG_isWEBP, webp_fits},
};

// SDL_image's own tests for JPEG and XV walk the file a few bytes at a time,
// every segment or every comment line, so these files are judged before the
// tests run: a file that starts as theirs do is claimed by no other reader.
struct WalkedFirst {
    const char* start;
    long length;
    bool (*fits)(const Bytes&);
};

const WalkedFirst WALKED_FIRST[] = {{"\xFF\xD8", 2, jpeg_fits}, {"P7 332", 6, xv_fits}};

}  // namespace

bool is_unsafe_image(const std::vector<unsigned char>& image)
{
    if (image.empty()) return false;  // no reader claims it
    const Bytes file(image.data(), long(image.size()));
    for (const WalkedFirst& format : WALKED_FIRST) {
        unsigned char start[8] = {};
        if (file.read(0, start, format.length) && starts_with(start, format.start)) return !format.fits(file);
    }
    SDL_RWops* claimed = SDL_RWFromConstMem(image.data(), int(image.size()));
    if (claimed == nullptr) return true;
    bool unsafe = false;
    for (const Reader& reader : READERS) {
        if (SDL_RWseek(claimed, 0, RW_SEEK_SET) != 0) {
            unsafe = true;
            break;
        }
        if (reader.claims(claimed) != 0) {
            unsafe = !reader.fits(file);
            break;
        }
    }
    SDL_RWclose(claimed);
    return unsafe;  // no reader at all: IMG_Load_RW refuses it unread
}

int open_regular_file(const char* filename)
{
    // The name is looked at first so that a device is never opened at all,
    // as opening some of them does something; what counts is the status of
    // the open file itself, since the name can change in between. O_NONBLOCK
    // keeps the open of a pipe from waiting for a writer.
    struct stat status {};
    if (stat(filename, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    const int file = open(filename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return -1;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return -1;
    }
    return file;
}

bool read_image_file(const char* filename, std::vector<unsigned char>& contents)
{
    contents.clear();
    const int file = open_regular_file(filename);
    if (file < 0) return false;
    // Room for the file as it is now, up to the bound, and one byte more,
    // which tells a file that is longer or has grown since.
    struct stat status {};
    const long now = fstat(file, &status) == 0 ? long(std::min<off_t>(status.st_size, LARGEST_SHEET_FILE)) : 0;
    contents.resize(size_t(now) + 1);
    size_t filled = 0;
    bool failed = false;
    while (!failed && filled <= size_t(LARGEST_SHEET_FILE)) {
        if (filled == contents.size()) contents.resize(std::min(2 * filled, size_t(LARGEST_SHEET_FILE) + 1));
        const ssize_t got = read(file, contents.data() + filled, contents.size() - filled);
        if (got == 0) break;
        failed = got < 0 && errno != EINTR;
        if (got > 0) filled += size_t(got);
    }
    close(file);
    contents.resize(filled);
    return !failed && filled <= size_t(LARGEST_SHEET_FILE);
}
