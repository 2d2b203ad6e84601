// Message handlers of the application's own scripts, over the web channel of this isolated world.
(function () {
    const pending = new Map();
    let nextRequestId = 1;
    const routerReady = new Promise(function (resolve) {
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            resolve(null);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            const router = channel.objects.ktMessageRouter || null;
            if (router) {
                router.replied.connect(function (requestId, value, error, failed) {
                    const request = pending.get(requestId);
                    if (!request)
                        return;
                    pending.delete(requestId);
                    if (failed)
                        request.reject(new Error(error));
                    else
                        request.resolve(value);
                });
            }
            resolve(router);
        });
    });
    window.ktMessageHandlers = Object.freeze({
        post: function (name, body) {
            return routerReady.then(function (router) {
                if (!router)
                    throw new Error('No message handlers in this page');
                return new Promise(function (resolve, reject) {
                    const requestId = nextRequestId++;
                    pending.set(requestId, { resolve: resolve, reject: reject });
                    router.postMessage(name, body === undefined ? null : body, requestId);
                });
            });
        },
        has: function (name) {
            return routerReady.then(function (router) {
                if (!router)
                    return false;
                return new Promise(function (resolve) {
                    router.handlerNames(function (names) { resolve(names.indexOf(name) >= 0); });
                });
            });
        },
    });
})();
