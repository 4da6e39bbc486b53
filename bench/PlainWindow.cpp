// A plain Qt Widgets window with a label: the yardstick for the program's start-up. It prints
// the monotonic clock (ns) once its first paint has reached the screen and stays until the
// benchmark ends it.
#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("A plain window");
    window.resize(775, 534);
    bench::FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    QTimer::singleShot(60000, [] { QApplication::quit(); }); // ended by the benchmark
    return app.exec();
}
