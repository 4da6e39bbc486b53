// Drawn sizes grown to the desktop's font.
#include "FontScale.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <fontconfig/fontconfig.h>

namespace brevlon {

std::jthread ReadFontConfigurationAside() {
    // The returned jthread joins when destroyed, so dropping it at once would wait right there for
    // the read; the caller keeps it while the application starts.
    return std::jthread([] { FcInit(); });
}

double FontScale(const QFont& font) {
    const QFontMetricsF metrics(font);
    // The larger of the height and width ratios to the drawn 13 by 5 pixels: a font 16 high and 7
    // wide gives max(1, 1.23, 1.4) = 1.4.
    return std::max({1.0, metrics.height() / 13.0, metrics.averageCharWidth() / 5.0});
}

void GrowToFont(QWidget* root, double scale) {
    const auto s = [scale](int pixels) { return qRound(pixels * scale); };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Widgets with no minimum set are left alone; otherwise both sides grow.
        if (!w->minimumSize().isNull()) {
            w->setMinimumSize(s(w->minimumWidth()), s(w->minimumHeight()));
        }
        // Only maximum widths that were set; the unlimited default stays unlimited.
        if (w->maximumWidth() < QWIDGETSIZE_MAX) {
            w->setMaximumWidth(s(w->maximumWidth()));
        }
    }
    for (QLayout* l : root->findChildren<QLayout*>()) {
        const QMargins m = l->contentsMargins();
        l->setContentsMargins(s(m.left()), s(m.top()), s(m.right()), s(m.bottom()));
        // Grids keep two spacings; other layouts are scaled only when a positive spacing is set,
        // leaving -1 (the style's) and 0 as they are.
        if (auto* grid = qobject_cast<QGridLayout*>(l)) {
            grid->setHorizontalSpacing(s(grid->horizontalSpacing()));
            grid->setVerticalSpacing(s(grid->verticalSpacing()));
        } else if (l->spacing() > 0) {
            l->setSpacing(s(l->spacing()));
        }
    }
}

} // namespace brevlon
