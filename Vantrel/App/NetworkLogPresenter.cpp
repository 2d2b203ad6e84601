#include "NetworkLogPresenter.h"

namespace
{
NetworkLogPresenter *s_shared = nullptr;
}

NetworkLogPresenter::~NetworkLogPresenter()
{
    if (s_shared == this)
        s_shared = nullptr;
}

NetworkLogPresenter *NetworkLogPresenter::shared()
{
    return s_shared;
}

void NetworkLogPresenter::setShared(NetworkLogPresenter *presenter)
{
    s_shared = presenter;
}
