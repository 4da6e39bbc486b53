// The site list's look and behaviour: bold rows one line high, whole-row selection, the
// columns' widths with the site column taking the room, Tab leaving the list.
#pragma once

class QTableView;

namespace brevlon {

// Sets up `grid` (its model already set) for a font `scale` times the drawn 8-point one.
void SetUpSiteGrid(QTableView* grid, double scale);

} // namespace brevlon
