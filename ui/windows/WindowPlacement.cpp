// Where the main window goes and how large it is.
#include "WindowPlacement.h"

#include <QEvent>
#include <QLayout>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace brevlon {

// The size is `drawn` or the layout's hint, whichever is larger in each direction, then capped at
// the available area. The minimum is capped too, so the final resize cannot exceed the screen. The
// window is then centred. Each clamp's upper bound is raised to at least the screen's edge so the
// bounds never cross when the window is as wide as the screen. Example: screen x 0..1919 and width
// 800 give 960 - 400 = 560, within [0, 1120].
void SizeToScreen(QWidget* window, QSize drawn) {
    // The style's measures, which can differ by a pixel before the window is polished.
    window->ensurePolished();
    // Without a screen, the drawn size stands in for the area, so nothing is shrunk and the window
    // goes to the origin.
    const QRect screen = window->screen() != nullptr ? window->screen()->availableGeometry()
                                                     : QRect(QPoint(0, 0), drawn);
    const QSize wanted = drawn.expandedTo(window->sizeHint()).boundedTo(screen.size());
    window->setMinimumSize(window->minimumSizeHint().boundedTo(screen.size()));
    window->resize(wanted.expandedTo(window->minimumSize()));
    window->move(std::clamp(screen.center().x() - window->width() / 2, screen.left(),
                            std::max(screen.left(), screen.right() + 1 - window->width())),
                 std::clamp(screen.center().y() - window->height() / 2, screen.top(),
                            std::max(screen.top(), screen.bottom() + 1 - window->height())));
}

// Keeps the remembered size between the window's minimum and the screen. Example: width 2500,
// minimum 600 and screen 1920 give 1920. The remembered position is then moved just far enough
// that the window starts on screen.
void RestorePlace(QWidget* window, const QRect& place) {
    const QRect screen = window->screen()->availableGeometry();
    const int minWidth = window->minimumWidth();
    const int minHeight = window->minimumHeight();
    window->resize(std::clamp(place.width(), minWidth, std::max(minWidth, screen.width())),
                   std::clamp(place.height(), minHeight, std::max(minHeight, screen.height())));
    window->move(std::clamp(place.left(), screen.left(),
                            std::max(screen.left(), screen.right() + 1 - window->width())),
                 std::clamp(place.top(), screen.top(),
                            std::max(screen.top(), screen.bottom() + 1 - window->height())));
}

namespace {

// A child of the window, so it is deleted with it.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* window)
        : QObject(window)
        , window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
            // Spontaneous shows come from the window system, as when a minimised window is
            // restored. Only the program's own show() starts a placing.
            if (!event->spontaneous()) {
                // The frame arrives with the window manager's first moves; the first second
                // after showing is taken as its placing.
                placing_ = true;
                // A zero-delay timer runs once control returns to the event loop, after the show
                // has been handled.
                QTimer::singleShot(0, this, [this] { KeepFrameOnScreen(window_); });
                QTimer::singleShot(1000, this, [this] {
                    KeepFrameOnScreen(window_);
                    placing_ = false;
                });
            }
            break;
        case QEvent::Move:
            if (placing_) {
                KeepFrameOnScreen(window_);
            }
            break;
        case QEvent::Resize:
            // On a narrow window the groups take more rows: the window is kept tall enough for
            // them, within the screen.
            if (window_->layout() != nullptr && window_->screen() != nullptr) {
                // The height the layout needs at the current width, but never more than the
                // screen's available height.
                const int needed =
                    std::min(window_->layout()->totalMinimumHeightForWidth(window_->width()),
                             window_->screen()->availableGeometry().height());
                // Set only on a change, so a resize that needs nothing new leaves the minimum
                // alone.
                if (needed != window_->minimumHeight()) {
                    window_->setMinimumHeight(needed);
                }
            }
            break;
        default:
            break;
        }
        // Never consumes the event: the window still handles every show, move and resize itself.
        return false;
    }

private:
    QWidget* window_;
    bool placing_ = false; // the window manager is placing the window just shown
};

} // namespace

void KeepOnScreen(QWidget* window) {
    window->installEventFilter(new ScreenKeeper(window));
}

void KeepFrameOnScreen(QWidget* window) {
    if (window->screen() == nullptr || window->isMaximized() || window->isFullScreen()) {
        return;
    }
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // The frame's thickness on each side. Example: frame (0,0)-(809,629) around client
    // (5,25)-(804,624) gives 5, 25, 5 and 5.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    // The client area must fit with its frame around it, but it is never made smaller than the
    // window's minimum.
    const QSize fits =
        window->size().boundedTo(area.size().shrunkBy(margins)).expandedTo(window->minimumSize());
    if (fits != window->size()) {
        window->resize(fits);
    }
    const QSize outer = fits.grownBy(margins);
    // The frame's top-left is clamped so the whole outer size fits. Where it cannot, it is kept at
    // the area's top-left.
    const QPoint place(std::clamp(frame.left(), area.left(),
                                  std::max(area.left(), area.right() + 1 - outer.width())),
                       std::clamp(frame.top(), area.top(),
                                  std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (place != frame.topLeft()) {
        window->move(place); // a window's position is its frame's
    }
}

} // namespace brevlon
