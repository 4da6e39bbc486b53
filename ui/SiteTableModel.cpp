// The site table as a Qt model: a thin read-only view over the engine's SiteList.
#include "SiteTableModel.h"

#include "Latin1.h"

namespace brevlon {

SiteTableModel::SiteTableModel(const SiteList& sites, QObject* parent)
    : QAbstractTableModel(parent)
    , sites_(sites) {}

int SiteTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: any valid parent has no rows or columns beneath it.
    return parent.isValid() ? 0 : sites_.SiteCount();
}

int SiteTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : SiteList::ColumnCount;
}

QVariant SiteTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    // Model rows are shifted by one because list row 0 holds the headings, so model row 4 reads
    // site 5. Only the display role gets an answer.
    return Latin1(sites_.Cell(index.row() + 1, index.column()));
}

QVariant SiteTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // Row headers count from 1, matching the site numbers.
        return section + 1;
    }
    if (section < 0 || section >= SiteList::ColumnCount) {
        return {};
    }
    return Latin1(sites_.Cell(0, section));
}

void SiteTableModel::Reload() {
    // The model keeps no copy of the list, so an empty reset is enough to make views ask again for
    // the counts and cells.
    beginResetModel();
    endResetModel();
}

void SiteTableModel::SiteChanged(int site, int column) {
    SitesChanged(site, site, column);
}

void SiteTableModel::SitesChanged(int first, int last, int column) {
    // Sites are 1-based and model rows 0-based, so sites 3 to 5 become rows 2 to 4.
    emit dataChanged(index(first - 1, column), index(last - 1, column), {Qt::DisplayRole});
}

} // namespace brevlon
