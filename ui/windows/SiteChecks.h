// Checking the list's sites from the window: each entry looked at as a run would, up to the step
// before sending, on threads of their own; the outcomes go to the "Check" column as they come
// and are kept in the data folder.
#pragma once

#include "files/DataPaths.h"
#include "http/HttpClient.h"
#include "sites/CheckRecord.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brevlon {

class SiteList;
struct ChecksProgress;

class SiteChecks : public QObject {
public:
    // `changed(row)` runs when a row's outcome came in; `done(summary)` when all did, or the
    // checks were cancelled.
    // `keys` are the list's rows' keys (SiteKeys), kept up to date by the window.
    SiteChecks(QObject* parent, const SiteList& sites, const std::vector<std::string>& keys,
               const DataPaths& paths, std::function<void(int row)> changed,
               std::function<void(const QString&)> done);
    ~SiteChecks() override;

    // Reads the kept outcomes again (for a list just loaded, its keys already worked out).
    void Reload();
    // The row's last check as the column shows it ("OK (2026-12-16)"); empty when none.
    QString Shown(int row) const;
    // The row's last check in whole (the tooltip).
    QString Whole(int row) const;
    // Whether any site of the list has been checked.
    bool AnyChecked() const { return anyChecked_; }

    // Checks `rows`, `threads` at a time, with `options`; the progress and Escape as `progress`
    // shows and sets them. Returns at once.
    void Start(std::vector<int> rows, int threads, const HttpOptions& options,
               const ChecksProgress& progress);
    bool Running() const { return running_; }

private:
    struct Shared;
    void Came(std::size_t index, const std::string& line);
    void Finish(bool cancelled);
    // The row's last check; null when none.
    const LastCheck* Find(int row) const;

    const SiteList& sites_;
    const DataPaths& paths_;
    std::function<void(int)> changed_;
    std::function<void(const QString&)> done_;
    std::map<std::string, LastCheck> record_;
    std::map<std::string, LastCheck> fresh_; // this round's checks, merged into the record file
    // Each row's key in the record (by row, 0 unused), worked out by the window once per list
    // read: the column asks for it at every paint.
    const std::vector<std::string>& keys_;
    bool anyChecked_ = false;
    std::shared_ptr<Shared> shared_;
    std::vector<int> rows_;
    std::function<void(const QString&)> note_; // the progress's Note: shows the count
    std::function<void()> end_;                // the progress's End
    std::atomic<bool>* cancel_ = nullptr;      // Escape's flag
    std::map<std::string, int> totals_;
    std::size_t came_ = 0;
    bool running_ = false;
};

} // namespace brevlon
