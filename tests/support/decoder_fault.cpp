// SPDX-License-Identifier: Zlib
// Preloaded into the sanitized program by a test: the decoder writes one byte
// past an allocation, as SDL_image could on a hostile file, so that the test
// can look for the sanitizer's report among what the program prints while it
// keeps the decoder's own messages quiet.
#include <SDL/SDL.h>

extern "C" SDL_Surface* IMG_Load_RW(SDL_RWops* source, int free_source)
{
    volatile int past_the_end = 8;
    char* bytes = new char[8];
    bytes[past_the_end] = 1;
    delete[] bytes;
    if (free_source != 0) SDL_RWclose(source);
    return nullptr;
}
