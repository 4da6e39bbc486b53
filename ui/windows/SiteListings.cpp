// A first thread reads the PAD file and the run records, then the workers read the listing pages;
// each outcome comes back through the event loop, so that the table and the record change on the
// main thread only. Workers of a cancelled or finished round read nothing more and report to no
// one.
#include "SiteListings.h"

#include "CheckRound.h"
#include "RunPreparation.h"
#include "ini/SiteList.h"
#include "ini/SiteListFile.h"
#include "sites/CheckRecord.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <ctime>
#include <thread>

namespace brevlon {

// One per round, held both by the object and by every thread of that round. Listings and Sites run
// parallel to rows_, so index i of each describes the same site. Over, once set, makes the round's
// late outcomes be dropped. OtherWord is fixed once per round and passed to every CheckListing
// call.
struct SiteListings::Shared : CheckRound {
    std::vector<std::string> Listings; // by place in rows_
    std::vector<std::string> Sites;    // the site column, by place
    HttpOptions Options;
    std::string PadUrl;
    std::filesystem::path Runs;
    std::size_t Threads = 1;
    // Read by the first thread before the workers start.
    ListedProgram Program;
    std::map<std::string, std::string> Accepted; // site -> the day it accepted this version
    std::string OtherWord = UnlikelyWord();
};

SiteListings::SiteListings(QObject* parent, const SiteList& sites,
                           const std::vector<std::string>& keys, const DataPaths& paths,
                           std::function<void(int)> changed,
                           std::function<void(const QString&)> done)
    : QObject(parent)
    , sites_(sites)
    , paths_(paths)
    , changed_(std::move(changed))
    , done_(std::move(done))
    , keys_(keys) {}

// Marks the round over, so that the threads still sharing it see it ended.
SiteListings::~SiteListings() {
    if (shared_) {
        shared_->Over = true;
    }
}

// The file is read afresh and anyShown_ recomputed. Keys are indexed by row with 0 unused, so the
// loop stops at whichever comes first: the site count or the last row that has a key.
void SiteListings::Reload() {
    record_ = ReadListings(ListingsFileFor(paths_.Results));
    anyShown_ = false;
    for (int row = 1; row <= sites_.SiteCount() && static_cast<std::size_t>(row) < keys_.size();
         ++row) {
        anyShown_ =
            anyShown_ || LatestListing(record_, keys_[static_cast<std::size_t>(row)]) != nullptr;
    }
}

// Rows outside 1 to keys_.size() - 1 give null. With 11 keys, rows 1 to 10 are looked up, and row
// 11 gives null.
const ListingHistory* SiteListings::Find(int row) const {
    if (row < 1 || static_cast<std::size_t>(row) >= keys_.size()) {
        return nullptr;
    }
    return LatestListing(record_, keys_[static_cast<std::size_t>(row)]);
}

QString SiteListings::Shown(int row) const {
    const ListingHistory* history = Find(row);
    return history == nullptr ? QString() : QString::fromStdString(ListingShown(*history));
}

QString SiteListings::Whole(int row) const {
    const ListingHistory* history = Find(row);
    return history == nullptr ? QString()
                              : QString::fromStdString(history->Checked + ": " + history->Outcome);
}

// A stored link is given only when the short form of the outcome starts with "yes".
QString SiteListings::Link(int row) const {
    const ListingHistory* history = Find(row);
    return history == nullptr || !ListingShort(history->Outcome).starts_with("yes")
               ? QString()
               : QString::fromStdString(history->Link);
}

void SiteListings::Start(const std::vector<int>& rows, int threads, const HttpOptions& options,
                         const std::string& padUrl, int listingDays,
                         const ChecksProgress& progress) {
    // A second Start while a round runs is ignored.
    if (running_) {
        return;
    }
    auto shared = std::make_shared<Shared>();
    rows_.clear();
    for (int row : rows) {
        // Only rows with a listing page are taken, and rows_, Listings and Sites grow together so
        // their indexes match.
        if (!sites_.FormOf(row).Listing.empty()) {
            rows_.push_back(row);
            shared->Listings.push_back(sites_.FormOf(row).Listing);
            shared->Sites.push_back(sites_.Cell(row, ColSite));
        }
    }
    // With no such row, done_ runs at once and running_ stays false.
    if (rows_.empty()) {
        done_("No site of the list has a listing page (site<N>listing)");
        return;
    }
    shared->Options = options;
    shared->PadUrl = padUrl;
    shared->Runs = paths_.Runs;
    // Capped by the row count and at least 1: 3 rows with 8 threads gives 3 workers, and 0 threads
    // gives 1.
    shared->Threads =
        std::min<std::size_t>(rows_.size(), static_cast<std::size_t>(std::max(threads, 1)));
    // Set before any thread starts, so that the shared_ == shared checks recognise this round.
    shared_ = shared;
    running_ = true;
    came_ = 0;
    accepted_ = 0;
    listedOfAccepted_ = 0;
    listingDays_ = listingDays;
    end_ = progress.End;
    cancel_ = progress.Cancel;
    progress.Begin(QString("Checking listings: 0/%1").arg(rows_.size()));
    // Without a Note, Begin is used for the running count too.
    note_ = progress.Note ? progress.Note : progress.Begin;
    // The QPointer turns null if this object is destroyed, so a queued call then does nothing.
    QPointer<SiteListings> self(this);
    std::thread([self, shared] {
        // The PAD file is read off the main thread. The proxy port goes as text, or as an empty
        // string when it is 0 or less.
        shared->Program = ReadListedProgram(shared->PadUrl, shared->Options.ProxyServer,
                                            shared->Options.ProxyPort > 0
                                                ? std::to_string(shared->Options.ProxyPort)
                                                : std::string(),
                                            shared->Listings);
        // The runs record is read only when the PAD file gave no error.
        if (shared->Program.Error.empty()) {
            shared->Accepted =
                SitesThatAccepted(shared->Runs, shared->PadUrl, shared->Program.Version);
        }
        // Queued on the application object, so Ready runs on the main thread, and only for a
        // living object whose current, unfinished round is this one.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, shared] {
                if (self != nullptr && self->shared_ == shared && !shared->Over) {
                    self->Ready(shared);
                }
            },
            Qt::QueuedConnection);
    }).detach();
    // The first lambda tells whether this round is still the current one. On Escape the round
    // finishes with the count checked so far.
    WatchForCancel(
        this, [this, shared] { return shared_ == shared; }, cancel_,
        [this] {
            Finish(QString("Checking listings stopped: %1 of %2 sites checked")
                       .arg(came_)
                       .arg(rows_.size()));
        });
}

void SiteListings::Ready(const std::shared_ptr<Shared>& shared) {
    // A PAD error ends the round with its reason before any worker starts.
    if (!shared->Program.Error.empty()) {
        Finish(QString::fromStdString("Listings not checked: " + shared->Program.Error));
        return;
    }
    QPointer<SiteListings> self(this);
    StartCheckThreads(
        shared, shared->Listings.size(), shared->Threads,
        [shared](std::size_t i) {
            // Each check builds its own client from the options, so no client is shared between
            // threads.
            HttpClient client(shared->Options);
            return CheckListing(client, shared->Listings[i], *shared->Program.Values,
                                shared->OtherWord);
        },
        [self, shared](std::size_t i, const ListingResult& result) {
            // The same guard as in Start: outcomes of a cancelled or replaced round are dropped.
            if (self != nullptr && self->shared_ == shared && !shared->Over) {
                self->Came(i, result);
            }
        });
}

void SiteListings::Came(std::size_t index, const ListingResult& result) {
    const int row = rows_[index];
    // Matched by the site column text. A site absent from the runs record gets an empty acceptance
    // date.
    const auto accepted = shared_->Accepted.find(shared_->Sites[index]);
    // Updates record_ in memory only, dated today and judged with listingDays_.
    const ListingVerdict verdict = RecordListing(
        record_, keys_[static_cast<std::size_t>(row)], shared_->Program.Version, result,
        accepted == shared_->Accepted.end() ? std::string() : accepted->second,
        LocalDate(std::time(nullptr)), listingDays_);
    // Only keys collected here are merged into the file by Finish.
    checked_.insert(keys_[static_cast<std::size_t>(row)]);
    anyShown_ = true;
    accepted_ += verdict.Accepted ? 1 : 0;
    // If 3 of 5 sites accepted the version and 2 of those list it, the summary reads "Listed on 2
    // of 3 sites that accepted" followed by the version.
    listedOfAccepted_ += verdict.Accepted && verdict.Listed ? 1 : 0;
    ++came_;
    changed_(row);
    if (came_ == rows_.size()) {
        Finish(QString("Listed on %1 of %2 sites that accepted %3")
                   .arg(listedOfAccepted_)
                   .arg(accepted_)
                   .arg(QString::fromStdString(shared_->Program.Version)));
    } else {
        note_(QString("Checking listings: %1/%2").arg(came_).arg(rows_.size()));
    }
}

// Over is set and shared_ dropped first, so any outcome still queued fails its check. running_ is
// cleared before done_, so a Start made from done_ is accepted.
void SiteListings::Finish(const QString& why) {
    if (shared_) {
        shared_->Over = true;
    }
    shared_.reset();
    running_ = false;
    if (end_) {
        end_();
    }
    QString summary = why;
    // A round that got no outcome, such as one ended by a PAD error or cancelled early, writes
    // nothing.
    if (came_ > 0) {
        try {
            // Only this round's sites: the file may hold newer checks from elsewhere by now.
            MergeListings(ListingsFileFor(paths_.Results), record_, checked_);
            checked_.clear();
        } catch (const std::exception& e) {
            // On failure checked_ is kept, so those keys are merged with a later round's.
            summary += QString(" (not kept: %1)").arg(e.what());
        }
    }
    done_(summary);
}

} // namespace brevlon
