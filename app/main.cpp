#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "app/startoptions.h"
#include "app/wakeuplistener.h"
#include "data/identity.h"
#include "resources/resourcebundles.h"

#include <QApplication>

namespace {

// Unregisters the bundles when the program ends, after every object that uses them is gone.
struct BundleRegistration
{
    BundleRegistration() { ResourceBundles::registerAll(); }
    ~BundleRegistration() { ResourceBundles::unregisterAll(); }
};

} // namespace

int main(int argc, char *argv[])
{
    BundleRegistration bundles;
    QApplication app(argc, argv);
    loadQtTranslations();
    waitForReplacedInstance();

    MainWindow window;
    WakeUpListener listener(&window, Identity::applicationName);

    if (!startsMinimized(QCoreApplication::arguments()))
        window.show();
    return app.exec();
}
