/*
 * Tests the systemd registration of the service by letting SystemdRegistrar write into a scratch
 * folder and reading the results back: a unit file, a multi-user.target.wants link and a
 * description drop-in. The fixture gives the ServiceDefinition paths with spaces and an argument
 * with a percent sign, so every write goes through systemdQuote's escaping. install can be called
 * again and replaces what it wrote. uninstall removes only its own files and throws when called a
 * second time. unitText is checked without touching the disk, and serviceArguments decides which
 * command-line options are carried into ExecStart.
 */
#include "host/service_registration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/posix/systemd.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace syncservice::host;
using syncservice::platform::isRunningSystemsUnitDir;
using syncservice::platform::systemdQuote;
using syncservice::platform::SystemdRegistrar;

namespace {
using testsupport::readFile;

// Each test gets its own scratch folder as the unit directory, so the registrar writes there
// rather than into the system's unit folder.
struct Registration : ::testing::Test {
    testsupport::ScratchDir scratch{"ssunit"};
    // Relies on scratch being declared first: members initialise in declaration order, so the
    // folder exists before dir copies its path.
    fs::path dir = scratch.path();
    ServiceDefinition service = syncServiceDefinition();
    void SetUp() override {
        // The space in these paths and the % in the second argument force quoting and %% escaping
        // when ExecStart is written.
        service.executable = "/opt/sync service/bin/syncservice";
        service.arguments = {"--base-dir=/opt/sync service/base", "--system-dir=/etc/sync%1"};
        service.workingDirectory = "/opt/sync service";
    }
    // The three files install is expected to create under dir: the unit, its enablement link and
    // the description drop-in.
    fs::path unit() const { return dir / "SyncService_Castelora.service"; }
    fs::path wants() const { return dir / "multi-user.target.wants" / "SyncService_Castelora.service"; }
    fs::path dropIn() const { return dir / "SyncService_Castelora.service.d" / "description.conf"; }
};
}  // namespace

TEST_F(Registration, InstallWritesEnabledUnitWithNamesAndDescription) {
    SystemdRegistrar registrar(dir);
    registrar.install(service);

    const auto text = readFile(unit());
    // Each search is wrapped in "\n" on both sides, so it matches a whole line and not just a
    // prefix of a longer one.
    EXPECT_NE(text.find("\nDescription=SYNC Mobile Castelora\n"), std::string::npos) << text;
    // Only words holding a space are quoted, and the % is doubled even in the unquoted word, so
    // systemd passes each argument through unchanged.
    EXPECT_NE(text.find("\nExecStart=\"/opt/sync service/bin/syncservice\" \"--base-dir=/opt/sync service/base\" "
                        "--system-dir=/etc/sync%%1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nWorkingDirectory=/opt/sync service\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[Install]\nWantedBy=multi-user.target\n"), std::string::npos) << text;

    // Enabling is done as a symlink under multi-user.target.wants, and equivalent proves it
    // resolves to the unit file itself.
    ASSERT_TRUE(fs::is_symlink(wants()));
    EXPECT_TRUE(fs::equivalent(wants(), unit()));
    // The longer description goes to the drop-in under X-Description, separate from the unit's
    // Description= line.
    EXPECT_EQ(readFile(dropIn()), "[Unit]\nX-Description=SYNC - ORLA Mobile - Castelora\n");

    // Installing again replaces the unit and keeps one link.
    service.arguments = {"--base-dir=/srv/other"};
    // A second install over existing files must overwrite the unit and must not fail on the link
    // that is already there.
    registrar.install(service);
    EXPECT_NE(readFile(unit()).find("--base-dir=/srv/other"), std::string::npos);
    EXPECT_TRUE(fs::equivalent(wants(), unit()));
}

// Restarted after a crash, room for many connections, and a sandbox that still lets the service
// write its base folder and the mapped ERP folders.
TEST_F(Registration, UnitRestartsRaisesTheDescriptorLimitAndSandboxes) {
    service.user = "syncsvc";
    service.writablePaths = {"/opt/sync service/base", "/mnt/imagens"};
    service.stopTimeoutSeconds = 30;
    // unitText is static and writes nothing, so the directives can be checked without a registrar
    // or a folder.
    const auto text = SystemdRegistrar::unitText(service);
    // Each ReadWritePaths entry gets systemd's "-" prefix, so a missing folder is ignored rather
    // than failing the start. Only the entry with a space is quoted.
    for (const char* line : {"Restart=on-failure", "LimitNOFILE=65536", "NoNewPrivileges=yes", "PrivateTmp=yes",
                             "ProtectSystem=full", "User=syncsvc", "TimeoutStopSec=30", "KillSignal=SIGTERM",
                             "ReadWritePaths=\"-/opt/sync service/base\" -/mnt/imagens"})
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << text;

    service.user.clear();
    // An empty user leaves out the User= line entirely instead of writing an empty one.
    EXPECT_EQ(SystemdRegistrar::unitText(service).find("User="), std::string::npos);
    // Refused names: one with a newline that would smuggle in an extra directive, one with a
    // space, one with a leading dash, and one with an upper-case letter.
    for (const char* bad : {"root\nExecStartPre=/bin/sh", "a b", "-x", "Root"}) {
        service.user = bad;
        EXPECT_THROW(SystemdRegistrar::unitText(service), RegistrationError) << bad;
    }
}

TEST_F(Registration, UninstallRemovesWhatInstallWrote) {
    SystemdRegistrar registrar(dir);
    registrar.install(service);
    // A drop-in that install did not write, placed in the same .d folder as its own.
    const auto adminDropIn = dir / "SyncService_Castelora.service.d" / "override.conf";
    std::ofstream(adminDropIn) << "[Service]\nNice=5\n";

    registrar.uninstall(service);
    EXPECT_FALSE(fs::exists(unit()));
    // symlink_status is needed because fs::exists on the link itself follows it and would report
    // false once the unit is gone, even if a dangling link remained.
    EXPECT_FALSE(fs::exists(fs::symlink_status(wants())));
    EXPECT_FALSE(fs::exists(dropIn()));
    EXPECT_TRUE(fs::exists(adminDropIn)) << "the administrator's own drop-ins stay";

    // Once its files are gone, a second uninstall has nothing to remove and reports that as an
    // error.
    EXPECT_THROW(registrar.uninstall(service), RegistrationError);
}

TEST_F(Registration, DescriptionThatCannotBeWrittenIsSkippedSilently) {
    // A regular file with the .d folder's name makes the drop-in impossible to write, while the
    // unit and the link can still be written.
    std::ofstream(dir / "SyncService_Castelora.service.d") << "a file where the folder would go";
    SystemdRegistrar registrar(dir);
    EXPECT_NO_THROW(registrar.install(service));
    EXPECT_TRUE(fs::exists(unit()));
    EXPECT_TRUE(fs::is_symlink(wants()));
}

TEST_F(Registration, MissingUnitFolderIsAnError) {
    // install does not create the unit folder; a folder that does not exist ends in
    // RegistrationError.
    SystemdRegistrar registrar(dir / "missing");
    EXPECT_THROW(registrar.install(service), RegistrationError);
}

TEST_F(Registration, ATemporaryFolderIsNotTheSystems) {
    EXPECT_FALSE(isRunningSystemsUnitDir(dir));
}

// systemd-analyze reads the unit the way systemd will; skipped where it is not installed.
TEST_F(Registration, SystemdAcceptsTheUnit) {
    // access checks that the binary can be executed; anywhere it cannot, the test is skipped
    // instead of failing.
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "systemd-analyze not installed";
    // Real paths are used so that verify does not complain about a missing executable or working
    // directory.
    service.executable = "/bin/true";
    service.workingDirectory = "/";
    SystemdRegistrar registrar(dir);
    registrar.install(service);
    // Output goes to a file so that a failure can show it; SYSTEMD_LOG_LEVEL=err keeps anything
    // below errors out of it.
    const std::string cmd = "SYSTEMD_LOG_LEVEL=err /usr/bin/systemd-analyze verify --man=no " + unit().string() +
                            " > " + (dir / "verify.txt").string() + " 2>&1";
    // A zero status from std::system means the shell and systemd-analyze both exited with 0.
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << readFile(dir / "verify.txt");
}

TEST(SystemdQuote, KeepsEveryWordIntact) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/usr/bin/syncservice", "/usr/bin/syncservice"},
        {"/a b/c", "\"/a b/c\""},
        {"50%", "50%%"},
        {"$HOME", "$$HOME"},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"it's", "\"it's\""},
        {"a;b", "\"a;b\""},
        {"line\nbreak", "\"line\\x0abreak\""},
        {"", "\"\""},
    };
    // Plain words stay bare. Spaces, quotes, backslashes, semicolons and newlines cause quoting. %
    // and $ are doubled even when the word is not quoted. A newline becomes \x0a, and an empty
    // word becomes "".
    for (const auto& c : cases) EXPECT_EQ(systemdQuote(c.in), c.out) << c.in;
}

TEST(ServiceArguments, CarriesOptionsButNotSwitchesOrTheUnitFolder) {
    const char* argv[] = {"syncservice", "--base-dir", "/srv/sync/./base", "/INSTALL", "--unit-dir=/tmp/u",
                          "--system-dir", "/etc/x", "-silent", "--tcp-port=9000"};
    // The third argument is the base folder already resolved, and it replaces the --base-dir value
    // given on the command line.
    const auto args = serviceArguments(static_cast<int>(std::size(argv)), argv, "/srv/sync/./base");
    // Split options are joined with "=", the base path is normalised ("/./" removed), and
    // /INSTALL, -silent and --unit-dir are dropped.
    EXPECT_EQ(args, (std::vector<std::string>{"--base-dir=/srv/sync/base", "--system-dir=/etc/x", "--tcp-port=9000"}));
}
