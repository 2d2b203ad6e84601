#pragma once

#include <VantrelApp/vantrelapp_export.h>

#include <KTUIKit/Prompts/KTAuthenticationViewController.h>

/** The content of the source sign-in prompt: the kit's name-and-password content, unchanged. Main thread only. */
class VANTRELAPP_EXPORT PuzzleSourceAuthenticationViewController : public KTAuthenticationViewController
{
    Q_OBJECT
public:
    using KTAuthenticationViewController::KTAuthenticationViewController;
};
