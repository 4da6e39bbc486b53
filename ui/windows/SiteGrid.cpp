// The site list's columns, rows and selection.
#include "SiteGrid.h"

#include "SiteTableModel.h"
#include "ini/SiteList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace brevlon {

namespace {

// A site's address cut in its middle when the column is too narrow for it.
class MiddleElided : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

} // namespace

void SetUpSiteGrid(QTableView* grid, double scale) {
    const auto s = [scale](int pixels) { return qRound(pixels * scale); };
    QFont bold = grid->font();
    bold.setBold(true);
    grid->setFont(bold);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int rowHeight = std::max(s(17), QFontMetrics(bold).height() + 4);
    grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->horizontalHeader()->setDefaultSectionSize(s(100));
    grid->horizontalHeader()->setFixedHeight(rowHeight);
    // Small screens keep the heading and three sites in view.
    grid->setMinimumHeight(rowHeight + 3 * rowHeight + 2 * grid->frameWidth());
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen for "Submit selected sites"; the current one drives View and
    // Visit.
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    // Tab leaves the grid for the next control; the arrows move within it.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    // The status column is a little wider than on the original platform (and the site column
    // narrower by as much): "Submit Succesfull" must fit in bold in the system's sans font.
    const int widths[] = {38, 556, 130, 8, 100, 100};
    for (int column = 0; column < SiteList::ColumnCount; ++column) {
        grid->setColumnWidth(column, s(widths[column]));
    }
    // Each outcome in short after its status, taking the list's extra width: a reason is read
    // to its end, an address is known by its start and end.
    grid->horizontalHeader()->moveSection(SiteTableModel::DetailsColumn, ColSubmission + 1);
    grid->setColumnWidth(ColSite, s(300));
    grid->setColumnWidth(SiteTableModel::DetailsColumn, s(220));
    grid->horizontalHeader()->setSectionResizeMode(SiteTableModel::DetailsColumn,
                                                   QHeaderView::Stretch);
    grid->setItemDelegateForColumn(ColSite, new MiddleElided(grid));
    // The last check after the details: its outcome and date, the whole as the tooltip.
    grid->setColumnWidth(SiteTableModel::CheckColumn, s(150));
    // Whether the site lists the program, and since when; the whole as the tooltip, Enter on
    // it opens the listing.
    grid->setColumnWidth(SiteTableModel::ListedColumn, s(130));
}

int SelectedSiteRow(const QTableView* grid) {
    const QItemSelectionModel* selection = grid->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), {})) {
        return current.row() + 1;
    }
    const QModelIndexList selected = selection->selectedRows();
    if (selected.isEmpty()) {
        return 1;
    }
    int first = selected.first().row();
    for (const QModelIndex& index : selected) {
        first = std::min(first, index.row());
    }
    return first + 1;
}

std::vector<int> SelectedSiteRows(const QTableView* grid) {
    std::vector<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows()) {
        rows.push_back(index.row() + 1);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace brevlon
