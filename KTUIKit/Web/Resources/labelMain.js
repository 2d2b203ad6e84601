var updateContentController = null;
var excludedBand = null;

// Every run of words becomes a span of class "labelWord"; separators stay text. A non-breaking space joins.
function wrapWordsForExcludedBand(rootElement) {
    const textNodes = [];
    const walker = document.createTreeWalker(rootElement, NodeFilter.SHOW_TEXT);
    while (walker.nextNode())
        textNodes.push(walker.currentNode);
    for (const node of textNodes) {
        const fragment = document.createDocumentFragment();
        for (const part of node.data.split(/([ \t\n\r\f]+)/)) {
            if (part.length === 0)
                continue;
            if (/^[ \t\n\r\f]+$/.test(part)) {
                fragment.appendChild(document.createTextNode(part));
            } else {
                const word = document.createElement('span');
                word.className = 'labelWord';
                word.textContent = part;
                fragment.appendChild(word);
            }
        }
        node.parentNode.replaceChild(fragment, node);
    }
}

function ktOnSameLine(a, b) {
    return Math.abs((a.top + a.bottom) / 2 - (b.top + b.bottom) / 2) < Math.min(a.height, b.height) / 2;
}

function ktClearMargins(word) {
    word.style.marginLeft = '';
    word.style.marginRight = '';
}

// Opens each line that would run across the band at the word boundary needing the least shift.
function keepOutOfExcludedBand(rootElement) {
    for (const lineBreak of Array.from(rootElement.querySelectorAll('.labelBandBreak')))
        lineBreak.remove();
    const words = Array.from(rootElement.querySelectorAll('.labelWord, img'));
    words.forEach(ktClearMargins);
    if (!excludedBand)
        return;

    const bandStart = excludedBand[0];
    const bandEnd = excludedBand[1];
    const bandMiddle = (bandStart + bandEnd) / 2;
    const bandWidth = bandEnd - bandStart;
    const handled = new Set();
    for (let pass = 0; pass < words.length * 2; pass++) {
        const rects = words.map(function (word) { return word.getBoundingClientRect(); });
        let overlapping = -1;
        for (let i = 0; i < words.length; i++) {
            const rect = rects[i];
            if (!handled.has(i) && rect.width > 0 && rect.right > bandStart && rect.left < bandEnd) {
                overlapping = i;
                break;
            }
        }
        if (overlapping < 0)
            return;

        let first = overlapping;
        let last = overlapping;
        while (first > 0 && rects[first - 1].width > 0 && ktOnSameLine(rects[first - 1], rects[overlapping]))
            first--;
        while (last < words.length - 1 && rects[last + 1].width > 0 && ktOnSameLine(rects[last + 1], rects[overlapping]))
            last++;
        const lineLeft = rects[first].left;
        const lineRight = rects[last].right;
        const lineMiddle = (lineLeft + lineRight) / 2;

        let best = null;
        for (let split = first; split <= last + 1; split++) {
            let shift;
            let gap = 0;
            if (split === first) {
                shift = bandEnd - lineLeft;
            } else if (split === last + 1) {
                shift = bandStart - lineRight;
            } else {
                const leftWidth = rects[split - 1].right - lineLeft;
                const rightWidth = lineRight - rects[split].left;
                shift = bandMiddle - lineMiddle - (leftWidth - rightWidth) / 2;
                gap = Math.max(0, bandWidth - (rects[split].left - rects[split - 1].right));
            }
            if (best === null || Math.abs(shift) < Math.abs(best.shift))
                best = { split: split, shift: shift, gap: gap };
        }

        // The content is centred: a margin of M before a word moves it and the rest of its line by M/2.
        const between = best.split > first && best.split <= last;
        if (between)
            words[best.split].style.marginLeft = best.gap + 'px';
        if (best.shift > 0)
            words[first].style.marginLeft = (2 * best.shift) + 'px';
        else if (best.shift < 0)
            words[last].style.marginRight = (2 * -best.shift) + 'px';
        for (let i = first; i <= last; i++)
            handled.add(i);

        const firstRect = words[first].getBoundingClientRect();
        let wrapped = -1;
        for (let i = first + 1; i <= last; i++) {
            if (!ktOnSameLine(words[i].getBoundingClientRect(), firstRect)) {
                wrapped = i;
                break;
            }
        }
        if (wrapped >= 0) {
            for (let i = first; i <= last; i++) {
                ktClearMargins(words[i]);
                handled.delete(i);
            }
            const lineBreak = document.createElement('br');
            lineBreak.className = 'labelBandBreak';
            const before = between ? words[best.split] : words[wrapped];
            before.parentNode.insertBefore(lineBreak, before);
        }
    }
}

function invertDarkLineArtImages(rootElement) {
    const images = Array.from(rootElement.querySelectorAll('img'));
    return [(async function () {
        if (!(await ktHasMessageHandler('imageIsDarkLineArt')))
            return;
        await Promise.all(images.map(function (image) {
            return window.ktMessageHandlers.post('imageIsDarkLineArt', image.src).then(function (dark) {
                if (dark === true)
                    image.classList.add('inverted');
            }, function () {});
        }));
    })()];
}

// The area the text runs and images really occupy, or null when there is none.
function measureContentBounds(rootElement) {
    const rects = [];
    const walker = document.createTreeWalker(rootElement, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
        const node = walker.currentNode;
        if (node.data.trim().length === 0)
            continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const rect of range.getClientRects())
            rects.push(rect);
    }
    for (const image of rootElement.querySelectorAll('img'))
        rects.push(image.getBoundingClientRect());
    const kept = rects.filter(function (rect) { return rect.width > 0 && rect.height > 0; });
    if (kept.length === 0)
        return null;
    let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
    for (const rect of kept) {
        left = Math.min(left, rect.left);
        top = Math.min(top, rect.top);
        right = Math.max(right, rect.right);
        bottom = Math.max(bottom, rect.bottom);
    }
    return { x: left, y: top, width: right - left, height: bottom - top };
}

async function moveExcludedBand(newExcludedBand, autosizeText, animateWords) {
    const element = document.getElementById('labelText');
    if (!element) {
        excludedBand = newExcludedBand;
        return null;
    }
    const words = Array.from(element.querySelectorAll('.labelWord, img'));
    const animate = animateWords && !window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    const oldRects = words.map(function (word) { return word.getBoundingClientRect(); });

    excludedBand = newExcludedBand;
    if (autosizeText)
        adjustFontSize(element, maxFontSize);
    else
        keepOutOfExcludedBand(element);

    const animations = [];
    if (animate) {
        words.forEach(function (word, index) {
            const before = oldRects[index];
            const after = word.getBoundingClientRect();
            if (!(before.width > 0 && after.width > 0))
                return;
            const dx = before.left - after.left;
            const dy = before.top - after.top;
            const scale = before.width / after.width;
            if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5 && Math.abs(scale - 1) < 0.01)
                return;
            word.style.transformOrigin = 'left top';
            animations.push(word.animate([
                { transform: 'translate(' + dx + 'px, ' + dy + 'px) scale(' + scale + ')' },
                { transform: 'none' },
            ], { duration: 300, easing: 'ease-in-out' }));
        });
    }
    if (animations.length > 0) {
        const finished = Promise.all(animations.map(function (animation) {
            return animation.finished.catch(function () {});
        }));
        await Promise.race([finished, new Promise(function (resolve) { setTimeout(resolve, 350); })]);
    }
    return { contentBounds: measureContentBounds(element) };
}

async function updateContent(newMinFontSize, newMaxFontSize, newContentHTML, newTextColor, invertDarkLineArt, autosizeText = false,
    newExcludedBand = null) {
    maxFontSize = newMaxFontSize;
    minFontSize = newMinFontSize;
    excludedBand = newExcludedBand;

    if (updateContentController)
        updateContentController.abort();
    const controller = new AbortController();
    updateContentController = controller;

    const element = document.getElementById('labelText');
    if (!element)
        return undefined;
    const clone = element.cloneNode(true);
    if (!autosizeText) {
        clone.style.height = '';
        clone.style.width = '';
    }

    const container = document.createElement('div');
    container.style.visibility = 'hidden';
    container.style.position = 'absolute';
    const parentStyle = window.getComputedStyle(element.parentElement);
    if (autosizeText) {
        container.style.height = parentStyle.height;
        container.style.maxHeight = parentStyle.height;
    } else {
        container.style.height = 'auto';
    }
    container.style.width = parentStyle.width;
    container.appendChild(clone);
    document.body.appendChild(container);

    const overtaken = function () {
        if (!controller.signal.aborted)
            return false;
        container.remove();
        return true;
    };

    clone.innerHTML = newContentHTML;
    clone.style.color = newTextColor;
    if (overtaken())
        return undefined;

    const inversions = invertDarkLineArt ? invertDarkLineArtImages(clone) : [];
    await Promise.all(smartenText(clone));
    if (newExcludedBand)
        wrapWordsForExcludedBand(clone);
    await Promise.race([Promise.all(inversions), new Promise(function (resolve) { setTimeout(resolve, 250); })]);
    if (overtaken())
        return undefined;

    if (autosizeText)
        adjustFontSize(clone, maxFontSize);
    else
        keepOutOfExcludedBand(clone);
    if (overtaken())
        return undefined;

    const plainText = clone.textContent.trim();
    const imageDescriptions = Array.from(clone.querySelectorAll('img'))
        .map(function (image) { return (image.getAttribute('alt') || '').trim(); })
        .filter(function (description) { return description.length > 0; });
    if (overtaken())
        return undefined;

    if (!autosizeText)
        clone.style.height = clone.scrollHeight + 'px';
    element.parentNode.replaceChild(clone, element);
    const size = { width: clone.scrollWidth, height: clone.scrollHeight };
    const contentBounds = measureContentBounds(clone);
    container.remove();
    return { size: size, contentBounds: contentBounds, plainText: plainText, imageDescriptions: imageDescriptions };
}
