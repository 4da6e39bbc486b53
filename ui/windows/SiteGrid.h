// The site list's look and behaviour: bold rows one line high, whole-row selection, the
// columns' widths with the site column taking the room, Tab leaving the list.
#pragma once

#include <vector>

class QTableView;

namespace brevlon {

// Sets up `grid` (its model already set) for a font `scale` times the drawn 8-point one.
void SetUpSiteGrid(QTableView* grid, double scale);

// The site row (from 1) that acts on one row: the current row when it is selected, otherwise the
// first selected one; site 1 when none is selected.
int SelectedSiteRow(const QTableView* grid);

// The selected site rows (from 1), in order.
std::vector<int> SelectedSiteRows(const QTableView* grid);

} // namespace brevlon
