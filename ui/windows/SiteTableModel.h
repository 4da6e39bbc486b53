// The site table as a Qt model, for the main window's grid.
#pragma once

#include "ini/SiteList.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>

namespace brevlon {

// Shows a SiteList owned elsewhere: model row r is site r + 1 and the list's row 0 gives the
// column headings. All six columns are there (the view hides the last three), a seventh,
// "Details", with each row's outcome in short (the whole of it as the tooltip), and an eighth,
// "Check", with the site's last check and its date, and a ninth, "Listed", with whether the site
// lists the program and since when.
class SiteTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The column of the outcomes' details.
    static constexpr int DetailsColumn = SiteList::ColumnCount;
    // The column of the last checks.
    static constexpr int CheckColumn = DetailsColumn + 1;
    // The column of the listings.
    static constexpr int ListedColumn = CheckColumn + 1;

    explicit SiteTableModel(const SiteList& sites, QObject* parent = nullptr);

    // Where the details come from: a row's short detail and its whole account.
    void SetDetails(std::function<std::string(int row)> detail,
                    std::function<std::string(int row)> whole);
    // Where the last checks come from: as the column shows one, and whole.
    void SetChecks(std::function<QString(int row)> shown, std::function<QString(int row)> whole);
    // Where the listings come from: as the column shows one, and whole.
    void SetListings(std::function<QString(int row)> shown, std::function<QString(int row)> whole);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Call after the list was replaced or resized.
    void Reload();
    // Call after a cell of site `site` (1-based row of the list) changed.
    void SiteChanged(int site, int column);
    // The cells of sites `first` to `last` in `column` changed.
    void SitesChanged(int first, int last, int column);

private:
    const SiteList& sites_;
    std::function<std::string(int)> detail_;
    std::function<std::string(int)> whole_;
    std::function<QString(int)> checkShown_;
    std::function<QString(int)> checkWhole_;
    std::function<QString(int)> listedShown_;
    std::function<QString(int)> listedWhole_;
};

} // namespace brevlon
