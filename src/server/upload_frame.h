#pragma once
// The upload frame: every Sincronizar + entity method runs through runUpload(). A member supplies
// its texts and its conversion (UploadPlan) and the statements it runs for one record; the frame
// does the rest the same way for every upload:
//
// Phase 1, preparation: the statement object, the opening line, the member's own preparation
//   (prepare, if it has one: what must be ready before the list is read, such as the database
//   procedures it calls), the conversion of the device's JSON. Any error here logs
//   "<method> - Erro:" + message and ends the call with the silent abort (AbortError): the device
//   receives an error and nothing was written.
// Phase 2, writing: JSON null logs the member's missing-list line (if it has one) and answers
//   false. Otherwise the member's preparation (beforeTransaction, if it has one), then one
//   transaction: the member's statements for every record in order, commit,
//   the member's commit line (if it has one), "Processo Finalizado." and the hyphen line; true.
//   Any error logs "Erro: " + message and the hyphen line, rolls back, takes back the files the call
//   staged (and the folders it made), and answers false; the error itself does not reach the device.
//   A member that refuses the upload (UploadContext::refuse(), e.g. a record the ERP would not
//   take) lets the remaining records run, and then the frame rolls back, takes back the staged
//   files, logs "Processo Finalizado." and the hyphen line (no commit line) and answers false.
//
// Files: a member makes its folders (makeFolder) and stages the files of an upload (stageFile)
// through the confinement's WriteSet: files are written under a temporary name beside their place
// and moved into place only after the commit, so a failed upload leaves no file behind, never
// destroys a file that was there before and removes the folders it made while they are empty.
// Work that may fail without failing the upload (one photo of many) runs in inSavepoint(): its
// rows and its staged files are undone, the rest of the upload goes on.
//
// Every value from the device is bound as a parameter; numbers typed on the device go through
// deviceNumber().
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/db.h"
#include "server/confine.h"
#include "server/download_frame.h"
#include "server/remote.h"
#include "server/call.h"
#include "transfer/transfer.h"

namespace syncservice::server {

template <class List>
struct UploadPlan {
    std::string_view method;          // the name in the phase-1 error line
    std::string_view openingLog;      // logged once the statement object exists
    std::string_view missingListLog;  // logged for JSON null; empty: no line
    std::unique_ptr<List> (*fromJson)(std::string_view, const transfer::ReadLimits&) = nullptr;
    std::function<std::string(const List&)> commitLog;  // empty: no commit line
    std::size_t hyphens = 28;
    // When set: runs in phase 1, after the opening line and before the conversion (what the member
    // prepares before the list is read); its errors end the call as a conversion error does.
    std::function<void()> prepare = {};
    // When set: runs once the list is known not to be null, before the transaction starts (reads
    // the member needs first, such as a parameter). Its errors are handled like a statement's.
    std::function<void()> beforeTransaction = {};
    // When not empty: on failure, logged before the error line with the name of every staged
    // file that was given one ("Deletando arquivo : ").
    std::string_view deletedFileLog = {};
    // How the line "Erro ao gravar arquivo: " names a file that could not be moved into place
    // after the commit: by its local path, or (true) by its label, the name the ERP knows it by.
    bool movedFileByLabel = false;
};

// What a member's statements run on: the session's connection inside the upload's transaction
// and the upload's one statement object.
class UploadContext {
public:
    explicit UploadContext(db::Connection& connection) : connection_(connection), QGeral(connection) {}
    ~UploadContext() = default;  // what was not moved into place is taken back (WriteSet)
    UploadContext(const UploadContext&) = delete;
    UploadContext& operator=(const UploadContext&) = delete;

    db::Connection& connection() { return connection_; }
    // Runs one named statement (placeholders of sql_text.h rendered) with its values on QGeral;
    // the number of rows it touched. A database error carries the statement's name.
    std::int64_t execute(const NamedStatement& statement, std::initializer_list<db::Value> values);
    // The files and folders of the upload go through the confinement's WriteSet (confine.h): no
    // link below a folder's root is followed, and a failed upload takes back what it wrote.
    //
    // Makes `folder` and the missing folders on its way; the folders made are removed again, while
    // empty, when the upload fails. Throws PathRefused or std::filesystem::filesystem_error.
    void makeFolder(const WritePlace& folder) { files_.makeFolder(folder); }
    // True when `folder` exists and is reached without links.
    bool isFolder(const WritePlace& folder) const { return files_.isFolder(folder); }
    // Writes `bytes` under a temporary name in the folder of `name` (relative to `folder`, which
    // must exist); the frame moves it onto its name after the commit, replacing what is there, or
    // removes it when the upload fails. `label` is how the file is named in the failure's log
    // lines (empty: not named); the failure names the files `group` by group (0 first), each group
    // in staging order (a member that keeps its signatures apart from its photos). Throws
    // PathRefused or std::filesystem::filesystem_error when the file cannot be written; nothing is
    // left behind then.
    void stageFile(const WritePlace& folder, std::string_view name, std::string_view bytes, std::string label = {},
                   unsigned group = 0) {
        files_.stage(folder, name, bytes, std::move(label));
        groups_.push_back(group);
    }
    // A file the member set out to write but whose content failed before anything was written
    // (the member then fails): the failure's log lines name it among the staged files, in order.
    void nameUnwrittenFile(std::string label, unsigned group = 0) {
        files_.nameUnwritten(std::move(label));
        groups_.push_back(group);
    }

    // Runs `step` inside a savepoint of the upload's transaction. When it throws, the statements
    // and the staged files of `step` are undone and the exception goes on to the caller.
    template <class Step>
    void inSavepoint(Step&& step) {
        const std::string name = "SS_SAVEPOINT_" + std::to_string(++savepoints_);
        const db::Dialect& dialect = connection_.dialect();
        connection_.execute(dialect.savepoint(name));
        const std::size_t staged = files_.size();
        try {
            step();
        } catch (...) {
            connection_.execute(dialect.rollbackToSavepoint(name));
            files_.discardFrom(staged);
            groups_.resize(staged);
            throw;
        }
        const std::string release = dialect.releaseSavepoint(name);
        if (!release.empty()) connection_.execute(release);
    }

    // Refuses the whole upload: the records still run, then everything is rolled back and the
    // upload answers false (see runUpload).
    void refuse() { refused_ = true; }
    bool refused() const { return refused_; }

    // The frame's part after the commit: every staged file moved into place. A file that cannot
    // be moved is removed and reported through `onError` with its label and its target (the rows
    // are committed by then). The folders made stay.
    void moveStagedFiles(const std::function<void(const std::string& label, const std::filesystem::path& target)>& onError) {
        files_.moveIntoPlace(onError);
        groups_.clear();
    }
    // The frame's part on failure: every staged file removed and every folder the upload made
    // removed while empty; the labels given to stageFile() group by group, in staging order.
    std::vector<std::string> discardStagedFiles() {
        std::vector<std::string> labels = files_.discard();
        std::vector<unsigned> groups = std::move(groups_);
        groups_.clear();
        if (groups.size() != labels.size()) return labels;
        std::vector<std::size_t> order(labels.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return groups[a] < groups[b]; });
        std::vector<std::string> out;
        out.reserve(labels.size());
        for (const std::size_t i : order) out.push_back(std::move(labels[i]));
        return out;
    }

private:

    db::Connection& connection_;

public:
    db::Query QGeral;

private:
    WriteSet files_;
    std::vector<unsigned> groups_;  // the group of each staged file, in staging order
    unsigned savepoints_ = 0;
    bool refused_ = false;
};

// A number typed on a device ("12,5", "12.5", "-3"), bound as an exact decimal; NULL for the empty
// text (Oracle reads '' as NULL). Anything else throws db::Error (SQLSTATE 22018), as the database
// would for the text.
db::Value deviceNumber(std::string_view text);

// `writeRecord(UploadContext&, const Record&)` runs the member's statements for one record; a
// member that works on the list as a whole (preparation before its records) passes
// `writeRecord(UploadContext&, const List&)` instead.
template <class List, class WriteRecord>
bool runUpload(Call& call, const JsonValue& json, const UploadPlan<List>& plan,
               WriteRecord&& writeRecord) {
    std::unique_ptr<UploadContext> ctx;
    std::unique_ptr<List> list;
    try {
        ctx = std::make_unique<UploadContext>(call.connection());
        call.log(std::string(plan.openingLog));
        if (plan.prepare) plan.prepare();
        list = plan.fromJson(json.text, transfer::ReadLimits::fromSettings(call.context().settings));
    } catch (const std::exception& e) {
        call.log(std::string(plan.method) + " - Erro:" + e.what());
        throw AbortError();
    }

    if (!list) {
        ctx.reset();
        if (!plan.missingListLog.empty()) call.log(std::string(plan.missingListLog));
        return false;
    }
    db::Connection& conn = ctx->connection();
    const auto logDiscarded = [&] {
        const auto staged = ctx->discardStagedFiles();
        if (!plan.deletedFileLog.empty())
            for (const auto& name : staged)
                if (!name.empty()) call.log(std::string(plan.deletedFileLog) + name);
    };
    try {
        if (plan.beforeTransaction) plan.beforeTransaction();
        conn.startTransaction();
        if constexpr (std::is_invocable_v<WriteRecord&, UploadContext&, const List&>) {
            writeRecord(*ctx, std::as_const(*list));
        } else {
            detail::withArray(*list, [&](const auto& records) {
                for (const auto& record : records) writeRecord(*ctx, record);
            });
        }
        if (ctx->refused()) {
            conn.rollback();
            logDiscarded();
            list.reset();
            ctx.reset();
            call.log("Processo Finalizado.");
            call.log(detail::hyphenLine(plan.hyphens));
            return false;
        }
        conn.commit();
        ctx->moveStagedFiles([&](const std::string& label, const std::filesystem::path& target) {
            call.log("Erro ao gravar arquivo: " + (plan.movedFileByLabel ? label : target.string()));
        });
        if (plan.commitLog) call.log(plan.commitLog(*list));
        list.reset();
        ctx.reset();
        call.log("Processo Finalizado.");
        call.log(detail::hyphenLine(plan.hyphens));
        return true;
    } catch (const std::exception& e) {
        if (ctx) logDiscarded();
        call.log(std::string("Erro: ") + e.what());
        call.log(detail::hyphenLine(plan.hyphens));
        list.reset();
        ctx.reset();
        conn.rollback();
        return false;
    }
}

}  // namespace syncservice::server
