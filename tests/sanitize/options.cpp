// SPDX-License-Identifier: Zlib
// The sanitizers' settings for the sanitized copies of the program and of the
// unit tests, built in so that they hold however the binary is started. A
// setting in the environment still overrides its default here.
extern "C" const char* __asan_default_options()
{
    return NORVALE_ASAN_OPTIONS;
}

extern "C" const char* __ubsan_default_options()
{
    return NORVALE_UBSAN_OPTIONS;
}

extern "C" const char* __lsan_default_options()
{
    return NORVALE_LSAN_OPTIONS;
}
