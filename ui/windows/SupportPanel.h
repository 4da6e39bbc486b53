// The support panel: the maker's donate page in a small browser, over the text that shows when
// the page is not there. A build without a maker's site shows the page shipped with the program
// (about.html) instead, and the link below opens that page whole.
#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

class QGridLayout;
class QWidget;

namespace brevlon {

class BrowserKit;
struct DataPaths;

// The page that ships with the program, with `paths`' files named in its query for it to show.
QUrl AboutPage(const DataPaths& paths);

// The maker's web site address as the windows show it.
QString MakerAddress();

// Puts `panel` (the browser, or its stand-in until the browsers load) over the text in cell 0,0
// of `layout`, `size` large; it keeps its room while hidden, takes no focus and has no menu.
void PlaceSupportPanel(QWidget* panel, QGridLayout* layout, QSize size);

// Loads the browsers' module; null, with the reason on standard error, when it cannot be loaded.
BrowserKit* LoadBrowsersOrSay();

// Puts `browser` in the place of `panel` (deleted), over the text, and shows it.
void ReplaceSupportPanel(QWidget*& panel, QWidget* browser, QGridLayout* layout, QSize size);

// Makes the panel's browser in `parent` with `kit` and starts loading `page`. The browser hides
// for good, uncovering the text, once a page has loaded whose title is not `title`.
QWidget* MakeSupportBrowser(BrowserKit& kit, QWidget* parent, const QUrl& page,
                            const QString& title);

} // namespace brevlon
