// TServerMethods1: life cycle and the small shared helpers.
#include "server/server_methods.h"

#include <system_error>

#include "common/log.h"

namespace syncservice::server {
namespace {

// The text split into UTF-8 characters (a byte that starts no valid sequence counts as one).
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (i + n > s.size()) n = 1;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) {
                n = 1;
                break;
            }
        }
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Characters [from, from + count) of the text, counted from 1, clipped to the text.
std::string copy(const std::vector<std::string_view>& chars, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from - 1; i < chars.size() && i < from - 1 + count; ++i) out += chars[i];
    return out;
}

}  // namespace

ModuleContext::ModuleContext(Settings s, ConnectionValues v)
    : settings(std::move(s)), values(std::move(v)), pathMap(PathMap::fromSettings(settings)) {}

TServerMethods1::TServerMethods1(std::shared_ptr<const ModuleContext> context)
    : context_(std::move(context)),
      FDConnection_(db::ConnectionParams::fromSettings(context_->settings, context_->values.vDataBase,
                                                       context_->values.vUsuario,
                                                       context_->values.vSenha)),
      QAux(FDConnection_) {
    P_Gera_Log("ServerMethods - Criando FDPrincipal");
    try {
        FDConnection_.close();
        FDConnection_.open();
        P_Gera_Log("ServerMethods - FDPrincipal conectado");
    } catch (const std::exception& e) {
        P_Gera_Log(std::string("Problema ao se conectar no banco de dados - FDConnection! Erro: ") + e.what());
    }
}

TServerMethods1::~TServerMethods1() {
    QAux.close();
    FDConnection_.close();
}

bool TServerMethods1::databaseConnected() const { return FDConnection_.connected(); }

db::Connection& TServerMethods1::FDConnection() {
    FDConnection_.ensureOpen();
    return FDConnection_;
}

std::string TServerMethods1::EchoString(const std::string& Value) { return Value; }

std::string TServerMethods1::ReverseString(const std::string& Value) {
    const auto chars = characters(Value);
    std::string out;
    out.reserve(Value.size());
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
    return out;
}

std::string TServerMethods1::FormataFone(const std::string& Fone, const std::string& Area) {
    enum class State { None, InArea, InPrefix, InNumber };
    State state = State::None;
    std::string area, prefix, number;
    const auto chars = characters(Fone);
    for (std::string_view c : chars) {
        if (c == "(") {
            state = State::InArea;
            continue;
        }
        if (c == ")" && state == State::InArea) {
            state = State::InPrefix;
            continue;
        }
        if (c == "-" && state == State::InPrefix) {
            state = State::InNumber;
            continue;
        }
        switch (state) {
            case State::InArea: area += c; break;
            case State::InPrefix: prefix += c; break;
            case State::InNumber: number += c; break;
            case State::None: break;
        }
    }
    if (state == State::None) {
        if (chars.size() >= 10)
            return "(" + copy(chars, 1, 2) + ") " + copy(chars, 3, 4) + "-" + copy(chars, 7, 5);
        if (chars.size() == 8) return "(" + Area + ") " + copy(chars, 1, 4) + "-" + copy(chars, 5, 4);
        return Fone;
    }
    if (area.empty()) area = Area;
    if (number.empty()) return "(" + area + ") " + prefix;
    return "(" + area + ") " + prefix + "-" + number;
}

void TServerMethods1::MudaSQL(const std::string&, const std::string&) {}

std::string TServerMethods1::ProximoCodigo(const std::string& vSequence) {
    if (!db::isIdentifier(vSequence))
        throw std::invalid_argument("invalid sequence name: \"" + vSequence.substr(0, 64) + "\"");
    db::Connection& conn = FDConnection();
    QAux.close();
    QAux.clearParams();
    QAux.setSql("SELECT " + conn.dialect().nextValue(vSequence) + " QTD FROM DUAL");
    QAux.open();
    return QAux.text(0, "QTD");
}

std::string TServerMethods1::Checa_Parametro(const std::string& Parametro, bool Par_Antigo,
                                             TParametroTela* vCDSParametroTela) {
    db::Query q(FDConnection());
    if (Par_Antigo) {
        q.setSql("SELECT * FROM PARAMETROS");
        q.open();
        const auto col = q.findColumn(Parametro);
        if (!col) {
            P_Gera_Log("O parâmetro " + Parametro + " não existe!");
            return {};
        }
        std::string valor = q.empty() ? std::string() : q.value(0, *col).asText();
        if (vCDSParametroTela) vCDSParametroTela->rows.push_back({"Antigo", Parametro, Parametro, valor});
        return valor;
    }
    q.setSql("SELECT * FROM PARAMETRO WHERE CHAVE = ?");
    q.bind(Parametro);
    q.open();
    if (q.empty()) {
        P_Gera_Log("Parâmetro não encontrado : \"" + Parametro + "\"");
        return {};
    }
    std::string valor = q.text(0, "VALOR_LONGO");
    if (valor.empty()) valor = q.text(0, "VALOR");
    if (vCDSParametroTela)
        vCDSParametroTela->rows.push_back({"Novo", Parametro, q.text(0, "DS_PARAMETRO"), valor});
    return valor;
}

void TServerMethods1::RemoveArquivo(const std::string& vCaminho) {
    const std::filesystem::path folder = context_->pathMap.toLocal(vCaminho);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (statusError) continue;
        if (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)) {
            std::error_code removeError;
            std::filesystem::remove(it->path(), removeError);
        }
    }
}

void TServerMethods1::P_Gera_Log(const std::string& vErro) { writeLog(LogSource::Server, vErro); }

}  // namespace syncservice::server
