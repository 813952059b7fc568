// SPDX-License-Identifier: Zlib
// A test suite on SDL's dummy video driver at the program's mode, started
// once for the suite and shut down after it. Header only, so that it builds
// against the plain and the sanitized copy of the world library alike.
#pragma once

#include "scene.h"

#include <gtest/gtest.h>

class OnDummyVideo : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_dummy_video()) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
};
