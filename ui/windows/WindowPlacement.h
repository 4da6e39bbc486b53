// Where the main window goes and how large it is: within the screen's available area, its frame
// included, and where the user left it when that still fits.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace brevlon {

// The window's size before the user chose one: `drawn`, or what the layout needs, within the
// screen, and centred on it.
void SizeToScreen(QWidget* window, QSize drawn);

// Puts the window at `place` (its size and position as last left), as far as this screen
// allows.
void RestorePlace(QWidget* window, const QRect& place);

// Keeps `window` (a top-level window with a layout) on its screen from here on: as it is shown and
// placed by the window manager its frame is brought within the screen, and as it narrows it is
// kept tall enough for what its layout then needs (within the screen).
void KeepOnScreen(QWidget* window);

// Brings the window, its frame included, within the screen's available area: smaller if it
// must be, then moved. The frame is known only once the window manager has placed the window,
// so this runs as the window is shown and placed.
void KeepFrameOnScreen(QWidget* window);

} // namespace brevlon
