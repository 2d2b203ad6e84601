/*
 * Holds the replaceable factories for the web windows and the news check, with null versions as
 * the defaults. Each set is a function-local static, created on first use and shared by its
 * callers, so a newly installed factory affects only objects made afterwards. finished() passes
 * the end of a news check to the handler, if one is set.
 */
#include "KTShellSeams.h"

#include <Platform/Core/Dispatch/MainQueue.h>

KTShellWindowController::~KTShellWindowController() = default;

KTNullWebWindowController::KTNullWebWindowController(KTWebContent content)
    : m_content(std::move(content))
{
}

KTWebWindowFactories &KTWebWindowFactories::current()
{
    static KTWebWindowFactories factories {
        [](const KTWebContent &content) { return std::make_unique<KTNullWebWindowController>(content); },
        [](const QMap<QString, QString> &) { return std::make_unique<KTNullWebWindowController>(); },
        [](const KTWebContent &content) { return std::make_unique<KTNullWebWindowController>(content); },
    };
    return factories;
}

KTNewsPresenter::~KTNewsPresenter() = default;

namespace
{
KTNewsPresenter::Factory &newsFactory()
{
    static KTNewsPresenter::Factory factory;
    return factory;
}
} // namespace

void KTNewsPresenter::setFactory(Factory factory)
{
    newsFactory() = std::move(factory);
}

std::shared_ptr<KTNewsPresenter> KTNewsPresenter::make(const QUrl &baseURL, const KTPresentationContext &context)
{
    if (newsFactory())
        return newsFactory()(baseURL, context);
    return std::make_shared<KTNullNewsPresenter>(baseURL, context);
}

void KTNewsPresenter::finished()
{
    if (m_finished)
        m_finished(*this);
}

KTNullNewsPresenter::KTNullNewsPresenter(QUrl baseURL, KTPresentationContext context)
    : m_baseURL(std::move(baseURL))
    , m_context(std::move(context))
{
}

void KTNullNewsPresenter::checkForNews()
{
    ++m_checks;
    // The weak pointer lets the presenter die before its turn, in which case nothing is reported.
    // The presenter must be owned by a shared_ptr, as make() arranges, or the pointer is empty
    // from the start.
    platform::MainQueue::async([weak = weak_from_this()] {
        if (const auto presenter = weak.lock())
            presenter->finished();
    });
}
