// Adding many sites at once: each address learned as --learn does (the form found from any page
// of the site), several at a time, the table filling in as the answers come; the ticked sites
// are added in one save.
#pragma once

#include "ini/SiteListFile.h"

#include <QDialog>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class AddSitesDialog;
}

namespace brevlon {

class AddSitesDialog : public QDialog {
    Q_OBJECT

public:
    // `threads` sites are learned at a time, sending the cookies of `cookies`.
    AddSitesDialog(QWidget* parent, int threads, std::filesystem::path cookies);
    ~AddSitesDialog() override;

    // The entries ticked when the person pressed Add selected.
    const std::vector<SiteEntry>& Chosen() const { return chosen_; }

    Ui::AddSitesDialog* Controls() const { return ui_.get(); }

public slots:
    // Escape: stops the learning under way; with none, closes the dialog.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Round;
    void Learn();
    void Stop(const QString& why);
    void UpdateAdd();
    void ShowEntry(int row) const;

    std::unique_ptr<Ui::AddSitesDialog> ui_;
    int threads_;
    std::filesystem::path cookies_;
    std::shared_ptr<Round> round_;                  // the learning under way
    std::vector<std::optional<SiteEntry>> entries_; // by table row, once learned
    std::vector<SiteEntry> chosen_;
    int learned_ = 0;
};

// A batch of sites appended to the list.
struct SitesAdded {
    std::filesystem::path List;
    int First = 0;
    int Count = 0;
    int AlreadyListed = 0; // ticked sites the list has already, left out
};

// Shows the dialog and appends the sites the person adds to the list in use (the user's own copy
// in the installed layout), in one save. Nothing when cancelled or it failed (the reason shown).
std::optional<SitesAdded> AddSitesAsked(QWidget* window, const DataPaths& paths,
                                        const std::filesystem::path& inUse, int threads);

} // namespace brevlon
