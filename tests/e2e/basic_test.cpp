/*
 * Checks that a run given only -? ends with status 1.
 */
#include <gtest/gtest.h>
#include "e2e/harness.h"
TEST(Basic, Runs) { auto r = e2e::run({"-?"}); EXPECT_EQ(r.status, 1); }
