// The start-up sequence of TDmDados: configuration file, encipherment, port, connection loop.
// The server container, the database and the person at the console are stand-ins here; the
// real binary against the real database is covered by the e2e tests.
#include "host/dm_dados.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <deque>

#include "common/log.h"
#include "common/settings.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace syncservice;
using namespace syncservice::host;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Restarts succeed for port numbers and fail like the transports do for anything else. With
// `values` set, it keeps what a session starting after each restart would copy.
struct FakeContainer : IServerControl {
    // Every port text passed to restart, in call order, including the ones that are then refused.
    std::vector<std::string> restarts;
    // Left null unless a test wants to see what a session would copy at each restart.
    const SharedConnectionValues* values = nullptr;
    std::vector<ConnectionValues> seen;
    void restart(const std::string& portText) override {
        restarts.push_back(portText);
        // The snapshot is taken before the port check, so a restart that throws is still recorded
        // in seen.
        if (values) seen.push_back(values->snapshot());
        // Empty or non-digit text throws invalid_argument; its message reaches the log as "Erro ao
        // conectar: ...".
        if (portText.empty() || portText.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("'" + portText + "' is not a valid port number");
    }
    void stop() noexcept override {}
};

// A database that accepts one set of credentials.
struct DbServer {
    // connect accepts only this user, password and database; attempts records every login passed
    // in, accepted or not.
    LoginFields valid;
    std::vector<LoginFields> attempts;
    bool open = false;
    // What connect throws on refused credentials; tests change it to put a password into the
    // driver's text.
    std::string failureText = "FATAL: password authentication failed for user";
};

class FakeDatabase final : public IStartupDatabase {
public:
    explicit FakeDatabase(DbServer& s) : s_(s) {}
    void connect(const LoginFields& login) override {
        s_.attempts.push_back(login);
        // The attempt is recorded before the check, so rejected logins count too.
        if (login.userName != s_.valid.userName || login.password != s_.valid.password ||
            login.database != s_.valid.database)
            throw std::runtime_error(s_.failureText);
        s_.open = true;
    }
    void close() noexcept override { s_.open = false; }
    bool connected() const override { return s_.open; }

private:
    DbServer& s_;
};

struct Console {
    // askYesNo records the question as "title|text" before answering, even once the answers have
    // run out.
    std::deque<bool> answers;                       // Yes/No, in turn; No when none is left
    std::deque<std::optional<LoginFields>> logins;  // what the dialog returns; nullopt = cancel
    std::vector<std::string> questions;
    // The fields each login dialog opened with, recorded before the dialog changes them.
    std::vector<LoginFields> dialogsShown;
};

class FakePrompter final : public IPrompter {
public:
    explicit FakePrompter(Console& c) : c_(c) {}
    bool askYesNo(const std::string& title, const std::string& text) override {
        c_.questions.push_back(title + "|" + text);
        if (c_.answers.empty()) return false;
        const bool a = c_.answers.front();
        c_.answers.pop_front();
        return a;
    }
    // The title is ignored. fields is copied before it is changed, so dialogsShown shows what the
    // dialog was pre-filled with.
    bool askLogin(const std::string&, LoginFields& fields) override {
        c_.dialogsShown.push_back(fields);
        // A nullopt entry is not popped, so it cancels this dialog and every later one.
        if (c_.logins.empty() || !c_.logins.front()) return false;
        fields = *c_.logins.front();
        c_.logins.pop_front();
        return true;
    }

private:
    Console& c_;
};

// A first-install file: CRLF line ends, a comment line, plain credential names and values, and
// port 8211.
constexpr const char* kPlainConfig =
    "; written by the installer\r\n"
    "[CONEXAO]\r\n"
    "USUARIO=orla\r\n"
    "PASS=S3nh@-Secreta\r\n"
    "SERVER=ERPDB\r\n"
    "\r\n"
    "[SINCRONISMO]\r\n"
    "PORTA_SINCRONISMO=8211\r\n";

struct Startup : ::testing::Test {
    testsupport::ScratchDir scratch{"sshost"};
    fs::path root = scratch.path();
    fs::path base = root / "base";
    fs::path sys = root / "etc";
    Settings settings;
    FakeContainer container;
    SharedConnectionValues values;
    // The accepted credentials match kPlainConfig, so a start with that file connects on its first
    // attempt unless a test changes db.valid.
    DbServer db{{"orla", "S3nh@-Secreta", "ERPDB"}, {}, false, "FATAL: password authentication failed for user"};
    Console console;
    // Used by the tests to encipher and decipher the file's section names, key names and values
    // with the built-in key.
    Crypt crypt{std::string(builtInCipherKey())};

    void SetUp() override {
        fs::create_directories(base);
        fs::create_directories(sys);
        settings.setBaseDir(base);
        settings.set("system-dir", sys.string());
        // The log file is placed under base, where logText and logLines read it.
        setLogBaseDir(base);
    }
    fs::path config() const { return base / kConfigFileName; }

    std::unique_ptr<TDmDados> start() {
        // Resetting values before each start means a value left by an earlier start cannot satisfy
        // a later assertion.
        values.set({});
        // The whole start-up runs inside the TDmDados constructor. The database and prompter refer
        // back to db and console, so what they recorded outlives the object.
        return std::make_unique<TDmDados>(
            settings, container, values,
            TDmDados::Services{std::make_unique<FakeDatabase>(db), std::make_unique<FakePrompter>(console)});
    }
    // Start-up that must give up; returns its reason.
    std::string startFails() {
        try {
            // The returned object is discarded at once; only the exception matters here.
            start();
        } catch (const StartupError& e) {
            return e.what();
        }
        // Reached only when the constructor returned without a StartupError.
        ADD_FAILURE() << "start-up did not give up";
        return {};
    }

    std::string logText() const { return readFile(logFilePath()); }
    // The texts of the log lines, without their time stamps.
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        const auto text = logText();
        std::size_t pos = 0;
        // Lines are split on CRLF; any text after the last CRLF is not returned.
        for (std::size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
            const auto line = text.substr(pos, end - pos);
            const auto sep = line.find(" - ");
            // Everything up to the first " - " is taken as the time stamp; for example "<stamp> -
            // Iniciando aplicação" gives "Iniciando aplicação". A line without " - " is kept
            // whole.
            out.push_back(sep == std::string::npos ? line : line.substr(sep + 3));
        }
        return out;
    }
    // The enciphered credential section's entries: deciphered key name -> deciphered value.
    std::vector<std::pair<std::string, std::string>> decipheredSection() const {
        const auto ini = IniFile::load(config());
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& section : ini.sectionNames()) {
            // Every other section is taken to be the enciphered credential section, and its name
            // must decipher to CONEXAO.
            if (section == "SINCRONISMO" || section == "CONEXAO_SYNC") continue;
            // "D" deciphers and "C" enciphers, as the test that builds an enciphered file by hand
            // shows.
            EXPECT_EQ(crypt("D", section), "CONEXAO");
            for (const auto& key : ini.keyNames(section))
                out.emplace_back(crypt("D", key), crypt("D", ini.readString(section, key)));
        }
        return out;
    }
};

const std::vector<std::string> kConnectedLines = {
    "Realizando conexão", "Executável - Windows 64", "Caminho executável: ", "Conexão realizada com sucesso"};

}  // namespace

TEST_F(Startup, FirstStartEnciphersThePlainSection) {
    writeFile(config(), kPlainConfig);
    auto dm = start();

    // These four values come from the plain section and are published to the shared connection
    // values.
    EXPECT_EQ(values.snapshot().vUsuario, "orla");
    EXPECT_EQ(values.snapshot().vSenha, "S3nh@-Secreta");
    EXPECT_EQ(values.snapshot().vDataBase, "ERPDB");
    EXPECT_EQ(values.snapshot().vPortaSync, "8211");
    EXPECT_TRUE(dm->connected());
    EXPECT_EQ(container.restarts, std::vector<std::string>{"8211"});

    const auto ini = IniFile::load(config());
    // The plain section is replaced, leaving two sections: SINCRONISMO and the enciphered
    // credential section.
    EXPECT_FALSE(ini.sectionExists("CONEXAO"));
    EXPECT_EQ(ini.sectionNames().size(), 2u);
    EXPECT_EQ(ini.readString("SINCRONISMO", "PORTA_SINCRONISMO"), "8211");
    // The deciphered entries keep the order they had in the plain section.
    EXPECT_EQ(decipheredSection(), (std::vector<std::pair<std::string, std::string>>{
                                       {"USUARIO", "orla"}, {"PASS", "S3nh@-Secreta"}, {"SERVER", "ERPDB"}}));
    const auto text = readFile(config());
    EXPECT_EQ(text.find("S3nh@"), std::string::npos);
    // rfind at position 0 is a starts-with check: the comment line at the top of the file survives
    // the rewrite.
    EXPECT_EQ(text.rfind("; written by the installer\r\n", 0), 0u) << "other lines stay";

    auto lines = logLines();
    // The executable path line ends in a slash after the base folder, and no log line carries the
    // password.
    const std::vector<std::string> expected = {
        "Caminho Pexallk: " + config().string(), "ControlaCreate", "Iniciando aplicação",
        "Porta sincronismo: 8211", "Capturando dados de conexão da aplicação", "Realizando conexão",
        "Executável - Windows 64", "Caminho executável: " + base.string() + "/", "Conexão realizada com sucesso"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(logText().find("S3nh@"), std::string::npos);
}

TEST_F(Startup, SecondStartFindsEncipheredNamesAndLeavesFileByteIdentical) {
    writeFile(config(), kPlainConfig);
    // reset destroys the first TDmDados before the second start, in the way a process would exit.
    start().reset();
    const auto once = readFile(config());
    auto dm = start();
    // On the second start the enciphered section is found under its enciphered name, and nothing
    // in the file is rewritten.
    EXPECT_EQ(readFile(config()), once);
    EXPECT_EQ(values.snapshot().vUsuario, "orla");
    EXPECT_EQ(values.snapshot().vSenha, "S3nh@-Secreta");
    EXPECT_EQ(values.snapshot().vDataBase, "ERPDB");
    EXPECT_TRUE(dm->connected());
}

TEST_F(Startup, MissingPortWritesTheDefaultAndDropsObsoleteSection) {
    struct Case {
        const char* name;
        std::string portLines;
    } cases[] = {
        {"no key", "[SINCRONISMO]\r\nOUTRA=1\r\n"},
        {"empty key", "[SINCRONISMO]\r\nPORTA_SINCRONISMO=\r\n"},
        {"no section", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the LOG folder and opening the log again means logLines sees only this case's
        // lines.
        fs::remove_all(base / "LOG");
        setLogBaseDir(base);  // each case starts as a new process: the log file is opened afresh
        writeFile(config(), std::string("[CONEXAO]\r\nUSUARIO=orla\r\nPASS=S3nh@-Secreta\r\nSERVER=ERPDB\r\n") +
                           "[CONEXAO_SYNC]\r\nPORTA=999\r\n" + c.portLines + "[OUTRO]\r\nchave=valor\r\n");
        container.restarts.clear();
        auto dm = start();
        // In all three cases the default 211 is used and written back under SINCRONISMO.
        EXPECT_EQ(values.snapshot().vPortaSync, "211");
        EXPECT_EQ(container.restarts, std::vector<std::string>{"211"});
        const auto ini = IniFile::load(config());
        EXPECT_EQ(ini.readString("SINCRONISMO", "PORTA_SINCRONISMO"), "211");
        EXPECT_FALSE(ini.sectionExists("CONEXAO_SYNC"));
        EXPECT_EQ(ini.readString("OUTRO", "chave"), "valor");
        const auto lines = logLines();
        // The port line is logged with an empty value, and the line right after it reports the
        // read error.
        const auto at = std::find(lines.begin(), lines.end(), "Porta sincronismo: ");
        ASSERT_NE(at, lines.end());
        ASSERT_NE(at + 1, lines.end());
        EXPECT_EQ(*(at + 1), "Erro ao ler a porta");
    }
}

TEST_F(Startup, BaseFolderWinsOverSystemFolder) {
    struct Case {
        bool inBase, inSystem;
        fs::path expected;
    } cases[] = {
        {false, true, sys / kConfigFileName},
        {true, true, base / kConfigFileName},
        {true, false, base / kConfigFileName},
    };
    for (const auto& c : cases) {
        // Both copies are removed each round so that a file from an earlier case does not change
        // which one is found.
        fs::remove(base / kConfigFileName);
        fs::remove(sys / kConfigFileName);
        fs::remove_all(base / "LOG");
        setLogBaseDir(base);  // each case starts as a new process: the log file is opened afresh
        if (c.inBase) writeFile(base / kConfigFileName, kPlainConfig);
        if (c.inSystem)
            writeFile(sys / kConfigFileName, "[CONEXAO]\r\nUSUARIO=orla\r\nPASS=S3nh@-Secreta\r\nSERVER=ERPDB\r\n"
                                        "[SINCRONISMO]\r\nPORTA_SINCRONISMO=9999\r\n");
        auto dm = start();
        EXPECT_EQ(dm->configFile(), c.expected);
        EXPECT_EQ(logLines().at(0), "Caminho Pexallk: " + c.expected.string());
        EXPECT_EQ(values.snapshot().vPortaSync, c.inBase ? "8211" : "9999");
    }
}

TEST_F(Startup, MissingFileGivesUpWithOneLine) {
    const auto reason = startFails();
    const auto lines = logLines();
    // With no file, exactly three lines are logged: the path line with an empty path,
    // ControlaCreate, and the reason itself.
    ASSERT_EQ(lines.size(), 3u) << logText();
    EXPECT_EQ(lines[0], "Caminho Pexallk: ");
    EXPECT_EQ(lines[1], "ControlaCreate");
    EXPECT_EQ(lines[2], reason);
    EXPECT_NE(reason.find("Pexallk32.dll"), std::string::npos);
    EXPECT_NE(reason.find(sys.string()), std::string::npos);
    // Giving up happens before any restart, so no port is ever opened.
    EXPECT_TRUE(container.restarts.empty());
}

TEST_F(Startup, ValueThatIsNotCipherTextNamesTheKeyNotTheValue) {
    // The names are enciphered properly, but the PASS value is plain text that cannot be
    // deciphered.
    const auto section = crypt("C", "CONEXAO");
    writeFile(config(), "[" + section + "]\r\n" + crypt("C", "USUARIO") + "=" + crypt("C", "orla") + "\r\n" +
                       crypt("C", "PASS") + "=NOT-A-CIPHER-VALUE\r\n[SINCRONISMO]\r\nPORTA_SINCRONISMO=211\r\n");
    const auto before = readFile(config());
    const auto reason = startFails();
    // The reason names the key by its deciphered name, and the unreadable value reaches neither
    // the log nor a changed file.
    EXPECT_NE(reason.find("PASS"), std::string::npos) << reason;
    EXPECT_EQ(logText().find("NOT-A-CIPHER-VALUE"), std::string::npos);
    EXPECT_EQ(logLines().back(), reason);
    EXPECT_TRUE(container.restarts.empty());
    EXPECT_EQ(readFile(config()), before);
}

TEST_F(Startup, MissingCredentialKeyLeavesItsFieldEmpty) {
    writeFile(config(), "[CONEXAO]\r\nUSUARIO=orla\r\nPASS=S3nh@-Secreta\r\n[SINCRONISMO]\r\nPORTA_SINCRONISMO=211\r\n");
    // The database now accepts an empty database name, so the start succeeds with the missing
    // SERVER key.
    db.valid.database = "";
    auto dm = start();
    EXPECT_EQ(values.snapshot().vDataBase, "");
    ASSERT_EQ(db.attempts.size(), 1u);
    EXPECT_EQ(db.attempts[0].database, "");
    // SERVER was read as empty from the plain section and enciphered as an empty value.
    EXPECT_EQ(decipheredSection().size(), 3u);
}

TEST_F(Startup, FailedConnectionAsksAndGivesUpOnNo) {
    writeFile(config(), kPlainConfig);
    db.valid.password = "other";
    const auto reason = startFails();
    EXPECT_FALSE(reason.empty());
    // With no answers queued, the first question gets No, so there is exactly one question.
    ASSERT_EQ(console.questions.size(), 1u);
    const auto& q = console.questions[0];
    // The question uses \r as its line break. It shows the database, the user and the driver's
    // error, but not the password.
    EXPECT_EQ(q, "Assistente|Atenção, não foi possível conectar ao banco de dados Oracle!\rDados de Conexão: \r"
                 "Database: ERPDB\rUsuário: orla\rErro: FATAL: password authentication failed for user\r"
                 "Deseja reconectar?");
    const auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Erro ao conectar: FATAL: password authentication failed for user"),
              lines.end());
    EXPECT_EQ(lines.back(), reason);
    // Answering No ends start-up before any login dialog is shown.
    EXPECT_TRUE(console.dialogsShown.empty());
}

TEST_F(Startup, PortThatIsNotANumberFailsTheAttempt) {
    writeFile(config(), "[CONEXAO]\r\nUSUARIO=orla\r\nPASS=S3nh@-Secreta\r\nSERVER=ERPDB\r\n"
                   "[SINCRONISMO]\r\nPORTA_SINCRONISMO=abc\r\n");
    startFails();
    // The restart with "abc" throws before connect is called, so no database attempt is recorded.
    EXPECT_EQ(container.restarts, std::vector<std::string>{"abc"});
    EXPECT_TRUE(db.attempts.empty());
    const auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Erro ao conectar: 'abc' is not a valid port number"), lines.end());
    ASSERT_EQ(console.questions.size(), 1u);
    EXPECT_NE(console.questions[0].find("Database: \rUsuário: \r"), std::string::npos)
        << "no connection parameters were set before the restart failed";
}

TEST_F(Startup, RetryThroughLoginDialogWritesTheNewValuesBack) {
    writeFile(config(), kPlainConfig);
    // The first start enciphers the file, so the retry has to write into enciphered names.
    start().reset();
    // Every "section/key" pair after enciphering, used later to show the retry kept the same
    // names.
    const auto names = [&] {
        const auto ini = IniFile::load(config());
        std::vector<std::string> out;
        for (const auto& s : ini.sectionNames())
            for (const auto& k : ini.keyNames(s)) out.push_back(s + "/" + k);
        return out;
    }();

    // The file's credentials now fail. The Yes answer opens the dialog, which returns the new
    // credentials, and the second attempt connects.
    db.valid = {"novo", "Nova-S3nha", "ERPDB2"};
    console.answers = {true};
    console.logins = {LoginFields{"novo", "Nova-S3nha", "ERPDB2"}};
    auto dm = start();

    EXPECT_EQ(values.snapshot().vUsuario, "novo");
    EXPECT_EQ(values.snapshot().vSenha, "Nova-S3nha");
    EXPECT_EQ(values.snapshot().vDataBase, "ERPDB2");
    // Restarts add up across both starts: one from the first start, plus two from this one (the
    // failed attempt and the retry) gives 3.
    EXPECT_EQ(container.restarts.size(), 3u) << "one restart per attempt";
    ASSERT_EQ(console.dialogsShown.size(), 1u);
    // The dialog opens pre-filled with the values read from the file.
    EXPECT_EQ(console.dialogsShown[0].userName, "orla");
    EXPECT_EQ(console.dialogsShown[0].database, "ERPDB");

    EXPECT_EQ(decipheredSection(), (std::vector<std::pair<std::string, std::string>>{
                                       {"USUARIO", "novo"}, {"PASS", "Nova-S3nha"}, {"SERVER", "ERPDB2"}}));
    const auto after = IniFile::load(config());
    std::vector<std::string> namesAfter;
    for (const auto& s : after.sectionNames())
        for (const auto& k : after.keyNames(s)) namesAfter.push_back(s + "/" + k);
    EXPECT_EQ(namesAfter, names) << "values are written under the stored names";

    const auto log = logText();
    // Neither the old password nor the new one may appear in the log or in any question.
    EXPECT_EQ(log.find("S3nh@-Secreta"), std::string::npos);
    EXPECT_EQ(log.find("Nova-S3nha"), std::string::npos);
    for (const auto& q : console.questions) EXPECT_EQ(q.find("S3nh@-Secreta"), std::string::npos);
}

// The transports serve from the first restart on. A session that starts then copies the values read
// from the file; after the retry through the login dialog, the new ones.
TEST_F(Startup, SessionsCopyTheValuesPublishedBeforeEachRestart) {
    writeFile(config(), kPlainConfig);
    db.valid = {"novo", "Nova-S3nha", "ERPDB2"};
    console.answers = {true};
    console.logins = {LoginFields{"novo", "Nova-S3nha", "ERPDB2"}};
    // With values set, the container snapshots the published values at each of its restarts.
    container.values = &values;
    auto dm = start();

    const ConnectionValues fromFile{"orla", "S3nh@-Secreta", "ERPDB", "8211"};
    // Both restarts saw the file's values. The dialog's values are published only after the second
    // restart, as the final snapshot shows.
    EXPECT_EQ(container.seen, (std::vector<ConnectionValues>{fromFile, fromFile}));
    EXPECT_EQ(values.snapshot(), (ConnectionValues{"novo", "Nova-S3nha", "ERPDB2", "8211"}));
}

TEST_F(Startup, CancelledLoginCountsAsAFailedAttempt) {
    writeFile(config(), kPlainConfig);
    db.valid.password = "other";
    // The first failure gets Yes, the cancelled dialog counts as a failed attempt, and the second
    // question gets No.
    console.answers = {true, false};
    console.logins = {std::nullopt};
    startFails();
    EXPECT_EQ(console.questions.size(), 2u);
    EXPECT_EQ(console.dialogsShown.size(), 1u);
    EXPECT_EQ(db.attempts.size(), 1u) << "the dialog was cancelled before connecting";
    // The file was not changed by the cancelled retry.
    EXPECT_EQ(decipheredSection()[1].second, "S3nh@-Secreta");
}

TEST_F(Startup, DriverTextNeverCarriesThePassword) {
    writeFile(config(), kPlainConfig);
    db.valid.password = "other";
    // The driver's error text carries the password, and both the log and the question must show
    // PWD={***} in its place.
    db.failureText = "connect failed: PWD={S3nh@-Secreta}";
    startFails();
    EXPECT_EQ(logText().find("S3nh@-Secreta"), std::string::npos);
    EXPECT_NE(logText().find("PWD={***}"), std::string::npos);
    EXPECT_EQ(console.questions.at(0).find("S3nh@-Secreta"), std::string::npos);
}

TEST_F(Startup, UnwritableFileGivesUpAndStaysUntouched) {
    writeFile(config(), kPlainConfig);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 16;  // the log grows too, but its writes are allowed to fail
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    std::string reason;
    try {
        start();
    } catch (const StartupError& e) {
        reason = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(reason.find("Erro no arquivo de configuração"), std::string::npos) << reason;
    EXPECT_NE(reason.find(config().string()), std::string::npos) << reason;
    // The original bytes survive the failed rewrite.
    EXPECT_EQ(readFile(config()), kPlainConfig);
    EXPECT_TRUE(container.restarts.empty());
}
