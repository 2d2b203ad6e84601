(function () {
    function hide() {
        if (!document.documentElement)
            return false;
        document.documentElement.style.opacity = '0';
        return true;
    }
    if (!hide()) {
        const observer = new MutationObserver(function () {
            if (hide())
                observer.disconnect();
        });
        observer.observe(document, { childList: true });
    }
})();
