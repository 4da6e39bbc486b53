// The windows are drawn for an 8-point font 13 pixels high and 5 wide on average; with the
// desktop's font, what was drawn grows by as much as that font is larger.
#pragma once

#include <thread>

class QFont;
class QWidget;

namespace brevlon {

// Reads the system's font configuration (its files and font caches) on a thread of its own, so
// that the window's first text does not wait for it: started before the application, it runs
// while the application connects to the display. The library keeps one configuration for the
// process, which the window's fonts then use; should they come first, each side reads one and
// the library keeps the first that is done.
std::jthread ReadFontConfigurationAside();

// How much larger than the drawn font `font` is; 1 at least.
double FontScale(const QFont& font);

// Grows the drawn minimum and maximum sizes of `root`'s widgets, and the margins and gaps of
// its layouts, by `scale`.
void GrowToFont(QWidget* root, double scale);

} // namespace brevlon
