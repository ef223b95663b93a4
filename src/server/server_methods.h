#pragma once
// TServerMethods1: the per-session server methods module. Its public methods listed in the
// catalogue (catalogue.cpp) are the remote interface; one instance serves one client session and
// owns that session's database connection and the components kept between calls.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/server_control.h"
#include "common/settings.h"
#include "db/db.h"
#include "db/pool.h"
#include "server/catalogue.h"
#include "server/confine.h"
#include "server/device_queries.h"
#include "server/download_snapshot.h"
#include "server/path_map.h"
#include "server/pictures.h"
#include "server/remote.h"

namespace syncservice::server {

// What every module of the process shares: settings, the data module's connection values and the
// gate for files (ERP folder names to local folders, device codes to names). `values` is the data module's own object: start-up
// sets it after the container exists, sessions copy it when they start, so it must outlive every
// module.
struct ModuleContext {
    Settings settings;
    const SharedConnectionValues& values;
    // The picture folders under Imagem_Mobile and the cache of compressed pictures.
    std::shared_ptr<PictureStore> pictures;
    Confinement confinement;  // every path made from outside text goes through it
    // Setting "download-log-quiet": downloads log their count and closing lines, not every row.
    bool downloadLogQuiet = false;
    // Setting "db-connections": "session" (null: every session opens its own connection) or
    // "pool" (the calls of every session borrow from this pool; "pool-size", "pool-wait-ms",
    // "pool-check-idle-ms").
    std::shared_ptr<db::ConnectionPool> pool;
    // Snapshots of paged downloads, every session's (download_snapshot.h).
    std::shared_ptr<SnapshotStore> snapshots;
    // The process's memory budget for bodies and answers (the server container shares its own).
    std::shared_ptr<MemoryBudget> budget;
    // Limits and the optional separate account of SQL text from devices (device_queries.h).
    std::shared_ptr<DeviceQueries> deviceQueries;

    ModuleContext(Settings s, const SharedConnectionValues& v);
    std::filesystem::path baseDir() const { return settings.baseDir(); }
    // The database connection of a new session, from the connection values as they are now.
    db::ConnectionParams connectionParams() const;
};

// The in-memory dataset Checa_Parametro appends to when the caller passes one.
struct TParametroTela {
    struct Row {
        std::string PARAMETRO, CHAVE, DS_PARAMETRO, VALOR;
    };
    std::vector<Row> rows;
};

// Rows of the in-memory dataset CDSPedidos, kept between calls of one session: the documents the
// session last listed in its order history.
struct TPedidoListado {
    std::string TIPO;  // up to 15 characters
    std::int64_t CODIGO = 0;
    std::int64_t SEQUENCIA = 0;
    std::int64_t CD_CLIENTE = 0;
};

class TServerMethods1 : public RemoteModule {
public:
    // Module creation: logs, connects with the data module's values; a failed connection is
    // logged and the module is created all the same (queries connect on demand later).
    explicit TServerMethods1(std::shared_ptr<const ModuleContext> context);
    ~TServerMethods1() override;
    TServerMethods1(const TServerMethods1&) = delete;
    TServerMethods1& operator=(const TServerMethods1&) = delete;

    bool databaseConnected() const override;
    void endCall() noexcept override;

    // The session's connection, opened (again) on demand. With a pool, the connection borrowed
    // for the call in progress: the first use in a call borrows it, the end of the call gives it
    // back, so nothing of the database session may be relied on from one call to the next.
    db::Connection& FDConnection();
    const ModuleContext& context() const { return *context_; }
    // The session's snapshots of paged downloads.
    SessionSnapshots& downloadSnapshots() { return downloadSnapshots_; }

    // The whole remote interface; built once, shared by every session.
    static const Catalogue& catalogue();

    // ---- downloads (Part of each domain): standard signature ----------------------------------
    JsonValue GetJSONListaCliente(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaOperador(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaModulo(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaProduto(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaGrupo_Produto(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaEstoque(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaTabela_Preco(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaEscalonado(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaCodigo_Barra(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaContratoProduto(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaPagamento(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaStatusCancela(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaMesa(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaComanda(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaProdutoComplemento(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaGrupo_Restaurante(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaProduto_Restaurante(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaImagemProduto_Restaurante(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaProduto_Semana(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaOperadorTecnica(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaServico(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaInventario(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaInventario_barra(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaColetaNota(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaColetaTipo(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaColetaProduto(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaColetaProdutoCliente(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaItemColetaResiduo(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaItemColetaReciclado(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaCotacao_new(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaProdutos_Cotacao_new(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaNrSerie_Cotacao_new(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaEspelho_Entrada(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);

    // ---- downloads: carrier signature ---------------------------------------------------------
    JsonValue GetJSONListaTransportadora(const std::string& vData, const std::string& vCd_Transportadora, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaClienteLogistica(const std::string& vData, const std::string& vCd_Transportadora, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaLogistica(const std::string& vData, const std::string& vCd_Transportadora, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaFornecedorLogistica(const std::string& vData, const std::string& vCd_Transportadora, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaVeiculoTransportadora(const std::string& vData, const std::string& vCd_Transportadora, const std::string& vTipo, int vInicio, int vFim);

    // ---- downloads: other signatures ----------------------------------------------------------
    JsonValue GetJSONListaDadosBasico(const std::string& vData, const std::string& vCd_Operador);
    JsonValue GetJSONListaDinamico(const std::string& vData, const std::string& vCd_Operador);
    JsonValue GetJSONListaParametro(const std::string& vModulo);
    JsonValue GetJSONListaImagem_Produto(const std::string& vCd_Operador, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaHistorico_Pedido(const std::string& vData, const std::string& vCd_Operador, const std::string& vCd_Cliente, const std::string& vTipo, int vInicio, int vFim);
    JsonValue GetJSONListaHistorico_Itens(const std::string& vData, const std::string& vCd_Operador, const std::string& vCd_Cliente);
    JsonValue GetJSONListaOrdemServico(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipo, const std::string& vCdOrdemServico, int vInicio, int vFim);
    JsonValue GetJSONListaColeta(const std::string& vData, const std::string& vCd_Operador, const std::string& vTipoColeta, const std::string& vTipo, int vInicio, int vFim);

    // ---- uploads ------------------------------------------------------------------------------
    bool SincronizarPedido(const JsonValue& JSONPedido, std::int64_t& vCodigoRetorno);
    bool SincronizarControleClienteComanda(const JsonValue& JSONControleClienteComanda);
    bool SincronizarLancamento(const JsonValue& JSONLancamento);
    bool SincronizarFechamentoRestaurante(const JsonValue& JSONFechamentoRestaurante);
    bool SincronizarApropriacao(const JsonValue& JSONOrdemServico);
    bool SincronizarFotos(const JsonValue& JSONFotos);
    bool SincronizarInventario(const JsonValue& JSONInventario_Conferido);
    bool SincronizarLogistica(const JsonValue& JSONLogistica);
    bool SincronizarLogisticaAusencia(const JsonValue& JSONLogisticaAusencia);
    bool SincronizarKM_Informado(const JsonValue& JSONKM_Informado);
    bool SincronizarColeta(const JsonValue& JSONColetaConferido);
    bool SincronizarCotacao_new(const JsonValue& JSONConferenciaSaida);
    bool SincronizarCompra(const JsonValue& JSONCompra);
    bool SincronizarEspelho(const JsonValue& JSONEspelho_Preenchido);

    // ---- other operations ---------------------------------------------------------------------
    bool CancelaPedido(const std::string& vTipo, const std::string& vCodigo, const std::string& vSeq, const std::string& vStatus, const std::string& vOperador, const std::string& vObservacao);
    Stream GerarPDF(const std::string& vTipoPedido, const std::string& vCodigo, const std::string& vTipoRelatorio, const std::string& vOperador, std::int64_t& Size);
    bool SolicitaFechamentoRestaurante(const std::string& vCdOperador, const std::string& vMensagem);
    std::string VerificaStatusComandaMesa(const std::string& vTipoMov, const std::string& vTipo, const std::string& vCodigo);
    bool AtualizaProdutoInventario(const std::string& vNreg, const std::string& vNrInventario, const std::string& vCdProduto, const std::string& vQuantidade);
    bool RetornaQtdProdutoInventario(const std::string& vCodigoBusca, const std::string& vNrInventario);
    std::string RetornaSQLItensLogistica(const std::string& vCdLogistica, const std::string& vTipoVenda, const std::string& vNrVenda);
    std::string DesignaLogisticaTransportadora(const std::string& vCdTransportadora, const std::string& vChave);
    bool F_Movimenta_Numero_de_Serie(db::Connection& vConexao, const std::string& vNREG_NUMERO_SERIE, const std::string& vTIPO_MOV, const std::string& vID, const std::string& vCD_ESTOQUE, const std::string& vCD_CLIENTE, const std::string& vCHAVE, const std::string& vSEQUENCIA, const std::string& vTIPO, const std::string& vCD_OPERADOR, const std::string& vOBSERVACAO, const std::string& vNR_LOTE, const std::string& vNREG_CONF, const std::string& vCD_ITENS_PROD, const std::string& vNREG_ENDERECAMENTO, const std::string& vNREG_ENDERECAMENTO_SAIDA, const std::string& vCD_OPERADOR_SAIDA_CTL, const std::string& vCHAVE_DEST_CTL, const std::string& vSEQ_DEST_CTL);
    std::string F_Gera_Lote(const std::string& CodProduto);
    JsonValue RetornaSelect(const std::string& vTipo, const std::string& vWhere, const std::string& vOperador, const std::string& vOutrasInformacoes, const std::string& vOutrasInformacoes2, const std::string& vOutrasInformacoes3);

    // ---- helpers ------------------------------------------------------------------------------
    std::string EchoString(const std::string& Value);
    std::string ReverseString(const std::string& Value);
    std::string FormataFone(const std::string& Fone, const std::string& Area);
    void MudaSQL(const std::string& vSQL, const std::string& vOp);
    // Next value of a database sequence as decimal text; the name must be a strict identifier.
    std::string ProximoCodigo(const std::string& vSequence);
    // An ERP parameter's value: VALOR_LONGO when not empty, else VALOR; "" (and a log line) when
    // the key or column does not exist. Appends a row to vCDSParametroTela when one is given.
    std::string Checa_Parametro(const std::string& Parametro, bool Par_Antigo, TParametroTela* vCDSParametroTela);
    // Deletes every file directly inside the folder (an ERP folder name, mapped to a local one).
    void RemoveArquivo(const std::string& vCaminho);
    void P_Gera_Log(const std::string& vErro);

    // ---- components kept between calls ---------------------------------------------------------
private:
    std::shared_ptr<const ModuleContext> context_;
    SessionSnapshots downloadSnapshots_;
    std::optional<db::Connection> FDConnection_;  // session mode only
    db::ConnectionPool::Lease lease_;             // pool mode: the call's connection

public:
    db::Query QAux;
    std::vector<TPedidoListado> CDSPedidos;
};

// Base64 text (standard alphabet, '=' padding, line breaks allowed) to bytes. Throws
// std::invalid_argument for text that is not Base64.
Stream DecodeFile(std::string_view base64);

// Re-encodes a picture: a path containing ".PNG" (any case, anywhere) is checked to be a PNG and
// copied unchanged; anything else is decoded as JPEG and written at quality |vProporcao|.
// Local paths. Throws std::runtime_error when the source is missing or not a picture of its kind.
void ComprimirImagem(int vProporcao, const std::string& vCaminhoOrigem, const std::string& vCaminhoDestino);

// ---- codecs of the module's own parameter kinds ------------------------------------------------

// The session's connection: supplied by the module itself, never by the client.
template <>
struct ParamCodec<db::Connection&> {
    static constexpr ParamRole role = ParamRole::Context;
    static constexpr const char* type = "connection";
    using Holder = std::reference_wrapper<db::Connection>;
    template <class M>
    static Holder make(M& m) { return std::ref(m.FDConnection()); }
    static db::Connection& pass(Holder h) { return h.get(); }
};

// A dataset parameter: rows appended by the method stay on the server, as they would for an input
// dataset; a client passes null (no dataset) or anything else (a scratch dataset).
template <>
struct ParamCodec<TParametroTela*> {
    static constexpr ParamRole role = ParamRole::In;
    static constexpr const char* type = "dataset";
    using Holder = std::optional<TParametroTela>;
    template <class M>
    static Holder make(M&, const Arg& a, std::string_view) {
        if (a.kind == Arg::Kind::Null) return std::nullopt;
        return TParametroTela{};
    }
    static TParametroTela* pass(Holder& h) { return h ? &*h : nullptr; }
};

}  // namespace syncservice::server
