// A layout that places its widgets left to right and starts a new row when the next one would
// cross the right edge, like words in a line of text.
#pragma once

#include <QBoxLayout>
#include <QLayout>

#include <vector>

namespace brevlon {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    // Takes the place of `row` (a row drawn in Designer, which offers no flow layout) in the
    // layout that holds it, with its items and spacing; `row` is deleted.
    static FlowLayout* TakePlaceOf(QBoxLayout* row);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    // Every item on one row.
    QSize sizeHint() const override;
    // The widest item: the rows then hold one item each.
    QSize minimumSize() const override;

private:
    // Places the items within `rect` (only measures when `place` is false); the height used.
    int Arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> items_;
};

} // namespace brevlon
