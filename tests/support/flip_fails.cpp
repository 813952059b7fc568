// Preloaded into the program by a test: every SDL_Flip reports failure, as a
// lost display would.
#include <SDL/SDL.h>

extern "C" int SDL_Flip(SDL_Surface*)
{
    return -1;
}
