// The picture part of a picture download, shared by every list that carries the operator's
// pictures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/download_frame.h"
#include "server/pictures.h"
#include "server/call.h"

namespace syncservice::server {

// Once the query returned rows (in every mode) the operator's picture folder is prepared; in the
// row modes each record's FImagem is the picture of the ERP path in `pathColumn`. The folder stays
// locked while `folder` holds it. An empty operator code lists nothing and has no folder of its
// own: a count of it (whose one row always exists) prepares none and leaves the folders alone.
// The caller checks the code before the download runs.
template <class Record>
void withPictures(Call& call, DownloadPlan<Record>& plan, const std::string& vCd_Operador,
                  std::string_view pathColumn, std::optional<PictureFolder>& folder) {
    PictureStore& store = *call.context().pictures;
    plan.whenRows = [&store, &folder, &vCd_Operador] {
        if (!vCd_Operador.empty()) folder.emplace(store.prepare(vCd_Operador));
    };
    plan.perRow = [&call, &folder, pathColumn](Record& record, const db::Query& rows, std::size_t row) {
        if (!folder) return;
        record.FImagem = folder->picture(rows.value(row, pathColumn).asText(),
                                         [&call](const std::string& line) { call.log(line); });
    };
}

}  // namespace syncservice::server
