/*
 * Gives the shared factory table three functions, each of which builds one kind of web window and
 * hands it over as an owned KTShellWindowController. Code that asks the table for a window
 * therefore needs none of the web classes.
 */
#include "KTWebWindowFactories.h"

#include "KTAboutBoxController.h"
#include "KTNewsWindowController.h"
#include "KTWebWindowController.h"

#include <KTUIKit/Application/KTShellSeams.h>

void KTInstallWebWindowFactories()
{
    KTWebWindowFactories &factories = KTWebWindowFactories::current();
    factories.acknowledgements = [](const KTWebContent &content) -> std::unique_ptr<KTShellWindowController> {
        // With neither size given, the controller's own default limits apply.
        return std::make_unique<KTWebWindowController>(content, std::nullopt, std::nullopt);
    };
    factories.aboutBox = [](const QMap<QString, QString> &creditsStrings) -> std::unique_ptr<KTShellWindowController> {
        return std::make_unique<KTAboutBoxController>(nullptr, creditsStrings);
    };
    factories.news = [](const KTWebContent &content) -> std::unique_ptr<KTShellWindowController> {
        return std::make_unique<KTNewsWindowController>(content, std::nullopt, std::nullopt);
    };
}
