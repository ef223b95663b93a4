/*
 * Starts the service from its configuration file. The TDmDados constructor finds the file,
 * enciphers a hand-written CONEXAO section in place and deciphers the three credentials into
 * values_. It then reads or restores the sync port, publishes the values, and loops over
 * restarting the server container and connecting the database. The loop ends when the database
 * connects, when the user declines a retry, or when a prompt is cancelled. Each failure on this
 * path is logged and thrown as StartupError through giveUp. Enciphered entries are found by
 * F_CarregaPexal, which deciphers section and key names because the names are stored enciphered
 * too.
 */
#include "host/dm_dados.h"

#include <array>
#include <system_error>

#include "common/log.h"
#include "common/settings.h"
#include "platform/process.h"

namespace syncservice::host {

std::string defaultSystemDir() { return platform::systemConfigFolder().string(); }
namespace fs = std::filesystem;

namespace {
constexpr char CR = '\r';
constexpr std::array<const char*, 3> kCredentialKeys{"USUARIO", "PASS", "SERVER"};

// Turns any key error into a StartupError carrying the same line that goes to the log.
Crypt cryptFromSettings(const Settings& settings) {
    try {
        return Crypt(cipherKeyFromSettings(settings));
    } catch (const std::exception& e) {
        const std::string line = std::string("Erro na chave de cifra: ") + e.what();
        TDmDados::P_Gera_Log(line);
        throw StartupError(line);
    }
}

// The error_code overload does not throw, so an unreadable path simply counts as no file.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}
}  // namespace

// The base folder wins over the system folder. An empty path means neither holds a regular file
// named kConfigFileName.
fs::path findConfigFile(const fs::path& baseDir, const fs::path& systemDir) {
    if (isFile(baseDir / kConfigFileName)) return baseDir / kConfigFileName;
    if (isFile(systemDir / kConfigFileName)) return systemDir / kConfigFileName;
    return {};
}

fs::path CaminhoArquivoIni(const fs::path& baseDir, const fs::path& systemDir) {
    fs::path result = findConfigFile(baseDir, systemDir);
    // Logged even when empty, so the log records a failed search.
    TDmDados::P_Gera_Log("Caminho Pexallk: " + result.string());
    return result;
}

// Searches every section but CONEXAO for a key whose deciphered name equals vChave; the first
// match in file order wins. Returns the stored value with the raw section and key names, so
// callers can write back to the same entry. Names that do not decipher are skipped. On no match it
// answers false with all three outputs cleared.
bool F_CarregaPexal(const IniFile& vFileIni, const Crypt& crypt, std::string_view vChave,
                    std::string& vValor_Ori, std::string& vDescr, std::string& vDescr1) {
    vValor_Ori.clear();
    vDescr.clear();
    vDescr1.clear();
    for (const auto& section : vFileIni.sectionNames()) {
        for (const auto& key : vFileIni.keyNames(section)) {
            if (section == "CONEXAO") continue;  // the plain, hand-written section
            std::string name;
            try {
                // The section's name must decipher too, though only the key's name is compared.
                (void)crypt("D", section);
                name = crypt("D", key);
            } catch (const CryptConversionError&) {
                continue;
            }
            if (name != vChave) continue;
            vValor_Ori = vFileIni.readString(section, key);
            vDescr = section;
            vDescr1 = key;
            return true;
        }
    }
    return false;
}

void TDmDados::P_Gera_Log(std::string_view vErro) { writeLog(LogSource::Startup, vErro); }

TDmDados::TDmDados(const Settings& settings, IServerControl& container, SharedConnectionValues& values,
                   Services services)
    : baseDir_(settings.baseDir()),
      systemDir_(settings.get("system-dir", defaultSystemDir())),
      crypt_(cryptFromSettings(settings)),
      container_(container),
      shared_(values),
      values_(values.snapshot()),
      database_(std::move(services.database)),
      prompter_(std::move(services.prompter)) {
    // Checked before ControlaCreate, which uses both; a missing service throws invalid_argument
    // rather than StartupError.
    if (!database_ || !prompter_) throw std::invalid_argument("TDmDados needs a database and a prompter");
    ControlaCreate();
}

TDmDados::~TDmDados() {
    if (database_) database_->close();
}

// Never returns. Callers rely on the throw to stop the failing step, e.g. no load is tried after a
// missing file.
void TDmDados::giveUp(const std::string& line, StartupFailure failure) {
    P_Gera_Log(line);
    throw StartupError(line, failure);
}

// Masks each occurrence of the configured password and of the last entered one with '***'. The
// search resumes past the three inserted characters so that it keeps moving forward. Empty secrets
// are skipped, because an empty string matches at every position.
std::string TDmDados::withoutPassword(std::string text) const {
    const std::string* const secrets[] = {&values_.vSenha, &params_.password};
    for (const std::string* secret : secrets) {
        if (secret->empty()) continue;
        for (auto pos = text.find(*secret); pos != std::string::npos; pos = text.find(*secret, pos + 3))
            text.replace(pos, secret->size(), "***");
    }
    return text;
}

void TDmDados::ControlaCreate() {
    iniPath_ = CaminhoArquivoIni(baseDir_, systemDir_);
    P_Gera_Log("ControlaCreate");
    if (iniPath_.empty())
        giveUp(std::string("Arquivo de configuração ") + kConfigFileName + " não encontrado na pasta base (" +
               baseDir_.string() + ") nem na pasta do sistema (" + systemDir_.string() + ")");

    IniFile ini;
    try {
        // An IniError from loading, or from enciphering CONEXAO in place, ends start-up with the
        // same message.
        ini = IniFile::load(iniPath_);
        P_Cryptografia_Conexao(ini);
    } catch (const IniError& e) {
        giveUp(std::string("Erro no arquivo de configuração: ") + e.what());
    }

    P_Gera_Log("Iniciando aplicação");
    // In kCredentialKeys order: USUARIO fills the user, PASS the password, SERVER the database.
    std::string* const fields[] = {&values_.vUsuario, &values_.vSenha, &values_.vDataBase};
    for (std::size_t i = 0; i < kCredentialKeys.size(); ++i) {
        std::string stored, section, key;
        // An absent or empty credential keeps its snapshot value. If the connection then fails,
        // the login prompt offered after a retry can supply it.
        if (!F_CarregaPexal(ini, crypt_, kCredentialKeys[i], stored, section, key) || stored.empty()) continue;
        try {
            *fields[i] = crypt_("D", stored);
        } catch (const CryptConversionError&) {
            giveUp(std::string("Erro no arquivo de configuração: o valor da chave ") + kCredentialKeys[i] +
                   " não é um texto cifrado válido");
        }
    }

    values_.vPortaSync = ini.readString("SINCRONISMO", "PORTA_SINCRONISMO");
    P_Gera_Log("Porta sincronismo: " + values_.vPortaSync);
    // An empty port writes kDefaultPort back into the file, removes CONEXAO_SYNC, and uses the
    // default for this start.
    if (values_.vPortaSync.empty()) {
        P_Gera_Log("Erro ao ler a porta");
        try {
            P_Cryptografia_Porta(ini);
        } catch (const IniError& e) {
            giveUp(std::string("Erro no arquivo de configuração: ") + e.what());
        }
        values_.vPortaSync = kDefaultPort;
    }
    publishValues();
    P_Gera_Log("Capturando dados de conexão da aplicação");

    // The closing line names what the last attempt failed on: a port that could not be opened
    // must not send an administrator to the database.
    if (!F_Realiza_Conexao(ini))
        giveUp(std::string("Inicialização encerrada: ") +
                   (lastFailure_ == StartupFailure::Listen ? "transportes não iniciados - "
                                                           : "sem conexão com o banco de dados - ") +
                   lastError_,
               lastFailure_);
}

// Runs only when CONEXAO holds USUARIO. The plain values are all read before any writes. The
// section name is enciphered once, so all three entries land in one section, while each key name
// and value gets its own random offset. An empty plain value is written as an empty text, which
// F_CarregaPexal's callers then skip.
void TDmDados::P_Cryptografia_Conexao(IniFile& vIniFile) {
    if (!vIniFile.valueExists("CONEXAO", "USUARIO")) return;
    std::array<std::string, kCredentialKeys.size()> plain;
    for (std::size_t i = 0; i < kCredentialKeys.size(); ++i)
        plain[i] = vIniFile.readString("CONEXAO", kCredentialKeys[i]);
    const std::string section = crypt_("C", "CONEXAO");
    for (std::size_t i = 0; i < kCredentialKeys.size(); ++i)
        vIniFile.writeString(section, crypt_("C", kCredentialKeys[i]), crypt_("C", plain[i]));
    vIniFile.eraseSection("CONEXAO");
    vIniFile.save();
}

void TDmDados::P_Cryptografia_Porta(IniFile& vIniFile) {
    vIniFile.writeString("SINCRONISMO", "PORTA_SINCRONISMO", kDefaultPort);
    vIniFile.eraseSection("CONEXAO_SYNC");
    vIniFile.save();
}

// Each pass restarts the container on the sync port, then connects the database. The connection
// uses values_, or the login prompt after a failed pass the user chose to retry. `step` records
// which of the two was running when an exception came, for ControlaCreate's closing line. It
// answers the connected state after a pass without error, or false when the user declines a retry.
bool TDmDados::F_Realiza_Conexao(IniFile& vIniFile) {
    bool vLoginPrompt = false;
    P_Gera_Log("Realizando conexão");
    for (;;) {
        std::string message = std::string("Atenção, não foi possível conectar ao banco de dados Oracle!") + CR +
                              "Dados de Conexão: " + CR;
        bool result = false;
        std::string error;
        StartupFailure step = StartupFailure::Listen;
        try {
            // step stays Listen until restart returns, so an exception from it counts as a
            // transport failure.
            container_.restart(values_.vPortaSync);
            step = StartupFailure::Database;
            // Closed first so that connected() below reflects only this pass.
            database_->close();
            if (vLoginPrompt) {
                LoginFields login{values_.vUsuario, values_.vSenha, values_.vDataBase};
                vLoginPrompt = false;
                // A false answer is turned into an error, so the retry question follows as for any
                // failed connection.
                if (!prompter_->askLogin("Assistente de Banco de Dados", login))
                    throw std::runtime_error("Conexão cancelada pelo usuário");
                params_ = login;
                database_->connect(params_);
                std::string* const fields[] = {&values_.vUsuario, &values_.vSenha, &values_.vDataBase};
                const std::string* const entered[] = {&params_.userName, &params_.password, &params_.database};
                bool written = false;
                for (std::size_t i = 0; i < kCredentialKeys.size(); ++i) {
                    std::string stored, section, key;
                    // Only credentials already in the file are written back, to their existing
                    // section and key. An entered value with no entry is used for this connection
                    // but not kept in values_.
                    if (!F_CarregaPexal(vIniFile, crypt_, kCredentialKeys[i], stored, section, key)) continue;
                    *fields[i] = *entered[i];
                    vIniFile.writeString(section, key, crypt_("C", *entered[i]));
                    written = true;
                }
                publishValues();
                // Saved only when at least one entry changed.
                if (written) vIniFile.save();
            }
            // Connects from values_ when no prompted connection is open on this pass.
            if (!database_->connected()) {
                P_Gera_Log("Executável - Windows 64");
                P_Gera_Log("Caminho executável: " + (baseDir_ / "").string());
                params_ = LoginFields{values_.vUsuario, values_.vSenha, values_.vDataBase};
                database_->connect(params_);
                P_Gera_Log("Conexão realizada com sucesso");
            }
            result = database_->connected();
        } catch (const PromptCancelled&) {
            giveUp("Inicialização interrompida");
        } catch (const std::exception& e) {
            // Masked before it reaches the log or the retry question.
            error = withoutPassword(e.what());
            // Without this, an exception with an empty message would pass as success at the next
            // line.
            if (error.empty()) error = "erro desconhecido";
        }
        if (error.empty()) return result;
        lastError_ = error;
        lastFailure_ = step;

        // Shows the values of the last attempt, taken from params_.
        message += "Database: " + params_.database + CR + "Usuário: " + params_.userName;
        P_Gera_Log("Erro ao conectar: " + error);
        bool again = false;
        try {
            again = prompter_->askYesNo("Assistente", message + CR + "Erro: " + error + CR + "Deseja reconectar?");
        } catch (const PromptCancelled&) {
            giveUp("Inicialização interrompida");
        }
        // Declining keeps lastError_ and lastFailure_ for ControlaCreate's closing line.
        if (!again) return false;
        vLoginPrompt = true;
    }
}

}  // namespace syncservice::host
