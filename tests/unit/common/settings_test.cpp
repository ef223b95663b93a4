/*
 * Checks how Settings gathers values from "--name value" and "--name=value" arguments, from
 * environment variables and from defaults. Words starting with "/" or "-" are read as switches
 * whose names match regardless of case. Bad input throws invalid_argument.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

using syncservice::Settings;

TEST(Settings, CommandLineEnvironmentAndDefaults) {
    const char* argv[] = {"syncservice", "--base-dir", "/tmp/x//y/", "--workers=3", "/install", "-Silent"};
    // SYNCSERVICE_SESSION_TIMEOUT_MS is read back under the key "session-timeout-ms". The variable
    // is unset at the end so that later tests do not see it.
    setenv("SYNCSERVICE_SESSION_TIMEOUT_MS", "5000", 1);
    auto s = Settings::fromCommandLine(6, argv);
    // The doubled slash collapses, and the trailing slash stays.
    EXPECT_EQ(s.baseDir(), std::filesystem::path("/tmp/x/y/"));
    EXPECT_EQ(s.getInt("workers", 1), 3);
    EXPECT_EQ(s.getInt("session-timeout-ms", 1), 5000);
    EXPECT_EQ(s.getInt("missing", 7), 7);
    EXPECT_TRUE(s.hasSwitch("INSTALL"));
    EXPECT_TRUE(s.hasSwitch("SILENT"));
    EXPECT_FALSE(s.hasSwitch("UNINSTALL"));
    unsetenv("SYNCSERVICE_SESSION_TIMEOUT_MS");
}

TEST(Settings, RejectsBadInput) {
    const char* unknown[] = {"syncservice", "bogus"};
    EXPECT_THROW(Settings::fromCommandLine(2, unknown), std::invalid_argument);
    const char* noValue[] = {"syncservice", "--workers"};
    EXPECT_THROW(Settings::fromCommandLine(2, noValue), std::invalid_argument);
    // A value that is not a number is taken when parsing and refused only when getInt reads it.
    const char* notNumber[] = {"syncservice", "--workers", "3x"};
    auto s = Settings::fromCommandLine(3, notNumber);
    EXPECT_THROW(s.getInt("workers", 1), std::invalid_argument);
}
