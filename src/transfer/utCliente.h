#pragma once
// Transfer unit utCliente: customers with their addresses and contacts (sales and logistics
// downloads).
// Classes and fields in declaration order; the wire form is described in json_writer.h.
#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {

SS_TRANSFER_CLASS(utCliente, TEnderecoCliente,
    (FCd_Endereco),
    (FCd_Cliente),
    (FDs_Endereco),
    (FBairro),
    (FCidade),
    (FCEP),
    (FEstado),
    (FPonto_Ref),
    (FTp_Endereco),
    (FDs_Tipo_Endereco));
using TArrEnderecoCliente = std::vector<TEnderecoCliente>;

SS_TRANSFER_CLASS(utCliente, TContatoCliente,
    (FCd_Contato),
    (FCd_Cliente),
    (FNo_Contato),
    (FTelefone),
    (FRamal),
    (FEmail));
using TArrContatoCliente = std::vector<TContatoCliente>;

SS_TRANSFER_CLASS(utCliente, TCliente,
    (FCd_Cliente),
    (FCd_Categoria),
    (FDs_Categoria),
    (FNome_Cliente),
    (FApelido),
    (FCPF),
    (FTelefone),
    (FCelular),
    (FEmail),
    (FConsumidorFinal),
    (FTabela_Preco),
    (FQtd_Registro),
    (FLimite_Desconto),
    (FEnderecoCliente, TArrEnderecoCliente),
    (FContatoCliente, TArrContatoCliente));
using TArrCliente = std::vector<TCliente>;

SS_TRANSFER_CLASS(utCliente, TListaCliente,
    (FListaCliente, TArrCliente));

// The JSON of `lista` for a download; JSON null when `lista` is null.
std::string ClienteToJSON(const TListaCliente* lista);
// The same, appended to `out` (the response buffer).
void ClienteToJSON(const TListaCliente* lista, std::string& out);

}  // namespace syncservice::transfer
