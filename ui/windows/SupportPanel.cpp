// The support panel's browser and its place, and the page shipped for builds without a maker's
// site.
#include "SupportPanel.h"

#include "Browsers.h"
#include "BuildSettings.h"
#include "Unit1.h"
#include "files/DataPaths.h"

#include <QGridLayout>
#include <QPointer>
#include <QUrlQuery>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>

namespace brevlon {

QString MakerAddress() {
    return QString::fromUtf8(MakerWebSite.data(), qsizetype(MakerWebSite.size()));
}

QUrl FormBrevlonOptions::DefaultDonatePage() {
    if (MakerWebSite.empty()) {
        return {}; // no maker's site: the panel shows the shipped page
    }
    // The blank stays a blank in the address as written; the browser sends it as %20.
    return QUrl(MakerAddress() + "/php/donate.php?program=Brevlon 1.1");
}

QUrl AboutPage(const DataPaths& paths) {
    QUrl page = QUrl::fromLocalFile(QString::fromStdString((paths.Shared / "about.html").string()));
    // The page fills in where this program's files are from its query.
    QUrlQuery places;
    const auto add = [&places](const char* name, const std::filesystem::path& place) {
        places.addQueryItem(
            name, QString(QUrl::toPercentEncoding(QString::fromStdString(place.string()))));
    };
    add("sites", paths.Sites);
    add("settings", paths.Settings);
    add("results", paths.Results);
    add("runs", paths.Runs);
    add("cookies", paths.Cookies);
    page.setQuery(places);
    return page;
}

void PlaceSupportPanel(QWidget* panel, QGridLayout* layout, QSize size) {
    panel->setObjectName("WebBrowser1");
    panel->setFixedSize(size);
    // The panel keeps its room while hidden, so that the text beneath is centred in it.
    QSizePolicy policy = panel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    panel->setSizePolicy(policy);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setContextMenuPolicy(Qt::NoContextMenu);
    // Over the text, in the same place: the text shows when the browser hides.
    layout->addWidget(panel, 0, 0, Qt::AlignCenter);
}

BrowserKit* LoadBrowsersOrSay() {
    std::string error;
    BrowserKit* kit = LoadBrowserKit(&error);
    if (kit == nullptr) {
        std::fprintf(stderr, "brevlon: the embedded browsers are not available: %s\n",
                     error.c_str());
    }
    return kit;
}

void ReplaceSupportPanel(QWidget*& panel, QWidget* browser, QGridLayout* layout, QSize size) {
    delete panel;
    panel = browser;
    PlaceSupportPanel(panel, layout, size);
    panel->show(); // over the text, which shows again when the browser hides
}

QWidget* MakeSupportBrowser(BrowserKit& kit, QWidget* parent, const QUrl& page,
                            const QString& title) {
    auto browser = std::make_shared<QPointer<QWidget>>();
    *browser = kit.MakePanel(parent, [browser, title](const QString& shown, bool loaded) {
        if (loaded && shown != title && *browser != nullptr) {
            (*browser)->hide(); // uncovers the text beneath, for good
        }
    });
    kit.LoadPanel(*browser, page);
    return *browser;
}

} // namespace brevlon
