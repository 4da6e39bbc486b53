// The site table as a Qt model, for the main window's grid.
#pragma once

#include "SiteList.h"

#include <QAbstractTableModel>

namespace brevlon {

// Shows a SiteList owned elsewhere: model row r is site r + 1 and the list's row 0 gives the
// column headings. All six columns are there; the view hides the last three.
class SiteTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit SiteTableModel(const SiteList& sites, QObject* parent = nullptr);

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
};

} // namespace brevlon
