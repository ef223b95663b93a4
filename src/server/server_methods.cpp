// TServerMethods1: life cycle and the small shared helpers.
#include "server/server_methods.h"


#include <system_error>

#include "common/log.h"
#include "server/sql.h"
#include "server/sql_text.h"
#include "server/text_rules.h"

namespace syncservice::server {

ModuleContext::ModuleContext(Settings s, const SharedConnectionValues& v)
    : settings(std::move(s)),
      values(v),
      pathMap(PathMap::fromSettings(settings)),
      pictures(PictureStore::fromSettings(settings, pathMap)),
      confinement(settings.baseDir(), pathMap),
      downloadLogQuiet(settings.getBool("download-log-quiet", false)) {}

db::ConnectionParams ModuleContext::connectionParams() const {
    const ConnectionValues v = values.snapshot();
    return db::ConnectionParams::fromSettings(settings, v.vDataBase, v.vUsuario, v.vSenha);
}

TServerMethods1::TServerMethods1(std::shared_ptr<const ModuleContext> context)
    : context_(std::move(context)),
      FDConnection_(context_->connectionParams()),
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

std::string TServerMethods1::ReverseString(const std::string& Value) { return reverseCharacters(Value); }

std::string TServerMethods1::FormataFone(const std::string& Fone, const std::string& Area) {
    return formatPhone(Fone, Area);
}

void TServerMethods1::MudaSQL(const std::string&, const std::string&) {}

std::string TServerMethods1::ProximoCodigo(const std::string& vSequence) {
    if (!db::isIdentifier(vSequence))
        throw std::invalid_argument("invalid sequence name: \"" + vSequence.substr(0, 64) + "\"");
    db::Connection& conn = FDConnection();
    QAux.close();
    QAux.clearParams();
    QAux.setSql(nextValueSelect(conn.dialect(), vSequence));
    QAux.open();
    return QAux.text(0, "QTD");
}

std::string TServerMethods1::Checa_Parametro(const std::string& Parametro, bool Par_Antigo,
                                             TParametroTela* vCDSParametroTela) {
    db::Query q(FDConnection());
    if (Par_Antigo) {
        q.setSql(std::string(sql::parametros_antigos));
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
    q.setSql(std::string(sql::parametro));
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
    // Only inside the service's own folders and the mapped ERP folders, links resolved.
    removeFilesIn(context_->confinement.resolve(vCaminho));
}

void TServerMethods1::P_Gera_Log(const std::string& vErro) { writeLog(LogSource::Server, vErro); }

}  // namespace syncservice::server
