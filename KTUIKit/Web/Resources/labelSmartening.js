async function ktHasMessageHandler(name) {
    try {
        return await window.ktMessageHandlers.has(name);
    } catch (error) {
        return false;
    }
}

// Typographic punctuation for every text node below the element (not inside scripts or style sheets).
function smartenText(rootElement) {
    return [(async function () {
        if (!(await ktHasMessageHandler('filterText')))
            return;
        const posts = [];
        const walk = function (node) {
            for (let child = node.firstChild; child; child = child.nextSibling) {
                if (child.nodeType === Node.ELEMENT_NODE) {
                    const name = child.nodeName.toUpperCase();
                    if (name !== 'SCRIPT' && name !== 'STYLE')
                        walk(child);
                } else if (child.nodeType === Node.TEXT_NODE) {
                    const textNode = child;
                    posts.push(window.ktMessageHandlers.post('filterText', textNode.data).then(function (filtered) {
                        textNode.data = filtered;
                    }));
                }
            }
        };
        walk(rootElement);
        await Promise.all(posts);
    })()];
}
