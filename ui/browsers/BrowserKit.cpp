// The module's entry: the support panel's browser and the result viewer.
#include "Browsers.h"
#include "Completion.h"
#include "SilentWebPage.h"
#include "Unit2.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QWebEngineView>

// Qt's own setter of the context that every GL context shares with (exported by Qt GUI; the
// web engine calls it the same way when it is set up before the application object).
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace brevlon {
namespace {

// The web engine draws with GL where there is GL, and then needs a context shared with the
// program's windows. The program puts up that context's object before the application starts
// (PrepareBrowsers); it is created here, when the browsers are, so that the GL start-up does not
// delay the first paint. As Qt does, the context stands even when it could not be created (no
// GL: offscreen, no display driver): the engine then draws in software, and reads the context's
// format to say so. A program that did not prepare (a test) gets a context made here.
void ShareGlContexts() {
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    if (context == nullptr) {
        context = new QOpenGLContext(QCoreApplication::instance());
        qt_gl_set_global_share_context(context);
    }
    if (!context->isValid()) {
        context->setScreen(QGuiApplication::primaryScreen());
        context->create();
    }
}

} // namespace

// The module's plugin: Qt makes one, the first time the program loads the module.
class WebEngineKit : public QObject, public BrowserKit {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brevlon.BrowserKit/1.0")
    Q_INTERFACES(brevlon::BrowserKit)

public:
    WebEngineKit() {
        ShareGlContexts();
        TFormresults::RegisterAnswerScheme();
    }

    QWidget* MakePanel(QWidget* parent,
                       std::function<void(const QString&, bool)> titleChanged) override {
        auto* browser = new QWebEngineView(parent);
        browser->setPage(new SilentWebPage(browser));
        // A page without a background of its own has the window's, as a part of it. (Not
        // transparent: the text beneath the panel would show through.)
        browser->page()->setBackgroundColor(parent->palette().color(QPalette::Window));
        auto loaded = std::make_shared<bool>(false);
        QObject::connect(
            browser, &QWebEngineView::titleChanged, browser,
            [titleChanged, loaded](const QString& title) { titleChanged(title, *loaded); });
        // While the page loads the browser reports its address as the title; the page's own
        // title counts once it has loaded.
        QObject::connect(browser, &QWebEngineView::loadFinished, browser,
                         [titleChanged, loaded, browser] {
                             *loaded = true;
                             titleChanged(browser->title(), true);
                         });
        return browser;
    }

    void LoadPanel(QWidget* panel, const QUrl& url) override {
        static_cast<QWebEngineView*>(panel)->setUrl(url);
    }

    ResultViewer* MakeViewer(QWidget* parent) override { return new TFormresults(parent); }

    CompletionWindow* MakeCompletion(QWidget* parent, const QString& storage) override {
        return new TFormCompletion(parent, storage);
    }
};

} // namespace brevlon

#include "BrowserKit.moc"
