// A plain Qt Widgets window with a label: the yardstick for the program's start-up. It prints
// the monotonic clock (ns) once its first paint has reached the screen and stays until the
// benchmark ends it.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("A plain window");
    window.resize(775, 534);
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    QTimer::singleShot(60000, [] { QApplication::quit(); }); // ended by the benchmark
    return app.exec();
}
