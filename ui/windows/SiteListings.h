// Checking from the window whether the sites list the program: each site with a listing page
// read on threads of their own, nothing posted; the outcomes go to the "Listed" column as they
// come and are kept in the data folder.
#pragma once

#include "files/DataPaths.h"
#include "http/HttpClient.h"
#include "sites/ListingCheck.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace brevlon {

class SiteList;
struct ChecksProgress;

class SiteListings : public QObject {
public:
    // `changed(row)` runs when a row's outcome came in; `done(summary)` when all did, or the
    // checks were cancelled or could not start.
    // `keys` are the list's rows' keys (SiteKeys), kept up to date by the window.
    SiteListings(QObject* parent, const SiteList& sites, const std::vector<std::string>& keys,
                 const DataPaths& paths, std::function<void(int row)> changed,
                 std::function<void(const QString&)> done);
    ~SiteListings() override;

    // Reads the kept outcomes again (for a list just loaded, its keys already worked out).
    void Reload();
    // The row's last outcome as the column shows it ("yes (2026-12-16)"); empty when none.
    QString Shown(int row) const;
    // The row's last outcome in whole (the tooltip).
    QString Whole(int row) const;
    // The address of the row's listing when the site lists the program; empty otherwise.
    QString Link(int row) const;
    // Whether any site of the list has an outcome kept.
    bool AnyShown() const { return anyShown_; }

    // Checks the rows of `rows` that have a listing page, `threads` at a time, for the program
    // of the PAD file at `padUrl`; `listingDays` as settings.ini has it. Returns at once.
    void Start(const std::vector<int>& rows, int threads, const HttpOptions& options,
               const std::string& padUrl, int listingDays, const ChecksProgress& progress);
    bool Running() const { return running_; }

private:
    struct Shared;
    void Ready(const std::shared_ptr<Shared>& shared);
    void Came(std::size_t index, const ListingResult& result);
    void Finish(const QString& why);
    const ListingHistory* Find(int row) const;

    const SiteList& sites_;
    const DataPaths& paths_;
    std::function<void(int)> changed_;
    std::function<void(const QString&)> done_;
    ListingRecord record_;
    std::set<std::string> checked_;        // the sites of this round, merged into the record file
    const std::vector<std::string>& keys_; // each row's key in the records, by row
    bool anyShown_ = false;
    std::shared_ptr<Shared> shared_;
    std::vector<int> rows_;
    int listingDays_ = 30;
    std::function<void(const QString&)> note_;
    std::function<void()> end_;
    std::atomic<bool>* cancel_ = nullptr;
    std::size_t came_ = 0;
    int accepted_ = 0;
    int listedOfAccepted_ = 0;
    bool running_ = false;
};

} // namespace brevlon
