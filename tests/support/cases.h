// SPDX-License-Identifier: Zlib
// Cases of parameterised tests that carry their own name: GoogleTest names
// each instance after it and prints it as that name in a failure.
//
//     struct MoveCase : NamedCase { int from, to; };
//     INSTANTIATE_TEST_SUITE_P(Moves, Moving, testing::Values(MoveCase{"left", 1, 0}), CaseName());
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The first member of a case: its name, letters, digits and underscores only.
struct NamedCase {
    const char* name;
};

// What GoogleTest prints for a case: its name (found through the base class).
inline std::ostream& operator<<(std::ostream& out, const NamedCase& c)
{
    return out << c.name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: each instance is named by its case.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return static_cast<const NamedCase&>(info.param).name;
    }
};
