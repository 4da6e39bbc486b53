// The flow layout of the main window's top groups.
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace brevlon {

FlowLayout::FlowLayout(QWidget* parent)
    : QLayout(parent) {}

// The layout owns the items handed to addItem; those taken with takeAt pass to the caller and are
// not deleted here.
FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

FlowLayout* FlowLayout::TakePlaceOf(QBoxLayout* row) {
    auto* flow = new FlowLayout;
    flow->setSpacing(row->spacing());
    flow->setContentsMargins(row->contentsMargins());
    // takeAt(0) until it answers null moves every item across in order.
    while (QLayoutItem* item = row->takeAt(0)) {
        flow->addItem(item);
    }
    auto* holder = qobject_cast<QBoxLayout*>(row->parent());
    // The position is read before the delete, which takes `row` out of its holder; when no box
    // layout holds `row` (a widget's top layout, say), the flow is answered unplaced for the
    // caller to install.
    const int at = holder != nullptr ? holder->indexOf(row) : -1;
    delete row;
    if (holder != nullptr) {
        holder->insertLayout(at, flow);
    }
    return flow;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // Out of range answers null, which Qt's loops over itemAt rely on to find the end.
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    // No direction: the layout never asks for more than its items' sizes.
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // A measuring pass at the origin: only the width matters, and Arrange answers the height the
    // rows take.
    return Arrange(QRect(0, 0, width, 0), false);
}

int FlowLayout::minimumHeightForWidth(int width) const {
    // The same as heightForWidth, so the window cannot be made shorter than the wrapped rows.
    return heightForWidth(width);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // The base class keeps the rectangle; the items are then placed in it.
    Arrange(rect, true);
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // Spacing goes only between items: hints 100 and 80 wide with spacing 6 give 186, plus the
        // margins; hidden items are skipped.
        width += (width > 0 ? spacing() : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    QSize size(0, 0);
    for (QLayoutItem* item : items_) {
        // Both the widest and the highest item, since a row may hold just one.
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::Arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    // A row at a time: its items follow each other, each as high as the row's highest.
    std::vector<QLayoutItem*> row;
    int rowWidth = 0;
    int rowHeight = 0;
    const auto endRow = [&] {
        int x = area.x();
        for (QLayoutItem* item : row) {
            if (place) {
                // Each item keeps its hinted width but takes the row's height, so a row's items
                // line up top and bottom.
                item->setGeometry(QRect(x, y, item->sizeHint().width(), rowHeight));
            }
            x += item->sizeHint().width() + spacing();
        }
        if (!row.empty()) {
            // Spacing is added below each row; an empty row adds nothing.
            y += rowHeight + spacing();
        }
        row.clear();
        rowWidth = 0;
        rowHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        // An item starts a new row when it would cross the right edge, but never on an empty row,
        // so an item wider than the area sits alone: in 200 pixels with spacing 6, items 100, 80
        // and 50 wide make rows of 100+6+80=186 and 50.
        if (!row.empty() && rowWidth + spacing() + size.width() > area.width()) {
            endRow();
        }
        rowWidth += (row.empty() ? 0 : spacing()) + size.width();
        rowHeight = std::max(rowHeight, size.height());
        row.push_back(item);
    }
    const bool any = !row.empty() || y > area.y();
    endRow();
    // The spacing after the last row is taken back; measured from rect's top, the top margin is in
    // through area.y() and the bottom one is added: margins 5, rows 20 and 30 high, spacing 6 give
    // 5+20+6+30+5=66.
    return (any ? y - spacing() : y) - rect.y() + contentsMargins().bottom();
}

} // namespace brevlon
